#include "shell/command_line.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include "shell/application.h"
#include "shell/main_window.h"

namespace orvens {

namespace {

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

ShellCommandLine ParseShellCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(screenshot);
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());

    ShellCommandLine line;
    if (!parser.parse(arguments)) {
        line.Do = ShellCommandLine::Action::UsageError;
        line.Error = parser.errorText();
        return line;
    }
    if (parser.isSet(help)) {
        line.Do = ShellCommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.Do = ShellCommandLine::Action::Version;
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        line.Do = ShellCommandLine::Action::UsageError;
        line.Error = QStringLiteral("only one FILE can be opened");
        return line;
    }
    if (!files.isEmpty())
        line.File = files.front();
    line.Screenshot = parser.isSet(screenshot);
    return line;
}

QString ShellHelpText()
{
    return QStringLiteral(
        "Usage: orvens-telemetry [--screenshot] [FILE]\n"
        "Show the ORVENS CW Telemetry Decoder window, with the log FILE in its paste box.\n"
        "\n"
        "      --screenshot  take the screenshot the S button takes (with FILE open, if\n"
        "                    given), wait for the PNG, print the bitmap and PNG paths and\n"
        "                    end; works without a screen with QT_QPA_PLATFORM=offscreen\n"
        "  -h, --help        show this help and exit\n"
        "      --version     show the version and exit\n"
        "\n"
        "FILE is read as UTF-8, or as UTF-16 when it starts with a byte-order mark.\n"
        "\n"
        "Exit status of --screenshot: 0 when the PNG exists, 1 otherwise. 2 on a usage\n"
        "error.\n");
}

QString ShellVersionText()
{
    return QStringLiteral("orvens-telemetry " ORVENS_VERSION "\n");
}

int TakeScreenshotAndEnd(Form1& window, const QString& file)
{
    bool failed = false;
    window.SetMessageBox([&failed](QMessageBox::Icon, const QString&, const QString& text) {
        failed = true;
        Print(stderr, QStringLiteral("orvens-telemetry: %1\n").arg(text));
    });
    Screenshot& screenshot = window.ScreenshotExport();
    QObject::connect(&screenshot, &Screenshot::ConversionEnded, &window, [&](bool converted) {
        Print(stdout, screenshot.LastBitmapPath() + QLatin1Char('\n') +
                          screenshot.LastPngPath() + QLatin1Char('\n'));
        if (!converted)
            Print(stderr, QStringLiteral("orvens-telemetry: the converter made no %1\n")
                              .arg(screenshot.LastPngPath()));
        QCoreApplication::exit(converted ? 0 : 1);
    });

    window.show();
    // Once the window has been laid out and shown, as when the user clicks the button.
    QTimer::singleShot(0, &window, [&] {
        if (!file.isEmpty() && !window.OpenLog(file)) {
            QCoreApplication::exit(1);
            return;
        }
        screenshot.TakeScreenshot();
        if (failed)  // no bitmap, or no converter: nothing to wait for
            QCoreApplication::exit(1);
    });
    return QCoreApplication::exec();
}

}  // namespace orvens
