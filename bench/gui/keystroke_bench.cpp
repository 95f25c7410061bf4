// One keystroke in a paste box of 10,000 lines, through the real window on the offscreen
// platform: the key event, the pass over the whole text, the refresh and the chart, and with
// /1 also the repaint that follows. The bare paste box without the window is the baseline.

#include <memory>

#include <QApplication>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <benchmark/benchmark.h>

#include "shell/application.h"
#include "shell/main_window.h"

namespace {

constexpr int kLines = 10000;

// `frames` beacon lines (layouts A and B, every minute) spread over `kLines` lines of log.
QString PasteText(int frames)
{
    QStringList lines;
    lines.reserve(kLines);
    const int every = kLines / frames;
    for (int i = 0; i < kLines; ++i) {
        const QString time = QStringLiteral("%1:%2:30 ").arg(10 + i / 60 % 12).arg(i % 60, 2, 10, QLatin1Char('0'));
        if (i % every != 0)
            lines << time + QStringLiteral("cq cq de dk3xy k");
        else if (i % 3 == 0)
            lines << time + QStringLiteral("qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d");
        else
            lines << time + QStringLiteral("qz4ra x abcde 7 1a2b3c4d5e6f7a8b");
    }
    return lines.join(QLatin1Char('\n'));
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

// Every line a frame: each pass decodes 10,000 frames. A fresh window per keystroke keeps the
// record count within the scroll bar's range, and slot 7 charted before the keystroke makes
// the pass select slot 0 again and rebuild the chart.
void BM_KeystrokeAllFrames(benchmark::State& state)
{
    const QString text = PasteText(kLines);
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
    box->setPlainText(PasteText(50));
    box->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const bool paint = state.range(0) != 0;
    bool typed = false;
    for (auto _ : state)
        Keystroke(box, typed, paint);
    state.counters["records"] = window.State().RecordCount;
}
BENCHMARK(BM_KeystrokeFewFrames)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

// Baseline: the same keystrokes into a bare paste box of the same text, with nothing behind it.
void BM_KeystrokeBarePasteBox(benchmark::State& state)
{
    QPlainTextEdit box;
    box.resize(649, 89);
    box.show();
    box.setPlainText(PasteText(kLines));
    box.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const bool paint = state.range(0) != 0;
    bool typed = false;
    for (auto _ : state)
        Keystroke(&box, typed, paint);
}
BENCHMARK(BM_KeystrokeBarePasteBox)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvens::PrepareApplication(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
