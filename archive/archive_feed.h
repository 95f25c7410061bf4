#pragma once
// Hands the records a decoder writes to an archive, in batches: each batch is one transaction,
// stored on the feed's own thread while the decoder goes on with the next (one batch at a
// time, so memory stays two batches). The receptions of a batch are kept and filled again for
// the next, so that their texts need no new memory.

#include <cstdint>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_store.h"
#include "records/log_decoder.h"

namespace orvens::archive {

class ArchiveFeed {
public:
    // Receptions are large (a few hundred bytes besides their texts): a smaller batch is less
    // memory for the process to touch the first time, and more of it stays in the caches.
    static constexpr std::size_t kBatch = 8192;

    ArchiveFeed(ArchiveStore& store, std::string station);
    // The store opened by `open` on the feed's thread while the first batch is decoded; its
    // error comes back where a batch's would.
    using Opener = std::function<std::unique_ptr<ArchiveStore>()>;
    ArchiveFeed(Opener open, std::string station);
    // Waits for the batch being stored; its error, if any, is dropped (Flush tells it).
    ~ArchiveFeed();
    ArchiveFeed(const ArchiveFeed&) = delete;
    ArchiveFeed& operator=(const ArchiveFeed&) = delete;

    // Where the records that follow come from: a file's name, or a device's.
    void SetSource(std::string source) { source_ = std::move(source); }

    // A record as the decoder writes it, with `received` its received text; `doubts` for a
    // frame decoded from sound. A record without a date is counted, not stored. Throws
    // ArchiveError when the batch before could not be stored.
    void Take(const FrameHit& hit, std::string_view received, const Doubts* doubts = nullptr);
    // For a decoder that decodes on several threads: the receptions are built there, and
    // taken as Take does in the order the decoder writes them.
    std::unique_ptr<records::RecordCollector> Collector();
    // Stores what waits and waits for it; throws ArchiveError. The store is free to use after.
    void Flush();

    // The store, after a Flush; none when it could not be opened.
    ArchiveStore* Store() const { return store_; }

    // Receptions stored so far, by batches that finished.
    std::uint64_t Stored() const { return stored_; }
    std::uint64_t Undated() const { return undated_; }

private:
    // Receptions of which the first `Used` hold a batch; the rest wait to be filled again.
    struct Batch {
        std::vector<Reception> Receptions;
        std::size_t Used = 0;
    };
    class Collected;
    // A reception built elsewhere; `r` gets an old one's memory in exchange.
    void Put(Reception& r);
    void Send();
    void Wait();
    void Work();

    ArchiveStore* store_ = nullptr;
    std::unique_ptr<ArchiveStore> owned_;
    bool opening_ = false;  // the worker opens the store; Wait waits for it
    std::string station_;
    std::string source_;
    Batch batch_;
    Batch storing_;  // the batch on its way, the worker's while `busy_`
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::uint64_t stored_ = 0;
    std::uint64_t undated_ = 0;
};

}  // namespace orvens::archive
