// Keystrokes and whole texts in the paste box, through the real window on the offscreen
// platform: the key event, the pass, the refresh and the chart, and with /1 on the 10,000-line
// cases also the repaint that follows. The bare paste box without the window, given the same
// text and the same keys in the same run, is the baseline.

#include <map>
#include <memory>

#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <benchmark/benchmark.h>

#include "shell/application.h"
#include "shell/main_window.h"

namespace {

constexpr int kLines = 10000;

// `lines` lines of log with `frames` beacon lines (layouts A and B, every minute) spread over
// them. Built once per size: a million lines take a while.
const QString& PasteText(int lines, int frames)
{
    static std::map<std::pair<int, int>, QString> texts;
    QString& text = texts[{lines, frames}];
    if (!text.isEmpty())
        return text;
    QStringList all;
    all.reserve(lines);
    const int every = lines / frames;
    for (int i = 0; i < lines; ++i) {
        const QString time =
            QStringLiteral("%1:%2:30 ").arg(10 + i / 60 % 12).arg(i % 60, 2, 10, QLatin1Char('0'));
        if (i % every != 0)
            all << time + QStringLiteral("cq cq de dk3xy k");
        else if (i % 3 == 0)
            all << time + QStringLiteral("qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d");
        else
            all << time + QStringLiteral("qz4ra x abcde 7 1a2b3c4d5e6f7a8b");
    }
    text = all.join(QLatin1Char('\n'));
    return text;
}

// Types a character at the end of the box, or takes the last one away again, so that the
// text keeps its size from one keystroke to the next.
void Keystroke(QPlainTextEdit* box, bool& typed, bool paint)
{
    QTest::keyClick(box, typed ? Qt::Key_Backspace : Qt::Key_X);
    typed = !typed;
    if (paint)
        QCoreApplication::processEvents();
}

QPlainTextEdit* PasteBox(orvens::Form1& window)
{
    return window.findChild<QPlainTextEdit*>(QStringLiteral("Text8"));
}

// The window or the bare box, shown, holding `lines` lines that are all frames, with the
// cursor at the end. Kept from one repetition to the next: only the keystroke is timed.
struct Typist {
    int lines = 0;
    bool bare = false;
    std::unique_ptr<orvens::Form1> window;
    std::unique_ptr<QPlainTextEdit> box;
    bool typed = false;

    QPlainTextEdit* Box() { return bare ? box.get() : PasteBox(*window); }
};

Typist typist;  // reset before the application ends

QPlainTextEdit* TypistFor(int lines, bool bare)
{
    if (typist.lines != lines || typist.bare != bare) {
        typist = Typist{};
        typist.lines = lines;
        typist.bare = bare;
        if (bare) {
            typist.box = std::make_unique<QPlainTextEdit>();
            typist.box->resize(649, 89);
            typist.box->show();
        } else {
            typist.window = std::make_unique<orvens::Form1>();
            typist.window->show();
        }
        typist.Box()->setPlainText(PasteText(lines, lines));
        typist.Box()->moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();
    }
    return typist.Box();
}

// One keystroke at the end of a box in which every line is a frame: every change refreshes
// the chart of slot 0 over all records of the shown record's layout. Run as single keystrokes
// repeated, so that the median is reported.
void KeystrokeAtTheEnd(benchmark::State& state, bool bare)
{
    const int lines = int(state.range(0));
    QPlainTextEdit* box = TypistFor(lines, bare);
    static bool typed = false;
    for (auto _ : state)
        Keystroke(box, typed, false);
}
void BM_KeystrokeEveryLineAFrame(benchmark::State& state) { KeystrokeAtTheEnd(state, false); }
void BM_KeystrokeBareEditor(benchmark::State& state) { KeystrokeAtTheEnd(state, true); }
BENCHMARK(BM_KeystrokeEveryLineAFrame)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeBareEditor)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The navigator moving to records spread over a box in which every line is a frame: each
// step finds the record's line and decodes it, and the chart follows when the layout changes.
void BM_NavigateEveryLineAFrame(benchmark::State& state)
{
    const int lines = int(state.range(0));
    TypistFor(lines, false);
    auto* bar = typist.window->findChild<QScrollBar*>(QStringLiteral("HScroll1"));
    std::uint32_t next = 12345;
    for (auto _ : state) {
        next = next * 1103515245u + 12345u;
        bar->setValue(1 + int(next % std::uint32_t(lines)));
    }
}
BENCHMARK(BM_NavigateEveryLineAFrame)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Clicking slot 7 after a change, in a box in which every line is a frame: every slot's field
// readings are kept per frame, so charting another slot reads no line.
void BM_ChartAnotherSlotEveryLineAFrame(benchmark::State& state)
{
    const int lines = int(state.range(0));
    QPlainTextEdit* box = TypistFor(lines, false);
    auto* slot7 = typist.window->findChild<QRadioButton*>(QStringLiteral("Option1(7)"));
    static bool typed = false;
    for (auto _ : state) {
        state.PauseTiming();
        Keystroke(box, typed, false);  // a change: the chart is back at slot 0
        state.ResumeTiming();
        slot7->click();
    }
}
BENCHMARK(BM_ChartAnotherSlotEveryLineAFrame)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Setting the whole text of an empty box, as opening a log does, every line a frame: the
// window or the bare box is made and shown, and afterwards closed, outside the timed part.
void SetText(benchmark::State& state, bool bare)
{
    const QString& text = PasteText(int(state.range(0)), int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<orvens::Form1> window;
        std::unique_ptr<QPlainTextEdit> bareBox;
        QPlainTextEdit* box = nullptr;
        if (bare) {
            bareBox = std::make_unique<QPlainTextEdit>();
            bareBox->resize(649, 89);
            bareBox->show();
            box = bareBox.get();
        } else {
            window = std::make_unique<orvens::Form1>();
            window->show();
            box = PasteBox(*window);
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();

        box->setPlainText(text);
        QCoreApplication::processEvents();

        state.PauseTiming();
        window.reset();
        bareBox.reset();
        state.ResumeTiming();
    }
}
void BM_SetTextEveryLineAFrame(benchmark::State& state) { SetText(state, false); }
void BM_SetTextBareEditor(benchmark::State& state) { SetText(state, true); }
BENCHMARK(BM_SetTextEveryLineAFrame)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetTextBareEditor)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Every line a frame, with 10,000 lines: each pass decodes 10,000 frames. A fresh window per
// keystroke, and slot 7 charted before it, so that the pass selects slot 0 again and rebuilds
// the chart.
void BM_KeystrokeAllFrames(benchmark::State& state)
{
    const QString& text = PasteText(kLines, kLines);
    const bool paint = state.range(0) != 0;
    std::unique_ptr<orvens::Form1> window;
    for (auto _ : state) {
        state.PauseTiming();
        window.reset();  // outside the timed part
        window = std::make_unique<orvens::Form1>();
        window->show();
        QPlainTextEdit* box = PasteBox(*window);
        box->setPlainText(text);
        box->moveCursor(QTextCursor::End);
        window->findChild<QRadioButton*>(QStringLiteral("Option1(7)"))->click();
        QCoreApplication::processEvents();
        bool typed = false;
        state.ResumeTiming();
        Keystroke(box, typed, paint);
    }
    state.counters["records"] = 2 * kLines;
}
BENCHMARK(BM_KeystrokeAllFrames)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// A log of 10,000 lines with 50 frames in it, typed into steadily.
void BM_KeystrokeFewFrames(benchmark::State& state)
{
    orvens::Form1 window;
    window.show();
    QPlainTextEdit* box = PasteBox(window);
    box->setPlainText(PasteText(kLines, 50));
    box->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const bool paint = state.range(0) != 0;
    bool typed = false;
    for (auto _ : state)
        Keystroke(box, typed, paint);
    state.counters["records"] = window.Records().RecordCount();
}
BENCHMARK(BM_KeystrokeFewFrames)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

// Baseline: the same keystrokes into a bare paste box of the same text, with nothing behind it.
void BM_KeystrokeBarePasteBox(benchmark::State& state)
{
    QPlainTextEdit box;
    box.resize(649, 89);
    box.show();
    box.setPlainText(PasteText(kLines, kLines));
    box.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const bool paint = state.range(0) != 0;
    bool typed = false;
    for (auto _ : state)
        Keystroke(&box, typed, paint);
}
BENCHMARK(BM_KeystrokeBarePasteBox)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

// A frame and then N characters without a break, as in a log a decoder filled with noise,
// beside the same characters in lines of 50: the window lays the long line out in time in
// proportion to its length. The window is made and shown outside the timed part.
void SetLongText(benchmark::State& state, bool oneLine)
{
    const int length = int(state.range(0));
    QString text = QStringLiteral("10:15:30 qz4ra x abcde 7 1a2b3c4d5e6f7a8b\n");
    if (oneLine)
        text += QString(length, QLatin1Char('x'));
    else
        for (int i = 0; i < length; i += 50)
            text += QString(49, QLatin1Char('x')) + QLatin1Char('\n');
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<orvens::Form1>();
        window->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        PasteBox(*window)->setPlainText(text);
        QCoreApplication::processEvents();
        // Painted, as a screenshot paints it: the visible lines are laid out.
        benchmark::DoNotOptimize(window->InnerArea()->grab());

        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
void BM_SetTextOneLongLine(benchmark::State& state) { SetLongText(state, true); }
void BM_SetTextShortLines(benchmark::State& state) { SetLongText(state, false); }
BENCHMARK(BM_SetTextOneLongLine)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetTextShortLines)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The chart window over a log of 1,000,000 layout A frames with dates, five seconds apart in
// passes of ten minutes every hundred minutes, three slots chosen (as remembered from an
// earlier run). Built once: the window stays for every chart benchmark.
constexpr int kChartSlots[] = {0, 1, 2};

const QString& PassesText(int frames)
{
    static QString text;
    if (!text.isEmpty())
        return text;
    QStringList all;
    all.reserve(frames);
    const QDateTime start(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < frames; ++i) {
        // 120 frames a pass, a pass every 100 minutes.
        const qint64 second = qint64(i / 120) * 6000 + (i % 120) * 5;
        const QString when = start.addSecs(second).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        all << when + QStringLiteral(" qz4ra x abcde 7 %1%2%3c4d5e6f7a8b")
                          .arg(0x60 + i % 31, 2, 16, QLatin1Char('0'))
                          .arg(0x80 + i % 17, 2, 16, QLatin1Char('0'))
                          .arg(0x30 + i % 13, 2, 16, QLatin1Char('0'));
    }
    text = all.join(QLatin1Char('\n'));
    return text;
}

struct ChartHost {
    std::unique_ptr<orvens::Form1> window;
    bool typed = false;
};
ChartHost chartHost;  // reset before the application ends

orvens::Form1& ChartHostWindow(int frames)
{
    if (!chartHost.window) {
        orvens::LastingSettings().SetChartSlots(
            QList<int>(std::begin(kChartSlots), std::end(kChartSlots)));
        chartHost.window = std::make_unique<orvens::Form1>();
        chartHost.window->show();
        PasteBox(*chartHost.window)->setPlainText(PassesText(frames));
        PasteBox(*chartHost.window)->moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();
    }
    return *chartHost.window;
}

orvens::ChartWindow* OpenChart(orvens::Form1& window)
{
    window.ShowChartWindow();
    orvens::ChartWindow* chart = window.Chart();
    QCoreApplication::processEvents();
    return chart;
}

void CloseChart(orvens::Form1& window)
{
    if (orvens::ChartWindow* chart = window.Chart())
        chart->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opening the window (its plot of every record and the points of every pixel column), drawn.
void BM_ChartWindowOpen(benchmark::State& state)
{
    orvens::Form1& window = ChartHostWindow(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        CloseChart(window);
        state.ResumeTiming();
        OpenChart(window);
    }
    state.counters["points"] = double(window.Chart()->Plot().Size());
    CloseChart(window);
}
BENCHMARK(BM_ChartWindowOpen)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// One zoom step (the wheel: in, then out again) and one pan step (an arrow key), each drawn:
// the points of every pixel column are found anew.
void ChartStep(benchmark::State& state, bool zoom)
{
    orvens::Form1& window = ChartHostWindow(int(state.range(0)));
    CloseChart(window);
    orvens::ChartWindow* chart = OpenChart(window);
    chart->ZoomBy(0.25);  // a quarter of the log, so that panning stays within it
    QCoreApplication::processEvents();
    bool back = false;
    for (auto _ : state) {
        if (zoom)
            chart->ZoomBy(back ? 1.25 : 0.8);
        else
            chart->PanBy(back ? -0.1 : 0.1);
        back = !back;
        QCoreApplication::processEvents();
    }
    CloseChart(window);
}
void BM_ChartWindowZoomStep(benchmark::State& state) { ChartStep(state, true); }
void BM_ChartWindowPanStep(benchmark::State& state) { ChartStep(state, false); }
BENCHMARK(BM_ChartWindowZoomStep)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartWindowPanStep)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A keystroke at the end of the same box, with the chart window closed (/0) and open (/1),
// timed as BM_KeystrokeEveryLineAFrame times it: the chart window gathers changes and redraws
// after a short wait, outside the keystroke. That redraw is BM_ChartWindowRefresh.
void BM_KeystrokeChartWindow(benchmark::State& state)
{
    orvens::Form1& window = ChartHostWindow(1000000);
    CloseChart(window);
    if (state.range(0) == 1)
        OpenChart(window);
    QPlainTextEdit* box = PasteBox(window);
    for (auto _ : state)
        Keystroke(box, chartHost.typed, false);
    CloseChart(window);
}
BENCHMARK(BM_KeystrokeChartWindow)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The window stays open from one repetition to the next, as it does while the user types.
void BM_ChartWindowRefresh(benchmark::State& state)
{
    orvens::Form1& window = ChartHostWindow(int(state.range(0)));
    orvens::ChartWindow* chart = window.Chart() ? window.Chart() : OpenChart(window);
    for (auto _ : state) {
        chart->RefreshNow();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ChartWindowRefresh)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The chart window's remembered slots are set here: never in the user's own settings.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    orvens::PrepareApplication(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    typist = Typist{};
    chartHost = ChartHost{};
    return 0;
}
