/*
 * Tests PostgresArchive against a throwaway PostgreSQL server, mostly by giving the same
 * receptions to it and to a SqliteArchive file and requiring the same answers: which receptions
 * join into one frame, slot columns, queries, spans and hourly summaries. One server serves the
 * whole suite, and each test makes its own database on it, so tests share only the server. Further
 * tests check what a station's restricted role may do, the error kinds for bad connections, odd
 * strings kept as data, and the queue OpenArchive keeps in a local file while the server is down.
 * A test that stops the server must start it again before it ends, because every later test uses
 * the same server.
 */
#include "archive/postgres_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include <libpq-fe.h>

#include "archive/sqlite_archive.h"
#include "archive_fixtures.h"

namespace orvens::archive {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The role a station gets: it may read and add receptions, never change or delete them. The
// README shows the same statements.
constexpr const char* kStationRole =
    "CREATE ROLE station_qt7xv LOGIN PASSWORD 'right horse battery';"
    "GRANT SELECT ON orvens_schema TO station_qt7xv;"
    "GRANT SELECT, INSERT ON frames, receptions TO station_qt7xv;"
    "GRANT SELECT, INSERT, UPDATE ON hours TO station_qt7xv;"
    "GRANT USAGE ON SEQUENCE frames_id_seq TO station_qt7xv;";

// One server for the suite (starting one takes a few seconds), a fresh database per test.
class PostgresArchiveTest : public ::testing::Test {
protected:
    // Runs once before the first test. The folder is made first because the server keeps its files
    // inside it, and TearDownTestSuite deletes the two in the reverse order. A server that fails
    // to start does not stop the suite here; each test's SetUp fails at the Available assertion
    // instead.
    static void SetUpTestSuite()
    {
        folder_ = new TempFolder;
        server_ = new ThrowawayPostgres(*folder_);
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete folder_;
    }

    void SetUp() override
    {
        // Skipping before server_ is used means a machine without the server programs reports
        // skipped tests rather than failures.
        if (ThrowawayPostgres::BinFolder().empty())
            GTEST_SKIP() << "PostgreSQL's server programs are not installed";
        ASSERT_TRUE(server_->Available()) << "the server did not start: see " << (*folder_ / "");
        // count_ is static and only grows, so the databases are club1, club2 and so on, and no
        // test sees another's frames. The database is made as the superuser from the default
        // postgres database.
        database_ = "club" + std::to_string(++count_);
        Admin("CREATE DATABASE " + database_);
    }

    // Runs SQL as the superuser; in `database` when given.
    static std::string Admin(const std::string& sql, const std::string& database = "postgres")
    {
        return RunSql(server_->Url(database), sql);
    }

    // With the default user this connects as the superuser to this test's database; the role tests
    // pass another user name to connect with lesser rights.
    std::string Url(const std::string& user = "postgres") const
    {
        return server_->Url(database_, user);
    }

    static TempFolder* folder_;
    static ThrowawayPostgres* server_;
    static int count_;
    std::string database_;
};

TempFolder* PostgresArchiveTest::folder_ = nullptr;
ThrowawayPostgres* PostgresArchiveTest::server_ = nullptr;
int PostgresArchiveTest::count_ = 0;

TEST_F(PostgresArchiveTest, DedupesWithinAndAcrossStations)
{
    PostgresArchive a(Url());
    // The third reception repeats the first exactly, and the batch is added twice, so four of the
    // six rows are copies.
    const std::vector<Reception> first{FrameA(kStart, "QT7XV"), FrameA(kStart + 60'000, "QT7XV", 1),
                                       FrameA(kStart, "QT7XV")};
    a.Add(first);
    a.Add(first);              // the same log imported again
    PostgresArchive b(Url());  // another station's connection
    const std::vector<Reception> second{FrameA(kStart + 8'000, "DL1ABC"),
                                        FrameA(kStart + 60'000 + 11'000, "DL1ABC", 1)};
    b.Add(second);
    const auto frames = All(a);
    // The frame at kStart, heard again 8 s later by the second connection, becomes one frame. The
    // variant-1 reception 11 s after the first station's stays separate. So the matching distance
    // lies somewhere from 8 s up to just under 11 s.
    ASSERT_EQ(frames.size(), 3u);
    // The stations come back sorted, not in the order they were added: the second one listed was
    // stored first.
    EXPECT_EQ(frames[0].Stations, (std::vector<std::string>{"DL1ABC", "QT7XV"}));
    EXPECT_EQ(frames[1].Stations, std::vector<std::string>{"QT7XV"});
    EXPECT_EQ(frames[2].Stations, std::vector<std::string>{"DL1ABC"}) << "11 s later: its own";
    EXPECT_EQ(frames[0].First.Frame, first[0].Frame);
    EXPECT_EQ(frames[0].First.Values(), first[0].Values());
    EXPECT_EQ(frames[0].First.Keys, first[0].Keys);
    EXPECT_EQ(frames[0].First.ReceivedText, first[0].ReceivedText);
}

// Copies of one frame 8 s apart in one batch: the server files the batch set-wise, the file
// one by one; both must keep the same frames.
TEST_F(PostgresArchiveTest, ChainOfCopiesInOneBatchFilesAsTheFileDoes)
{
    PostgresArchive store(Url());
    TempFolder local;
    SqliteArchive file(local / "a.sqlite");
    // Neighbours in the chain are 8 s apart, but its ends are 24 s apart. The last two receptions
    // come after later ones in the batch, and the one with variant 1 has other characters. Joining
    // the whole chain would give two frames and keeping every link apart would give five; three is
    // required, matching the file's one-by-one filing.
    const std::vector<Reception> rs{
        FrameA(kStart, "A"),          FrameA(kStart + 8'000, "B"),    FrameA(kStart + 16'000, "C"),
        FrameA(kStart + 24'000, "D"), FrameA(kStart + 4'000, "E", 1), FrameA(kStart + 4'000, "A")};
    store.Add(rs);
    file.Add(rs);
    std::vector<std::vector<std::string>> fromServer;
    std::vector<std::vector<std::string>> fromFile;
    for (const ArchivedFrame& f : All(store))
        fromServer.push_back(f.Stations);
    for (const ArchivedFrame& f : All(file))
        fromFile.push_back(f.Stations);
    EXPECT_EQ(fromServer, fromFile);
    EXPECT_EQ(fromServer.size(), 3u);
}

// A short batch whose span holds more frames than are read at once for matching (a log of a
// day among a year's): each archive then matches in its other way, and both still find the
// copies at either end and keep the new frame.
TEST_F(PostgresArchiveTest, WideBatchAmongManyFramesFilesAsTheFileDoes)
{
    PostgresArchive store(Url());
    TempFolder local;
    SqliteArchive file(local / "a.sqlite");
    std::vector<Reception> held;
    // Variants repeat every 100 frames, that is every 2,000 s, far beyond the matching distance,
    // so each of the 2000 is its own frame.
    for (int i = 0; i < 2000; ++i)
        held.push_back(FrameA(kStart + i * 20'000, "A", i % 100));
    store.Add(held);
    file.Add(held);
    // The first and last receptions match the first and last held frames, and the first one
    // repeats inside the batch. The variant-77 reception falls between frames 1000 and 1001
    // (variants 0 and 1), so it is the one new frame: 2000 + 1 = 2001.
    const std::vector<Reception> wide{
        FrameA(kStart + 5'000, "B", 0), FrameA(kStart + 1999 * 20'000 - 3'000, "B", 99),
        FrameA(kStart + 1000 * 20'000 + 10'000, "B", 77), FrameA(kStart + 5'000, "B", 0)};
    for (ArchiveStore* archive : std::initializer_list<ArchiveStore*>{&store, &file}) {
        archive->Add(wide);
        const auto frames = All(*archive);
        ASSERT_EQ(frames.size(), 2001u) << archive->Name();
        EXPECT_EQ(frames.front().Stations, (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(frames.back().Stations, (std::vector<std::string>{"A", "B"}));
        const auto newOne = std::find_if(frames.begin(), frames.end(), [](const ArchivedFrame& f) {
            return f.Stations == std::vector<std::string>{"B"};
        });
        ASSERT_NE(newOne, frames.end()) << archive->Name();
        EXPECT_EQ(newOne->First.ReceivedMs, kStart + 1000 * 20'000 + 10'000);
    }
}

TEST_F(PostgresArchiveTest, QueriesAsTheFileDoes)
{
    PostgresArchive store(Url());
    TempFolder local;
    SqliteArchive file(local / "a.sqlite");
    std::vector<Reception> rs;
    // Every third frame is from the second station. The byte at position 23 runs from 40 to 40 +
    // 16 * 9 = 184.
    for (int i = 0; i < 200; ++i) {
        // Slot 5 reads the count at 23.
        rs.push_back(FrameA(kStart + i * 30'000, i % 3 ? "QT7XV" : "DL1ABC", i % 100, "pass.log",
                            {{23, 40 + i % 17 * 9}}));
    }
    store.Add(rs);
    file.Add(rs);
    // Frames on columns' edges (400), edges between milliseconds (7), more columns than a
    // screen has (20,000).
    for (const int columns : {1, 7, 400, 20'000}) {
        const auto p = store.SlotColumns(FrameLayout::A, 5, kStart, kStart + 200 * 30'000, columns);
        const auto s = file.SlotColumns(FrameLayout::A, 5, kStart, kStart + 200 * 30'000, columns);
        ASSERT_EQ(p.size(), s.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].Column, s[i].Column);
            EXPECT_EQ(p[i].Min, s[i].Min);
            EXPECT_EQ(p[i].Max, s[i].Max);
            EXPECT_EQ(p[i].Count, s[i].Count);
        }
    }
    ArchiveQuery q;
    q.Station = "DL1ABC";
    // Only frames from i = 100 on, at the second station (i divisible by 3), qualify.
    q.SinceMs = kStart + 3'000'000;
    ASSERT_EQ(All(store, q).size(), All(file, q).size());
    // 45,001 ms lies 15,001 ms after the frame at 30,000 and 14,999 ms before the one at 60,000,
    // so the nearer one, rs[2], must be chosen.
    const auto near = store.FrameNear(FrameLayout::A, kStart + 45'001);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->First.ReceivedMs, kStart + 60'000);
    EXPECT_EQ(near->First.Keys, rs[2].Keys);
    EXPECT_NE(near->First.Keys, rs[3].Keys) << "slot 5 reads another count";
    EXPECT_EQ(store.Span(FrameLayout::A), file.Span(FrameLayout::A));
}

// Frames a millisecond either side of columns' edges that fall between milliseconds: each
// in the column floor((t - from) * columns / span) says, as the file and a count by hand.
TEST_F(PostgresArchiveTest, ColumnEdgesAsCountedByHand)
{
    PostgresArchive store(Url());
    TempFolder local;
    SqliteArchive file(local / "a.sqlite");
    constexpr std::int64_t kSpan = 1000;
    std::vector<Reception> rs;
    int n = 0;
    // Pairs such as 332/333/334 straddle edges: with 3 columns, 333 * 3 / 1000 = 0 but 334 * 3 /
    // 1000 = 1. With 7 columns, 142 * 7 = 994 gives 0 and 143 * 7 = 1001 gives 1.
    for (const std::int64_t at : {0, 1, 142, 143, 332, 333, 334, 428, 429, 666, 667, 998, 999}) {
        rs.push_back(FrameA(kStart + at, "QT7XV", n, "pass.log", {{23, 40 + n * 11}}));
        ++n;
    }
    store.Add(rs);
    file.Add(rs);
    for (const int columns : {3, 7, 999, 30'011}) {
        std::map<int, ColumnRange> expected;
        for (const Reception& r : rs) {
            // The times are never before kStart, so integer division floors as the formula needs.
            const int c = static_cast<int>((r.ReceivedMs - kStart) * columns / kSpan);
            const double v = r.Values()[5];
            // A new column starts with a count of 0 and takes its first value as both minimum and
            // maximum; the lines below then count it once.
            auto [it, added] = expected.try_emplace(c, ColumnRange{c, v, v, 0});
            it->second.Min = std::min(it->second.Min, v);
            it->second.Max = std::max(it->second.Max, v);
            ++it->second.Count;
        }
        for (ArchiveStore* archive : std::initializer_list<ArchiveStore*>{&store, &file}) {
            const auto got = archive->SlotColumns(FrameLayout::A, 5, kStart, kStart + kSpan, columns);
            ASSERT_EQ(got.size(), expected.size()) << archive->Name() << " " << columns;
            for (const ColumnRange& g : got) {
                ASSERT_TRUE(expected.contains(g.Column)) << g.Column << " of " << columns;
                const ColumnRange& e = expected.at(g.Column);
                EXPECT_EQ(g.Min, e.Min) << g.Column << " of " << columns;
                EXPECT_EQ(g.Max, e.Max) << g.Column << " of " << columns;
                EXPECT_EQ(g.Count, e.Count) << g.Column << " of " << columns;
            }
        }
    }
}

// Columns of two hours or more come from hourly summaries: kept by batches matched here and by
// those matched in the database, and made from the frames by the migration to them.
TEST_F(PostgresArchiveTest, HourlySummariesAsTheFileDoes)
{
    TempFolder local;
    SqliteArchive file(local / "a.sqlite");
    std::vector<Reception> held;
    for (int i = 0; i < 2000; ++i)
        held.push_back(FrameA(kStart + i * 90'000, "A", i % 100, "pass.log",
                              {{23, 40 + i * 37 % 150}}));
    // Few frames over the whole span: matched in the database.
    const std::vector<Reception> wide{
        FrameA(kStart + 45'000, "B", 1, "pass.log", {{23, 250}}),
        FrameA(kStart + 1999 * 90'000 + 1'000, "B", 2, "pass.log", {{23, 3}}),
        FrameA(kStart + 90'000, "B", 1, "pass.log", {{23, 40 + 37}})};
    const auto same = [&](ArchiveStore& store) {
        for (const int columns : {1, 5, 12, 24}) {
            // 51 hours in at most 24 columns makes every column at least 2.125 hours wide, so
            // every answer comes from hourly summaries.
            const std::int64_t until = kStart + 51 * 3'600'000;
            const auto p = store.SlotColumns(FrameLayout::A, 5, kStart, until, columns);
            const auto s = file.SlotColumns(FrameLayout::A, 5, kStart, until, columns);
            ASSERT_EQ(p.size(), s.size()) << columns;
            for (std::size_t i = 0; i < p.size(); ++i) {
                EXPECT_EQ(p[i].Column, s[i].Column);
                EXPECT_EQ(p[i].Min, s[i].Min);
                EXPECT_EQ(p[i].Max, s[i].Max);
                EXPECT_EQ(p[i].Count, s[i].Count);
            }
        }
    };
    {
        PostgresArchive store(Url());
        for (ArchiveStore* archive : std::initializer_list<ArchiveStore*>{&store, &file}) {
            // Two batches, so the summaries must be added to, not just made once.
            archive->Add(std::span(held).first(1000));
            archive->Add(std::span(held).subspan(1000));
            archive->Add(wide);
        }
        const auto all = file.SlotColumns(FrameLayout::A, 5, kStart, kStart + 51 * 3'600'000, 1);
        ASSERT_EQ(all.size(), 1u);
        // The value-250 reception lies 45 s from its neighbours and the value-3 one has another
        // variant from the last frame's, so both are new. The third equals frame 1's characters
        // and time (value 40 + 37 = 77) and joins it: 2000 + 2 = 2002.
        EXPECT_EQ(all[0].Count, 2002) << "each new frame once";
        same(store);
    }
    // The same archive as each earlier schema left it, brought forward again: the answers
    // and the tables' indexes as a new archive's.
    const std::string indexes = "SELECT string_agg(indexdef, ';' ORDER BY indexdef) FROM "
                                "pg_indexes WHERE schemaname = 'public'";
    // The index definitions of a newly made archive, to compare against after each migration.
    const std::string made = SqlValue(server_->Url(database_), indexes);
    // Puts back the time index of earlier schemas; version 1 also loses the hours table, which the
    // migration must rebuild from the frames for the columns to match.
    const std::string timeIndex = "DROP INDEX frames_readings;"
                                  "CREATE INDEX frames_by_time ON frames (layout, received);";
    const struct {
        int Version;
        std::string Back;
    } earlier[] = {
        {2, timeIndex},
        {1, timeIndex + "DROP TABLE hours;"},
    };
    // Each step starts from the state the previous migration left, and the version is set back by
    // hand so that opening the archive migrates again.
    for (const auto& e : earlier) {
        Admin(e.Back + "UPDATE orvens_schema SET version = " + std::to_string(e.Version),
              database_);
        PostgresArchive again(Url());
        EXPECT_EQ(again.SchemaVersion(), PostgresArchive::kSchemaVersion) << e.Version;
        EXPECT_EQ(SqlValue(server_->Url(database_), indexes), made) << e.Version;
        same(again);
    }
}

TEST_F(PostgresArchiveTest, StationRoleAddsButCannotChangeOrDelete)
{
    {
        // Made as the owner first, so the role can be granted rights on existing tables.
        PostgresArchive setUp(Url());
    }  // the tables, made by the owner
    Admin(kStationRole, database_);
    TempFolder home;
    const std::string passfile = home / "pgpass";
    std::ofstream(passfile) << "*:*:*:station_qt7xv:right horse battery\n";
    ::chmod(passfile.c_str(), 0600);
    ::setenv("PGPASSFILE", passfile.c_str(), 1);

    PostgresArchive station(Url("station_qt7xv"));
    // The copy in the same batch must still join, so the role's rights suffice to store one frame.
    const std::vector<Reception> rs{FrameA(kStart, "QT7XV"), FrameA(kStart, "QT7XV")};
    station.Add(rs);
    EXPECT_EQ(All(station).size(), 1u);

    PGconn* c = PQconnectdb(Url("station_qt7xv").c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    // Each must fail for lack of rights: DELETE, UPDATE and TRUNCATE are not granted on these
    // tables, and DROP needs the owner. The count afterwards shows none took effect.
    for (const char* sql :
         {"DELETE FROM receptions", "DELETE FROM frames", "UPDATE frames SET v0 = 0",
          "UPDATE receptions SET station = 'X'", "TRUNCATE receptions", "DROP TABLE receptions"}) {
        PGresult* r = PQexec(c, sql);
        EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR) << sql;
        PQclear(r);
    }
    PQfinish(c);
    EXPECT_EQ(All(station).size(), 1u);
    ::unsetenv("PGPASSFILE");
}

TEST_F(PostgresArchiveTest, WrongPasswordAndBadAddressesAreClearErrors)
{
    {
        PostgresArchive setUp(Url());
    }
    Admin(kStationRole, database_);
    TempFolder home;
    const std::string passfile = home / "pgpass";
    std::ofstream(passfile) << "*:*:*:station_qt7xv:wrong horse battery\n";
    ::chmod(passfile.c_str(), 0600);
    ::setenv("PGPASSFILE", passfile.c_str(), 1);
    struct Case {
        std::string Url;
        ArchiveError::Kind Kind;
        const char* Says;
    };
    // A wrong password and a missing database are refusals; a socket folder that does not exist
    // means no server was reached.
    const Case cases[] = {
        {Url("station_qt7xv"), ArchiveError::Kind::Refused, "password authentication failed"},
        {server_->Url("no_such_database"), ArchiveError::Kind::Refused, "does not exist"},
        {"postgresql:///club?host=" + (home / "no-server"), ArchiveError::Kind::Unreachable,
         "No such file"},
    };
    for (const Case& c : cases) {
        try {
            PostgresArchive store(c.Url);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << c.Url;
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.What(), c.Kind) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
            // The password from the password file must never appear in the error text.
            EXPECT_EQ(std::string(e.what()).find("horse"), std::string::npos) << e.what();
        }
    }
    ::unsetenv("PGPASSFILE");
    // A refusal is an error at once, not something to queue.
    TempFolder local;
    OpenOptions options;
    options.LocalFile = local / "local.sqlite";
    // Unlike a stopped server, a refusal is not queued in the local file: OpenArchive throws at
    // once.
    EXPECT_THROW(OpenArchive(PlaceOf(server_->Url("no_such_database")), options), ArchiveError);
}

TEST_F(PostgresArchiveTest, NamesWithQuotesAndControlCharactersAreData)
{
    PostgresArchive store(Url());
    // A quote, an SQL fragment, a backslash, a terminal escape sequence, a tab, a newline and a
    // placeholder mark.
    const std::string station = "Q'); DROP TABLE frames; --\\\x1b[2J\"\t\n$1";
    // Besides line ends and DEL, this holds the sequences PostgreSQL's COPY text format uses for
    // end of data and for null.
    const std::string source = "log'\"\r\n\\.\x7f\\N";
    Reception r = FrameA(kStart, station, 0, source);
    // Must come back as the two characters, not as a missing value.
    r.Doubtful = "\\N";
    store.Add(std::span(&r, 1));
    ArchiveQuery q;
    q.Station = station;
    const auto frames = All(store, q);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Stations, std::vector<std::string>{station});
    EXPECT_EQ(frames[0].First.Source, source);
    EXPECT_EQ(frames[0].First.Doubtful, "\\N");
}

// The server goes away while a station stores, then comes back: what it could not take waits
// in the station's file and arrives once, in order.
TEST_F(PostgresArchiveTest, OfflineQueueLosesNothingAndSendsNothingTwice)
{
    TempFolder local;
    OpenOptions options;
    options.LocalFile = local / "local.sqlite";
    options.RetryAfter = 0ms;
    // With RetryAfter at 0 ms, each Add is free to retry the queue at once.
    const auto store = OpenArchive(PlaceOf(Url()), options);
    std::vector<Reception> rs;
    for (int i = 0; i < 30; ++i)
        rs.push_back(FrameA(kStart + i * 60'000, "QT7XV", i));
    store->Add(std::span(rs).subspan(0, 10));
    EXPECT_EQ(store->Waiting(), 0u);

    ASSERT_TRUE(server_->Stop());
    store->Add(std::span(rs).subspan(10, 10));
    store->Add(std::span(rs).subspan(15, 10));  // five of them a second time
    // 10 + 10 receptions, five of them the same: only the 15 distinct ones wait.
    EXPECT_EQ(store->Waiting(), 15u);
    // Reads are not answered from the local file while the server is down.
    EXPECT_THROW(All(*store), ArchiveError);
    ASSERT_TRUE(server_->Start());

    // This Add sends the 15 waiting receptions along with its own five.
    store->Add(std::span(rs).subspan(25, 5));
    EXPECT_EQ(store->Waiting(), 0u);
    PostgresArchive server(Url());
    const auto frames = All(server);
    // 30 frames, each with one station: nothing was lost, and nothing arrived twice.
    ASSERT_EQ(frames.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(frames[i].First.ReceivedMs, kStart + i * 60'000);
        EXPECT_EQ(frames[i].Stations, std::vector<std::string>{"QT7XV"});
    }
    // The station's own file holds them all too.
    SqliteArchive file(local / "local.sqlite");
    EXPECT_EQ(All(file).size(), 30u);
}

TEST_F(PostgresArchiveTest, QueueWaitsAcrossRuns)
{
    TempFolder local;
    OpenOptions options;
    options.LocalFile = local / "local.sqlite";
    const std::vector<Reception> rs{FrameA(kStart, "QT7XV"), FrameA(kStart + kDay, "QT7XV", 1)};
    // Stopped before the first open: opening still succeeds and the receptions wait in the local
    // file.
    ASSERT_TRUE(server_->Stop());
    {
        const auto store = OpenArchive(PlaceOf(Url()), options);
        store->Add(rs);
        EXPECT_EQ(store->Waiting(), 2u);
    }
    ASSERT_TRUE(server_->Start());
    // The queue is sent while the archive opens, before any Add.
    const auto store = OpenArchive(PlaceOf(Url()), options);  // the next run sends them
    EXPECT_EQ(store->Waiting(), 0u);
    EXPECT_EQ(All(*store).size(), 2u);
}

}  // namespace
}  // namespace orvens::archive
