#pragma once
// The archive in a PostgreSQL database that a club's stations share. Every statement carries
// its values as parameters or as COPY data; the password comes from libpq's own files.

#include <set>
#include <string>

#include "archive/archive_store.h"

struct pg_conn;

namespace orvens::archive {

class PostgresArchive : public ArchiveStore {
public:
    static constexpr int kSchemaVersion = 3;

    // `conninfo` is a postgresql:// URL or key=value text such as "service=club". Creates the
    // tables when the database has none (which takes a role that may create them).
    explicit PostgresArchive(const std::string& conninfo);
    ~PostgresArchive() override;
    PostgresArchive(const PostgresArchive&) = delete;
    PostgresArchive& operator=(const PostgresArchive&) = delete;

    std::string Name() const override { return name_; }
    void Add(std::span<const Reception> receptions) override;
    void ForEach(const ArchiveQuery& query,
                 const std::function<void(const ArchivedFrame&)>& take) override;
    std::vector<ColumnRange> SlotColumns(FrameLayout layout, int slot, std::int64_t fromMs,
                                         std::int64_t untilMs, int columns) override;
    std::optional<ArchivedFrame> FrameNear(FrameLayout layout, std::int64_t ms) override;
    std::optional<std::pair<std::int64_t, std::int64_t>> Span(FrameLayout layout) override;

    int SchemaVersion();

private:
    class Result;
    Result Run(const std::string& sql, const std::vector<std::string>& params = {},
               const char* doing = "read");
    void Migrate();
    // Sends `rows` in COPY's text form to the table `copy` names.
    void Copy(const char* copy, const std::string& rows);
    // Files the receptions through the database's own matching step.
    void AddInDatabase(std::span<const Reception> receptions);
    // The hourly summaries of these (layout, hour) pairs worked out again from their frames.
    void HoursAgain(const std::set<std::pair<int, std::int64_t>>& hours);
    [[noreturn]] void Fail(const std::string& doing, const std::string& why);
    void RowsOf(const std::string& sql, const std::vector<std::string>& params,
                const std::function<void(const ArchivedFrame&)>& take);

    std::string name_;
    pg_conn* conn_ = nullptr;
};

}  // namespace orvens::archive
