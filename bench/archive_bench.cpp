// The archive at a club's scale: receptions of 100 stations over two years imported into a
// SQLite file and a PostgreSQL database, the chart's queries over them, and 20 stations
// feeding the shared archive at once.
// Usage: archive_bench [RECEPTIONS] [FEED_SECONDS]   (defaults 1000000 and 60)
//        archive_bench --fill URL RECEPTIONS   (imports them into a database that stays)
//        archive_bench --queries URL   (the chart's queries over a database another run filled)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>
#include <sys/resource.h>

#include "archive/postgres_archive.h"
#include "archive/sqlite_archive.h"
#include "throwaway_postgres.h"

namespace {

using namespace orvens;
using namespace orvens::archive;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kStart = 20'089 * kDay;  // 2025-01-01
constexpr std::int64_t kSpan = 730 * kDay;
constexpr int kStations = 100;

// This process's processor time, for a figure that a busy machine does not stretch.
double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Station(int n) { return "ST" + std::to_string(n); }

// Frame `i` of the satellite's beacon, as `station` heard it `lateMs` after it was sent.
Reception Heard(std::int64_t i, std::int64_t sentMs, const std::string& station, int lateMs)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool b = i % 2 == 1;
    std::u32string frame = b ? U"QZ4RBXABCD12" : U"QZ4RAXABCDE7";
    std::uint64_t h = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < (b ? 20 : 16); ++k, h = h * 6364136223846793005ull + 1442695040888963407ull)
        frame += static_cast<char32_t>(kHex[h >> 60]);
    const std::u32string rx = U"10:15";
    const FrameHit hit{TableOf(b ? FrameLayout::B : FrameLayout::A), frame, rx, nullptr};
    auto r = ReceptionOf(hit, "2025-01-01T00:00:00Z", station, "bench.log");
    r->ReceivedMs = sentMs + lateMs;
    return *r;
}

// `count` receptions in received order, made a batch at a time: frames every `step` ms, each
// heard by one to three stations within three seconds.
class Club {
public:
    explicit Club(std::size_t count)
        : count_(count),
          step_(kSpan / std::max<std::int64_t>(static_cast<std::int64_t>(count / 2), 1))
    {
    }

    std::size_t Count() const { return count_; }

    // The next `most` receptions; none once all were made.
    std::vector<Reception> Next(std::size_t most)
    {
        std::vector<Reception> batch;
        batch.reserve(std::min(most, count_ - made_));
        while (made_ < count_ && batch.size() < most) {
            const int heard = 1 + static_cast<int>(frame_ % 3);
            batch.push_back(Heard(frame_, kStart + frame_ * step_,
                                  Station(static_cast<int>((frame_ * 7 + station_ * 13) % kStations)),
                                  station_ * 1000));
            ++made_;
            if (++station_ == heard) {
                station_ = 0;
                ++frame_;
            }
        }
        return batch;
    }

private:
    std::size_t count_;
    std::int64_t step_;
    std::size_t made_ = 0;
    std::int64_t frame_ = 0;
    int station_ = 0;
};

// The receptions stored batch by batch; the figures leave out making them.
void Import(ArchiveStore& store, std::size_t count, const char* name)
{
    constexpr std::size_t kBatch = 50'000;
    Club club(count);
    double storing = 0;
    double used = 0;
    for (;;) {
        std::vector<Reception> batch = club.Next(kBatch);
        if (batch.empty())
            break;
        const auto start = Clock::now();
        const double cpu = CpuSeconds();
        store.Add(batch);
        storing += Seconds(start);
        used += CpuSeconds() - cpu;
    }
    std::printf(
        "%-10s import of %zu receptions: %.1f s, %.0f receptions/s (this process: %.1f "
        "processor s)\n",
        name, count, storing, static_cast<double>(count) / storing, used);
    std::fflush(stdout);
}

template <class F>
double BestMs(F f, int runs = 5)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, Seconds(start) * 1000);
    }
    return best;
}

void Queries(ArchiveStore& store, const char* name)
{
    const auto span = store.Span(FrameLayout::A);
    if (!span)
        return;
    const auto [first, last] = *span;
    const std::int64_t month = first + 200 * kDay;
    std::size_t n = 0;
    const double monthRead = BestMs([&] {
        ArchiveQuery q;
        q.Only = FrameLayout::A;
        q.SinceMs = month;
        q.UntilMs = month + 30 * kDay;
        n = 0;
        store.ForEach(q, [&n](const ArchivedFrame&) { ++n; });
    });
    std::printf("%-10s one layout over a month, every frame read (%zu frames): %.1f ms\n", name, n,
                monthRead);
    const double monthSlot = BestMs(
        [&] { n = store.SlotColumns(FrameLayout::A, 0, month, month + 30 * kDay, 2000).size(); });
    std::printf("%-10s one slot over a month, 2000 columns (%zu filled): %.1f ms\n", name, n,
                monthSlot);
    const double all =
        BestMs([&] { n = store.SlotColumns(FrameLayout::A, 0, first, last + 1, 1000).size(); });
    std::printf("%-10s one slot over everything, 1000 columns (%zu filled): %.1f ms\n", name, n,
                all);
    // A zoom step: the middle half, then a quarter, as the wheel takes it.
    const std::int64_t w = last - first;
    const double half = BestMs([&] {
        n = store.SlotColumns(FrameLayout::A, 0, first + w / 4, last - w / 4, 1000).size();
    });
    const double eighth = BestMs([&] {
        n = store
                .SlotColumns(FrameLayout::A, 0, first + w / 2 - w / 16, first + w / 2 + w / 16,
                             1000)
                .size();
    });
    std::printf("%-10s zoom steps, 1000 columns: half the span %.1f ms, an eighth %.1f ms\n", name,
                half, eighth);
    const double near = BestMs([&] { store.FrameNear(FrameLayout::A, first + w / 3); }, 50);
    std::printf("%-10s the frame nearest a time: %.2f ms\n", name, near);
    // What the chart asks first of every layout.
    const double ends = BestMs([&] { store.Span(FrameLayout::B); }, 50);
    std::printf("%-10s the first and last frame of a layout: %.2f ms\n", name, ends);
}

// 20 stations, each its own connection, sending a batch a second of the frames it heard.
// Frames are shared: each is heard by the stations whose number it meets.
bool Feed(const std::string& url, int seconds)
{
    constexpr int kFeeders = 20;
    constexpr int kPerSecond = 50;
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    std::vector<std::vector<std::int64_t>> sent(kFeeders);
    const std::int64_t base = kStart + kSpan + kDay;
    const auto start = Clock::now();
    for (int f = 0; f < kFeeders; ++f) {
        threads.emplace_back([&, f] {
            try {
                PostgresArchive store(url);
                for (int second = 0; second < seconds && !failed; ++second) {
                    std::vector<Reception> batch;
                    for (int k = 0; k < kPerSecond * 4; ++k) {
                        const std::int64_t i = second * kPerSecond * 4 + k;
                        if ((i + f) % 4 != 0)
                            continue;  // heard by five of the twenty
                        const std::int64_t sentAt = base + i * 60'000;
                        batch.push_back(
                            Heard(1'000'000'000 + i, sentAt, "FEED" + std::to_string(f), f * 100));
                        sent[f].push_back(sentAt + f * 100);
                    }
                    store.Add(batch);
                    std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
                }
            } catch (const std::exception& e) {
                std::printf("feeder %d: %s\n", f, e.what());
                failed = true;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    if (failed)
        return false;
    // Every reception there once, each frame once, and each station's in the order sent.
    PostgresArchive check(url);
    std::size_t frames = 0;
    std::size_t receptions = 0;
    std::vector<std::vector<std::int64_t>> got(kFeeders);
    ArchiveQuery q;
    q.SinceMs = base;
    check.ForEach(q, [&](const ArchivedFrame& frame) {
        ++frames;
        receptions += frame.Stations.size();
    });
    PGconn* c = PQconnectdb(url.c_str());
    bool ordered = true;
    for (int f = 0; f < kFeeders; ++f) {
        const std::string station = "FEED" + std::to_string(f);
        const char* values[] = {station.c_str()};
        PGresult* r = PQexecParams(c,
                                   "SELECT f.received FROM receptions r JOIN frames f ON f.id = "
                                   "r.frame WHERE r.station = $1 ORDER BY r.added, f.received",
                                   1, nullptr, values, nullptr, nullptr, 0);
        std::vector<std::int64_t> times;
        for (int row = 0; row < PQntuples(r); ++row)
            times.push_back(std::atoll(PQgetvalue(r, row, 0)));
        PQclear(r);
        // The frame keeps the first station's time: compare frames, not milliseconds.
        for (auto& t : times)
            t = (t - base + 30'000) / 60'000;
        std::vector<std::int64_t> expected;
        for (const auto t : sent[f])
            expected.push_back((t - base + 30'000) / 60'000);
        ordered = ordered && times == expected;
    }
    PQfinish(c);
    std::size_t sentCount = 0;
    for (const auto& s : sent)
        sentCount += s.size();
    const std::size_t expectedFrames = static_cast<std::size_t>(seconds) * kPerSecond * 4;
    std::printf(
        "shared     20 stations for %d s: %zu receptions sent, %zu kept on %zu frames "
        "(%zu expected); each station's in order: %s\n",
        seconds, sentCount, receptions, frames, expectedFrames, ordered ? "yes" : "NO");
    return receptions == sentCount && frames == expectedFrames && ordered;
}

}  // namespace

int main(int argc, char** argv)
{
    // The chart's queries over a database filled by another run (brought forward to this
    // program's schema first, which is timed too): a before/after on the same frames.
    if (argc == 3 && std::string(argv[1]) == "--queries") {
        const auto start = Clock::now();
        PostgresArchive club(argv[2]);
        std::printf("postgresql opening (and bringing the schema forward): %.1f s\n",
                    Seconds(start));
        PGconn* c = PQconnectdb(argv[2]);
        PQclear(PQexec(c, "VACUUM ANALYZE"));
        PQfinish(c);
        Queries(club, "postgresql");
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--fill") {
        PostgresArchive club(argv[2]);
        Import(club, std::strtoull(argv[3], nullptr, 10), "postgresql");
        return 0;
    }
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    std::printf("%zu receptions of %d stations over two years\n", count, kStations);

    testing::TempFolder folder;
    {
        SqliteArchive file(folder / "club.sqlite");
        Import(file, count, "sqlite");
        Queries(file, "sqlite");
    }
    testing::ThrowawayPostgres server(folder);
    if (!server.Available()) {
        std::printf("postgresql: no server (PostgreSQL's programs missing?), skipped\n");
        return 0;
    }
    {
        PGconn* c = PQconnectdb(server.Url("postgres").c_str());
        PQclear(PQexec(c, "CREATE DATABASE club"));
        PQclear(PQexec(c, "CREATE DATABASE feed"));
        PQfinish(c);
    }
    {
        PostgresArchive club(server.Url("club"));
        Import(club, count, "postgresql");
        PGconn* c = PQconnectdb(server.Url("club").c_str());
        PQclear(PQexec(c, "VACUUM ANALYZE"));
        PQfinish(c);
        Queries(club, "postgresql");
    }
    {
        PostgresArchive setUp(server.Url("feed"));
    }
    return Feed(server.Url("feed"), seconds) ? 0 : 1;
}
