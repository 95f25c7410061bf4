// How long after a frame's last character its record is in the window while it listens, with
// orvens-decode --listen on the same sound in the same run as the yardstick. A PulseAudio
// server of its own plays generated frames into a null sink; both listen to its monitor.
//   listen_bench [FRAMES]
// Prints, per frame, the delay of each from the frame's end as it reached the sink's monitor,
// then the medians and their ratio. A third listener, parec with a 10 ms fragment, sees when the
// recording's first sample arrives there: the time a player needs to start and the null sink's
// own buffering are the test rig's, not the program's, and a radio's sound card has neither.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "decoding/layouts.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "tests/audio/test_signal.h"
#include "tests/shell/null_sink.h"

namespace {

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    QApplication app(argc, argv);
    orvens::PrepareApplication(app);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;

    orvens::testing::NullSink sink;
    if (!sink.Ready()) {
        std::fprintf(stderr, "listen_bench: no PulseAudio server\n");
        return 1;
    }
    // Frames at 20 WPM and +10 dB, with pauses of uneven length between them.
    constexpr double kRate = 8000;
    orvens::audio::testing::TestSignal signal(kRate, 10, 3);
    std::mt19937_64 random(5);
    std::vector<double> ends;
    double at = 1;
    for (int i = 0; i < frames; ++i) {
        const std::string frame =
            orvens::audio::testing::RandomFrame(*orvens::kLayoutTables[std::size_t(i % 2)], random);
        ends.push_back(signal.Add({frame, at, 700}));
        at = ends.back() + std::uniform_real_distribution<double>(2, 5)(random);
    }
    const QString wav = configuration.filePath(QStringLiteral("frames.wav"));
    if (!orvens::audio::testing::WriteWav(QFile::encodeName(wav).toStdString(),
                                          signal.Render(at + 1), kRate))
        return 1;

    orvens::Form1 window;
    window.SetScripted(true);
    window.show();
    std::vector<double> windowAt, lineAt;
    QElapsedTimer clock;
    QObject::connect(&window.Records(), &orvens::TextRecords::RecordsChanged, [&] {
        while (int(windowAt.size()) < window.Records().RecordCount())
            windowAt.push_back(clock.nsecsElapsed() / 1e9);
    });
    // The recording starts with noise, so its first non-zero sample marks its time zero.
    double arrived = -1;
    QProcess reference;
    QObject::connect(&reference, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray bytes = reference.readAllStandardOutput();
        if (arrived >= 0 || !clock.isValid())
            return;
        for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
            float x;
            std::memcpy(&x, bytes.constData() + i, sizeof x);
            if (x != 0) {
                arrived = clock.nsecsElapsed() / 1e9;
                return;
            }
        }
    });
    reference.start(QStringLiteral("parec"),
                    {QStringLiteral("--device=radio.monitor"), QStringLiteral("--raw"),
                     QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"),
                     QStringLiteral("--rate=8000"), QStringLiteral("--latency-msec=10")});
    QProcess decoder;
    QObject::connect(&decoder, &QProcess::readyReadStandardOutput, [&] {
        while (decoder.canReadLine()) {
            if (decoder.readLine().contains("QZ4R"))
                lineAt.push_back(clock.nsecsElapsed() / 1e9);
        }
    });
    decoder.start(QStringLiteral(ORVENS_DECODE_PROGRAM),
                  {QStringLiteral("--format"), QStringLiteral("csv"),
                   QStringLiteral("--listen=radio.monitor")});
    if (!decoder.waitForStarted() || !window.ListenAudio(QStringLiteral("radio.monitor")))
        return 1;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    clock.start();
    sink.Play(wav);
    while (sink.Playing() || clock.elapsed() < (at + 3) * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (clock.elapsed() > (at + 20) * 1000)
            break;
    }
    window.StopListening();
    decoder.terminate();
    decoder.waitForFinished();
    reference.terminate();
    reference.waitForFinished();
    if (arrived < 0) {
        std::fprintf(stderr, "listen_bench: the reference listener heard nothing\n");
        return 1;
    }
    std::printf("the recording reached the monitor %.0f ms after the player started\n",
                arrived * 1000);

    std::vector<double> windowDelay, lineDelay;
    std::printf("frame  ends at s  window delay ms  orvens-decode delay ms\n");
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const double w = i < windowAt.size() ? (windowAt[i] - arrived - ends[i]) * 1000 : -1;
        const double d = i < lineAt.size() ? (lineAt[i] - arrived - ends[i]) * 1000 : -1;
        if (w >= 0)
            windowDelay.push_back(w);
        if (d >= 0)
            lineDelay.push_back(d);
        std::printf("%5zu  %9.2f  %15.0f  %22.0f\n", i + 1, ends[i], w, d);
    }
    const double w = Median(windowDelay), d = Median(lineDelay);
    std::printf("records: window %zu, orvens-decode %zu of %d\n", windowAt.size(), lineAt.size(),
                frames);
    std::printf("median delay: window %.0f ms, orvens-decode %.0f ms, window/orvens-decode %.2fx\n",
                w, d, d > 0 ? w / d : 0.0);
    return windowAt.size() == std::size_t(frames) ? 0 : 1;
}
