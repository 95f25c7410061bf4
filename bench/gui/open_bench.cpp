// A large log opened in the window against the bare editor, and the delay of a followed line.
// One measurement per process, so that each reports its own peak memory:
//   open_bench make FILE [LINES]   writes a log of LINES frame lines (903,947: about 50 MB)
//   open_bench bare FILE           QPlainTextEdit::setPlainText of the file's text
//   open_bench window FILE         Form1::OpenLog, with the longest gap of a 10 ms timer
//   open_bench cancel FILE [PERMILLE]  the same, cancelled once that much of the file is in
//                                  (500: half)
//   open_bench follow FILE [N]     Form1::FollowLog, then N lines appended: line end to record
// Each prints "name: seconds S, cpu S, stall MS ms, peak KB kB" (or the follow delays) on one
// line.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "decoding/text_encoding.h"
#include "shell/application.h"
#include "shell/main_window.h"

namespace {

// Processor time of this process: less disturbed than the wall clock on a busy machine.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray Line(long i)
{
    const QByteArray time = QStringLiteral("%1:%2:%3 ")
                                .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0'))
                                .toLatin1();
    return time +
           (i % 3 == 0 ? QByteArrayLiteral("QZ4RB X ABCD 12 1A2B3C4D5E6F7A8B9C0D  snr 9 ok")
                       : QByteArrayLiteral("QZ4RA X ABCDE 7 1A2B3C4D5E6F7A8B  snr 12 dB ok")) +
           "\n";
}

int Make(const char* path, long lines)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QByteArray block;
    for (long i = 0; i < lines; ++i) {
        block += Line(i);
        if (block.size() > (1 << 20) || i + 1 == lines) {
            file.write(block);
            block.clear();
        }
    }
    std::printf("make: %ld lines, %lld bytes\n", lines, static_cast<long long>(file.size()));
    return 0;
}

// The longest time between two ticks of a 10 ms timer: how long the event loop was held up.
struct StallMeter {
    StallMeter()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longest = std::max(longest, clock.restart()); });
        clock.start();
        timer.start();
    }
    qint64 Longest() { return std::max(longest, clock.elapsed()); }
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

QString TextOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const std::u16string text = orvens::Utf16FromUtf8(
        orvens::Utf8FromFileBytes(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
    return QStringView(text).toString();
}

int Bare(const QString& path)
{
    QPlainTextEdit box;
    box.resize(650, 89);
    box.show();
    QCoreApplication::processEvents();
    const QString text = TextOf(path);
    // Only the editor's part: the text is decoded before the clock starts.
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuSeconds();
    box.setPlainText(text);
    QCoreApplication::processEvents();
    std::printf("bare: seconds %.3f, cpu %.3f, stall %lld ms, peak %ld kB\n",
                clock.elapsed() / 1000.0, CpuSeconds() - cpu,
                static_cast<long long>(clock.elapsed()), PeakKilobytes());
    return 0;
}

int Window(const QString& path, int cancelAt = -1)
{
    orvens::Form1 window;
    window.show();
    QCoreApplication::processEvents();
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuSeconds();
    bool opened = false;
    // Cancel part way, as a user who changes their mind.
    const bool cancelling = cancelAt >= 0;
    QTimer cancel;
    if (cancelling) {
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("LoadProgress"));
            if (progress && progress->value() >= cancelAt)
                progress->cancel();
        });
        cancel.start(10);
    }
    QTimer::singleShot(0, [&] {
        meter.clock.restart();
        opened = window.OpenLog(path);
        QCoreApplication::exit(0);
    });
    QApplication::exec();
    QCoreApplication::processEvents();
    std::printf("%s: seconds %.3f, cpu %.3f, stall %lld ms, peak %ld kB, records %d%s\n",
                cancelling ? "cancel" : "window", clock.elapsed() / 1000.0, CpuSeconds() - cpu,
                static_cast<long long>(meter.Longest()), PeakKilobytes(),
                window.Records().RecordCount(), opened ? "" : " (not opened)");
    return opened != cancelling ? 0 : 1;
}

int Follow(const QString& path, int lines)
{
    orvens::Form1 window;
    window.show();
    if (!window.FollowLog(path))
        return 1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return 1;
    std::vector<qint64> delays;
    QElapsedTimer since;
    int wanted = window.Records().RecordCount();
    long next = 0;
    QTimer writer;
    writer.setInterval(150);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (since.isValid())
            return;  // the last one has not come yet
        const QByteArray line = Line(next++);
        // The line, then its end a moment later: the delay runs from the end.
        if (::write(fd, line.constData(), std::size_t(line.size() - 1)) < 0)
            QCoreApplication::exit(1);
        QTimer::singleShot(20, [&, fd] {
            ++wanted;
            since.start();
            if (::write(fd, "\n", 1) != 1)
                QCoreApplication::exit(1);
        });
    });
    QObject::connect(window.findChild<QPlainTextEdit*>(QStringLiteral("Text8")),
                     &QPlainTextEdit::textChanged, [&] {
                         if (since.isValid() && window.Records().RecordCount() == wanted) {
                             delays.push_back(since.nsecsElapsed() / 1000);
                             since.invalidate();
                             if (int(delays.size()) == lines)
                                 QCoreApplication::exit(0);
                         }
                     });
    writer.start();
    QTimer::singleShot(lines * 1000 + 5000, [] { QCoreApplication::exit(2); });
    const int status = QApplication::exec();
    ::close(fd);
    if (delays.empty())
        return 1;
    std::sort(delays.begin(), delays.end());
    std::printf("follow: %zu lines, delay median %.1f ms, max %.1f ms%s\n", delays.size(),
                delays[delays.size() / 2] / 1000.0, delays.back() / 1000.0,
                status == 0 ? "" : " (timed out)");
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string_view(argv[1]) == "make")
        return Make(argv[2], argc > 3 ? std::atol(argv[3]) : 903947);
    QApplication app(argc, argv);
    orvens::PrepareApplication(app);
    if (argc < 3) {
        std::fprintf(stderr, "usage: open_bench make|bare|window|follow FILE [N]\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (mode == "bare")
        return Bare(path);
    if (mode == "window")
        return Window(path);
    if (mode == "cancel")
        return Window(path, argc > 3 ? std::atoi(argv[3]) : 500);
    if (mode == "follow")
        return Follow(path, argc > 3 ? std::atoi(argv[3]) : 30);
    return 2;
}
