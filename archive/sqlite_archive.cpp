#include "archive/sqlite_archive.h"

#include "archive/same_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include <sqlite3.h>

namespace orvens::archive {

namespace {

// Each step from one schema version to the next; a file at version n runs steps n.. in order.
// Published steps never change: a new version is a new step.
const char* const kMigrations[] = {
    // 1: frames with their slot values, and who heard them.
    "CREATE TABLE frames ("
    "  id INTEGER PRIMARY KEY,"
    "  layout INTEGER NOT NULL,"
    "  frame TEXT NOT NULL,"
    "  rx_time TEXT NOT NULL,"
    "  received INTEGER NOT NULL,"
    "  received_text TEXT NOT NULL,"
    "  v0 REAL, v1 REAL, v2 REAL, v3 REAL, v4 REAL, v5 REAL, v6 REAL, v7 REAL, v8 REAL,"
    "  v9 REAL, v10 REAL, v11 REAL, v12 REAL, v13 REAL, v14 REAL, v15 REAL, v16 REAL,"
    "  v17 REAL, v18 REAL, v19 REAL, v20 REAL);"
    "CREATE INDEX frames_by_time ON frames (layout, received);"
    "CREATE TABLE receptions ("
    "  frame INTEGER NOT NULL REFERENCES frames (id),"
    "  station TEXT NOT NULL,"
    "  source TEXT NOT NULL,"
    "  doubtful TEXT,"
    "  PRIMARY KEY (frame, station)) WITHOUT ROWID;",
    // 2: a station's frames, and the queue for a shared archive.
    "CREATE INDEX receptions_by_station ON receptions (station, frame);"
    "CREATE TABLE outbox ("
    "  place INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  target TEXT NOT NULL,"
    "  frame INTEGER NOT NULL,"
    "  station TEXT NOT NULL,"
    "  UNIQUE (target, frame, station));",
};
static_assert(std::size(kMigrations) == SqliteArchive::kSchemaVersion);

constexpr const char* kFrameColumns =
    "f.layout, f.frame, f.rx_time, f.received, f.received_text, f.v0, f.v1, f.v2, f.v3, f.v4, "
    "f.v5, f.v6, f.v7, f.v8, f.v9, f.v10, f.v11, f.v12, f.v13, f.v14, f.v15, f.v16, f.v17, "
    "f.v18, f.v19, f.v20, r.station, r.source, r.doubtful";
constexpr int kColumnsRead = 29;

}  // namespace

class SqliteArchive::Statement {
public:
    Statement(const SqliteArchive& archive, const std::string& sql) : archive_(archive)
    {
        const int rc = sqlite3_prepare_v2(archive.db_, sql.c_str(), -1, &stmt_, nullptr);
        if (rc != SQLITE_OK)
            archive.Fail(rc, "read");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void Bind(int i, const std::string& v)
    {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    void Bind(int i, double v)
    {
        if (std::isnan(v))
            sqlite3_bind_null(stmt_, i);
        else
            sqlite3_bind_double(stmt_, i, v);
    }
    void Bind(int i, const std::optional<std::string>& v)
    {
        if (v)
            Bind(i, *v);
        else
            sqlite3_bind_null(stmt_, i);
    }
    // True while there is a row.
    bool Step(const char* doing)
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            archive_.Fail(rc, doing);
        return false;
    }
    void Reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t Int(int i) const { return sqlite3_column_int64(stmt_, i); }
    double Real(int i) const
    {
        return sqlite3_column_type(stmt_, i) == SQLITE_NULL
                   ? std::numeric_limits<double>::quiet_NaN()
                   : sqlite3_column_double(stmt_, i);
    }
    bool Null(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    std::string Text(int i) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
                 : std::string();
    }

    // A reception from the columns of kFrameColumns, starting at `i`.
    Reception ReceptionAt(int i) const
    {
        Reception r;
        r.Layout = static_cast<FrameLayout>(Int(i));
        r.Frame = Text(i + 1);
        r.RxTime = Text(i + 2);
        r.ReceivedMs = Int(i + 3);
        r.ReceivedText = Text(i + 4);
        for (int s = 0; s < kSlotCount; ++s)
            r.Values[static_cast<std::size_t>(s)] = Real(i + 5 + s);
        r.Station = Text(i + 26);
        r.Source = Text(i + 27);
        if (!Null(i + 28))
            r.Doubtful = Text(i + 28);
        return r;
    }

private:
    const SqliteArchive& archive_;
    sqlite3_stmt* stmt_ = nullptr;
};

SqliteArchive::SqliteArchive(const std::string& file, std::chrono::milliseconds busyWait,
                             int upToVersion)
    : file_(file)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    const int rc = sqlite3_open_v2(
        file.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw ArchiveError(ArchiveError::Kind::Failed,
                           "cannot open the archive " + file_ + ": " + why);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(busyWait.count()));
    sqlite3_extended_result_codes(db_, 1);
    try {
        Exec("PRAGMA journal_mode = WAL");
        Exec("PRAGMA synchronous = NORMAL");
        // The indexes take frames in no order of theirs: room for them saves rereading pages.
        Exec("PRAGMA cache_size = -65536");
        Exec("PRAGMA wal_autocheckpoint = 16384");
        Exec("PRAGMA foreign_keys = ON");
        Migrate(upToVersion);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteArchive::~SqliteArchive() { sqlite3_close(db_); }

void SqliteArchive::Fail(int code, const std::string& doing) const
{
    const int primary = code & 0xFF;
    std::string why;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        why = "the file is locked by another program";
    else if (primary == SQLITE_FULL)
        why = "the disk is full";
    else if (code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_TRUNCATE)
        why = "the disk took no more (full, or the file over its size limit)";
    else if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        why = "not an archive (or a damaged one)";
    else {
        why = sqlite3_errstr(code);
        if (const int e = sqlite3_system_errno(db_); e != 0 && primary == SQLITE_IOERR)
            why += std::string(" (") + std::strerror(e) + ")";
    }
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw ArchiveError(ArchiveError::Kind::Failed,
                       "cannot " + doing + " the archive " + file_ + ": " + why);
}

void SqliteArchive::Exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc, "write");
}

int SqliteArchive::SchemaVersion()
{
    Statement s(*this, "PRAGMA user_version");
    return s.Step("read") ? static_cast<int>(s.Int(0)) : 0;
}

void SqliteArchive::Migrate(int upToVersion)
{
    Exec("BEGIN IMMEDIATE");
    const int version = SchemaVersion();
    if (version > kSchemaVersion) {
        Exec("ROLLBACK");
        throw ArchiveError(ArchiveError::Kind::Failed, "the archive " + file_ +
                                                           " was written by a newer orvens-decode "
                                                           "(schema " +
                                                           std::to_string(version) + ")");
    }
    for (int v = version; v < upToVersion; ++v)
        Exec(kMigrations[v]);
    if (upToVersion > version)
        Exec(("PRAGMA user_version = " + std::to_string(upToVersion)).c_str());
    Exec("COMMIT");
}

void SqliteArchive::Add(std::span<const Reception> receptions) { Store(receptions, nullptr); }

void SqliteArchive::AddFor(std::span<const Reception> receptions, const std::string& target)
{
    Store(receptions, &target);
}

void SqliteArchive::Store(std::span<const Reception> receptions, const std::string* target)
{
    if (receptions.empty())
        return;
    Exec("BEGIN IMMEDIATE");
    const std::int64_t window = window_.count();
    // The frames already held that a reception of the batch could be: read once, by time,
    // rather than looked up one reception at a time. A batch whose span holds many more frames
    // than it has (a log of another year imported among others) looks them up one by one.
    const BatchSpan span = SpanOf(receptions);
    std::optional<SameFrames> held(std::in_place, window_, receptions.size() * 2);
    {
        const std::int64_t most = static_cast<std::int64_t>(receptions.size()) * 4 + 1024;
        Statement near(*this,
                       "SELECT id, received, frame FROM frames WHERE layout = ?1 AND received "
                       "BETWEEN ?2 AND ?3 LIMIT ?4");
        std::int64_t seen = 0;
        for (const FrameLayout layout : span.Layouts) {
            near.Reset();
            near.Bind(1, static_cast<std::int64_t>(layout));
            near.Bind(2, SaturatedAdd(span.First, -window));
            near.Bind(3, SaturatedAdd(span.Last, window));
            near.Bind(4, most - seen + 1);
            while (held && near.Step("read")) {
                if (++seen > most)
                    held.reset();
                else
                    held->Hold(layout, near.Text(2), near.Int(1), near.Int(0));
            }
            if (!held)
                break;
        }
    }
    Statement find(*this,
                   "SELECT id FROM frames WHERE layout = ?1 AND received BETWEEN ?3 - ?4 AND "
                   "?3 + ?4 AND frame = ?2 ORDER BY abs(received - ?3), id LIMIT 1");
    Statement insertFrame(*this,
                          "INSERT INTO frames (layout, frame, rx_time, received, received_text, "
                          "v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, "
                          "v16, v17, v18, v19, v20) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                          "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement insertReception(*this,
                              "INSERT OR IGNORE INTO receptions (frame, station, source, "
                              "doubtful) VALUES (?, ?, ?, ?)");
    std::optional<Statement> queue;
    if (target)
        queue.emplace(*this,
                      "INSERT OR IGNORE INTO outbox (target, frame, station) VALUES (?, ?, ?)");
    for (const Reception& r : receptions) {
        std::int64_t id = 0;
        if (held) {
            id = held->Find(r);
        } else {
            find.Reset();
            find.Bind(1, static_cast<std::int64_t>(r.Layout));
            find.Bind(2, r.Frame);
            find.Bind(3, r.ReceivedMs);
            find.Bind(4, window);
            if (find.Step("read"))
                id = find.Int(0);
        }
        if (id == 0) {
            insertFrame.Reset();
            insertFrame.Bind(1, static_cast<std::int64_t>(r.Layout));
            insertFrame.Bind(2, r.Frame);
            insertFrame.Bind(3, r.RxTime);
            insertFrame.Bind(4, r.ReceivedMs);
            insertFrame.Bind(5, r.ReceivedText);
            for (int s = 0; s < kSlotCount; ++s)
                insertFrame.Bind(6 + s, r.Values[static_cast<std::size_t>(s)]);
            insertFrame.Step("write");
            id = sqlite3_last_insert_rowid(db_);
            if (held)
                held->Hold(r.Layout, r.Frame, r.ReceivedMs, id);
        }
        insertReception.Reset();
        insertReception.Bind(1, id);
        insertReception.Bind(2, r.Station);
        insertReception.Bind(3, r.Source);
        insertReception.Bind(4, r.Doubtful);
        insertReception.Step("write");
        if (queue) {
            queue->Reset();
            queue->Bind(1, *target);
            queue->Bind(2, id);
            queue->Bind(3, r.Station);
            queue->Step("write");
        }
    }
    Exec("COMMIT");
}

void SqliteArchive::ForEach(const ArchiveQuery& query,
                            const std::function<void(const ArchivedFrame&)>& take)
{
    std::string sql = std::string("SELECT f.id, ") + kFrameColumns +
                      " FROM frames f JOIN receptions r ON r.frame = f.id WHERE 1";
    if (query.Only != FrameLayout::None)
        sql += " AND f.layout = ?1";
    if (query.SinceMs)
        sql += " AND f.received >= ?2";
    if (query.UntilMs)
        sql += " AND f.received < ?3";
    if (query.Station)
        sql += " AND f.id IN (SELECT frame FROM receptions WHERE station = ?4)";
    sql += " ORDER BY f.received, f.id, r.station";
    Statement s(*this, sql);
    if (query.Only != FrameLayout::None)
        s.Bind(1, static_cast<std::int64_t>(query.Only));
    if (query.SinceMs)
        s.Bind(2, *query.SinceMs);
    if (query.UntilMs)
        s.Bind(3, *query.UntilMs);
    if (query.Station)
        s.Bind(4, *query.Station);
    std::optional<std::int64_t> current;
    ArchivedFrame frame;
    while (s.Step("read")) {
        const std::int64_t id = s.Int(0);
        if (current != id) {
            if (current)
                take(frame);
            current = id;
            frame.First = s.ReceptionAt(1);
            frame.Stations.clear();
        }
        frame.Stations.push_back(s.Text(kColumnsRead - 2));
    }
    if (current)
        take(frame);
}

std::vector<ColumnRange> SqliteArchive::SlotColumns(FrameLayout layout, int slot,
                                                    std::int64_t fromMs, std::int64_t untilMs,
                                                    int columns)
{
    std::vector<ColumnRange> ranges;
    if (slot < 0 || slot >= kSlotCount || columns <= 0 || untilMs <= fromMs)
        return ranges;
    const std::string v = "v" + std::to_string(slot);  // a column of ours, never the caller's
    Statement s(*this, "SELECT (received - ?1) * ?3 / (?2 - ?1) AS c, min(" + v + "), max(" + v +
                           "), count(" + v +
                           ") FROM frames WHERE layout = ?4 AND "
                           "received >= ?1 AND received < ?2 AND " +
                           v + " IS NOT NULL GROUP BY c ORDER BY c");
    s.Bind(1, fromMs);
    s.Bind(2, untilMs);
    s.Bind(3, static_cast<std::int64_t>(columns));
    s.Bind(4, static_cast<std::int64_t>(layout));
    while (s.Step("read"))
        ranges.push_back({static_cast<int>(s.Int(0)), s.Real(1), s.Real(2), s.Int(3)});
    return ranges;
}

std::optional<ArchivedFrame> SqliteArchive::FrameNear(FrameLayout layout, std::int64_t ms)
{
    // The nearest before and the nearest after, each found through the time index.
    Statement s(*this,
                "SELECT id FROM (SELECT id, received FROM (SELECT id, received FROM frames "
                "WHERE layout = ?1 AND received <= ?2 ORDER BY received DESC LIMIT 1) UNION ALL "
                "SELECT id, received FROM (SELECT id, received FROM frames WHERE layout = ?1 "
                "AND received > ?2 ORDER BY received LIMIT 1)) ORDER BY abs(received - ?2) "
                "LIMIT 1");
    s.Bind(1, static_cast<std::int64_t>(layout));
    s.Bind(2, ms);
    if (!s.Step("read"))
        return std::nullopt;
    const std::int64_t id = s.Int(0);
    Statement rows(*this, std::string("SELECT f.id, ") + kFrameColumns +
                              " FROM frames f JOIN receptions r ON r.frame = f.id WHERE f.id = ?1 "
                              "ORDER BY r.station");
    rows.Bind(1, id);
    std::optional<ArchivedFrame> frame;
    while (rows.Step("read")) {
        if (!frame) {
            frame.emplace();
            frame->First = rows.ReceptionAt(1);
        }
        frame->Stations.push_back(rows.Text(kColumnsRead - 2));
    }
    return frame;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SqliteArchive::Span(FrameLayout layout)
{
    Statement s(*this, "SELECT min(received), max(received) FROM frames WHERE layout = ?1");
    s.Bind(1, static_cast<std::int64_t>(layout));
    if (!s.Step("read") || s.Null(0))
        return std::nullopt;
    return std::pair(s.Int(0), s.Int(1));
}

std::vector<std::pair<std::int64_t, Reception>> SqliteArchive::Queued(const std::string& target,
                                                                      std::size_t most)
{
    Statement s(*this, std::string("SELECT o.place, ") + kFrameColumns +
                           " FROM outbox o JOIN frames f ON f.id = o.frame JOIN receptions r ON "
                           "r.frame = o.frame AND r.station = o.station WHERE o.target = ?1 "
                           "ORDER BY o.place LIMIT ?2");
    s.Bind(1, target);
    s.Bind(2, static_cast<std::int64_t>(most));
    std::vector<std::pair<std::int64_t, Reception>> queued;
    while (s.Step("read"))
        queued.emplace_back(s.Int(0), s.ReceptionAt(1));
    return queued;
}

void SqliteArchive::Sent(const std::string& target, std::int64_t last)
{
    Statement s(*this, "DELETE FROM outbox WHERE target = ?1 AND place <= ?2");
    s.Bind(1, target);
    s.Bind(2, last);
    s.Step("write");
}

std::uint64_t SqliteArchive::WaitingFor(const std::string& target)
{
    Statement s(*this, "SELECT count(*) FROM outbox WHERE target = ?1");
    s.Bind(1, target);
    return s.Step("read") ? static_cast<std::uint64_t>(s.Int(0)) : 0;
}

}  // namespace orvens::archive
