#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QTimer>

#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/main_window.h"

namespace {

bool Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) ==
                         std::size_t(bytes.size());
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

// Help and version: a full disk or a closed pipe is an error there too.
int Show(const QString& text)
{
    if (Print(stdout, text))
        return 0;
    const int error = errno;
    Print(stderr, QStringLiteral("orvens-telemetry: cannot write the output: %1\n")
                      .arg(QString::fromLocal8Bit(std::strerror(error))));
    return 1;
}

QtMessageHandler g_qtMessages = nullptr;

// Platforms without a window manager (offscreen, which the scripted runs use) warn each time
// a window's size limits change; nothing is wrong, and a script's standard error stays clean.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    g_qtMessages(type, context, text);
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
        orvens::PrintMessage(line.Error);
        orvens::PrintMessage(QStringLiteral("try 'orvens-telemetry --help'"));
        return 2;
    case ShellCommandLine::Action::Help: return Show(orvens::ShellHelpText());
    case ShellCommandLine::Action::Version: return Show(orvens::ShellVersionText());
    case ShellCommandLine::Action::Run: break;
    }

    // A chart written from a script needs no screen.
    if (!line.ChartOut.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_qtMessages = qInstallMessageHandler(QuietMessages);
    // QApplication takes its own options (-style, -platform, -reverse...) out of argv.
    QApplication app(argc, argv);
    orvens::PrepareApplication(app, line.StyleChosen);
    if (!line.ChartOut.isEmpty())
        return orvens::WriteChartAndEnd(line);
    orvens::Form1 window;
    if (line.Screenshot) {
        window.SetScripted(true);
        return orvens::TakeScreenshotAndEnd(window, line.File);
    }
    window.show();
    // Once the window is on screen: a large log then shows its progress.
    if (!line.File.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &line] {
            if (line.Follow)
                window.FollowLog(line.File);
            else
                window.OpenLogAsked(line.File);
        });
    }
    return app.exec();
}
