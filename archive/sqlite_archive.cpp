#include "archive/sqlite_archive.h"

#include "archive/same_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>
#include <unordered_map>

#include <sqlite3.h>

namespace orvens::archive {

namespace {

// The tables of schema 3, as its step creates them and a new file is created at once.
#define STATIONS_AND_SOURCES_3                                                   \
    "CREATE TABLE stations (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);" \
    "CREATE TABLE sources (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
#define FRAMES_3                  \
    "CREATE TABLE frames ("       \
    "  id INTEGER PRIMARY KEY,"   \
    "  layout INTEGER NOT NULL,"  \
    "  frame TEXT NOT NULL,"      \
    "  rx_time TEXT NOT NULL,"    \
    "  received_text TEXT,"       \
    "  keys BLOB NOT NULL,"       \
    "  station INTEGER NOT NULL," \
    "  source INTEGER NOT NULL,"  \
    "  doubtful TEXT);"
#define ALSO_HEARD_3              \
    "CREATE TABLE also_heard ("   \
    "  frame INTEGER NOT NULL,"   \
    "  station INTEGER NOT NULL," \
    "  source INTEGER NOT NULL,"  \
    "  doubtful TEXT,"            \
    "  PRIMARY KEY (frame, station)) WITHOUT ROWID;"
#define OUTBOX_3                                 \
    "CREATE TABLE outbox ("                      \
    "  place INTEGER PRIMARY KEY AUTOINCREMENT," \
    "  target TEXT NOT NULL,"                    \
    "  frame INTEGER NOT NULL,"                  \
    "  station INTEGER NOT NULL,"                \
    "  UNIQUE (target, frame, station));"
#define HOURS_3                  \
    "CREATE TABLE hours ("       \
    "  layout INTEGER NOT NULL," \
    "  slot INTEGER NOT NULL,"   \
    "  hour INTEGER NOT NULL,"   \
    "  least REAL NOT NULL,"     \
    "  most REAL NOT NULL,"      \
    "  count INTEGER NOT NULL,"  \
    "  PRIMARY KEY (layout, slot, hour)) WITHOUT ROWID;"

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
    // 3: a frame in one narrow row with its first reception, numbered by its received time
    // (the millisecond times 256, plus which frame of that millisecond it is), so that the
    // table itself is in time order and needs no index: each slot's field reading in place of
    // its value, stations and sources by number, the received text only when it is not the
    // usual one. Further stations that heard it in a table of their own.
    "DROP INDEX frames_by_time;"
    "DROP INDEX receptions_by_station;"
    "ALTER TABLE frames RENAME TO frames_2;"
    "ALTER TABLE receptions RENAME TO receptions_2;"
    "ALTER TABLE outbox RENAME TO outbox_2;"
    STATIONS_AND_SOURCES_3
    "INSERT INTO stations (name) SELECT DISTINCT station FROM receptions_2 ORDER BY station;"
    "INSERT INTO sources (name) SELECT DISTINCT source FROM receptions_2 ORDER BY source;"
    "CREATE TEMP TABLE frame_numbers (old INTEGER PRIMARY KEY, new INTEGER NOT NULL);"
    "INSERT INTO frame_numbers SELECT id, received * 256 + row_number() OVER"
    " (PARTITION BY received ORDER BY id) - 1 FROM frames_2;"
    FRAMES_3
    "INSERT INTO frames (id, layout, frame, rx_time, received_text, keys, station, source,"
    "  doubtful)"
    " SELECT n.new, f.layout, f.frame, f.rx_time,"
    "  nullif(f.received_text, usual_received_text(f.received)), frame_keys(f.layout, f.frame),"
    "  s.id, o.id, r.doubtful"
    " FROM frames_2 f JOIN frame_numbers n ON n.old = f.id JOIN receptions_2 r ON r.frame = f.id"
    "  AND r.station = (SELECT min(station) FROM receptions_2 WHERE frame = f.id)"
    "  JOIN stations s ON s.name = r.station JOIN sources o ON o.name = r.source"
    " ORDER BY n.new;"
    ALSO_HEARD_3
    "INSERT INTO also_heard (frame, station, source, doubtful)"
    " SELECT n.new, s.id, o.id, r.doubtful FROM receptions_2 r"
    "  JOIN frame_numbers n ON n.old = r.frame JOIN frames f ON f.id = n.new"
    "  JOIN stations s ON s.name = r.station JOIN sources o ON o.name = r.source"
    " WHERE s.id <> f.station;"
    OUTBOX_3
    "INSERT INTO outbox (place, target, frame, station)"
    " SELECT b.place, b.target, n.new, s.id FROM outbox_2 b"
    "  JOIN frame_numbers n ON n.old = b.frame JOIN stations s ON s.name = b.station"
    " ORDER BY b.place;"
    // Each slot's least and greatest value and count per layout and hour (from 1970, rounded
    // down), for charts of months and years.
    HOURS_3
    "INSERT INTO hours SELECT layout, slot, hour, min(v), max(v), count(v) FROM"
    " (WITH RECURSIVE slots (slot) AS (SELECT 0 UNION ALL SELECT slot + 1 FROM slots"
    "  WHERE slot < 20)"
    "  SELECT f.layout, slots.slot, slot_value(f.layout, f.keys, slots.slot) AS v,"
    "   CASE WHEN f.id >= 0 THEN (f.id >> 8) / 3600000"
    "   ELSE -((3599999 - (f.id >> 8)) / 3600000) END AS hour FROM frames f, slots)"
    " WHERE v IS NOT NULL GROUP BY layout, slot, hour;"
    "DROP TABLE frame_numbers;"
    "DROP TABLE outbox_2;"
    "DROP TABLE receptions_2;"
    "DROP TABLE frames_2;",
};
static_assert(std::size(kMigrations) == SqliteArchive::kSchemaVersion);

// A new file made at the latest schema in one go: what every step in turn would leave, without
// making the tables of the first and copying them over.
constexpr const char* kLatestSchema = STATIONS_AND_SOURCES_3 FRAMES_3 ALSO_HEARD_3 OUTBOX_3 HOURS_3;
#undef STATIONS_AND_SOURCES_3
#undef FRAMES_3
#undef ALSO_HEARD_3
#undef OUTBOX_3
#undef HOURS_3

// Frame numbers: the received millisecond times 256, plus a frame's place among the frames of
// that millisecond. Times run to year 999999 either way: well inside 64 bits.
constexpr int kFramesPerMs = 256;
// The columns of a frames row that an INSERT binds.
constexpr int kFrameColumns = 9;
std::int64_t ReceivedOfNumber(std::int64_t id) { return id >> 8; }  // rounds down
std::int64_t FirstNumberAt(std::int64_t ms)
{
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max() / kFramesPerMs - 1;
    return std::clamp(ms, -kMost, kMost) * kFramesPerMs;
}

// A frame's rows: the frame with its first reception, then one row for each further station
// (NULLs for a frame heard once).
constexpr const char* kFrameRows =
    "SELECT f.id, f.layout, f.frame, f.rx_time, f.id, f.received_text, f.keys, s.name, "
    "o.name, f.doubtful, h.name FROM frames f JOIN stations s ON s.id = f.station JOIN sources o "
    "ON o.id = f.source LEFT JOIN also_heard a ON a.frame = f.id LEFT JOIN stations h ON h.id = "
    "a.station";
constexpr int kFurtherStation = 10;

FrameLayout LayoutOfNumber(std::int64_t n)
{
    return n >= 1 && n <= static_cast<std::int64_t>(kLayoutCount) ? static_cast<FrameLayout>(n)
                                                                   : FrameLayout::None;
}

// frame_keys(layout, frame): the readings as the file keeps them.
void FrameKeysFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
    const std::string_view frame(text ? text : "",
                                 static_cast<std::size_t>(sqlite3_value_bytes(args[1])));
    const SlotKeys keys = KeysOf(LayoutOfNumber(sqlite3_value_int64(args[0])), frame);
    sqlite3_result_blob(context, keys.data(), static_cast<int>(keys.size()), SQLITE_TRANSIENT);
}

// slot_value(layout, keys, slot): the slot's value, NULL for no layout or slot.
void SlotValueFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    const FrameLayout layout = LayoutOfNumber(sqlite3_value_int64(args[0]));
    const auto* keys = static_cast<const std::uint8_t*>(sqlite3_value_blob(args[1]));
    const int size = sqlite3_value_bytes(args[1]);
    const std::int64_t slot = sqlite3_value_int64(args[2]);
    if (layout == FrameLayout::None || !keys || slot < 0 || slot >= size || slot >= kSlotCount) {
        sqlite3_result_null(context);
        return;
    }
    const double value = ValueOf(layout, static_cast<int>(slot), keys[slot]);
    if (std::isnan(value))
        sqlite3_result_null(context);
    else
        sqlite3_result_double(context, value);
}

// usual_received_text(ms): the received text a reception without one of its own has.
void UsualReceivedTextFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (const auto text = UsualReceivedText(sqlite3_value_int64(args[0])))
        sqlite3_result_text(context, text->data(), static_cast<int>(text->size()),
                            SQLITE_TRANSIENT);
    else
        sqlite3_result_null(context);
}


// A batch's new frames summed per layout and hour, to be added to the file's.
class HourSummaries {
public:
    struct Range {
        double Least = 0;
        double Most = 0;
        std::int64_t Count = 0;
    };
    using Slots = std::array<Range, kSlotCount>;

    void Take(FrameLayout layout, std::int64_t ms, const std::array<double, kSlotCount>& values)
    {
        const std::pair key(layout, HourOf(ms));
        if (!last_ || last_->first != key)
            last_ = &*kept_.try_emplace(key).first;
        Slots& slots = last_->second;
        for (std::size_t s = 0; s < slots.size(); ++s) {
            const double v = values[s];
            if (std::isnan(v))
                continue;
            Range& r = slots[s];
            r.Least = r.Count == 0 ? v : std::min(r.Least, v);
            r.Most = r.Count == 0 ? v : std::max(r.Most, v);
            ++r.Count;
        }
    }
    const std::map<std::pair<FrameLayout, std::int64_t>, Slots>& Kept() const { return kept_; }

private:
    std::map<std::pair<FrameLayout, std::int64_t>, Slots> kept_;
    std::pair<const std::pair<FrameLayout, std::int64_t>, Slots>* last_ = nullptr;
};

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
    void Bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
    void Bind(int i, const SlotKeys& keys)
    {
        sqlite3_bind_blob(stmt_, i, keys.data(), static_cast<int>(keys.size()), SQLITE_STATIC);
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
    // Ready to run again, keeping its bindings: for a statement whose every parameter is bound
    // anew each run, where clearing hundreds of them costs more than the rows they write.
    void Rewind() { sqlite3_reset(stmt_); }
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
    SlotKeys Keys(int i) const
    {
        SlotKeys keys{};
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i));
        if (p)
            std::copy_n(p, std::min(n, keys.size()), keys.begin());
        return keys;
    }

    // The frame's first reception from the columns of kFrameRows, starting at `i` (the
    // frame's layout).
    Reception ReceptionAt(int i) const
    {
        Reception r;
        r.Layout = static_cast<FrameLayout>(Int(i));
        r.Frame = Text(i + 1);
        r.RxTime = Text(i + 2);
        r.ReceivedMs = ReceivedOfNumber(Int(i + 3));
        if (Null(i + 4))
            r.ReceivedText = UsualReceivedText(r.ReceivedMs).value_or(std::string());
        else
            r.ReceivedText = Text(i + 4);
        r.Keys = Keys(i + 5);
        r.Station = Text(i + 6);
        r.Source = Text(i + 7);
        if (!Null(i + 8))
            r.Doubtful = Text(i + 8);
        return r;
    }

private:
    const SqliteArchive& archive_;
    sqlite3_stmt* stmt_ = nullptr;

public:
    sqlite3_stmt* Raw() const { return stmt_; }
};

SqliteArchive::SqliteArchive(const std::string& file, std::chrono::milliseconds busyWait,
                             int upToVersion)
    : file_(file)
{
    // No count of SQLite's memory is kept: counting takes a lock on every allocation. Only
    // possible before SQLite starts; every file this program opens is opened here.
    [[maybe_unused]] static const int unCounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    const auto size = std::filesystem::file_size(file, ec);
    const bool fresh = ec || size == 0;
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
    framesPerStatement_ = std::clamp<std::size_t>(
        static_cast<std::size_t>(sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1)) /
            kFrameColumns,
        1, kMostFramesPerStatement);
    sqlite3_extended_result_codes(db_, 1);
    try {
        // Large pages for a new file (an existing one keeps its own): a batch of frames is
        // written in a few pages rather than many, with fewer writes to the file.
        Exec("PRAGMA page_size = 65536");
        // A new file has nothing to lose yet: it is made, given its log and its tables without
        // waiting for the disk each step of the way.
        Exec(fresh ? "PRAGMA synchronous = OFF" : "PRAGMA synchronous = NORMAL");
        Exec("PRAGMA journal_mode = WAL");
        // Reads straight from the file's pages: a chart over months reads many of them, and a
        // cache of their own would only grow the process.
        Exec("PRAGMA mmap_size = 1073741824");
        Exec("PRAGMA foreign_keys = ON");
        // A batch's statement journals in memory rather than in files made and removed again.
        Exec("PRAGMA temp_store = MEMORY");
        const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
        sqlite3_create_function(db_, "frame_keys", 2, flags, nullptr, FrameKeysFunction, nullptr,
                                nullptr);
        sqlite3_create_function(db_, "slot_value", 3, flags, nullptr, SlotValueFunction, nullptr,
                                nullptr);
        sqlite3_create_function(db_, "usual_received_text", 1, flags, nullptr,
                                UsualReceivedTextFunction, nullptr, nullptr);
        Migrate(upToVersion);
        if (fresh)
            Exec("PRAGMA synchronous = NORMAL");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteArchive::~SqliteArchive()
{
    kept_.clear();
    copier_.reset();  // before the last connection closes and copies the rest
    sqlite3_close(db_);
}

SqliteArchive::Copier::~Copier()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SqliteArchive::Copier::Due()
{
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return;  // closing copies everything
        }
    }
    {
        const std::lock_guard lock(mutex_);
        due_ = true;
    }
    changed_.notify_all();
}

void SqliteArchive::Copier::Run()
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
    }
    // A first read, without which the connection does not know the file keeps a log.
    if (db && sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return due_ || stop_; });
        if (stop_)
            break;
        due_ = false;
        lock.unlock();
        // Never waits for a lock: what cannot be copied now is copied later, or on closing.
        if (db)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    sqlite3_close(db);
}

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

void SqliteArchive::TooManyAt()
{
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw ArchiveError(ArchiveError::Kind::Failed,
                       "cannot write the archive " + file_ +
                           ": more frames in one millisecond than it keeps");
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
    if (version == 0 && upToVersion == kSchemaVersion)
        Exec(kLatestSchema);
    else {
        for (int v = version; v < upToVersion; ++v)
            Exec(kMigrations[v]);
    }
    if (upToVersion > version)
        Exec(("PRAGMA user_version = " + std::to_string(upToVersion)).c_str());
    Exec("COMMIT");
}

void SqliteArchive::Add(std::span<const Reception> receptions) { Store(receptions, nullptr); }

void SqliteArchive::AddFor(std::span<const Reception> receptions, const std::string& target)
{
    Store(receptions, &target);
}

namespace {

// Station and source names by number, as one batch meets them.
class NameNumbers {
public:
    explicit NameNumbers(sqlite3* db, const char* table) : db_(db), table_(table) {}

    // 0 for a name not kept yet and not to be added.
    template <class S>
    std::int64_t Of(S& statement, const std::string& name, bool add)
    {
        if (const auto it = known_.find(name); it != known_.end())
            return it->second;
        statement.Reset();
        statement.Bind(1, name);
        std::int64_t id = 0;
        if (statement.Step("read"))
            id = statement.Int(0);
        while (statement.Step("read")) {
        }
        if (id == 0 && add) {
            sqlite3_stmt* insert = nullptr;
            const std::string sql = std::string("INSERT INTO ") + table_ + " (name) VALUES (?)";
            int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()),
                                  SQLITE_STATIC);
                rc = sqlite3_step(insert);
            }
            sqlite3_finalize(insert);
            if (rc != SQLITE_DONE)
                return -rc;  // the caller fails with the code
            id = sqlite3_last_insert_rowid(db_);
        }
        if (id != 0)
            known_.emplace(name, id);
        return id;
    }

private:
    sqlite3* db_;
    const char* table_;
    std::unordered_map<std::string, std::int64_t> known_;
};

}  // namespace

namespace {

// INSERT of `rows` frames, their columns bound in the order kFrameColumns counts them.
std::string InsertFramesSql(std::size_t rows)
{
    // A number already in use fails the statement, and the batch rolls back whole: the
    // statement needs no journal of its own to undo its earlier rows.
    std::string sql = "INSERT OR FAIL INTO frames (id, layout, frame, rx_time, received_text, "
                      "keys, station, source, doubtful) VALUES ";
    for (std::size_t i = 0; i < rows; ++i)
        sql += i == 0 ? "(?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?)";
    return sql;
}

// The first number of the millisecond `ms` that neither `taken` nor `numbered` holds (both in
// order), noted in `numbered`; nothing when the millisecond has no number left.
std::optional<std::int64_t> FreeNumber(std::int64_t ms, const std::vector<std::int64_t>& taken,
                        std::vector<std::int64_t>& numbered)
{
    const std::int64_t first = FirstNumberAt(ms);
    auto inTaken = std::lower_bound(taken.begin(), taken.end(), first);
    // A log in time order numbers past everything before: the search ends at the back.
    auto inNumbered = numbered.empty() || numbered.back() < first
                          ? numbered.end()
                          : std::lower_bound(numbered.begin(), numbered.end(), first);
    std::int64_t id = first;
    for (;;) {
        if (inTaken != taken.end() && *inTaken == id)
            ++inTaken;
        else if (inNumbered != numbered.end() && *inNumbered == id)
            ++inNumbered;
        else
            break;
        ++id;
    }
    if (id >= first + kFramesPerMs)
        return std::nullopt;
    numbered.insert(inNumbered, id);
    return id;
}

}  // namespace

namespace {

// The statements of a batch, by their place in kept_.
enum KeptStatement : std::size_t {
    kNear,
    kFind,
    kInsertFrame,
    kInsertFurther,
    kStationNumber,
    kSourceNumber,
    kQueue,
    kInsertMany,
    kInsertOne,
    kAddHour,
    kKeptCount
};

std::string KeptSql(std::size_t which, std::size_t framesPerStatement)
{
    switch (which) {
    case kNear:
        return "SELECT id, layout, frame, station FROM frames WHERE id BETWEEN ?1 AND ?2 "
               "ORDER BY id LIMIT ?3";
    case kFind:
        return "SELECT id FROM frames WHERE id BETWEEN ?4 AND ?5 AND layout = ?1 AND "
               "frame = ?2 ORDER BY abs((id >> 8) - ?3), id LIMIT 1";
    case kInsertFrame:
        return "INSERT OR IGNORE INTO frames (id, layout, frame, rx_time, received_text, keys, "
               "station, source, doubtful) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    case kInsertFurther:
        // A further station, unless it is the frame's first.
        return "INSERT OR IGNORE INTO also_heard (frame, station, source, doubtful) "
               "SELECT ?1, ?2, ?3, ?4 WHERE NOT EXISTS (SELECT 1 FROM frames WHERE "
               "id = ?1 AND station = ?2)";
    case kStationNumber:
        return "SELECT id FROM stations WHERE name = ?1";
    case kSourceNumber:
        return "SELECT id FROM sources WHERE name = ?1";
    case kQueue:
        return "INSERT OR IGNORE INTO outbox (target, frame, station) VALUES (?, ?, ?)";
    case kInsertMany:
        return InsertFramesSql(framesPerStatement);
    case kInsertOne:
        return InsertFramesSql(1);
    case kAddHour:
        return "INSERT INTO hours (layout, slot, hour, least, most, count) VALUES (?1, ?2, "
               "?3, ?4, ?5, ?6) ON CONFLICT (layout, slot, hour) DO UPDATE SET least = "
               "min(least, excluded.least), most = max(most, excluded.most), count = count "
               "+ excluded.count";
    }
    return {};
}

}  // namespace

// Prepared on first use and kept for the next batches, each reset before it is handed out.
SqliteArchive::Statement& SqliteArchive::Kept(std::size_t which, bool rewound)
{
    if (kept_.empty())
        kept_.resize(kKeptCount);
    std::unique_ptr<Statement>& s = kept_[which];
    if (!s)
        s = std::make_unique<Statement>(*this, KeptSql(which, framesPerStatement_));
    else if (rewound)
        s->Rewind();
    else
        s->Reset();
    return *s;
}

std::int64_t SqliteArchive::NumberOf(const char* table, const std::string& name)
{
    Statement s(*this, std::string("SELECT id FROM ") + table + " WHERE name = ?1");
    s.Bind(1, name);
    return s.Step("read") ? s.Int(0) : 0;
}

void SqliteArchive::Store(std::span<const Reception> receptions, const std::string* target)
{
    if (receptions.empty())
        return;
    Exec("BEGIN IMMEDIATE");
    // The kept statements let go of the file when the batch ends, however it ends: a statement
    // left running would hold its read of the file and keep the log from being copied.
    struct Done {
        std::vector<std::unique_ptr<Statement>>& Kept;
        ~Done()
        {
            for (auto& s : Kept)
                if (s)
                    sqlite3_reset(s->Raw());
        }
    } done{kept_};
    const std::int64_t window = window_.count();
    // The frames already held that a reception of the batch could be: read once, by time,
    // rather than looked up one reception at a time. A batch whose span holds many more frames
    // than it has (a log of another year imported among others) looks them up one by one.
    const BatchSpan span = SpanOf(receptions);
    if (same_)
        same_->Reset(window_, receptions.size() * 2);
    else
        same_ = std::make_unique<SameFrames>(window_, receptions.size() * 2);
    SameFrames* held = same_.get();  // none: each reception is looked up on its own
    // With `held`: every frame number in use within the span, in order, so that new frames
    // are numbered here and written many to a statement.
    std::vector<std::int64_t>& taken = taken_;
    taken.clear();
    {
        const std::int64_t most = static_cast<std::int64_t>(receptions.size()) * 4 + 1024;
        Statement& near = Kept(kNear);
        near.Bind(1, FirstNumberAt(SaturatedAdd(span.First, -window)));
        near.Bind(2, FirstNumberAt(SaturatedAdd(span.Last, window)) + kFramesPerMs - 1);
        near.Bind(3, most + 1);
        std::int64_t seen = 0;
        while (held && near.Step("read")) {
            if (++seen > most) {
                held = nullptr;
                break;
            }
            const std::int64_t id = near.Int(0);
            taken.push_back(id);
            const FrameLayout layout = LayoutOfNumber(near.Int(1));
            if (std::find(span.Layouts.begin(), span.Layouts.end(), layout) != span.Layouts.end())
                held->HoldCopy(layout, near.Text(2), ReceivedOfNumber(id), id, near.Int(3));
        }
        near.Reset();
    }
    Statement& find = Kept(kFind);
    Statement& insertFrame = Kept(kInsertFrame);
    Statement& insertFurther = Kept(kInsertFurther);
    Statement& stationNumber = Kept(kStationNumber);
    Statement& sourceNumber = Kept(kSourceNumber);
    NameNumbers stations(db_, "stations");
    NameNumbers sources(db_, "sources");
    HourSummaries hours;
    Statement* queue = target ? &Kept(kQueue) : nullptr;
    // New frames numbered here: written many to a statement, the rest one by one. A number
    // already in use would fail the batch rather than be passed over.
    std::vector<FreshFrame>& fresh = fresh_;
    fresh.clear();
    std::vector<std::int64_t>& numbered = numbered_;
    numbered.clear();
    const auto writeFresh = [&] {
        const bool many = fresh.size() == framesPerStatement_;
        Statement* insert = &Kept(many ? kInsertMany : kInsertOne, true);
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const int at = many ? static_cast<int>(i) * kFrameColumns : 0;
            const FreshFrame& f = fresh[i];
            insert->Bind(at + 1, f.Id);
            insert->Bind(at + 2, static_cast<std::int64_t>(f.R->Layout));
            insert->Bind(at + 3, f.R->Frame);
            insert->Bind(at + 4, f.R->RxTime);
            if (!IsUsualReceivedText(f.R->ReceivedText, f.R->ReceivedMs))
                insert->Bind(at + 5, f.R->ReceivedText);
            else
                insert->Bind(at + 5, std::optional<std::string>());
            insert->Bind(at + 6, f.R->Keys);
            insert->Bind(at + 7, f.Station);
            insert->Bind(at + 8, f.Source);
            insert->Bind(at + 9, f.R->Doubtful);
            if (!many) {
                insert->Step("write");
                insert->Rewind();
            }
        }
        if (many) {
            insert->Step("write");
            insert->Rewind();
        }
        fresh.clear();
    };
    // A batch is mostly one station's and one source's: their numbers are kept at hand.
    const std::string* lastStation = nullptr;
    const std::string* lastSource = nullptr;
    std::int64_t station = 0;
    std::int64_t source = 0;
    // Each reception's hash, and the place it looks at read in this many receptions ahead.
    constexpr std::size_t kAhead = 16;
    std::vector<std::size_t>& hashes = hashes_;
    hashes.clear();
    if (held) {
        for (const Reception& r : receptions)
            hashes.push_back(SameFrames::HashOf(r.Layout, r.Frame));
    }
    for (std::size_t i = 0; i < receptions.size(); ++i) {
        const Reception& r = receptions[i];
        if (held && i + kAhead < hashes.size())
            held->Prefetch(hashes[i + kAhead]);
        if (!lastStation || *lastStation != r.Station) {
            station = stations.Of(stationNumber, r.Station, true);
            lastStation = &r.Station;
        }
        if (!lastSource || *lastSource != r.Source) {
            source = sources.Of(sourceNumber, r.Source, true);
            lastSource = &r.Source;
        }
        if (station < 0 || source < 0)
            Fail(static_cast<int>(-std::min(station, source)), "write");
        // Frame numbers follow the received time: 0 and below are numbers too.
        std::optional<std::int64_t> found;
        bool firstHere = false;  // the frame found has this station as its first
        if (held) {
            if (const auto match = held->FindHeld(r, hashes[i])) {
                found = match->Id;
                firstHere = match->Tag == station;
            }
        } else {
            find.Reset();
            find.Bind(1, static_cast<std::int64_t>(r.Layout));
            find.Bind(2, r.Frame);
            find.Bind(3, r.ReceivedMs);
            find.Bind(4, FirstNumberAt(SaturatedAdd(r.ReceivedMs, -window)));
            find.Bind(5, FirstNumberAt(SaturatedAdd(r.ReceivedMs, window)) + kFramesPerMs - 1);
            if (find.Step("read"))
                found = find.Int(0);
        }
        std::int64_t id = found.value_or(0);
        if (!found && held) {
            const auto free = FreeNumber(r.ReceivedMs, taken, numbered);
            if (!free)
                TooManyAt();
            id = *free;
            fresh.push_back({&r, id, station, source});
            if (fresh.size() == framesPerStatement_)
                writeFresh();
            held->Hold(hashes[i], r.Layout, r.Frame, r.ReceivedMs, id, station);
            hours.Take(r.Layout, r.ReceivedMs, r.Values());
        } else if (!found) {
            insertFrame.Reset();
            insertFrame.Bind(2, static_cast<std::int64_t>(r.Layout));
            insertFrame.Bind(3, r.Frame);
            insertFrame.Bind(4, r.RxTime);
            if (!IsUsualReceivedText(r.ReceivedText, r.ReceivedMs))
                insertFrame.Bind(5, r.ReceivedText);
            insertFrame.Bind(6, r.Keys);
            insertFrame.Bind(7, station);
            insertFrame.Bind(8, source);
            insertFrame.Bind(9, r.Doubtful);
            // The first free number of the millisecond.
            const std::int64_t first = FirstNumberAt(r.ReceivedMs);
            for (id = first;; ++id) {
                if (id == first + kFramesPerMs)
                    TooManyAt();
                insertFrame.Bind(1, id);
                insertFrame.Step("write");
                if (sqlite3_changes(db_) > 0)
                    break;
                sqlite3_reset(insertFrame.Raw());
            }
            if (held)
                held->Hold(r.Layout, r.Frame, r.ReceivedMs, id, station);
            hours.Take(r.Layout, r.ReceivedMs, r.Values());
        } else if (!firstHere) {
            insertFurther.Reset();
            insertFurther.Bind(1, id);
            insertFurther.Bind(2, station);
            insertFurther.Bind(3, source);
            insertFurther.Bind(4, r.Doubtful);
            insertFurther.Step("write");
        }
        if (queue) {
            queue->Reset();
            queue->Bind(1, *target);
            queue->Bind(2, id);
            queue->Bind(3, station);
            queue->Step("write");
        }
    }
    writeFresh();
    Statement& addHour = Kept(kAddHour);
    for (const auto& [key, slots] : hours.Kept()) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const HourSummaries::Range& range = slots[static_cast<std::size_t>(slot)];
            if (range.Count == 0)
                continue;
            addHour.Reset();
            addHour.Bind(1, static_cast<std::int64_t>(key.first));
            addHour.Bind(2, static_cast<std::int64_t>(slot));
            addHour.Bind(3, key.second);
            addHour.Bind(4, range.Least);
            addHour.Bind(5, range.Most);
            addHour.Bind(6, range.Count);
            addHour.Step("write");
        }
    }
    Exec("COMMIT");
    if (!copier_)
        copier_ = std::make_unique<Copier>(file_);
    copier_->Due();
}

// Frames from the rows of kFrameRows in frame order, each handed to `take` with its stations.
template <class S, class F>
static void GatherFrames(S& s, F&& take)
{
    std::optional<std::int64_t> current;
    ArchivedFrame frame;
    const auto done = [&] {
        std::sort(frame.Stations.begin(), frame.Stations.end());
        take(frame);
    };
    while (s.Step("read")) {
        const std::int64_t id = s.Int(0);
        if (current != id) {
            if (current)
                done();
            current = id;
            frame.First = s.ReceptionAt(1);
            frame.Stations.assign(1, frame.First.Station);
        }
        if (!s.Null(kFurtherStation))
            frame.Stations.push_back(s.Text(kFurtherStation));
    }
    if (current)
        done();
}

void SqliteArchive::ForEach(const ArchiveQuery& query,
                            const std::function<void(const ArchivedFrame&)>& take)
{
    std::int64_t station = 0;
    if (query.Station) {
        station = NumberOf("stations", *query.Station);
        if (station == 0)
            return;
    }
    std::string sql = std::string(kFrameRows) + " WHERE 1";
    if (query.Only != FrameLayout::None)
        sql += " AND f.layout = ?1";
    if (query.SinceMs)
        sql += " AND f.id >= ?2";
    if (query.UntilMs)
        sql += " AND f.id < ?3";
    if (query.Station)
        sql += " AND (f.station = ?4 OR EXISTS (SELECT 1 FROM also_heard x WHERE x.frame = f.id "
               "AND x.station = ?4))";
    sql += " ORDER BY f.id";
    Statement s(*this, sql);
    if (query.Only != FrameLayout::None)
        s.Bind(1, static_cast<std::int64_t>(query.Only));
    if (query.SinceMs)
        s.Bind(2, FirstNumberAt(*query.SinceMs));
    if (query.UntilMs)
        s.Bind(3, FirstNumberAt(*query.UntilMs));
    if (query.Station)
        s.Bind(4, station);
    GatherFrames(s, take);
}

std::vector<ColumnRange> SqliteArchive::SlotColumns(FrameLayout layout, int slot,
                                                    std::int64_t fromMs, std::int64_t untilMs,
                                                    int columns)
{
    std::vector<ColumnRange> ranges;
    if (slot < 0 || slot >= kSlotCount || columns <= 0 || untilMs <= fromMs)
        return ranges;
    // Times beyond any frame's: differences stay well inside 64 bits.
    constexpr std::int64_t kMostMs = std::numeric_limits<std::int64_t>::max() / kFramesPerMs - 1;
    fromMs = std::clamp(fromMs, -kMostMs, kMostMs);
    untilMs = std::clamp(untilMs, -kMostMs, kMostMs);
    if (untilMs <= fromMs)
        return ranges;
    if ((untilMs - fromMs) / columns >= 2 * kHourMs) {
        // Hours whose start lies in the span, each in the column of its start.
        Statement h(*this,
                    "SELECT (hour * 3600000 - ?1) * ?3 / (?2 - ?1) AS c, min(least), max(most), "
                    "sum(count) FROM hours WHERE layout = ?4 AND slot = ?5 AND hour >= ?6 AND "
                    "hour < ?7 GROUP BY c ORDER BY c");
        h.Bind(1, fromMs);
        h.Bind(2, untilMs);
        h.Bind(3, static_cast<std::int64_t>(columns));
        h.Bind(4, static_cast<std::int64_t>(layout));
        h.Bind(5, static_cast<std::int64_t>(slot));
        h.Bind(6, HourOf(fromMs - 1) + 1);
        h.Bind(7, HourOf(untilMs - 1) + 1);
        while (h.Step("read"))
            ranges.push_back({static_cast<int>(h.Int(0)), h.Real(1), h.Real(2), h.Int(3)});
        return ranges;
    }
    Statement s(*this,
                "SELECT ((id >> 8) - ?6) * ?3 / (?7 - ?6) AS c, min(v), max(v), count(v) FROM "
                "(SELECT id, slot_value(layout, keys, ?5) AS v FROM frames WHERE id >= ?1 AND "
                "id < ?2 AND layout = ?4) WHERE v IS NOT NULL GROUP BY c ORDER BY c");
    s.Bind(1, FirstNumberAt(fromMs));
    s.Bind(2, FirstNumberAt(untilMs));
    s.Bind(6, fromMs);
    s.Bind(7, untilMs);
    s.Bind(3, static_cast<std::int64_t>(columns));
    s.Bind(4, static_cast<std::int64_t>(layout));
    s.Bind(5, static_cast<std::int64_t>(slot));
    while (s.Step("read"))
        ranges.push_back({static_cast<int>(s.Int(0)), s.Real(1), s.Real(2), s.Int(3)});
    return ranges;
}

std::optional<ArchivedFrame> SqliteArchive::FrameNear(FrameLayout layout, std::int64_t ms)
{
    // The nearest before and the nearest after, each found through the time index.
    Statement s(*this,
                "SELECT id FROM (SELECT id FROM (SELECT id FROM frames WHERE id < ?3 AND layout "
                "= ?1 ORDER BY id DESC LIMIT 1) UNION ALL SELECT id FROM (SELECT id FROM frames "
                "WHERE id >= ?3 AND layout = ?1 ORDER BY id LIMIT 1)) ORDER BY abs((id >> 8) - "
                "?2), id LIMIT 1");
    s.Bind(1, static_cast<std::int64_t>(layout));
    s.Bind(2, ms);
    s.Bind(3, FirstNumberAt(ms) + kFramesPerMs);
    if (!s.Step("read"))
        return std::nullopt;
    const std::int64_t id = s.Int(0);
    Statement rows(*this, std::string(kFrameRows) + " WHERE f.id = ?1");
    rows.Bind(1, id);
    std::optional<ArchivedFrame> frame;
    GatherFrames(rows, [&frame](const ArchivedFrame& f) { frame = f; });
    return frame;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SqliteArchive::Span(FrameLayout layout)
{
    // The hourly summaries name the first and last hour of the layout's frames (every frame
    // counts there in each slot that has a value), so only those hours' frames are read; a
    // layout the file lacks costs a few look-ups rather than the whole table.
    Statement hours(*this,
                    "WITH RECURSIVE slots (slot) AS (SELECT 0 UNION ALL SELECT slot + 1 FROM "
                    "slots WHERE slot < ?2) SELECT min((SELECT hour FROM hours WHERE layout = ?1 "
                    "AND slot = slots.slot ORDER BY hour LIMIT 1)), max((SELECT hour FROM hours "
                    "WHERE layout = ?1 AND slot = slots.slot ORDER BY hour DESC LIMIT 1)) FROM "
                    "slots");
    hours.Bind(1, static_cast<std::int64_t>(layout));
    hours.Bind(2, static_cast<std::int64_t>(kSlotCount - 1));
    if (!hours.Step("read") || hours.Null(0))
        return std::nullopt;
    const std::int64_t first = hours.Int(0);
    const std::int64_t last = hours.Int(1);
    Statement s(*this,
                "SELECT (SELECT id FROM frames WHERE id >= ?2 AND id < ?3 AND layout = ?1 ORDER "
                "BY id LIMIT 1), (SELECT id FROM frames WHERE id >= ?4 AND id < ?5 AND layout = "
                "?1 ORDER BY id DESC LIMIT 1)");
    s.Bind(1, static_cast<std::int64_t>(layout));
    s.Bind(2, FirstNumberAt(first * kHourMs));
    s.Bind(3, FirstNumberAt((first + 1) * kHourMs));
    s.Bind(4, FirstNumberAt(last * kHourMs));
    s.Bind(5, FirstNumberAt((last + 1) * kHourMs));
    if (!s.Step("read") || s.Null(0) || s.Null(1))
        return std::nullopt;
    return std::pair(ReceivedOfNumber(s.Int(0)), ReceivedOfNumber(s.Int(1)));
}

std::vector<std::pair<std::int64_t, Reception>> SqliteArchive::Queued(const std::string& target,
                                                                      std::size_t most)
{
    // The station's own source and doubts: the frame's for its first station, else its row
    // among the further ones.
    Statement s(*this,
                "SELECT o.place, f.layout, f.frame, f.rx_time, f.id, f.received_text, "
                "f.keys, s.name, src.name, CASE WHEN a.frame IS NULL THEN f.doubtful ELSE "
                "a.doubtful END FROM outbox o JOIN frames f ON f.id = o.frame JOIN stations s ON "
                "s.id = o.station LEFT JOIN also_heard a ON a.frame = o.frame AND a.station = "
                "o.station JOIN sources src ON src.id = coalesce(a.source, f.source) WHERE "
                "o.target = ?1 ORDER BY o.place LIMIT ?2");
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
