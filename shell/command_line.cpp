/*
 * Handles the shell program's command line and the two runs that end by themselves.
 * WithoutQtOptions strips the options Qt's application object takes, so QCommandLineParser sees
 * only the program's own; ParseShellCommandLine then checks how they combine and validates the
 * chart arguments, reporting the first problem as a usage error. TakeScreenshotAndEnd drives the
 * window through one screenshot and exits with its result; WriteChartAndEnd reads a log straight
 * into records, or into CSV rows, and writes the chart from a window never put on screen. Messages
 * go to standard error through PrintMessage; standard output carries only the screenshot's paths.
 */
#include "shell/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "files/safe_file.h"
#include "files/shown_name.h"
#include "model/chart_plot.h"
#include "model/log_chart_csv.h"
#include "model/log_records.h"
#include "shell/application.h"
#include "shell/log_loading.h"
#include "shell/main_window.h"
#include "view/chart_window.h"

namespace orvens {

namespace {

// False, with errno set, when the text could not be written whole.
bool Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) ==
                         std::size_t(bytes.size());
    // Flushing after each text sends it out at once; a failed flush, a short write or the stream's
    // error flag each count as failure.
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

// The options QGuiApplication, QApplication and the X11 platform take, as their manuals
// list them; each may also be written with two dashes.
struct QtOption {
    const char* name;
    bool takesValue;
};
// Names are matched without their dashes; takesValue says whether the following argument is the
// option's value.
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"visual", true},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"testability", false},
};

}  // namespace

void PrintMessage(const QString& text)
{
    // Names and values from the command line or from files must not drive the terminal.
    Print(stderr, QStringLiteral("orvens-telemetry: ") + ShownName(text) + QLatin1Char('\n'));
}

// E.g. {"prog", "-style", "Fusion", "--chart", "3"} gives {"prog", "--chart", "3"} and sets
// *styleChosen. Argument 0, the program's name, and anything not starting with a dash are always
// kept.
QStringList WithoutQtOptions(const QStringList& arguments, bool* styleChosen)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0 || !argument.startsWith(u'-')) {
            kept << argument;
            continue;
        }
        QStringView name = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
        bool joined = false;  // -style=Fusion, which only the style options allow
        if (const qsizetype equals = name.indexOf(u'='); equals >= 0) {
            name = name.left(equals);
            joined = true;
        }
        // Only the joined form -qmljsdebugger=... is dropped; a bare -qmljsdebugger is not in the
        // table and is kept.
        if (joined && name == u"qmljsdebugger")
            continue;
        const QtOption* found = nullptr;
        for (const QtOption& option : kQtOptions) {
            if (name == QLatin1String(option.name))
                found = &option;
        }
        // A joined value counts only for style and stylesheet, so e.g. -platform=offscreen is kept
        // and reaches the parser, which knows no such option.
        if (!found || (joined && name != u"style" && name != u"stylesheet")) {
            kept << argument;
            continue;
        }
        if (styleChosen && name == u"style")
            *styleChosen = true;
        // A separate value is the next argument, so "-style Fusion" drops both; an option at the
        // end of the list just ends the loop.
        if (found->takesValue && !joined)
            ++i;  // its value
    }
    return kept;
}

ShellCommandLine ParseShellCommandLine(const QStringList& allArguments)
{
    bool styleChosen = false;
    const QStringList arguments = WithoutQtOptions(allArguments, &styleChosen);
    QCommandLineParser parser;
    // Makes "-follow" read as "--follow" rather than as the single letters f, o, l and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(screenshot);
    const QCommandLineOption follow(QStringLiteral("follow"));
    parser.addOption(follow);
    const QCommandLineOption chart(QStringLiteral("chart"), QString(), QStringLiteral("SLOTS"));
    const QCommandLineOption chartOut(QStringLiteral("chart-out"), QString(),
                                      QStringLiteral("FILE"));
    const QCommandLineOption chartLayout(QStringLiteral("chart-layout"), QString(),
                                         QStringLiteral("LAYOUT"));
    parser.addOption(chart);
    parser.addOption(chartOut);
    parser.addOption(chartLayout);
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
    line.StyleChosen = styleChosen;
    line.Follow = parser.isSet(follow);
    if (line.Follow && line.File.isEmpty()) {
        line.Do = ShellCommandLine::Action::UsageError;
        line.Error = QStringLiteral("--follow needs a FILE");
    } else if (line.Follow && line.Screenshot) {
        line.Do = ShellCommandLine::Action::UsageError;
        line.Error = QStringLiteral("--follow and --screenshot cannot go together");
    }
    // Any error found so far returns before the chart arguments are looked at, so only the first
    // problem is reported.
    if (line.Do != ShellCommandLine::Action::Run)
        return line;

    const bool charting =
        parser.isSet(chart) || parser.isSet(chartOut) || parser.isSet(chartLayout);
    if (!charting)
        return line;
    // Marks the line as a usage error and returns a copy of it; every chart error below goes
    // through it.
    auto refuse = [&line](const QString& error) {
        line.Do = ShellCommandLine::Action::UsageError;
        line.Error = error;
        return line;
    };
    // --chart-layout alone, or one of --chart and --chart-out without the other, ends here.
    if (!parser.isSet(chart) || !parser.isSet(chartOut))
        return refuse(QStringLiteral("--chart and --chart-out go together"));
    if (line.Follow || line.Screenshot)
        return refuse(QStringLiteral("--chart cannot go with --follow or --screenshot"));
    if (line.File.isEmpty())
        return refuse(QStringLiteral("--chart needs a LOG"));
    // Plain numbers only: no blank, sign or leading zero, each slot once.
    for (const QString& part : parser.value(chart).split(u',')) {
        // Each part must be one or two digits; e.g. "3,12" gives slots 3 then 12, while " 3",
        // "+3", "03" and the empty part in "3,,4" fail, and so does any number of kSlotCount or
        // more. The error quotes the whole --chart value.
        bool plain = !part.isEmpty() && part.size() <= 2 && !(part.size() > 1 && part[0] == u'0');
        for (const QChar c : part)
            plain = plain && c >= u'0' && c <= u'9';
        const int slot = plain ? part.toInt() : -1;
        if (slot < 0 || slot >= kSlotCount)
            return refuse(
                QStringLiteral("--chart takes slot numbers 0 to %1 separated by commas, not '%2'")
                    .arg(kSlotCount - 1)
                    .arg(parser.value(chart)));
        if (line.ChartSlots.contains(slot))
            return refuse(QStringLiteral("--chart names slot %1 twice").arg(slot));
        line.ChartSlots.append(slot);
    }
    line.ChartOut = parser.value(chartOut);
    // The output type comes from the suffix alone, case ignored: "out.PNG" counts as png.
    const QString type = QFileInfo(line.ChartOut).suffix().toLower();
    if (type != u"png" && type != u"svg" && type != u"csv")
        return refuse(QStringLiteral("--chart-out needs a name ending in .png, .svg or .csv"));
    if (parser.isSet(chartLayout)) {
        // Trimmed and upper-cased first, so " a" names layout A; with no table's letter matching,
        // ChartLayout stays unset and the option is refused.
        const QString letter = parser.value(chartLayout).trimmed().toUpper();
        for (const LayoutTable* table : kLayoutTables) {
            if (letter == QChar(table->Letter))
                line.ChartLayout = table->Letter;
        }
        if (!line.ChartLayout)
            return refuse(QStringLiteral("--chart-layout takes a layout letter, not '%1'")
                              .arg(parser.value(chartLayout)));
    }
    return line;
}

QString ShellHelpText()
{
    return QStringLiteral(
        "Usage: orvens-telemetry [--screenshot | --follow] [QT OPTIONS] [FILE]\n"
        "Show the ORVENS CW Telemetry Decoder window, with the log FILE in its paste box.\n"
        "A recording (WAV, FLAC, Ogg, AIFF) given as FILE is decoded into its CW\n"
        "decoder's lines there.\n"
        "\n"
        "      --screenshot  take the screenshot the S button takes (with FILE open, if\n"
        "                    given), wait for the PNG, print the bitmap and PNG paths and\n"
        "                    end; works without a screen with QT_QPA_PLATFORM=offscreen\n"
        "      --follow      keep appending the lines written to FILE, as a CW decoder\n"
        "                    writes its log (File > Follow log)\n"
        "      --chart SLOTS --chart-out OUT [--chart-layout A|B] LOG\n"
        "                    chart the slots SLOTS (numbers 0 to 20, comma-separated) of\n"
        "                    LOG as the chart window does, write the picture (OUT ending\n"
        "                    in .png or .svg) or the plotted data (.csv) to OUT and end;\n"
        "                    needs no screen. The layout is record 1's unless\n"
        "                    --chart-layout names one\n"
        "  -h, --help        show this help and exit\n"
        "      --version     show the version and exit\n"
        "\n"
        "FILE is read as UTF-8, or as UTF-16 when it starts with a byte-order mark.\n"
        "Qt's own options work too: -style NAME, -platform NAME, -reverse,\n"
        "-geometry WxH+X+Y, -stylesheet FILE and the others of every Qt program.\n"
        "\n"
        "Exit status of --screenshot: 0 when the converter wrote the PNG, 1 otherwise; of\n"
        "--chart: 0 when OUT was written, 1 otherwise. 2 on a usage error.\n");
}

QString ShellVersionText() { return QStringLiteral("orvens-telemetry " ORVENS_VERSION "\n"); }

int TakeScreenshotAndEnd(Form1& window, const QString& file)
{
    bool failed = false;
    // Every message the window would show in a box is printed instead and marks the run as failed.
    window.SetMessageBox([&failed](QMessageBox::Icon, const QString&, const QString& text) {
        failed = true;
        PrintMessage(text);
    });
    // Said once, before the picture: the window would show them in its status line.
    for (const QString& warning : window.Config().Warnings)
        PrintMessage(warning);
    Screenshot& screenshot = window.ScreenshotExport();
    // Connected before the screenshot starts, so the end of the conversion cannot be missed; errno
    // is read right after Print, before PrintMessage can change it.
    QObject::connect(&screenshot, &Screenshot::ConversionEnded, &window, [&](bool converted) {
        // Standard output carries the two paths and nothing else.
        const bool printed = Print(stdout, screenshot.LastBitmapPath() + QLatin1Char('\n') +
                                               screenshot.LastPngPath() + QLatin1Char('\n'));
        const int error = errno;
        if (!converted)
            PrintMessage(QStringLiteral("conversion to %1 failed: %2")
                             .arg(screenshot.LastPngPath(), screenshot.LastFailure()));
        if (!printed)
            PrintMessage(QStringLiteral("cannot write the output: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(error))));
        QCoreApplication::exit(converted && printed ? 0 : 1);
    });

    window.show();
    // Once the window has been laid out and shown, as when the user clicks the button.
    QTimer::singleShot(0, &window, [&] {
        // A log that cannot be opened ends the run with 1 before any screenshot is taken.
        if (!file.isEmpty() && !window.OpenLog(file)) {
            QCoreApplication::exit(1);
            return;
        }
        screenshot.TakeScreenshot();
        if (failed)  // no bitmap, or no converter: nothing to wait for
            QCoreApplication::exit(1);
    });
    // The lambdas hold `failed`, `file` and `window` by reference, which stay valid because the
    // whole event loop runs inside this call.
    return QCoreApplication::exec();
}

int WriteChartAndEnd(const ShellCommandLine& line)
{
    // Read as the window reads a log into its box, straight into the records: the chart of a
    // large log needs neither the editor nor its memory.
    QString reason;
    // Each call builds a fresh reader; the file, failure text and line count are shared pointers
    // so the returned function keeps them alive after open returns. It asks the source for pieces
    // of 1 << 20 at a time, and gives false after the Last piece, or at once on a failure, which
    // sets `reason`.
    const auto open = [&line, &reason]() -> TextPieces {
        auto file = std::make_shared<QFile>();
        auto cutLines = std::make_shared<std::int64_t>(0);
        auto failure = std::make_shared<QString>();
        if (!OpenRegularFile(line.File, *file, failure.get())) {
            reason = *failure;
            return [](QString&) { return false; };
        }
        // No limit: the lines are not kept, only their records' marks.
        auto next = std::make_shared<PieceSource>(LogFilePieces(
            *file, std::numeric_limits<qint64>::max(), failure.get(), cutLines.get()));
        auto done = std::make_shared<bool>(false);
        return [file, cutLines, failure, next, done, &reason](QString& text) {
            if (*done)
                return false;
            LogPiece piece = (*next)(qsizetype{1} << 20);
            if (piece.Failed) {
                reason = *failure;
                return false;
            }
            *done = piece.Last;
            text = std::move(piece.Text);
            return true;
        };
    };
    const auto cannotOpen = [&line, &reason] {
        PrintMessage(QStringLiteral("Cannot open %1: %2")
                         .arg(ShownName(QDir::toNativeSeparators(line.File)), reason));
        return 1;
    };
    const auto noFrame = [&line] {
        PrintMessage(line.ChartLayout ? QStringLiteral("%1 holds no frame of layout %2")
                                            .arg(line.File)
                                            .arg(QChar(line.ChartLayout))
                                      : QStringLiteral("%1 holds no frame").arg(line.File));
        return 1;
    };
    FrameLayout wanted = FrameLayout::None;
    for (const LayoutTable* table : kLayoutTables) {
        if (table->Letter == line.ChartLayout)
            wanted = table->Layout;
    }
    // The CSV path never builds records or a window; `wanted` stays None when no layout letter was
    // given.
    if (QFileInfo(line.ChartOut).suffix().toLower() == u"csv") {
        // The data needs no picture, nor the records kept: the log is read once, its rows
        // written as they come.
        const std::vector<int> chosen(line.ChartSlots.begin(), line.ChartSlots.end());
        LogChartCsv data;
        QString error;
        const bool read = data.Read(open(), wanted, chosen, &error);
        // A log that could not be opened or read is reported before anything is said about its
        // frames.
        if (!reason.isEmpty())
            return cannotOpen();
        if (read && data.FramesOfLayout() == 0)
            return noFrame();
        bool whole = true;
        // Write's result is kept in `whole`, since ReplaceFileWith sees only whether the bytes
        // reached the file.
        const auto produce = [&data, &whole](const ByteWriter& write) {
            whole = data.Write([&write](std::string_view piece) {
                return write(QByteArrayView(piece.data(), qsizetype(piece.size())));
            });
        };
        // ReplaceFileWith runs only after a whole read, so a failed read never touches OUT.
        const bool written = read && ReplaceFileWith(line.ChartOut, produce, &error);
        if (written && !whole) {
            // The rows kept aside could not be read back: no half file stays.
            QFile::remove(line.ChartOut);
            error = QStringLiteral("the rows kept aside could not be read back");
        }
        if (!written || !whole) {
            PrintMessage(QStringLiteral("cannot write %1: %2").arg(line.ChartOut, error));
            return 1;
        }
        return 0;
    }
    // LogRecords gets the opener itself, not a reader already made.
    LogRecords records(open);
    if (!reason.isEmpty())
        return cannotOpen();
    // With no layout asked for, record 1's layout is charted.
    const FrameLayout layout = wanted == FrameLayout::None ? records.LayoutOf(1) : wanted;
    if (records.CountOf(layout) == 0)
        return noFrame();
    ChartWindow chart(records);
    // Shown but never put on screen, so the window is laid out at the size below even with no
    // display.
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    // The same picture whatever the screen: a chart of about 1000 x 600 pixels.
    chart.resize(1240, 620);
    chart.SetLayout(layout);
    chart.show();
    // Lets the show and resize take effect, so the window has its size before the slots are
    // chosen.
    QCoreApplication::processEvents();
    // Chosen once the window has its size: the plot of a large log is built once.
    chart.SetSlots(line.ChartSlots);
    if (!chart.SavePicture(line.ChartOut)) {
        PrintMessage(QStringLiteral("cannot write %1: %2").arg(line.ChartOut, chart.LastError()));
        return 1;
    }
    return 0;
}

}  // namespace orvens
