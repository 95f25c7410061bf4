#include "archive/postgres_archive.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include <libpq-fe.h>

#include "archive/reception.h"
#include "archive/same_frames.h"

namespace orvens::archive {

namespace {

// Each step from one schema version to the next, as for the SQLite file.
const char* const kMigrations[] = {
    // 1: frames, who heard them, and the step that files a batch of receptions.
    "CREATE TABLE orvens_schema (version integer NOT NULL);"
    "INSERT INTO orvens_schema VALUES (0);"
    "CREATE TABLE frames ("
    "  id bigserial PRIMARY KEY,"
    "  layout smallint NOT NULL,"
    "  frame text NOT NULL,"
    "  rx_time text NOT NULL,"
    "  received bigint NOT NULL,"
    "  received_text text NOT NULL,"
    "  v0 float8, v1 float8, v2 float8, v3 float8, v4 float8, v5 float8, v6 float8,"
    "  v7 float8, v8 float8, v9 float8, v10 float8, v11 float8, v12 float8, v13 float8,"
    "  v14 float8, v15 float8, v16 float8, v17 float8, v18 float8, v19 float8, v20 float8);"
    "CREATE INDEX frames_by_time ON frames (layout, received);"
    "CREATE TABLE receptions ("
    "  frame bigint NOT NULL REFERENCES frames (id),"
    "  station text NOT NULL,"
    "  source text NOT NULL,"
    "  doubtful text,"
    "  added timestamptz NOT NULL DEFAULT now(),"
    "  PRIMARY KEY (frame, station));"
    "CREATE INDEX receptions_by_station ON receptions (station, frame);"
    // One writer files at a time, so two stations' copies of a frame meet. The rows come from
    // the session's orvens_incoming: each is matched to a frame already kept, the first of
    // those left becomes a new frame, and again until every row has its frame.
    // Compiling the statements costs more than it saves on a batch; sorts stay in memory.
    "CREATE FUNCTION orvens_take_incoming(win bigint) RETURNS void LANGUAGE plpgsql\n"
    "SET jit = off SET work_mem = '64MB' AS $f$\n"
    "BEGIN\n"
    "  PERFORM pg_advisory_xact_lock(hashtext('orvens-telemetry archive'));\n"
    "  ANALYZE orvens_incoming;\n"
    "  LOOP\n"
    "    UPDATE orvens_incoming i SET fid = (SELECT f.id FROM frames f\n"
    "      WHERE f.layout = i.layout AND f.received BETWEEN i.received - win\n"
    "        AND i.received + win AND f.frame = i.frame\n"
    "      ORDER BY abs(f.received - i.received), f.id LIMIT 1) WHERE i.fid IS NULL;\n"
    "    EXIT WHEN NOT EXISTS (SELECT 1 FROM orvens_incoming WHERE fid IS NULL);\n"
    "    INSERT INTO frames (layout, frame, rx_time, received, received_text, v0, v1, v2,\n"
    "      v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20)\n"
    "    SELECT layout, frame, rx_time, received, received_text, v0, v1, v2, v3, v4, v5, v6,\n"
    "      v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20\n"
    "    FROM orvens_incoming i WHERE i.fid IS NULL AND NOT EXISTS (\n"
    "      SELECT 1 FROM orvens_incoming j WHERE j.fid IS NULL AND j.layout = i.layout\n"
    "        AND j.frame = i.frame AND j.n < i.n AND abs(j.received - i.received) <= win)\n"
    "    ORDER BY i.n;\n"
    "  END LOOP;\n"
    "  INSERT INTO receptions (frame, station, source, doubtful)\n"
    "    SELECT fid, station, source, doubtful FROM orvens_incoming ORDER BY n\n"
    "    ON CONFLICT DO NOTHING;\n"
    "END $f$;",
    // 2: each slot's least and greatest value and count per layout and hour (from 1970,
    // rounded down), for charts of months and years; kept by whoever adds frames.
    "CREATE TABLE hours ("
    "  layout smallint NOT NULL,"
    "  slot smallint NOT NULL,"
    "  hour bigint NOT NULL,"
    "  least float8 NOT NULL,"
    "  most float8 NOT NULL,"
    "  count bigint NOT NULL,"
    "  PRIMARY KEY (layout, slot, hour));"
    "INSERT INTO hours SELECT f.layout, s.slot, floor(f.received / 3600000.0)::bigint,"
    " min(s.v), max(s.v), count(s.v) FROM frames f CROSS JOIN LATERAL (VALUES (0, f.v0), (1, f.v1), (2, f.v2), (3, f.v3), (4, f.v4), (5, f.v5), (6, f.v6), (7, f.v7), (8, f.v8), (9, f.v9), (10, f.v10), (11, f.v11), (12, f.v12), (13, f.v13), (14, f.v14), (15, f.v15), (16, f.v16), (17, f.v17), (18, f.v18), (19, f.v19), (20, f.v20)) AS s (slot, v)"
    " WHERE s.v IS NOT NULL GROUP BY 1, 2, 3;",
    // 3: the frames' time index carries their values, so a chart's columns are worked out from
    // the index alone, without a visit to each frame's row.
    "CREATE INDEX frames_readings ON frames (layout, received) INCLUDE (v0, v1, v2, v3, v4, v5,"
    " v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20);"
    "DROP INDEX frames_by_time;",
};
static_assert(std::size(kMigrations) == PostgresArchive::kSchemaVersion);

// The hours of the layouts in $1 and $2 (arrays of pairs) worked out again from their frames.
constexpr const char* kHoursAgain =
    "INSERT INTO hours (layout, slot, hour, least, most, count)"
    " SELECT p.layout, s.slot, p.hour, min(s.v), max(s.v), count(s.v)"
    " FROM unnest($1::smallint[], $2::bigint[]) AS p (layout, hour)"
    // Each hour one range of the time index (OFFSET 0 keeps the planner from joining the whole
    // table instead, which grows with every frame held).
    " CROSS JOIN LATERAL (SELECT v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13,"
    "  v14, v15, v16, v17, v18, v19, v20 FROM frames WHERE layout = p.layout"
    "  AND received >= p.hour * 3600000 AND received < (p.hour + 1) * 3600000 OFFSET 0) f"
    " CROSS JOIN LATERAL (VALUES (0, f.v0), (1, f.v1), (2, f.v2), (3, f.v3), (4, f.v4), (5, f.v5), (6, f.v6), (7, f.v7), (8, f.v8), (9, f.v9), (10, f.v10), (11, f.v11), (12, f.v12), (13, f.v13), (14, f.v14), (15, f.v15), (16, f.v16), (17, f.v17), (18, f.v18), (19, f.v19), (20, f.v20)) AS s (slot, v)"
    " WHERE s.v IS NOT NULL GROUP BY p.layout, s.slot, p.hour"
    " ON CONFLICT (layout, slot, hour) DO UPDATE SET least = excluded.least,"
    "  most = excluded.most, count = excluded.count";


constexpr const char* kIncoming =
    "CREATE TEMP TABLE IF NOT EXISTS orvens_incoming (n integer, layout smallint, frame text, "
    "rx_time text, received bigint, received_text text, v0 float8, v1 float8, v2 float8, "
    "v3 float8, v4 float8, v5 float8, v6 float8, v7 float8, v8 float8, v9 float8, v10 float8, "
    "v11 float8, v12 float8, v13 float8, v14 float8, v15 float8, v16 float8, v17 float8, "
    "v18 float8, v19 float8, v20 float8, station text, source text, doubtful text, "
    "fid bigint) ON COMMIT DELETE ROWS";
constexpr const char* kHeard =
    "CREATE TEMP TABLE IF NOT EXISTS orvens_heard (n integer, frame bigint, station text, "
    "source text, doubtful text) ON COMMIT DELETE ROWS";
constexpr const char* kIncomingIndex =
    "CREATE INDEX IF NOT EXISTS orvens_incoming_frames ON orvens_incoming (layout, frame)";

constexpr const char* kFrameColumns =
    "f.id, f.layout, f.frame, f.rx_time, f.received, f.received_text, f.v0, f.v1, f.v2, f.v3, "
    "f.v4, f.v5, f.v6, f.v7, f.v8, f.v9, f.v10, f.v11, f.v12, f.v13, f.v14, f.v15, f.v16, "
    "f.v17, f.v18, f.v19, f.v20, r.station, r.source, r.doubtful";

std::string Trimmed(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A COPY text field: backslash, tab, line ends escaped.
void PutCopyText(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

void PutCopyNumber(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "\\N";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// layout .. v20, tab-separated.
void PutFrameRow(std::string& out, const Reception& r)
{
    out += std::to_string(static_cast<int>(r.Layout));
    out += '\t';
    PutCopyText(out, r.Frame);
    out += '\t';
    PutCopyText(out, r.RxTime);
    out += '\t';
    out += std::to_string(r.ReceivedMs);
    out += '\t';
    PutCopyText(out, r.ReceivedText);
    for (const double v : r.Values()) {
        out += '\t';
        PutCopyNumber(out, v);
    }
}

// station, source, doubtful.
void PutReceptionRow(std::string& out, const Reception& r)
{
    PutCopyText(out, r.Station);
    out += '\t';
    PutCopyText(out, r.Source);
    out += '\t';
    if (r.Doubtful)
        PutCopyText(out, *r.Doubtful);
    else
        out += "\\N";
}

std::int64_t IntOf(const char* text)
{
    std::int64_t v = 0;
    std::from_chars(text, text + std::strlen(text), v);
    return v;
}

}  // namespace

class PostgresArchive::Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool Ok() const
    {
        const ExecStatusType status = PQresultStatus(result_);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ||
               status == PGRES_SINGLE_TUPLE || status == PGRES_COPY_IN;
    }
    std::string Error() const { return Trimmed(PQresultErrorMessage(result_)); }
    int Rows() const { return PQntuples(result_); }
    bool Null(int row, int col) const { return PQgetisnull(result_, row, col); }
    const char* Text(int row, int col) const { return PQgetvalue(result_, row, col); }
    std::int64_t Int(int row, int col) const { return IntOf(Text(row, col)); }
    double Real(int row, int col) const
    {
        if (Null(row, col))
            return std::numeric_limits<double>::quiet_NaN();
        return std::strtod(Text(row, col), nullptr);
    }
    // A reception from kFrameColumns, after the id.
    Reception ReceptionAt(int row) const
    {
        Reception r;
        r.Layout = static_cast<FrameLayout>(Int(row, 1));
        r.Frame = Text(row, 2);
        r.RxTime = Text(row, 3);
        r.ReceivedMs = Int(row, 4);
        r.ReceivedText = Text(row, 5);
        // The readings follow from the characters, the values from them: worked out here
        // rather than read back.
        r.Keys = KeysOf(r.Layout, r.Frame);
        r.Station = Text(row, 27);
        r.Source = Text(row, 28);
        if (!Null(row, 29))
            r.Doubtful = Text(row, 29);
        return r;
    }

private:
    PGresult* result_;
};

PostgresArchive::PostgresArchive(const std::string& conninfo) : name_(conninfo)
{
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string why = Trimmed(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        const auto kind = PQping(conninfo.c_str()) == PQPING_NO_RESPONSE
                              ? ArchiveError::Kind::Unreachable
                              : ArchiveError::Kind::Refused;
        throw ArchiveError(kind, "cannot connect to the archive " + name_ + ": " + why);
    }
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    Run("SET client_encoding = 'UTF8'", {}, "open");
    Migrate();
    Run(kIncoming, {}, "open");
    Run(kIncomingIndex, {}, "open");
    Run(kHeard, {}, "open");
}

PostgresArchive::~PostgresArchive() { PQfinish(conn_); }

void PostgresArchive::Fail(const std::string& doing, const std::string& why)
{
    const bool lost = PQstatus(conn_) == CONNECTION_BAD;
    if (!lost && PQtransactionStatus(conn_) != PQTRANS_IDLE)
        PQclear(PQexec(conn_, "ROLLBACK"));
    throw ArchiveError(lost ? ArchiveError::Kind::Unreachable : ArchiveError::Kind::Failed,
                       "cannot " + doing + " the archive " + name_ + ": " + why);
}

PostgresArchive::Result PostgresArchive::Run(const std::string& sql,
                                             const std::vector<std::string>& params,
                                             const char* doing)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params)
        values.push_back(p.c_str());
    Result result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
    if (!result.Ok())
        Fail(doing, result.Error().empty() ? Trimmed(PQerrorMessage(conn_)) : result.Error());
    return result;
}

int PostgresArchive::SchemaVersion()
{
    const Result r = Run("SELECT version FROM orvens_schema");
    return r.Rows() == 1 ? static_cast<int>(r.Int(0, 0)) : 0;
}

void PostgresArchive::Migrate()
{
    const Result exists = Run("SELECT to_regclass('orvens_schema') IS NOT NULL", {}, "open");
    int version = 0;
    if (std::string_view(exists.Text(0, 0)) == "t")
        version = SchemaVersion();
    if (version == kSchemaVersion)
        return;
    if (version > kSchemaVersion)
        throw ArchiveError(ArchiveError::Kind::Failed, "the archive " + name_ +
                                                           " was set up by a newer orvens-decode "
                                                           "(schema " +
                                                           std::to_string(version) + ")");
    Run("BEGIN", {}, "set up");
    // Two programs setting up one database at once: the second waits, then finds it done.
    Run("SELECT pg_advisory_xact_lock(hashtext('orvens-telemetry archive'))", {}, "set up");
    const Result again = Run("SELECT to_regclass('orvens_schema') IS NOT NULL", {}, "set up");
    version = std::string_view(again.Text(0, 0)) == "t" ? SchemaVersion() : 0;
    for (int v = version; v < kSchemaVersion; ++v) {
        Result step(PQexec(conn_, kMigrations[v]));
        if (!step.Ok())
            Fail("set up", step.Error());
    }
    Run("UPDATE orvens_schema SET version = $1", {std::to_string(kSchemaVersion)}, "set up");
    Run("COMMIT", {}, "set up");
}

void PostgresArchive::Copy(const char* copy, const std::string& rows)
{
    {
        Result start(PQexec(conn_, copy));
        if (!start.Ok())
            Fail("write", start.Error());
    }
    // In pieces, so that a big batch does not ask libpq for one buffer of its size.
    constexpr std::size_t kPiece = 1u << 20;
    for (std::size_t at = 0; at < rows.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, rows.size() - at);
        if (PQputCopyData(conn_, rows.data() + at, static_cast<int>(n)) != 1)
            Fail("write", Trimmed(PQerrorMessage(conn_)));
    }
    if (PQputCopyEnd(conn_, nullptr) != 1)
        Fail("write", Trimmed(PQerrorMessage(conn_)));
    for (;;) {
        PGresult* raw = PQgetResult(conn_);
        if (!raw)
            break;
        Result done(raw);
        if (!done.Ok())
            Fail("write", done.Error());
    }
}

void PostgresArchive::Add(std::span<const Reception> receptions)
{
    if (receptions.empty())
        return;
    Run("BEGIN", {}, "write");
    // A batch's statements are short: compiling them would cost more than running them.
    Run("SET LOCAL jit = off", {}, "write");
    // One writer files at a time, so that two stations' copies of a frame meet.
    Run("SELECT pg_advisory_xact_lock(hashtext('orvens-telemetry archive'))", {}, "write");
    // The frames near the batch in time, read once and matched here; a batch whose span holds
    // many more frames than it has is matched in the database, one reception at a time.
    const std::int64_t window = window_.count();
    const BatchSpan span = SpanOf(receptions);
    std::optional<SameFrames> held(std::in_place, window_, receptions.size() * 2);
    const std::size_t most = receptions.size() * 4 + 1024;
    std::size_t seen = 0;
    for (const FrameLayout layout : span.Layouts) {
        const Result near =
            Run("SELECT id, received, frame FROM frames WHERE layout = $1 AND "
                "received BETWEEN $2 AND $3 LIMIT $4",
                {std::to_string(static_cast<int>(layout)),
                 std::to_string(SaturatedAdd(span.First, -window)),
                 std::to_string(SaturatedAdd(span.Last, window)), std::to_string(most - seen + 1)},
                "write");
        seen += static_cast<std::size_t>(near.Rows());
        if (seen > most) {
            held.reset();
            break;
        }
        for (int row = 0; row < near.Rows(); ++row)
            held->HoldCopy(layout, std::string(near.Text(row, 2)), near.Int(row, 1), near.Int(row, 0));
    }
    if (!held) {
        AddInDatabase(receptions);
        std::set<std::pair<int, std::int64_t>> hours;
        for (const Reception& r : receptions)
            hours.emplace(static_cast<int>(r.Layout), HourOf(r.ReceivedMs));
        HoursAgain(hours);
        Run("COMMIT", {}, "write");
        return;
    }
    // New frames take ids above every id there is, in the order they come; the real ones
    // are drawn once their number is known.
    constexpr std::int64_t kNew = std::int64_t{1} << 62;
    std::vector<std::int64_t> frameOf(receptions.size());
    std::vector<bool> ofNew(receptions.size());
    std::vector<std::size_t> fresh;  // receptions that make a new frame
    for (std::size_t i = 0; i < receptions.size(); ++i) {
        const Reception& r = receptions[i];
        std::int64_t id = held->Find(r).value_or(0);  // the server numbers frames from 1
        if (id == 0) {
            id = kNew + static_cast<std::int64_t>(fresh.size());
            fresh.push_back(i);
            held->Hold(r.Layout, r.Frame, r.ReceivedMs, id);
        }
        frameOf[i] = id;
        ofNew[i] = id >= kNew;
    }
    std::vector<std::int64_t> ids;
    if (!fresh.empty()) {
        const Result drawn = Run("SELECT nextval('frames_id_seq') FROM generate_series(1, $1)",
                                 {std::to_string(fresh.size())}, "write");
        for (int row = 0; row < drawn.Rows(); ++row)
            ids.push_back(drawn.Int(row, 0));
        if (ids.size() != fresh.size())
            Fail("write", "the server gave too few frame numbers");
    }
    for (std::int64_t& id : frameOf)
        if (id >= kNew)
            id = ids[static_cast<std::size_t>(id - kNew)];
    std::string rows;
    for (std::size_t k = 0; k < fresh.size(); ++k) {
        rows += std::to_string(ids[k]);
        rows += '\t';
        PutFrameRow(rows, receptions[fresh[k]]);
        rows += '\n';
    }
    if (!rows.empty())
        Copy(
            "COPY frames (id, layout, frame, rx_time, received, received_text, v0, v1, v2, v3, "
            "v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20) "
            "FROM STDIN",
            rows);
    // Who heard them: straight in for a new frame (each station once), through a conflict
    // check for a frame held before, which the station may have sent already.
    rows.clear();
    std::string older;
    std::set<std::pair<std::int64_t, std::string_view>> taken;
    std::size_t n = 0;
    for (std::size_t i = 0; i < receptions.size(); ++i) {
        const Reception& r = receptions[i];
        if (ofNew[i]) {
            if (!taken.emplace(frameOf[i], r.Station).second)
                continue;
            rows += std::to_string(frameOf[i]);
            rows += '\t';
            PutReceptionRow(rows, r);
            rows += '\n';
        } else {
            older += std::to_string(++n);
            older += '\t';
            older += std::to_string(frameOf[i]);
            older += '\t';
            PutReceptionRow(older, r);
            older += '\n';
        }
    }
    if (!rows.empty())
        Copy("COPY receptions (frame, station, source, doubtful) FROM STDIN", rows);
    if (!older.empty()) {
        Copy("COPY orvens_heard (n, frame, station, source, doubtful) FROM STDIN", older);
        Run("INSERT INTO receptions (frame, station, source, doubtful) SELECT frame, station, "
            "source, doubtful FROM orvens_heard ORDER BY n ON CONFLICT DO NOTHING",
            {}, "write");
    }
    std::set<std::pair<int, std::int64_t>> hours;
    for (const std::size_t k : fresh)
        hours.emplace(static_cast<int>(receptions[k].Layout), HourOf(receptions[k].ReceivedMs));
    HoursAgain(hours);
    Run("COMMIT", {}, "write");
}

void PostgresArchive::HoursAgain(const std::set<std::pair<int, std::int64_t>>& hours)
{
    if (hours.empty())
        return;
    std::string layouts = "{";
    std::string starts = "{";
    for (const auto& [layout, hour] : hours) {
        if (layouts.size() > 1) {
            layouts += ',';
            starts += ',';
        }
        layouts += std::to_string(layout);
        starts += std::to_string(hour);
    }
    layouts += '}';
    starts += '}';
    Run(kHoursAgain, {layouts, starts}, "write");
}

void PostgresArchive::AddInDatabase(std::span<const Reception> receptions)
{
    std::string rows;
    std::size_t n = 0;
    for (const Reception& r : receptions) {
        rows += std::to_string(++n);
        rows += '\t';
        PutFrameRow(rows, r);
        rows += '\t';
        PutReceptionRow(rows, r);
        rows += "\t\\N\n";
    }
    Copy("COPY orvens_incoming FROM STDIN", rows);
    Run("SELECT orvens_take_incoming($1)", {std::to_string(window_.count())}, "write");
}

void PostgresArchive::RowsOf(const std::string& sql, const std::vector<std::string>& params,
                             const std::function<void(const ArchivedFrame&)>& take)
{
    // A cursor, so that a year of frames streams rather than lands in memory at once.
    Run("BEGIN READ ONLY");
    Run("SET LOCAL jit = off");
    Run("DECLARE orvens_rows NO SCROLL CURSOR FOR " + sql, params);
    std::optional<std::int64_t> current;
    ArchivedFrame frame;
    for (;;) {
        const Result batch = Run("FETCH 10000 FROM orvens_rows");
        if (batch.Rows() == 0)
            break;
        for (int row = 0; row < batch.Rows(); ++row) {
            const std::int64_t id = batch.Int(row, 0);
            if (current != id) {
                if (current)
                    take(frame);
                current = id;
                frame.First = batch.ReceptionAt(row);
                frame.Stations.clear();
            }
            frame.Stations.emplace_back(batch.Text(row, 27));
        }
    }
    Run("COMMIT");
    if (current)
        take(frame);
}

void PostgresArchive::ForEach(const ArchiveQuery& query,
                              const std::function<void(const ArchivedFrame&)>& take)
{
    // Who heard each frame looked up by its number (OFFSET 0 keeps the planner from reading
    // every reception there is to join them instead).
    std::string sql = std::string("SELECT ") + kFrameColumns +
                      " FROM frames f CROSS JOIN LATERAL (SELECT station, source, doubtful FROM "
                      "receptions WHERE frame = f.id OFFSET 0) r WHERE true";
    std::vector<std::string> params;
    const auto param = [&params](std::string value) {
        params.push_back(std::move(value));
        return "$" + std::to_string(params.size());
    };
    if (query.Only != FrameLayout::None)
        sql += " AND f.layout = " + param(std::to_string(static_cast<int>(query.Only)));
    if (query.SinceMs)
        sql += " AND f.received >= " + param(std::to_string(*query.SinceMs));
    if (query.UntilMs)
        sql += " AND f.received < " + param(std::to_string(*query.UntilMs));
    if (query.Station)
        sql +=
            " AND f.id IN (SELECT frame FROM receptions WHERE station = " + param(*query.Station) +
            ")";
    sql += " ORDER BY f.received, f.id, r.station COLLATE \"C\"";
    RowsOf(sql, params, take);
}

std::vector<ColumnRange> PostgresArchive::SlotColumns(FrameLayout layout, int slot,
                                                      std::int64_t fromMs, std::int64_t untilMs,
                                                      int columns)
{
    std::vector<ColumnRange> ranges;
    if (slot < 0 || slot >= kSlotCount || columns <= 0 || untilMs <= fromMs)
        return ranges;
    // Times beyond any frame's: differences stay well inside 64 bits.
    constexpr std::int64_t kMostMs = std::int64_t{1} << 55;
    fromMs = std::clamp(fromMs, -kMostMs, kMostMs);
    untilMs = std::clamp(untilMs, -kMostMs, kMostMs);
    if (untilMs <= fromMs)
        return ranges;
    if ((untilMs - fromMs) / columns >= 2 * kHourMs) {
        // Hours whose start lies in the span, each in the column of its start.
        const Result h = Run(
            "SELECT floor((hour * 3600000 - $1::bigint)::numeric * $3::bigint / ($2::bigint - "
            "$1::bigint))::bigint AS c, "
            "min(least), max(most), sum(count) FROM hours WHERE layout = $4 AND slot = $5 AND "
            "hour >= $6 AND hour < $7 GROUP BY c ORDER BY c",
            {std::to_string(fromMs), std::to_string(untilMs), std::to_string(columns),
             std::to_string(static_cast<int>(layout)), std::to_string(slot),
             std::to_string(HourOf(fromMs - 1) + 1), std::to_string(HourOf(untilMs - 1) + 1)});
        for (int row = 0; row < h.Rows(); ++row)
            ranges.push_back(
                {static_cast<int>(h.Int(row, 0)), h.Real(row, 1), h.Real(row, 2), h.Int(row, 3)});
        return ranges;
    }
    const std::string v = "v" + std::to_string(slot);  // a column of ours, never the caller's
    // Each column's frames are one range of the time index, which carries the values: read
    // column by column in one statement, the frames come in time order and need no sort.
    // Column c holds the times t with floor((t - from) * columns / span) = c, so it starts
    // at from + ceil(c * span / columns) (worked out in numeric, which neither rounds nor
    // overflows). More columns than a screen has are grouped at once instead.
    // Compiling either statement would cost more than running it.
    constexpr int kColumnByColumn = 16384;
    Run("BEGIN READ ONLY");
    Run("SET LOCAL jit = off");
    Run("SET LOCAL work_mem = '32MB'");
    const std::vector<std::string> params{std::to_string(fromMs), std::to_string(untilMs),
                                          std::to_string(columns),
                                          std::to_string(static_cast<int>(layout))};
    const Result r =
        columns <= kColumnByColumn
            ? Run("SELECT c, a.* FROM generate_series(0, $3::integer - 1) AS c CROSS JOIN "
                  "LATERAL (SELECT min(" +
                      v + "), max(" + v + "), count(" + v +
                      ") AS n FROM frames WHERE layout = $4 AND received >= $1::bigint + "
                      "div(c::numeric * ($2::bigint - $1::bigint) + $3::integer - 1, "
                      "$3::integer)::bigint AND received < $1::bigint + div((c + 1)::numeric * "
                      "($2::bigint - $1::bigint) + $3::integer - 1, $3::integer)::bigint) AS a "
                      "WHERE a.n > 0 ORDER BY c",
                  params)
            : Run("SELECT div((received - $1::bigint)::numeric * $3::integer, $2::bigint - "
                  "$1::bigint)::bigint AS c, min(" +
                      v + "), max(" + v + "), count(" + v +
                      ") FROM frames WHERE layout = $4 AND received >= $1 AND received < $2 "
                      "AND " +
                      v + " IS NOT NULL GROUP BY c ORDER BY c",
                  params);
    Run("COMMIT");
    for (int row = 0; row < r.Rows(); ++row)
        ranges.push_back(
            {static_cast<int>(r.Int(row, 0)), r.Real(row, 1), r.Real(row, 2), r.Int(row, 3)});
    return ranges;
}

std::optional<ArchivedFrame> PostgresArchive::FrameNear(FrameLayout layout, std::int64_t ms)
{
    const std::string layoutText = std::to_string(static_cast<int>(layout));
    const Result near =
        Run("SELECT id FROM ((SELECT id, received FROM frames WHERE layout = $1 AND received <= $2 "
            "ORDER BY received DESC LIMIT 1) UNION ALL (SELECT id, received FROM frames WHERE "
            "layout = $1 AND received > $2 ORDER BY received LIMIT 1)) n "
            "ORDER BY abs(received - $2::bigint) LIMIT 1",
            {layoutText, std::to_string(ms)});
    if (near.Rows() == 0)
        return std::nullopt;
    const Result rows = Run(std::string("SELECT ") + kFrameColumns +
                                " FROM frames f JOIN receptions r ON r.frame = f.id WHERE "
                                "f.id = $1 ORDER BY r.station COLLATE \"C\"",
                            {near.Text(0, 0)});
    if (rows.Rows() == 0)
        return std::nullopt;
    ArchivedFrame frame;
    frame.First = rows.ReceptionAt(0);
    for (int row = 0; row < rows.Rows(); ++row)
        frame.Stations.emplace_back(rows.Text(row, 27));
    return frame;
}

std::optional<std::pair<std::int64_t, std::int64_t>> PostgresArchive::Span(FrameLayout layout)
{
    const Result r = Run("SELECT min(received), max(received) FROM frames WHERE layout = $1",
                         {std::to_string(static_cast<int>(layout))});
    if (r.Rows() == 0 || r.Null(0, 0))
        return std::nullopt;
    return std::pair(r.Int(0, 0), r.Int(0, 1));
}

}  // namespace orvens::archive
