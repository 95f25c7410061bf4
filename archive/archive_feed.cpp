/*
 * Packs the decoder's receptions into byte pieces, gathers them into a batch, and stores each full
 * batch on a worker thread while the caller fills the next one. Send waits for the batch in
 * flight, swaps `batch_` into `storing_` and raises `busy_`. The worker unpacks `storing_` into
 * `unpacked_`, calls the store's Add, then lowers `busy_` and leaves any error in `error_`; the
 * next Wait rethrows it. `mutex_` guards `busy_`, `stop_` and `error_`, and `storing_` belongs to
 * the worker while `busy_` is set. Single receptions go through Take into the open piece, and
 * pieces packed by a Collected join the batch through Put.
 */
#include "archive/archive_feed.h"

#include <cstring>
#include <optional>
#include <utility>

#include "decoding/reception_time.h"

namespace orvens::archive {

// The store is borrowed, and no thread starts here: Send starts the worker with the first batch.
ArchiveFeed::ArchiveFeed(ArchiveStore& store, std::string station)
    : store_(&store), station_(std::move(station))
{
}

ArchiveFeed::ArchiveFeed(Opener open, std::string station) : station_(std::move(station))
{
    // Both flags are set before the thread exists, so the first Wait blocks until the store is
    // open. The destructor also waits, even if no batch was ever sent.
    opening_ = true;
    busy_ = true;
    worker_ = std::thread([this, open = std::move(open)] {
        std::exception_ptr error;
        try {
            // A throwing opener leaves `store_` null and its exception in `error_`. The first Wait
            // rethrows it, and a later Send throws "not open".
            owned_ = open();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            if (owned_)
                store_ = owned_.get();
            error_ = error;
            busy_ = false;
        }
        changed_.notify_all();
        // The opening thread becomes the worker, so Send never starts a second one. When opening
        // failed, the thread simply ends.
        if (store_)
            Work();
    });
}

namespace {

// A packed reception: this head, then as many bytes of its frame, frame time, received text,
// doubtful slots and source as the head says. Its station is the feed's.
struct Head {
    std::int64_t ReceivedMs;
    std::uint32_t FrameSize;
    std::uint32_t RxTimeSize;
    std::uint32_t ReceivedSize;
    std::uint32_t DoubtfulSize;  // kNone: no doubtful slots
    std::uint32_t SourceSize;    // kNone: the source of the reception before it in its piece
    FrameLayout Layout;
    SlotKeys Keys;
};
// A size field holding this means that text was not packed at all. This is how an absent doubt
// differs from an empty one.
constexpr std::uint32_t kNone = 0xFFFF'FFFF;

std::uint32_t SizeOf(const std::string& text) { return static_cast<std::uint32_t>(text.size()); }

// Appends `r` to `out`; `lastSource` is the source packed last into `out` (empty at first).
void Pack(const Reception& r, std::string& lastSource, std::string& out)
{
    // The source is packed only when it changes. For sources A, A, B, the first head carries A's
    // size, the second kNone and the third B's size.
    const bool newSource = r.Source != lastSource;
    const Head head{r.ReceivedMs,
                    SizeOf(r.Frame),
                    SizeOf(r.RxTime),
                    SizeOf(r.ReceivedText),
                    r.Doubtful ? SizeOf(*r.Doubtful) : kNone,
                    newSource ? SizeOf(r.Source) : kNone,
                    r.Layout,
                    r.Keys};
    // The head is copied as raw bytes, so only Unpack in this program reads it back.
    out.append(reinterpret_cast<const char*>(&head), sizeof head);
    out += r.Frame;
    out += r.RxTime;
    out += r.ReceivedText;
    if (r.Doubtful)
        out += *r.Doubtful;
    if (newSource) {
        out += r.Source;
        lastSource = r.Source;
    }
}

// The reception packed at `at` into `r`, whose texts keep their memory; `at` moves past it.
// `source` is the source read last from the same piece (empty at first).
void Unpack(const char*& at, Reception& r, const std::string& station, std::string& source)
{
    Head head;
    // The head is copied out rather than read in place because a head starts wherever the previous
    // reception's texts ended, with no alignment.
    std::memcpy(&head, at, sizeof head);
    at += sizeof head;
    const auto take = [&at](std::string& text, std::uint32_t size) {
        text.assign(at, size);
        at += size;
    };
    r.Layout = head.Layout;
    r.ReceivedMs = head.ReceivedMs;
    r.Keys = head.Keys;
    take(r.Frame, head.FrameSize);
    take(r.RxTime, head.RxTimeSize);
    take(r.ReceivedText, head.ReceivedSize);
    if (head.DoubtfulSize == kNone)
        r.Doubtful.reset();
    else
        take(r.Doubtful.emplace(), head.DoubtfulSize);
    // On kNone the caller's `source` keeps the last one read. A piece must therefore be unpacked
    // from its start, in order, with a fresh `source`.
    if (head.SourceSize != kNone)
        take(source, head.SourceSize);
    // Comparing before assigning lets a reused Reception keep its string memory when nothing
    // changed.
    if (r.Source != source)
        r.Source = source;
    if (r.Station != station)
        r.Station = station;
}

}  // namespace

ArchiveFeed::Piece& ArchiveFeed::Open()
{
    // Each new piece starts with an empty `openSource_`, because Unpack starts every piece with an
    // empty source.
    if (!open_) {
        Piece& piece = batch_.Pieces.emplace_back();
        // Memory from a stored piece is reused, so a steady feed stops allocating once two batches
        // exist.
        if (!spare_.empty()) {
            piece.Bytes.swap(spare_.back());
            spare_.pop_back();
        }
        openSource_.clear();
        open_ = true;
    }
    return batch_.Pieces.back();
}

void ArchiveFeed::Take(const FrameHit& hit, std::string_view received, const Doubts* doubts)
{
    // A reception whose time cannot be worked out is only counted.
    if (!FillReception(filled_, hit, received, station_, source_, doubts)) {
        ++undated_;
        return;
    }
    Piece& piece = Open();
    Pack(filled_, openSource_, piece.Bytes);
    ++piece.Count;
    // `Used` counts receptions over all pieces, so a batch is sent at 8192 however they are split.
    if (++batch_.Used >= kBatch)
        Send();
}

void ArchiveFeed::Put(Piece& piece)
{
    // An empty piece is ignored and leaves the open piece open.
    if (piece.Count == 0)
        return;
    Piece& joined = batch_.Pieces.emplace_back();
    // The swap moves the bytes into the batch without copying. `piece` is left empty until spare
    // memory is swapped in.
    std::swap(joined, piece);
    // The joined piece is now last, so a later Take must open a new piece after it to keep the
    // decoder's order.
    open_ = false;
    if (!spare_.empty()) {
        piece.Bytes.swap(spare_.back());
        spare_.pop_back();
    }
    batch_.Used += joined.Count;
    if (batch_.Used >= kBatch)
        Send();
}

// One decoding thread's receptions of a piece, packed; its memory is kept for the next piece.
class ArchiveFeed::Collected : public records::RecordCollector {
public:
    explicit Collected(ArchiveFeed& feed) : feed_(feed) {}

    void Start() override
    {
        piece_.Bytes.clear();
        piece_.Count = 0;
        lastSource_.clear();
        undated_ = 0;
        later_.clear();
    }

    // With `days` the date depends on pieces written earlier. The reception is packed now with
    // time 0, and its index and `days` are kept for Date.
    void Take(const FrameHit& hit, std::string_view received, const std::uint64_t* days) override
    {
        Reception& r = filled_;
        if (days) {
            FillUndatedReception(r, hit, feed_.station_, feed_.source_);
            r.ReceivedText = received;
            r.ReceivedMs = 0;
            later_.push_back({piece_.Count, *days});
        } else if (!FillReception(r, hit, received, feed_.station_, feed_.source_)) {
            ++undated_;
            return;
        }
        Pack(r, lastSource_, piece_.Bytes);
        ++piece_.Count;
    }

    void Written(const DateOf& dateOf) override
    {
        feed_.undated_ += undated_;
        if (!later_.empty())
            Date(dateOf);
        // Put hands back spare memory or an empty piece, and Start clears it for the next piece.
        feed_.Put(piece_);
        Start();
    }

private:
    // The receptions whose date depends on the pieces before get it now; those that still have
    // none leave the piece.
    void Date(const DateOf& dateOf)
    {
        // The piece is unpacked and packed again into `dated_`, dropping what still has no date.
        // `later_` is in ascending index order because Take appends with the running Count.
        dated_.Bytes.clear();
        dated_.Count = 0;
        std::string readSource;
        // The read and packed sources are tracked apart because a dropped reception may carry the
        // source that the next one relies on. If reception 0 (source A) is dropped, reception 1 is
        // packed with A again.
        std::string packedSource;
        const char* at = piece_.Bytes.data();
        auto later = later_.begin();
        for (std::size_t i = 0; i < piece_.Count; ++i) {
            Reception& r = filled_;
            Unpack(at, r, feed_.station_, readSource);
            if (later != later_.end() && later->first == i) {
                // With no `dateOf`, every such reception stays undated and is dropped.
                const auto day = dateOf ? dateOf(later->second) : std::nullopt;
                ++later;
                std::optional<std::int64_t> ms;
                if (day) {
                    char prefix[kLongestDatePrefix];
                    // PutDatePrefix returns the end of what it wrote, so the difference is the
                    // prefix's length.
                    r.ReceivedText.insert(0, prefix, PutDatePrefix(prefix, *day) - prefix);
                    ms = MillisecondsOf(r.ReceivedText);
                }
                if (!ms) {
                    ++feed_.undated_;
                    continue;
                }
                r.ReceivedMs = *ms;
            }
            Pack(r, packedSource, dated_.Bytes);
            ++dated_.Count;
        }
        // Swapping keeps both buffers' memory for the next piece.
        std::swap(piece_, dated_);
    }

    ArchiveFeed& feed_;
    Piece piece_;
    Piece dated_;
    Reception filled_;
    std::string lastSource_;
    std::uint64_t undated_ = 0;
    std::vector<std::pair<std::size_t, std::uint64_t>> later_;  // receptions dated later
};

std::unique_ptr<records::RecordCollector> ArchiveFeed::Collector()
{
    return std::make_unique<Collected>(*this);
}

ArchiveFeed::~ArchiveFeed()
{
    if (!worker_.joinable())
        return;
    {
        std::unique_lock lock(mutex_);
        // The destructor waits for the batch in flight and drops its error. `stop_` is only acted
        // on once `busy_` is down.
        changed_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ArchiveFeed::Work()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return busy_ || stop_; });
            // When both `busy_` and `stop_` are set, the batch is stored first, so a handed-over
            // batch is never dropped.
            if (!busy_)
                return;
        }
        std::size_t n = 0;
        for (const Piece& piece : storing_.Pieces) {
            const char* at = piece.Bytes.data();
            // A fresh source for each piece matches Pack's per-piece chain.
            std::string source;
            for (std::size_t i = 0; i < piece.Count; ++i) {
                if (n == unpacked_.size())
                    unpacked_.emplace_back();
                Unpack(at, unpacked_[n++], station_, source);
            }
        }
        std::exception_ptr error;
        try {
            store_->Add(std::span(unpacked_.data(), n));
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            error_ = error;
            busy_ = false;
        }
        changed_.notify_all();
    }
}

void ArchiveFeed::Wait()
{
    // There is nothing to wait for when no batch is in flight and no store is being opened.
    if (storing_.Used == 0 && !opening_)
        return;
    std::exception_ptr error;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        std::swap(error, error_);
    }
    opening_ = false;
    const std::size_t count = storing_.Used;
    storing_.Used = 0;
    // Buffers are recycled before any rethrow, so the feed can still take receptions after a
    // failed batch. That batch's count is not added to `stored_`.
    for (Piece& piece : storing_.Pieces) {
        piece.Bytes.clear();
        spare_.push_back(std::move(piece.Bytes));
    }
    storing_.Pieces.clear();
    if (error)
        std::rethrow_exception(error);
    stored_ += count;
}

void ArchiveFeed::Send()
{
    // Waiting first keeps at most one batch in flight.
    Wait();
    if (batch_.Used == 0)
        return;
    if (!store_)  // the store could not be opened: said at the first Wait
        throw ArchiveError(ArchiveError::Kind::Failed, "the archive is not open");
    std::swap(storing_, batch_);
    // The swapped-in batch is empty, so no piece is open.
    open_ = false;
    if (!worker_.joinable())
        worker_ = std::thread([this] { Work(); });
    {
        std::lock_guard lock(mutex_);
        // `busy_` is raised under the lock only after `storing_` holds the batch, so the worker
        // never reads a half-handed one.
        busy_ = true;
    }
    changed_.notify_all();
}

void ArchiveFeed::Flush()
{
    Send();
    Wait();
}

}  // namespace orvens::archive
