#pragma once
// Hands the records a decoder writes to an archive, in batches: each batch is one transaction,
// stored on the feed's own thread while the decoder goes on with the next (one batch at a
// time, so memory stays two batches). A batch travels as bytes, its receptions one after
// another: the decoding threads write a few cache lines a record and the storing thread reads
// them in order, where objects and their texts would be scattered over memory the other
// thread wrote. Its memory is kept and filled again for the next.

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
    // Receptions a transaction: enough that its own cost is spread thin, few enough that the
    // storing thread's receptions stay in the caches.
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
    // Receptions as bytes (see Pack), and how many.
    struct Piece {
        std::string Bytes;
        std::size_t Count = 0;
    };
    struct Batch {
        std::vector<Piece> Pieces;
        std::size_t Used = 0;  // receptions in all pieces
    };
    class Collected;
    // A piece packed elsewhere joins the batch; `piece` gets a stored one's memory in exchange.
    void Put(Piece& piece);
    // The piece single receptions are packed into.
    Piece& Open();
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
    std::vector<Reception> unpacked_;  // the worker's: the batch on its way, read back
    std::vector<std::string> spare_;  // memory of pieces stored, to be filled again
    Reception filled_;  // a single reception, before it is packed
    bool open_ = false;  // the batch's last piece takes single receptions
    std::string openSource_;  // the source packed last into that piece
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
