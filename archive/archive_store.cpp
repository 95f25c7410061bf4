/*
 * Turns an `--archive` address into a place and opens it: a SQLite file directly, or a PostgreSQL
 * server behind SharedArchive. SharedArchive writes every batch to the local file first, marked
 * for the server, then drains that queue in batches of 20000 whenever a connection exists. Queries
 * always go to the server. An unanswered server is dropped and tried again only after
 * `retryAfter`, and a refusal propagates as an error.
 */
#include "archive/archive_store.h"

#include <cstdlib>
#include <filesystem>

#include <libpq-fe.h>

#include "archive/postgres_archive.h"
#include "archive/sqlite_archive.h"

namespace orvens::archive {

namespace {

bool StartsWith(std::string_view text, std::string_view start)
{
    // `substr` clamps to the text, so a text shorter than `start` compares unequal.
    return text.substr(0, start.size()) == start;
}

// A shared archive with the station's own file as its waiting room: every reception is kept
// there first and noted as waiting, then sent in order. What the server took leaves the queue
// only after it committed, and sending it twice files it once, so a broken connection neither
// loses nor doubles a reception.
class SharedArchive : public ArchiveStore {
public:
    SharedArchive(std::string conninfo, std::unique_ptr<SqliteArchive> local,
                  std::chrono::milliseconds retryAfter)
        : conninfo_(std::move(conninfo)), local_(std::move(local)), retryAfter_(retryAfter)
    {
        // Construction already tries the server and sends what earlier runs left queued. A
        // refusing server throws out of the constructor.
        Connect();
        Send();
    }

    std::string Name() const override { return conninfo_; }

    void Add(std::span<const Reception> receptions) override
    {
        // The window is passed on for each Add because it was set on this wrapper, not on the
        // stores it holds.
        local_->SetSameFrameWindow(window_);
        local_->AddFor(receptions, conninfo_);
        Send();
    }

    void ForEach(const ArchiveQuery& query,
                 const std::function<void(const ArchivedFrame&)>& take) override
    {
        // Queries need the server, and Server() connects at once, ignoring the retry wait.
        Server().ForEach(query, take);
    }
    std::vector<ColumnRange> SlotColumns(FrameLayout layout, int slot, std::int64_t fromMs,
                                         std::int64_t untilMs, int columns) override
    {
        return Server().SlotColumns(layout, slot, fromMs, untilMs, columns);
    }
    std::optional<ArchivedFrame> FrameNear(FrameLayout layout, std::int64_t ms) override
    {
        return Server().FrameNear(layout, ms);
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> Span(FrameLayout layout) override
    {
        return Server().Span(layout);
    }

    std::uint64_t Waiting() override { return local_->WaitingFor(conninfo_); }

private:
    static constexpr std::size_t kBatch = 20000;

    PostgresArchive& Server()
    {
        // A forced try, then Unreachable with the last failure's text if there is still no server.
        if (!server_)
            Connect(true);
        if (!server_)
            throw ArchiveError(ArchiveError::Kind::Unreachable, offline_);
        return *server_;
    }

    // A server that does not answer is tried again later; one that refuses is an error.
    void Connect(bool now = false)
    {
        const auto time = std::chrono::steady_clock::now();
        // With a 15 s `retryAfter` and a try 5 s ago, this returns without trying. `tried_` is set
        // before the attempt, so a failed try starts the wait too.
        if (!now && tried_ && time - *tried_ < retryAfter_)
            return;
        tried_ = time;
        try {
            server_ = std::make_unique<PostgresArchive>(conninfo_);
            offline_.clear();
        } catch (const ArchiveError& e) {
            if (e.What() != ArchiveError::Kind::Unreachable)
                throw;
            offline_ = e.what();
        }
    }

    void Send()
    {
        // Sending follows every Add: the local file always takes the batch first.
        if (!server_)
            Connect();
        while (server_) {
            // Each round sends at most 20000 receptions. With 45000 waiting, the rounds send
            // 20000, 20000 and 5000, then stop on an empty queue.
            const auto queued = local_->Queued(conninfo_, kBatch);
            if (queued.empty())
                return;
            std::vector<Reception> receptions;
            receptions.reserve(queued.size());
            for (const auto& [place, reception] : queued)
                receptions.push_back(reception);
            try {
                server_->SetSameFrameWindow(window_);
                server_->Add(receptions);
            } catch (const ArchiveError& e) {
                if (e.What() != ArchiveError::Kind::Unreachable)
                    throw;
                // A lost connection ends this drain and keeps the queue. Any other error
                // propagates, with the queue left as it was.
                offline_ = e.what();
                server_.reset();
                tried_ = std::chrono::steady_clock::now();
                return;
            }
            // Marked sent only after the server's Add returned. A break before this sends the rows
            // again, and the server files them once.
            local_->Sent(conninfo_, queued.back().first);
        }
    }

    std::string conninfo_;
    std::unique_ptr<SqliteArchive> local_;
    std::chrono::milliseconds retryAfter_;
    std::unique_ptr<PostgresArchive> server_;
    std::optional<std::chrono::steady_clock::time_point> tried_;
    std::string offline_;
};

}  // namespace

std::string DefaultArchiveFile()
{
    std::filesystem::path data;
    // An empty variable counts as unset, and with neither variable set the file goes under the
    // current directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::filesystem::path(home) / ".local" / "share";
    else
        data = ".";
    return (data / "orvens-telemetry" / "archive.sqlite").string();
}

ArchivePlace PlaceOf(const std::string& where)
{
    if (where.empty())
        return {ArchivePlace::Kind::Sqlite, DefaultArchiveFile()};
    if (StartsWith(where, "sqlite:"))
        return {ArchivePlace::Kind::Sqlite, where.substr(7)};
    const bool url = StartsWith(where, "postgresql://") || StartsWith(where, "postgres://");
    // Only URLs and service= go to PostgreSQL. Any other text, libpq keyword strings included, is
    // taken as a file name.
    if (!url && !StartsWith(where, "service="))
        return {ArchivePlace::Kind::Sqlite, where};
    char* error = nullptr;
    // libpq parses without connecting. A null result with no message means it ran out of memory.
    PQconninfoOption* options = PQconninfoParse(where.c_str(), &error);
    if (!options) {
        std::string why = error ? error : "out of memory";
        PQfreemem(error);
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        throw ArchiveError(ArchiveError::Kind::Refused, "not an archive address: " + why);
    }
    bool password = false;
    // libpq ends the option array with a null keyword.
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (std::string_view(o->keyword) == "password" && o->val && *o->val)
            password = true;
    }
    PQconninfoFree(options);
    // The address is shown in messages and may sit in settings: a password there would leak.
    if (password)
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "an archive address must not hold a password: put it in the "
                           "password file (~/.pgpass) or the service file (~/.pg_service.conf)");
    return {ArchivePlace::Kind::Postgres, where};
}

std::unique_ptr<ArchiveStore> OpenArchive(const ArchivePlace& place, const OpenOptions& options)
{
    if (place.Is == ArchivePlace::Kind::Sqlite)
        return std::make_unique<SqliteArchive>(place.Where, options.BusyWait);
    // The server's local queue lives in the given file or the default one.
    auto local = std::make_unique<SqliteArchive>(
        options.LocalFile.empty() ? DefaultArchiveFile() : options.LocalFile, options.BusyWait);
    return std::make_unique<SharedArchive>(place.Where, std::move(local), options.RetryAfter);
}

}  // namespace orvens::archive
