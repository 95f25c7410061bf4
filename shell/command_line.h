#pragma once
// The window's command line: orvens-telemetry [--screenshot | --follow] [FILE], or
// orvens-telemetry --chart SLOTS --chart-out FILE.png|FILE.svg|FILE.csv LOG.

#include <QList>
#include <QString>
#include <QStringList>

namespace orvens {

class Form1;

struct ShellCommandLine {
    enum class Action { Run, Help, Version, UsageError };

    Action Do = Action::Run;
    QString File;              // opened at start; empty for none
    bool Screenshot = false;   // take one screenshot and end
    bool Follow = false;       // follow File as it grows
    QString Error;             // for UsageError
    bool StyleChosen = false;  // -style on the command line: Qt's, not the window's own
    // --chart: the slots to chart, into ChartOut, of the layout with letter ChartLayout (or
    // of record 1's layout when it is 0), and end.
    QList<int> ChartSlots;
    QString ChartOut;
    char ChartLayout = 0;
};

// `arguments` as the program received them, its own name first. Qt's own options (-style,
// -platform, -reverse, -geometry...) are left to QApplication.
ShellCommandLine ParseShellCommandLine(const QStringList& arguments);

// `arguments` without the options QApplication takes for itself, and their values.
QStringList WithoutQtOptions(const QStringList& arguments, bool* styleChosen = nullptr);

// Writes "orvens-telemetry: TEXT" and a line end on standard error, with the control characters
// of TEXT (a line end too) written as \xNN.
void PrintMessage(const QString& text);

QString ShellHelpText();
QString ShellVersionText();

// Opens `file` (unless empty), takes the screenshot as the S button does and waits for the
// converter. Prints the bitmap and PNG paths on standard output and every message on standard
// error. Returns the exit status: 0 when the PNG exists, 1 otherwise. Runs the event loop.
int TakeScreenshotAndEnd(Form1& window, const QString& file);

// Reads `line.File` into records (no paste box), charts `line.ChartSlots` in the chart window
// without showing it, and writes the picture (.png, .svg) or the data (.csv) to `line.ChartOut`. Every message goes to
// standard error. Returns the exit status: 0 when the file was written, 1 otherwise.
int WriteChartAndEnd(const ShellCommandLine& line);

}  // namespace orvens
