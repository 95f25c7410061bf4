// The archive's chart over a SQLite archive of N receptions (two years of a satellite's
// frames): opening the window on all of it, and zoom steps from all of it down to one pass,
// each beside the bare per-column query of the same range and width run in the same process
// (the baseline), so that the window's own share shows as a ratio.
// Usage: archive_chart_bench [RECEPTIONS] [FILE]   (defaults 1000000 and a temporary file)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "archive/sqlite_archive.h"
#include "model/archive_series.h"
#include "view/archive_chart_window.h"

namespace {

using namespace orvens;
using namespace orvens::archive;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kStart = 20'089 * kDay;  // 2025-01-01
constexpr std::int64_t kSpan = 730 * kDay;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

void Fill(const std::string& file, std::int64_t count)
{
    SqliteArchive store(file);
    const std::int64_t step = kSpan / std::max<std::int64_t>(count, 1);
    std::vector<Reception> batch;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::int64_t i = 0; i < count; ++i) {
        std::u32string frame = U"QZ4RBXABCD12";
        std::uint64_t h = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull;
        for (int k = 0; k < 20; ++k, h = h * 6364136223846793005ull + 1442695040888963407ull)
            frame += static_cast<char32_t>(kHex[h >> 60]);
        const std::u32string rx = U"10:15";
        const FrameHit hit{TableOf(FrameLayout::B), frame, rx, nullptr};
        auto r = ReceptionOf(hit, "2025-01-01T00:00:00Z", "ST1", "bench.log");
        r->ReceivedMs = kStart + i * step;
        batch.push_back(std::move(*r));
        if (batch.size() == 50'000 || i + 1 == count) {
            store.Add(batch);
            batch.clear();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::int64_t count = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    QTemporaryDir folder;
    const std::string file =
        argc > 2 ? argv[2] : folder.filePath(QStringLiteral("archive.sqlite")).toStdString();
    if (argc <= 2 || !QFile::exists(QString::fromStdString(file))) {
        const auto filling = Clock::now();
        Fill(file, count);
        std::printf("filled %lld receptions in %.1f s\n", static_cast<long long>(count),
                    Ms(filling) / 1000);
    }

    ArchiveSeries series(std::make_unique<SqliteArchive>(file));
    const auto opening = Clock::now();
    ArchiveChartWindow window(series);
    window.resize(1000, 600);
    window.show();
    QApplication::processEvents();
    window.Settle();  // the archive answers on the window's own thread
    const double openMs = Ms(opening);
    // ORVENS_HOLD_MS: the window stays up that long, for a look or a screenshot.
    if (const int hold = qEnvironmentVariableIntValue("ORVENS_HOLD_MS"); hold > 0) {
        QTimer::singleShot(hold, &app, &QApplication::quit);
        app.exec();
    }
    const int columns = window.ColumnCount();

    // The baseline: the bare query of the same range and width.
    SqliteArchive bare(file);
    const auto query = Clock::now();
    bare.SlotColumns(FrameLayout::B, 0, window.From(), window.Until(), columns);
    const double queryMs = Ms(query);
    std::printf("open on all: %.1f ms, bare query %.1f ms, ratio %.2f (%d columns)\n", openMs,
                queryMs, openMs / std::max(queryMs, 0.001), columns);

    // Zoom steps of a fifth about the middle, from two years down to a minute.
    double worst = 0, worstQuery = 0, total = 0, totalQuery = 0;
    int steps = 0;
    while (window.Until() - window.From() > 60'000) {
        const auto zooming = Clock::now();
        window.ZoomBy(0.8);
        QApplication::processEvents();
        window.Settle();
        const double ms = Ms(zooming);
        const auto asking = Clock::now();
        bare.SlotColumns(FrameLayout::B, 0, window.From(), window.Until(), window.ColumnCount());
        const double q = Ms(asking);
        worst = std::max(worst, ms);
        worstQuery = std::max(worstQuery, q);
        total += ms;
        totalQuery += q;
        ++steps;
    }
    std::printf("%d zoom steps: mean %.1f ms (bare query %.1f ms, ratio %.2f), slowest %.1f ms "
                "(slowest bare query %.1f ms)\n",
                steps, total / steps, totalQuery / steps, total / std::max(totalQuery, 0.001),
                worst, worstQuery);
    return 0;
}
