/*
 * Makes a private temporary folder and runs a throwaway PostgreSQL cluster inside it, reachable
 * only through a Unix socket in that folder. TempFolder creates the folder and later removes it.
 * ThrowawayPostgres finds installed server binaries, runs initdb, rewrites the authentication file
 * and starts the server, stopping it again in its destructor. Every shell command goes through
 * Run, which wraps it in runuser as postgres when the process is root. RunSql and SqlValue each
 * open a fresh libpq connection for one statement.
 */
#pragma once
// A folder of a run's own, and a PostgreSQL server in it that the tests and benchmarks start
// themselves: reached only through a Unix socket there, run as the `postgres` user when
// started by root.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <libpq-fe.h>

namespace orvens::archive::testing {

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the trailing six X characters in place, so the pattern must be a
        // writable buffer that ends in them; data() on the string gives that.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvens-archive-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        path_ = pattern;
        ::chmod(path_.c_str(), 0777);  // the database server's user works in it too
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The superuser `postgres` needs no password; every other role gives one.
class ThrowawayPostgres {
public:
    static std::string BinFolder()
    {
        // Versions are tried newest first, and the first with an executable initdb wins. An empty
        // result makes the constructor return early, so Available stays false.
        for (const char* v : {"17", "16", "15", "14", "13"}) {
            const std::string bin = std::string("/usr/lib/postgresql/") + v + "/bin";
            if (::access((bin + "/initdb").c_str(), X_OK) == 0)
                return bin;
        }
        return {};
    }

    explicit ThrowawayPostgres(const TempFolder& folder) : folder_(folder)
    {
        bin_ = BinFolder();
        if (bin_.empty())
            return;
        Run("'" + bin_ + "/initdb' -D '" + Data() +
            "' -U postgres --auth=trust -E UTF8 "
            "--no-instructions >'" +
            folder_ / "initdb.log" + "' 2>&1");
        // Replaces the file initdb wrote: postgres is trusted on the local socket, and every other
        // role must pass scram-sha-256.
        std::ofstream(folder_ / "data/pg_hba.conf")
            << "local all postgres trust\nlocal all all scram-sha-256\n";
        std::filesystem::create_directories(folder_ / "socket");
        ::chmod((folder_ / "socket").c_str(), 0777);
        started_ = Start();
    }
    ~ThrowawayPostgres()
    {
        if (started_)
            Stop();
    }

    bool Available() const { return !bin_.empty() && started_; }
    bool Start()
    {
        // An empty listen_addresses turns TCP off, so the socket directory given by -k is the only
        // way in. -w waits up to 60 s for startup, and fsync=off trades durability for speed.
        return Run("'" + bin_ + "/pg_ctl' -D '" + Data() + "' -l '" + folder_ / "server.log" +
                   "' -o \"-c listen_addresses='' -k '" + folder_ / "socket" +
                   "' -c fsync=off\" -w -t 60 start >/dev/null 2>&1");
    }
    bool Stop()
    {
        return Run("'" + bin_ + "/pg_ctl' -D '" + Data() + "' -m fast -w stop >/dev/null 2>&1");
    }
    std::string Socket() const { return folder_ / "socket"; }
    // A URL for `database` as `user`.
    std::string Url(const std::string& database, const std::string& user = "postgres") const
    {
        // The host part of the URL is empty, and libpq treats a host parameter that starts with a
        // slash as a socket directory.
        return "postgresql:///" + database + "?host=" + Socket() + "&user=" + user;
    }

private:
    std::string Data() const { return folder_ / "data"; }
    static bool Run(const std::string& command)
    {
        const std::string line = ::geteuid() == 0
                                     ? "runuser -u postgres -- sh -c \"" + Escaped(command) + "\""
                                     : command;
        return std::system(line.c_str()) == 0;
    }
    static std::string Escaped(const std::string& command)
    {
        std::string out;
        for (const char c : command) {
            // Escapes the characters sh still interprets inside double quotes, so the inner sh
            // sees the command unchanged; for example, a"b becomes a\"b.
            if (c == '"' || c == '\\' || c == '$' || c == '`')
                out += '\\';
            out += c;
        }
        return out;
    }

    // Only a reference is held, so the TempFolder must outlive this object.
    const TempFolder& folder_;
    std::string bin_;
    bool started_ = false;
};

// Runs `sql` in the database `url` names: empty, or what went wrong.
inline std::string RunSql(const std::string& url, const std::string& sql)
{
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string error = PQerrorMessage(c);
        PQfinish(c);
        return error;
    }
    PGresult* r = PQexec(c, sql.c_str());
    std::string error;
    // Both statuses count as success, so commands and queries alike return an empty string.
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        error = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    return error;
}

// The first value `sql` gives, or its error.
inline std::string SqlValue(const std::string& url, const std::string& sql)
{
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    // Gives row 0, column 0 only when the query returned rows. Zero rows or a failure yields
    // "error: " followed by the connection's message.
    std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                            ? PQgetvalue(r, 0, 0)
                            : "error: " + std::string(PQerrorMessage(c));
    PQclear(r);
    PQfinish(c);
    return value;
}

}  // namespace orvens::archive::testing
