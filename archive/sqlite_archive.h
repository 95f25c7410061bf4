#pragma once
// The archive in one SQLite file: a station's own, and the place that keeps what a shared
// archive has not taken yet.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_store.h"

struct sqlite3;

namespace orvens::archive {

class SameFrames;

class SqliteArchive : public ArchiveStore {
public:
    // The schema this program writes; older files are brought up to it when opened.
    static constexpr int kSchemaVersion = 3;

    // Opens `file`, creating it (and its folder) when missing. `upToVersion` below the latest
    // leaves a new file at that version: for trying the migrations.
    explicit SqliteArchive(const std::string& file,
                           std::chrono::milliseconds busyWait = std::chrono::milliseconds{5000},
                           int upToVersion = kSchemaVersion);
    ~SqliteArchive() override;
    SqliteArchive(const SqliteArchive&) = delete;
    SqliteArchive& operator=(const SqliteArchive&) = delete;

    std::string Name() const override { return file_; }
    void Add(std::span<const Reception> receptions) override;
    void ForEach(const ArchiveQuery& query,
                 const std::function<void(const ArchivedFrame&)>& take) override;
    std::vector<ColumnRange> SlotColumns(FrameLayout layout, int slot, std::int64_t fromMs,
                                         std::int64_t untilMs, int columns) override;
    std::optional<ArchivedFrame> FrameNear(FrameLayout layout, std::int64_t ms) override;
    std::optional<std::pair<std::int64_t, std::int64_t>> Span(FrameLayout layout) override;

    int SchemaVersion();

    // The receptions stored as Add does, and noted in the same transaction as waiting for the
    // shared archive `target`.
    void AddFor(std::span<const Reception> receptions, const std::string& target);
    // Up to `most` receptions waiting for `target`, oldest first, each with its place in the
    // queue.
    std::vector<std::pair<std::int64_t, Reception>> Queued(const std::string& target,
                                                           std::size_t most);
    // The receptions up to `last` reached `target`.
    void Sent(const std::string& target, std::int64_t last);
    std::uint64_t WaitingFor(const std::string& target);

private:
    class Statement;
    void Exec(const char* sql);
    void Migrate(int upToVersion);
    void Store(std::span<const Reception> receptions, const std::string* target);
    // A station's or source's number in `table`; 0 for a name not kept.
    std::int64_t NumberOf(const char* table, const std::string& name);
    [[noreturn]] void Fail(int code, const std::string& doing) const;
    // A batch with more frames in one millisecond than frame numbers: nothing of it is kept.
    [[noreturn]] void TooManyAt();

    // Copies what the batches wrote into the file's log on into the file itself, on a thread
    // and a connection of its own while the next batches are stored, so that closing has
    // little left to copy.
    class Copier {
    public:
        explicit Copier(std::string file) : file_(std::move(file)) {}
        ~Copier();
        void Due();  // a batch was committed

    private:
        void Run();

        std::string file_;
        std::mutex mutex_;
        std::condition_variable changed_;
        bool due_ = false;
        bool stop_ = false;
        std::thread thread_;
    };

    std::string file_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Copier> copier_;  // from the first batch on
    // The statements every batch runs, prepared once; by their place in kKeptSql.
    std::vector<std::unique_ptr<Statement>> kept_;
    // `rewound`: only rewound, its bindings kept, for a statement whose every parameter is
    // bound anew each run.
    Statement& Kept(std::size_t which, bool rewound = false);
    // A batch's, kept for the next one's.
    std::unique_ptr<SameFrames> same_;
    std::vector<std::int64_t> taken_;
    std::vector<std::int64_t> numbered_;
    std::vector<std::size_t> hashes_;
    struct FreshFrame {
        const Reception* R;
        std::int64_t Id;
        std::int64_t Station;
        std::int64_t Source;
    };
    std::vector<FreshFrame> fresh_;
    // New frames written by one statement: many, for fewer runs of it, within what the
    // library takes in parameters.
    static constexpr std::size_t kMostFramesPerStatement = 512;
    std::size_t framesPerStatement_ = 1;
};

}  // namespace orvens::archive
