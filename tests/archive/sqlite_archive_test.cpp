#include "archive/sqlite_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <limits>
#include <map>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "archive/archive_feed.h"
#include "records/log_decoder.h"
#include "archive_fixtures.h"

namespace orvens::archive {
namespace {

using namespace testing;
using namespace std::chrono_literals;

struct DedupeCase {
    const char* Name;
    std::vector<Reception> Receptions;
    std::vector<std::vector<std::string>> Expected;  // the stations of each frame kept
};

class SqliteDedupe : public ::testing::TestWithParam<DedupeCase> {};

TEST_P(SqliteDedupe, KeepsEachFrameOnceWithEveryStation)
{
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    // One batch, then the same again in receptions of one each: either way the same frames.
    store.Add(GetParam().Receptions);
    for (const Reception& r : GetParam().Receptions)
        store.Add(std::span(&r, 1));
    std::vector<std::vector<std::string>> stations;
    for (const ArchivedFrame& f : All(store))
        stations.push_back(f.Stations);
    EXPECT_EQ(stations, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteDedupe,
    ::testing::Values(DedupeCase{"same_log_twice",
                                 {FrameA(kStart, "QT7XV"), FrameA(kStart + 60'000, "QT7XV", 1),
                                  FrameA(kStart, "QT7XV"), FrameA(kStart + 60'000, "QT7XV", 1)},
                                 {{"QT7XV"}, {"QT7XV"}}},
                      DedupeCase{"two_stations_within_the_window",
                                 {FrameA(kStart, "QT7XV"), FrameA(kStart + 9'000, "DL1ABC"),
                                  FrameA(kStart - 10'000, "G4XYZ")},
                                 {{"DL1ABC", "G4XYZ", "QT7XV"}}},
                      DedupeCase{"same_characters_beyond_the_window",
                                 {FrameA(kStart, "QT7XV"), FrameA(kStart + 10'001, "DL1ABC")},
                                 {{"QT7XV"}, {"DL1ABC"}}},
                      DedupeCase{"other_characters_at_the_same_time",
                                 {FrameA(kStart, "QT7XV"), FrameA(kStart, "DL1ABC", 2)},
                                 {{"QT7XV"}, {"DL1ABC"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SqliteArchive, SameFrameWindowIsSettable)
{
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    store.SetSameFrameWindow(30s);
    const std::vector<Reception> rs{FrameA(kStart, "QT7XV"), FrameA(kStart + 25'000, "DL1ABC")};
    store.Add(rs);
    ASSERT_EQ(All(store).size(), 1u);
}

TEST(SqliteArchive, QueriesFilterAndKeepReceivedOrder)
{
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    // Added out of order; read back by received time.
    const std::vector<Reception> rs{FrameA(kStart + 3 * kDay, "B"), FrameA(kStart, "A", 1),
                                    FrameA(kStart + kDay, "A", 2), FrameA(kStart + kDay, "B", 2)};
    store.Add(rs);
    const auto all = All(store);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].First.ReceivedMs, kStart);
    EXPECT_EQ(all[2].First.ReceivedMs, kStart + 3 * kDay);

    ArchiveQuery q;
    q.Station = "A";
    EXPECT_EQ(All(store, q).size(), 2u);
    EXPECT_EQ(All(store, q)[1].Stations, (std::vector<std::string>{"A", "B"}));
    q = {};
    q.SinceMs = kStart + kDay;
    q.UntilMs = kStart + 3 * kDay;
    ASSERT_EQ(All(store, q).size(), 1u);
    q = {};
    q.Only = FrameLayout::B;
    EXPECT_TRUE(All(store, q).empty());
}

TEST(SqliteArchive, SlotColumnsAndFrameNear)
{
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    std::vector<Reception> rs;
    // Slot 3 (OBC Temp, the byte at 19) reads (255 - b) / 2 from 16 up: bytes 100..199 fall
    // from 77.5, and byte 16, a spike in every tenth frame, is 119.5.
    for (int i = 0; i < 100; ++i)
        rs.push_back(FrameA(kStart + i * 60'000, "QT7XV", i, "pass.log",
                            {{19, i % 10 == 7 ? 16 : 100 + i}}));
    store.Add(rs);
    const auto columns = store.SlotColumns(FrameLayout::A, 3, kStart, kStart + 100 * 60'000, 10);
    ASSERT_EQ(columns.size(), 10u);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(columns[c].Column, c);
        EXPECT_EQ(columns[c].Min, (255 - (100 + c * 10 + 9)) / 2.0);
        EXPECT_EQ(columns[c].Max, 119.5) << "the spike is in every column";
        EXPECT_EQ(columns[c].Count, 10);
    }
    EXPECT_TRUE(store.SlotColumns(FrameLayout::B, 3, kStart, kStart + kDay, 10).empty());

    const auto near = store.FrameNear(FrameLayout::A, kStart + 5 * 60'000 + 29'000);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->First.ReceivedMs, kStart + 5 * 60'000);
    EXPECT_EQ(store.FrameNear(FrameLayout::A, kStart - kDay)->First.ReceivedMs, kStart);
    EXPECT_FALSE(store.FrameNear(FrameLayout::B, kStart));
    EXPECT_EQ(store.Span(FrameLayout::A), std::pair(kStart, kStart + 99 * 60'000));
}

TEST(SqliteArchive, SlotColumnsOfLongSpansComeFromHourlySummaries)
{
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    // Two days of a frame every ten minutes, in two batches that share an hour; slot 3's byte
    // runs through 100..199 ((255 - b) / 2: 77.5 down to 28).
    constexpr std::int64_t kHour = 3'600'000;
    std::vector<Reception> first;
    std::vector<Reception> second;
    for (int i = 0; i < 288; ++i) {
        auto& batch = i < 100 ? first : second;
        batch.push_back(FrameA(kStart + i * 600'000, "QT7XV", i % 100, "pass.log",
                               {{19, 100 + i * 37 % 100}}));
    }
    store.Add(first);
    store.Add(second);
    store.Add(std::span(second).first(10));  // heard again: counted once
    const Reception other = FrameA(kStart + 5, "DL1ABC", 0, "pass.log", {{19, 100}});
    store.Add(std::span(&other, 1));  // the same frame from another station

    for (const int columns : {12, 24, 5}) {
        SCOPED_TRACE(columns);
        const std::int64_t until = kStart + 48 * kHour;
        const auto got = store.SlotColumns(FrameLayout::A, 3, kStart, until, columns);
        // What the frames give, each hour in the column of its start.
        std::map<int, ColumnRange> expected;
        for (const auto* batch : {&first, &second}) {
            for (const Reception& r : *batch) {
                const std::int64_t hourStart = r.ReceivedMs - (r.ReceivedMs - kStart) % kHour;
                const int c = static_cast<int>((hourStart - kStart) * columns / (until - kStart));
                const double v = (255 - (100 + (r.ReceivedMs - kStart) / 600'000 * 37 % 100)) / 2.0;
                auto [it, added] = expected.try_emplace(c, ColumnRange{c, v, v, 0});
                it->second.Min = std::min(it->second.Min, v);
                it->second.Max = std::max(it->second.Max, v);
                ++it->second.Count;
            }
        }
        ASSERT_EQ(got.size(), expected.size());
        for (const ColumnRange& g : got) {
            const ColumnRange& e = expected.at(g.Column);
            EXPECT_EQ(g.Min, e.Min) << g.Column;
            EXPECT_EQ(g.Max, e.Max) << g.Column;
            EXPECT_EQ(g.Count, e.Count) << g.Column;
        }
    }
    // A span that starts inside an hour leaves that hour out.
    const auto late = store.SlotColumns(FrameLayout::A, 3, kStart + 1, kStart + 48 * kHour, 4);
    ASSERT_FALSE(late.empty());
    std::int64_t counted = 0;
    for (const ColumnRange& c : late)
        counted += c.Count;
    EXPECT_EQ(counted, 288 - 6);
}

TEST(SqliteArchive, NamesWithQuotesAndControlCharactersAreData)
{
    TempFolder folder;
    const std::string file = folder / "it's \"an\" archive;\x01.sqlite";
    const std::string station = "Q'); DROP TABLE frames; --\x1b[2J\"\t\n";
    const std::string source = "log'\"\r\n\x7f.txt";
    {
        SqliteArchive store(file);
        Reception r = FrameA(kStart, station, 0, source);
        r.Doubtful = "3,title";
        store.Add(std::span(&r, 1));
    }
    SqliteArchive store(file);
    ArchiveQuery q;
    q.Station = station;
    const auto frames = All(store, q);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Stations, std::vector<std::string>{station});
    EXPECT_EQ(frames[0].First.Source, source);
    EXPECT_EQ(frames[0].First.Doubtful, "3,title");
    q.Station = "Q'";
    EXPECT_TRUE(All(store, q).empty());
}

// Rows as a program of schema 1 or 2 wrote them: one row per frame with every value, one per
// station that heard it, and (from 2) the queue for a shared archive naming stations by name.
void WriteOldRows(const std::string& file, int version, const std::vector<Reception>& frames,
                  const std::vector<std::vector<std::string>>& stations)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* frame = nullptr;
    sqlite3_stmt* heard = nullptr;
    sqlite3_stmt* queued = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO frames VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 -1, &frame, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO receptions VALUES (?, ?, ?, ?)", -1, &heard,
                                 nullptr),
              SQLITE_OK);
    if (version >= 2) {
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO outbox (target, frame, station) VALUES "
                                     "('service=club', ?, ?)",
                                     -1, &queued, nullptr),
                  SQLITE_OK);
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Reception& r = frames[i];
        const auto id = static_cast<sqlite3_int64>(i + 1);
        sqlite3_reset(frame);
        sqlite3_bind_int64(frame, 1, id);
        sqlite3_bind_int64(frame, 2, static_cast<int>(r.Layout));
        sqlite3_bind_text(frame, 3, r.Frame.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(frame, 4, r.RxTime.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(frame, 5, r.ReceivedMs);
        sqlite3_bind_text(frame, 6, r.ReceivedText.c_str(), -1, SQLITE_TRANSIENT);
        for (int v = 0; v < kSlotCount; ++v)
            sqlite3_bind_double(frame, 7 + v, r.Values()[static_cast<std::size_t>(v)]);
        ASSERT_EQ(sqlite3_step(frame), SQLITE_DONE);
        for (const std::string& station : stations[i]) {
            sqlite3_reset(heard);
            sqlite3_bind_int64(heard, 1, id);
            sqlite3_bind_text(heard, 2, station.c_str(), -1, SQLITE_TRANSIENT);
            const std::string source = station + ".log";
            sqlite3_bind_text(heard, 3, source.c_str(), -1, SQLITE_TRANSIENT);
            if (r.Doubtful)
                sqlite3_bind_text(heard, 4, r.Doubtful->c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(heard, 4);
            ASSERT_EQ(sqlite3_step(heard), SQLITE_DONE);
            if (queued) {
                sqlite3_reset(queued);
                sqlite3_bind_int64(queued, 1, id);
                sqlite3_bind_text(queued, 2, station.c_str(), -1, SQLITE_TRANSIENT);
                ASSERT_EQ(sqlite3_step(queued), SQLITE_DONE);
            }
        }
    }
    sqlite3_finalize(frame);
    sqlite3_finalize(heard);
    sqlite3_finalize(queued);
    sqlite3_close(db);
}

class SqliteMigration : public ::testing::TestWithParam<int> {};

TEST_P(SqliteMigration, KeepsEveryFrameStationAndQueuedReception)
{
    const int version = GetParam();
    TempFolder folder;
    const std::string file = folder / "old.sqlite";
    std::vector<Reception> frames{
        FrameA(kStart, "", 0, "", {{19, 200}}),
        FrameA(kStart + 5'000, "", 1, "", {{19, 3}, {23, 77}}),
        FrameA(kStart + kDay, "", 2),
    };
    frames[1].Doubtful = "3,title";
    frames[2].ReceivedText = "2024-10-05T00:00:00.000Z";  // not the usual form: kept as it was
    const std::vector<std::vector<std::string>> stations{
        {"QT7XV", "DL1ABC"}, {"it's \"G4\";\x01"}, {"QT7XV", "DL1ABC", "ZS6AB"}};
    {
        SqliteArchive old(file, 5s, version);
        ASSERT_EQ(old.SchemaVersion(), version);
    }
    WriteOldRows(file, version, frames, stations);

    SqliteArchive store(file);
    EXPECT_EQ(store.SchemaVersion(), SqliteArchive::kSchemaVersion);
    const auto kept = All(store);
    ASSERT_EQ(kept.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Reception& got = kept[i].First;
        EXPECT_EQ(got.Layout, frames[i].Layout);
        EXPECT_EQ(got.Frame, frames[i].Frame);
        EXPECT_EQ(got.RxTime, frames[i].RxTime);
        EXPECT_EQ(got.ReceivedMs, frames[i].ReceivedMs);
        EXPECT_EQ(got.ReceivedText, frames[i].ReceivedText);
        EXPECT_EQ(got.Values(), frames[i].Values());
        EXPECT_EQ(got.Doubtful, frames[i].Doubtful);
        auto expected = stations[i];
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept[i].Stations, expected);
        EXPECT_EQ(got.Source, got.Station + ".log");
    }
    ArchiveQuery heardBy;
    heardBy.Station = "ZS6AB";
    EXPECT_EQ(All(store, heardBy).size(), 1u);
    EXPECT_EQ(store.SlotColumns(FrameLayout::A, 3, kStart, kStart + 10'000, 1)[0].Max,
              frames[0].Values()[3]);
    // The hourly summaries, made from the old frames.
    const auto days = store.SlotColumns(FrameLayout::A, 3, kStart, kStart + 2 * kDay, 1);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].Count, 3);
    EXPECT_EQ(days[0].Min, std::min({frames[0].Values()[3], frames[1].Values()[3], frames[2].Values()[3]}));
    EXPECT_EQ(days[0].Max, std::max({frames[0].Values()[3], frames[1].Values()[3], frames[2].Values()[3]}));

    // The queue kept its order and each station's own source; what the later versions added
    // works on the old frames.
    const auto queued = store.Queued("service=club", 100);
    ASSERT_EQ(queued.size(), version >= 2 ? 6u : 0u);
    for (std::size_t q = 1; q < queued.size(); ++q)
        EXPECT_LT(queued[q - 1].first, queued[q].first);
    if (version >= 2) {
        EXPECT_EQ(queued[0].second.Station, "QT7XV");
        EXPECT_EQ(queued[0].second.Source, "QT7XV.log");
        EXPECT_EQ(queued[1].second.Station, "DL1ABC");
        EXPECT_EQ(queued[1].second.Source, "DL1ABC.log");
        EXPECT_EQ(queued[2].second.Doubtful, "3,title");
    }
    EXPECT_EQ(store.FrameNear(FrameLayout::A, kStart + kDay)->First.ReceivedMs, kStart + kDay);
    const Reception again = FrameA(kStart + 2'000, "G4XYZ", 0, "pass.log", {{19, 200}});
    store.AddFor(std::span(&again, 1), "service=club");
    EXPECT_EQ(store.WaitingFor("service=club"), queued.size() + 1);
    EXPECT_EQ(All(store).size(), frames.size());
    EXPECT_EQ(All(store)[0].Stations.size(), 3u);
}

// Every table, index and column of a file, as SQLite keeps their definitions.
std::vector<std::string> SchemaOf(const std::string& file)
{
    sqlite3* db = nullptr;
    std::vector<std::string> schema;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const auto take = [](void* to, int, char** row, char**) {
        static_cast<std::vector<std::string>*>(to)->emplace_back(row[0]);
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db,
                           "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || "
                           "coalesce(sql, '') FROM sqlite_master ORDER BY type, name",
                           take, &schema, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    return schema;
}

// A new file is made at the latest schema at once: it must be what the steps make of an old one.
TEST_P(SqliteMigration, EndsAtTheSchemaOfANewFile)
{
    TempFolder folder;
    const std::string old = folder / "old.sqlite";
    const std::string fresh = folder / "new.sqlite";
    {
        SqliteArchive made(old, 5s, GetParam());
    }
    {
        SqliteArchive migrated(old);
        SqliteArchive made(fresh);
        EXPECT_EQ(made.SchemaVersion(), SqliteArchive::kSchemaVersion);
    }
    const auto schema = SchemaOf(fresh);
    EXPECT_TRUE(std::any_of(schema.begin(), schema.end(), [](const std::string& s) {
        return s.find("CREATE TABLE hours") != std::string::npos;
    }));
    EXPECT_EQ(SchemaOf(old), schema);
}

INSTANTIATE_TEST_SUITE_P(FromEachEarlierSchema, SqliteMigration, ::testing::Values(1, 2),
                         [](const auto& info) { return "version_" + std::to_string(info.param); });

TEST(SqliteArchive, RefusesAFileOfANewerProgram)
{
    TempFolder folder;
    const std::string file = folder / "new.sqlite";
    {
        SqliteArchive store(file);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_THROW(SqliteArchive{file}, ArchiveError);
}

TEST(SqliteArchive, LockedFileIsAClearErrorAndStoresNothing)
{
    TempFolder folder;
    const std::string file = folder / "a.sqlite";
    SqliteArchive store(file, 100ms);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::vector<Reception> rs{FrameA(kStart, "QT7XV"), FrameA(kStart + kDay, "QT7XV", 1)};
    try {
        store.Add(rs);
        ADD_FAILURE() << "stored in a locked file";
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("locked by another program"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    EXPECT_THROW(SqliteArchive(file, 100ms), ArchiveError);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(All(store).empty());
    store.Add(rs);  // free again: the same batch goes in whole
    EXPECT_EQ(All(store).size(), 2u);
}

// A disk that fills up mid-batch: the batch is rolled back, the frames before it stay, and the
// error says why. The file size limit stands in for the disk, in a child of its own.
TEST(SqliteArchive, FullDiskRollsTheBatchBack)
{
    TempFolder folder;
    const std::string file = folder / "a.sqlite";
    std::vector<Reception> first{FrameA(kStart, "QT7XV")};
    {
        SqliteArchive(file).Add(first);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<Reception> many;
        for (int i = 0; i < 20000; ++i)
            many.push_back(FrameA(kStart + kDay + i * 60'000, "QT7XV", i % 100));
        try {
            SqliteArchive store(file);
            store.Add(many);
        } catch (const ArchiveError& e) {
            const std::string what = e.what();
            const bool said = what.find("the disk took no more") != what.npos ||
                              what.find("disk is full") != what.npos;
            if (!said)
                std::fprintf(stderr, "%s\n", what.c_str());
            ::_exit(said ? 0 : 3);
        }
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: stored past the limit, 3: another message";
    SqliteArchive store(file);
    EXPECT_EQ(All(store).size(), 1u);
}

// Frames received in one millisecond get the numbers of that millisecond still free, whether
// the batch's frames are matched in memory or, among many frames of the file near it, one by
// one; a batch with more than the millisecond has numbers fails whole, and the file goes on.
struct OneMillisecondCase {
    const char* Name;
    bool Crowded;  // the file holds more frames near the batch than it reads in at once
    int InFile;    // frames of the millisecond in the file before the batch
    int InBatch;
    bool Fits;
};

// Frames with characters of their own, so that none is taken for another heard again.
struct DistinctFrames {
    int Made = 0;
    Reception operator()(std::int64_t ms, const char* station)
    {
        Reception r = FrameA(ms, station, Made % 100);
        r.Frame += std::to_string(Made++);
        return r;
    }
};

class FramesOfOneMillisecond : public ::testing::TestWithParam<OneMillisecondCase> {};

TEST_P(FramesOfOneMillisecond, TakeTheFreeNumbersOrFailTheBatch)
{
    const OneMillisecondCase& c = GetParam();
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    // Half of the file's frames are of another layout.
    DistinctFrames frame;
    std::vector<Reception> before;
    for (int i = 0; i < c.InFile; ++i) {
        before.push_back(frame(kStart, "DL1ABC"));
        if (i % 2)
            before.back().Layout = FrameLayout::B;
    }
    for (int i = 0; c.Crowded && i < 1500; ++i)
        before.push_back(frame(kStart + 1 + i, "DL1ABC"));
    store.Add(before);
    std::vector<Reception> batch;
    for (int i = 0; i < c.InBatch; ++i)
        batch.push_back(frame(kStart, "QT7XV"));
    ArchiveQuery instant;
    instant.SinceMs = kStart;
    instant.UntilMs = kStart + 1;
    if (c.Fits) {
        store.Add(batch);
        EXPECT_EQ(All(store, instant).size(), static_cast<std::size_t>(c.InFile + c.InBatch));
        store.Add(batch);  // again: nothing new
    } else {
        EXPECT_THROW(store.Add(batch), ArchiveError);
    }
    EXPECT_EQ(All(store, instant).size(),
              static_cast<std::size_t>(c.InFile + (c.Fits ? c.InBatch : 0)));
    const Reception later = frame(kStart + kDay, "QT7XV");
    store.Add(std::span(&later, 1));
    instant.SinceMs = later.ReceivedMs;
    instant.UntilMs = later.ReceivedMs + 1;
    EXPECT_EQ(All(store, instant).size(), 1u) << "the file takes the next batch";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramesOfOneMillisecond,
    ::testing::Values(OneMillisecondCase{"after_those_in_the_file", false, 5, 40, true},
                      OneMillisecondCase{"one_by_one_among_many", true, 5, 40, true},
                      OneMillisecondCase{"all_its_numbers", false, 100, 156, true},
                      OneMillisecondCase{"too_many_in_the_batch", false, 0, 257, false},
                      OneMillisecondCase{"too_many_with_the_file", false, 200, 57, false},
                      OneMillisecondCase{"too_many_one_by_one", true, 200, 57, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The file keeps its statements from batch to batch: whatever way a batch ends, none of them
// may go on reading, or the log could never be copied into the file and emptied.
TEST(SqliteArchive, NoStatementOutlivesItsBatch)
{
    struct Case {
        const char* Name;
        bool Crowded;  // more frames near the batch than it reads in at once: one by one
        int InBatch;   // new frames of one millisecond; over 256 fail the batch
    };
    const Case cases[] = {
        {"read_in_at_once", false, 40},
        {"one_by_one", true, 40},
        {"failed", false, 300},
        {"failed_one_by_one", true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        const std::string file = folder / "a.sqlite";
        SqliteArchive store(file);
        DistinctFrames frame;
        std::vector<Reception> before;
        for (int i = 0; i < (c.Crowded ? 1500 : 10); ++i)
            before.push_back(frame(kStart + 1 + i, "DL1ABC"));
        store.Add(before);
        // New frames of one millisecond, then frames the file holds heard again: the last
        // look-up finds its frame.
        std::vector<Reception> batch;
        for (int i = 0; i < c.InBatch; ++i)
            batch.push_back(frame(kStart, "QT7XV"));
        for (std::size_t i = 0; i < 5; ++i) {
            batch.push_back(before[i]);
            batch.back().Station = "QT7XV";
        }
        if (c.InBatch > 256)
            EXPECT_THROW(store.Add(batch), ArchiveError);
        else
            store.Add(batch);
        // The store's own copying may hold the log for a moment: a few tries.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 100);
        int busy = -1;
        for (int attempt = 0; attempt < 20 && busy != 0; ++attempt) {
            if (attempt != 0)
                std::this_thread::sleep_for(20ms);
            sqlite3_exec(
                other, "PRAGMA wal_checkpoint(TRUNCATE)",
                [](void* out, int, char** values, char**) {
                    *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : -1;
                    return 0;
                },
                &busy, nullptr);
        }
        sqlite3_close(other);
        EXPECT_EQ(busy, 0) << "a statement of the batch still reads the file";
    }
}

TEST(ArchiveFeed, StoresDatedRecordsInBatchesAndCountsTheOthers)
{
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    ArchiveFeed feed(store, "QT7XV");
    feed.SetSource("pass.log");
    const std::u32string frame = U"QZ4RAXABCDE71A2B3C4D5E6F7A8B";
    const std::u32string rx = U"10:15";
    const FrameHit hit{TableOf(FrameLayout::A), frame, rx, nullptr};
    for (std::size_t i = 0; i < ArchiveFeed::kBatch + 1; ++i) {
        const std::string received = "2024-10-04T10:" + std::to_string(10 + i % 50) + ":00";
        feed.Take(hit, i == 7 ? "10:15:00" : std::string_view(received));
    }
    EXPECT_LE(feed.Stored(), ArchiveFeed::kBatch) << "the full batch at most, on its way";
    feed.Flush();
    EXPECT_EQ(feed.Stored(), ArchiveFeed::kBatch);
    EXPECT_EQ(feed.Undated(), 1u);
    EXPECT_EQ(All(store).size(), 50u);  // the same frame each minute, once a minute
    // The frames the feed stored, and their hours, with each slot's value.
    const Reception expected = *ReceptionOf(hit, "2024-10-04T10:10:00Z", "QT7XV", "pass.log");
    EXPECT_EQ(All(store).front().First.Values(), expected.Values());
    const std::int64_t day = *MillisecondsOf("2024-10-04");
    int valued = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const double v = expected.Values()[static_cast<std::size_t>(slot)];
        const auto hours = store.SlotColumns(FrameLayout::A, slot, day, day + 2 * kDay, 1);
        if (std::isnan(v)) {
            EXPECT_TRUE(hours.empty()) << slot;
            continue;
        }
        ++valued;
        ASSERT_EQ(hours.size(), 1u) << slot;
        EXPECT_EQ(hours[0].Min, v) << slot;
        EXPECT_EQ(hours[0].Max, v) << slot;
        EXPECT_EQ(hours[0].Count, 50) << slot;
    }
    EXPECT_GT(valued, 0);
    Doubts doubts{{2, 14}, true};
    feed.Take(hit, "2024-10-05T00:00:00Z", &doubts);
    feed.Flush();
    EXPECT_EQ(All(store).back().First.Doubtful, "2,14,title");
    EXPECT_EQ(All(store).back().First.ReceivedText, "2024-10-05T00:00:00Z");
}

// A batch that fails while the decoder goes on: the error comes with the next batch or the
// flush, the count tells what went in, and the feed takes records again once the file is free.
// A decoder on two threads hands each thread's records over in pieces; a piece decoded before
// the one that tells its date learns it afterwards. What is stored is what a decoder on one
// thread writes, in its order, with each record's source; records before any date are counted.
TEST(ArchiveFeed, RecordsOfADecoderOnTwoThreadsAreStoredAsWritten)
{
    // Distinct frames three seconds apart over several batches; the date comes on line 5 and
    // again later: the first file's first lines have none, the second file goes on from it.
    const auto log = [](int lines, int first) {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            const int t = 36000 + (first + i) * 3;
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%s%02d:%02d:%02d ",
                          i % 7000 == 5 ? "2026-03-01 " : "", t / 3600 % 24, t / 60 % 60, t % 60);
            char digits[17];
            std::snprintf(digits, sizeof digits, "%016x", (first + i) * 2654435761u);
            text += std::string(stamp) + "qz4ra x abcde 7 " + digits + "\n";
        }
        return text;
    };
    const std::vector<std::pair<std::string, std::string>> files = {
        {"first.log", log(ArchiveFeed::kBatch + 1500, 0)}, {"second.log", log(900, 10000)}};
    records::DecodeOptions options;
    // What a decoder on one thread writes.
    std::vector<Reception> expected;
    std::uint64_t withoutDate = 0;
    {
        records::OutputBuffer out([](std::string_view) { return true; });
        records::LogDecoder decoder(options, out);
        const std::string* source = nullptr;
        decoder.ObserveRecords([&](const FrameHit& hit, std::string_view received) {
            if (auto r = ReceptionOf(hit, received, "QT7XV", *source))
                expected.push_back(*r);
            else
                ++withoutDate;
        });
        for (const auto& [name, text] : files) {
            source = &name;
            decoder.Feed(text);
            decoder.EndInput();
        }
    }
    ASSERT_GT(expected.size(), ArchiveFeed::kBatch);
    ASSERT_EQ(withoutDate, 5u);
    for (const std::size_t piece : {std::size_t{4096}, std::size_t{1} << 16}) {
        SCOPED_TRACE(piece);
        TempFolder folder;
        SqliteArchive store(folder / "a.sqlite");
        ArchiveFeed feed(store, "QT7XV");
        {
            records::OutputBuffer out([](std::string_view) { return true; });
            records::ParallelLogDecoder decoder(options, out, piece);
            decoder.CollectRecords([&feed] { return feed.Collector(); });
            for (const auto& [name, text] : files) {
                feed.SetSource(name);
                decoder.Feed(text);
                decoder.EndInput();
            }
        }
        feed.Flush();
        EXPECT_EQ(feed.Undated(), withoutDate);
        EXPECT_EQ(feed.Stored(), expected.size());
        const std::vector<ArchivedFrame> back = All(store);
        ASSERT_EQ(back.size(), expected.size());
        for (std::size_t i = 0; i < back.size(); ++i) {
            const Reception& got = back[i].First;
            SCOPED_TRACE(i);
            EXPECT_EQ(got.Frame, expected[i].Frame);
            EXPECT_EQ(got.ReceivedMs, expected[i].ReceivedMs);
            EXPECT_EQ(got.ReceivedText, expected[i].ReceivedText);
            EXPECT_EQ(got.Keys, expected[i].Keys);
            EXPECT_EQ(got.Source, expected[i].Source);
            EXPECT_EQ(got.Station, "QT7XV");
            if (::testing::Test::HasFailure())
                break;
        }
    }
}

TEST(ArchiveFeed, ErrorOfABatchOnItsWayComesBackAtTheFlush)
{
    TempFolder folder;
    const std::string file = folder / "a.sqlite";
    SqliteArchive store(file, 100ms);
    ArchiveFeed feed(store, "QT7XV");
    const std::u32string frame = U"QZ4RAXABCDE71A2B3C4D5E6F7A8B";
    const std::u32string rx = U"10:15";
    const FrameHit hit{TableOf(FrameLayout::A), frame, rx, nullptr};
    feed.Take(hit, "2024-10-04T10:00:00Z");
    feed.Flush();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    feed.Take(hit, "2024-10-04T11:00:00Z");
    EXPECT_THROW(feed.Flush(), ArchiveError);
    EXPECT_EQ(feed.Stored(), 1u);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    feed.Take(hit, "2024-10-04T12:00:00Z");
    feed.Flush();
    EXPECT_EQ(feed.Stored(), 2u);
    EXPECT_EQ(All(store).size(), 2u);
}

// A feed that opens its store on its own thread: records taken meanwhile are stored once it
// is open, and a store that cannot be opened is an error at the flush, however often asked.
TEST(ArchiveFeed, OpensItsStoreWhileRecordsComeIn)
{
    TempFolder folder;
    const std::string file = folder / "a.sqlite";
    const std::u32string frame = U"QZ4RAXABCDE71A2B3C4D5E6F7A8B";
    const std::u32string rx = U"10:15";
    const FrameHit hit{TableOf(FrameLayout::A), frame, rx, nullptr};
    {
        ArchiveFeed feed([&file] { return std::make_unique<SqliteArchive>(file); }, "QT7XV");
        feed.Take(hit, "2024-10-04T10:00:00Z");
        feed.Take(hit, "2024-10-04T11:00:00Z");
        feed.Flush();
        ASSERT_NE(feed.Store(), nullptr);
        EXPECT_EQ(feed.Stored(), 2u);
        EXPECT_EQ(All(*feed.Store()).size(), 2u);
    }
    SqliteArchive again(file);
    EXPECT_EQ(All(again).size(), 2u);

    ArchiveFeed failed(
        []() -> std::unique_ptr<ArchiveStore> {
            throw ArchiveError(ArchiveError::Kind::Failed, "cannot open the archive x");
        },
        "QT7XV");
    failed.Take(hit, "2024-10-04T10:00:00Z");
    try {
        failed.Flush();
        ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
        EXPECT_STREQ(e.what(), "cannot open the archive x");
    }
    EXPECT_EQ(failed.Store(), nullptr);
    EXPECT_THROW(failed.Flush(), ArchiveError);  // the batch still waits, and is not lost quietly
    EXPECT_EQ(failed.Stored(), 0u);
}

TEST(Reception, ReceivedTexts)
{
    struct Case {
        const char* Text;
        std::optional<std::int64_t> Ms;
    };
    const Case cases[] = {
        {"1970-01-01", 0},
        {"1970-01-02T00:00", kDay},
        {"2024-10-04T10:15:30Z", kStart + (10 * 3600 + 15 * 60 + 30) * 1000},
        {"2024-10-04T10:15:30.5", kStart + (10 * 3600 + 15 * 60 + 30) * 1000 + 500},
        {"2024-10-04T10:15:30.123456", kStart + (10 * 3600 + 15 * 60 + 30) * 1000 + 123},
        {"2024-02-30", std::nullopt},
        {"2024-10-04T24:00", std::nullopt},
        {"10:15:30", std::nullopt},
        {"2024-10-04T10:15:30+02", std::nullopt},
        {"2024-10-04T10:15:60Z", std::nullopt},
        {"2024-10-04T23:59:59Z", kStart + kDay - 1000},
        {"2024-13-04T10:15:30Z", std::nullopt},
        {"2024-10-04T10:15:3xZ", std::nullopt},
        {"2024-10-04 10:15:30Z", std::nullopt},
        {"2024-10-04T10:15:30z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MillisecondsOf(c.Text), c.Ms) << c.Text;
}

// Frames at the first and last times a received text can name, and queries over every time
// there is: nothing overflows, and the times come back exactly.
// A layout's ends come from the hours its summaries name: frames of the other layout before
// and after it in those hours are passed over, and a layout the file lacks has no span.
TEST(SqliteArchive, SpanOfEachLayoutAmongTheOthers)
{
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    EXPECT_FALSE(store.Span(FrameLayout::A));
    const auto frameB = [](std::int64_t ms, int variant) {
        std::u32string frame = U"QZ4RBXABCD121A2B3C4D5E6F7A8B9C0D";
        frame.back() = static_cast<char32_t>(U'0' + variant);
        const std::u32string rx = U"10:15";
        const FrameHit hit{TableOf(FrameLayout::B), frame, rx, nullptr};
        auto r = ReceptionOf(hit, "2024-10-04T00:00:00Z", "QT7XV", "pass.log");
        r->ReceivedMs = ms;
        return *r;
    };
    constexpr std::int64_t kHour = 3'600'000;
    std::vector<Reception> rs;
    rs.push_back(frameB(kStart + 2 * kHour + 1'000, 0));          // before A, in A's first hour
    rs.push_back(FrameA(kStart + 2 * kHour + 7'000, "QT7XV", 1));
    rs.push_back(FrameA(kStart + 2 * kHour + 9'000, "QT7XV", 2));
    rs.push_back(FrameA(kStart + 5 * kHour + 500, "QT7XV", 3));
    rs.push_back(frameB(kStart + 5 * kHour + 600, 1));            // after A, in A's last hour
    rs.push_back(frameB(kStart + 9 * kHour, 2));
    store.Add(rs);
    EXPECT_EQ(store.Span(FrameLayout::A),
              std::pair(kStart + 2 * kHour + 7'000, kStart + 5 * kHour + 500));
    EXPECT_EQ(store.Span(FrameLayout::B), std::pair(kStart + 2 * kHour + 1'000, kStart + 9 * kHour));
}

TEST(SqliteArchive, TimesAtTheEndsOfTheRange)
{
    const std::int64_t first = *MillisecondsOf("0000-01-01T00:00:00Z");
    const std::int64_t last = *MillisecondsOf("999999-12-31T23:59:59.999Z");
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    std::vector<Reception> rs;
    for (const std::int64_t ms : {first, std::int64_t{0}, last}) {
        Reception r = FrameA(kStart, "QT7XV", static_cast<int>(rs.size()));
        r.ReceivedMs = ms;
        rs.push_back(r);
    }
    store.Add(rs);
    store.Add(rs);  // again: the same frames
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    ArchiveQuery q;
    q.SinceMs = kMin;
    q.UntilMs = kMax;
    const auto frames = All(store, q);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].First.ReceivedMs, first);
    EXPECT_EQ(frames[2].First.ReceivedMs, last);
    EXPECT_EQ(store.Span(FrameLayout::A), std::pair(first, last));
    EXPECT_EQ(store.FrameNear(FrameLayout::A, kMin)->First.ReceivedMs, first);
    EXPECT_EQ(store.FrameNear(FrameLayout::A, kMax)->First.ReceivedMs, last);
    for (const int columns : {1, 1000}) {
        std::int64_t counted = 0;
        for (const ColumnRange& c : store.SlotColumns(FrameLayout::A, 0, kMin, kMax, columns))
            counted += c.Count;
        EXPECT_EQ(counted, 3) << columns;
    }
}

// New frames are written many to a statement: a batch of a statement's worth, one either side
// of it and several with a remainder all come back field by field, and in the summaries.
TEST(SqliteArchive, EveryFrameOfALargeBatchComesBackAsStored)
{
    for (const int count : {1, 511, 512, 513, 1100}) {
        SCOPED_TRACE(count);
        TempFolder folder;
        SqliteArchive store(folder / "a.sqlite");
        DistinctFrames frame;
        std::vector<Reception> batch;
        for (int i = 0; i < count; ++i) {
            // Every third one in the millisecond of the one before.
            const std::int64_t ms = kStart + (i - i / 3) * 1000;
            Reception r = frame(ms, i % 2 ? "QT7XV" : "DL1ABC");
            r.Keys[3] = static_cast<std::uint8_t>(i * 7);
            r.Source = i % 5 ? "pass.log" : "other.log";
            if (i % 7 == 0)
                r.Doubtful = "3,title";
            if (i % 11 == 0)
                r.ReceivedText += " (late)";
            batch.push_back(r);
        }
        store.Add(batch);
        const std::vector<ArchivedFrame> back = All(store);
        ASSERT_EQ(back.size(), batch.size());
        double least = INFINITY;
        double most = -INFINITY;
        for (std::size_t i = 0; i < back.size(); ++i) {
            const Reception& got = back[i].First;
            const Reception& sent = batch[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(got.Frame, sent.Frame);
            EXPECT_EQ(got.RxTime, sent.RxTime);
            EXPECT_EQ(got.ReceivedMs, sent.ReceivedMs);
            EXPECT_EQ(got.ReceivedText, sent.ReceivedText);
            EXPECT_EQ(got.Keys, sent.Keys);
            EXPECT_EQ(got.Station, sent.Station);
            EXPECT_EQ(got.Source, sent.Source);
            EXPECT_EQ(got.Doubtful, sent.Doubtful);
            least = std::min(least, sent.Values()[3]);
            most = std::max(most, sent.Values()[3]);
        }
        // The hourly summaries answer a span of days.
        const auto columns = store.SlotColumns(FrameLayout::A, 3, kStart, kStart + 2 * kDay, 1);
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(columns[0].Count, count);
        EXPECT_EQ(columns[0].Min, least);
        EXPECT_EQ(columns[0].Max, most);
    }
}

// The file leaves out a received text it can write again from the time: every text, usual or
// not, comes back as it was.
TEST(SqliteArchive, ReceivedTextsComeBackAsWritten)
{
    struct Case {
        const char* Text;
        std::int64_t Ms;
    };
    const Case cases[] = {
        {"2024-10-04T10:15:30Z", kStart + (10 * 3600 + 15 * 60 + 30) * 1000},
        {"2024-10-04T10:15:30", kStart + (10 * 3600 + 15 * 60 + 30) * 1000},
        {"2024-10-04T10:15:30.250Z", kStart + (10 * 3600 + 15 * 60 + 30) * 1000 + 250},
        {"1969-12-31T23:59:59Z", -1000},
        {"0001-01-01T00:00:00Z", -62'135'596'800'000},
        {"2024-10-04T10:15:31Z", kStart},  // a text that is not the time's
    };
    TempFolder folder;
    SqliteArchive store(folder / "a.sqlite");
    std::vector<Reception> rs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Reception r = FrameA(kStart, "QT7XV", static_cast<int>(i));
        r.ReceivedMs = cases[i].Ms;
        r.ReceivedText = cases[i].Text;
        rs.push_back(r);
    }
    store.Add(rs);
    std::map<std::string, std::int64_t> back;
    for (const ArchivedFrame& f : All(store))
        back[f.First.ReceivedText] = f.First.ReceivedMs;
    for (const Case& c : cases) {
        ASSERT_TRUE(back.count(c.Text)) << c.Text;
        EXPECT_EQ(back[c.Text], c.Ms) << c.Text;
    }
}

TEST(ArchivePlace, NamesTheBackend)
{
    EXPECT_EQ(PlaceOf("sqlite:/x/a.db").Where, "/x/a.db");
    EXPECT_EQ(PlaceOf("a.db").Is, ArchivePlace::Kind::Sqlite);
    EXPECT_EQ(PlaceOf("postgresql:///club").Is, ArchivePlace::Kind::Postgres);
    EXPECT_EQ(PlaceOf("service=club").Is, ArchivePlace::Kind::Postgres);
    EXPECT_THROW(PlaceOf("postgresql://u:secret@host/club"), ArchiveError);
    EXPECT_THROW(PlaceOf("postgresql:///club?password=secret"), ArchiveError);
    EXPECT_THROW(PlaceOf("postgresql://[bad"), ArchiveError);
    try {
        PlaceOf("postgresql://u:secret@host/club");
    } catch (const ArchiveError& e) {
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
}

}  // namespace
}  // namespace orvens::archive
