#include <cstdio>

#include <QApplication>

#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/main_window.h"

namespace {

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

}  // namespace

int main(int argc, char** argv)
{
    using orvens::ShellCommandLine;

    // The command line first: help, version and usage errors need no screen.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ShellCommandLine line = orvens::ParseShellCommandLine(arguments);
    switch (line.Do) {
    case ShellCommandLine::Action::UsageError:
        Print(stderr, QStringLiteral("orvens-telemetry: %1\n"
                                     "orvens-telemetry: try 'orvens-telemetry --help'\n")
                          .arg(line.Error));
        return 2;
    case ShellCommandLine::Action::Help:
        Print(stdout, orvens::ShellHelpText());
        return 0;
    case ShellCommandLine::Action::Version:
        Print(stdout, orvens::ShellVersionText());
        return 0;
    case ShellCommandLine::Action::Run:
        break;
    }

    // QApplication takes its own options (-style, -platform, -reverse...) out of argv.
    QApplication app(argc, argv);
    orvens::PrepareApplication(app, line.StyleChosen);
    orvens::Form1 window;
    if (line.Screenshot) {
        window.SetScripted(true);
        return orvens::TakeScreenshotAndEnd(window, line.File);
    }
    window.show();
    if (!line.File.isEmpty())
        window.OpenLogAsked(line.File);
    return app.exec();
}
