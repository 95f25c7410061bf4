#pragma once
// Decodes logs of any size as one pass: bytes stream in, formatted records stream out, and
// nothing but the line being scanned is held.

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "decoding/line_scanner.h"
#include "decoding/text_encoding.h"
#include "records/output_buffer.h"
#include "records/record_format.h"

namespace orvens::records {

struct DecodeOptions {
    OutputFormat Format = OutputFormat::Csv;
    FrameLayout Only = FrameLayout::None;  // None: every layout
    bool CsvSafe = false;                  // CSV texts made safe for spreadsheets and terminals
    // The date of time-only stamps before any date.
    std::optional<std::int64_t> FirstDate = std::nullopt;
    // The `uncertain` column and key: some input is audio.
    bool Uncertain = false;
};

class LogDecoder {
public:
    LogDecoder(const DecodeOptions& options, OutputBuffer& out);

    void WriteHeader();
    // Bytes of the current input, in pieces of any size: UTF-8, or UTF-16 when the input
    // starts with its byte-order mark.
    void Feed(std::string_view bytes) { FeedText(text_.Feed(bytes)); }
    // Ends the current input: its last line counts even without a line end, and the next
    // input starts a new line, and may start with a mark of its own. Record numbers go on.
    void EndInput();

    // The same for text already in UTF-8, whose marks were dealt with.
    void FeedText(std::string_view utf8)
    {
        scanner_.Feed(utf8, [this](const FrameHit& hit) { OnFrame(hit); });
    }
    void EndText();

    // What the frames of the text fed next hold as doubtful (null: nothing), until changed.
    void SetUncertainty(const Uncertainty* uncertainty) { formatter_.SetUncertainty(uncertainty); }

    std::uint64_t FrameCount() const { return frames_; }  // every layout, written or not
    bool OutputFailed() const { return out_.Failed(); }
    void ContinueNumberingAfter(std::uint64_t frames) { frames_ = frames; }
    // The received times go on from the records before (every layout, written or not).
    const ReceptionClock& Clock() const { return clock_; }
    void ContinueClock(const ReceptionClock& clock) { clock_ = clock; }

    // Called with every record written, after it is, and its received text.
    using RecordObserver = std::function<void(const FrameHit&, std::string_view received)>;
    void ObserveRecords(RecordObserver observer) { observer_ = std::move(observer); }

private:
    void OnFrame(const FrameHit& hit);

    DecodeOptions options_;
    OutputBuffer& out_;
    RecordFormatter formatter_;
    TextDecoder text_;
    Utf8LineScanner scanner_;
    std::uint64_t frames_ = 0;
    ReceptionClock clock_;
    RecordObserver observer_;
};

// Takes the records a ParallelLogDecoder writes, besides its output. A piece's records are taken
// on the thread that decodes it, perhaps before the pieces ahead of it are counted; Written
// hands them on once the piece is written, so that they go on in the output's order.
class RecordCollector {
public:
    virtual ~RecordCollector() = default;
    // A piece starts: nothing of it is taken yet.
    virtual void Start() = 0;
    // A record of the piece and its received text. With `days`, the text is the time alone,
    // and its date is `*days` after one that is known only once the pieces ahead are counted.
    virtual void Take(const FrameHit& hit, std::string_view received,
                      const std::uint64_t* days) = 0;
    // The piece's records were written. `dateOf(days)`: the date (days from 1970) of a record
    // taken with `days`; nothing when the pieces ahead knew no date either.
    using DateOf = std::function<std::optional<std::int64_t>(std::uint64_t days)>;
    virtual void Written(const DateOf& dateOf) = 0;
};

// One thread that waits for jobs, so that a pair of pieces costs a wake-up rather than a
// thread's start. Without a thread (none could be started), jobs run on the caller's.
class HelperThread {
public:
    HelperThread();
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    bool Threaded() const { return thread_.joinable(); }
    void Start(std::function<void()> job);
    // Waits for the job started last; rethrows what it threw.
    void Wait();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void()> job_;  // set while a job waits or runs
    std::exception_ptr failure_;
    bool stop_ = false;
    std::thread thread_;
};

// The same output with both cores: the input is cut after line ends into pieces, two pieces
// are decoded at once, and their records are written in order. The first piece of a pair
// knows its first record number and the received clock before it, and is written numbered,
// then handed on as it is; the second gets its numbers, and the dates of its time-only stamps
// before its first date, once the first is counted. A line longer than a piece is decoded as it streams by one
// sequential decoder, so memory stays bounded. The decoder starts its own helper thread at the
// first pair, unless it is lent one that outlives it (one after another, never two at once).
class ParallelLogDecoder {
public:
    ParallelLogDecoder(const DecodeOptions& options, OutputBuffer& out,
                       std::size_t pieceSize = std::size_t{1} << 16,
                       HelperThread* helper = nullptr);
    ~ParallelLogDecoder();

    void WriteHeader() { sequential_.WriteHeader(); }
    void Feed(std::string_view bytes) { FeedText(text_.Feed(bytes)); }
    void EndInput();
    bool OutputFailed() const { return out_.Failed(); }

    // Text already in UTF-8, whose marks were dealt with; EndInput ends it too.
    void FeedText(std::string_view utf8);

    // Every record written also goes to a collector that `make` gives (one for each thread
    // that decodes, made now), in the output's order. Before the first bytes.
    void CollectRecords(const std::function<std::unique_ptr<RecordCollector>()>& make);

    // A growing byte buffer that keeps its memory from piece to piece.
    class Bytes {
    public:
        char* Room(std::size_t n)
        {
            if (capacity_ - size_ < n)
                Grow(n);
            return data_.get() + size_;
        }
        void Commit(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
        void Clear() { size_ = 0; }
        std::size_t Size() const { return size_; }
        std::string_view View() const { return {data_.get(), size_}; }

    private:
        void Grow(std::size_t n);

        std::unique_ptr<char[]> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

private:
    // What a piece decoded ahead of the pieces before it leaves open: a record number, or the
    // date in front of a time-only received time.
    struct Gap {
        std::size_t Offset;   // in the piece's text
        std::uint64_t Value;  // the frame in the piece, or the days after the piece's start
        bool Date;
    };
    struct Piece {
        std::string Lines;      // whole lines of the input
        Bytes Text;             // its records
        std::vector<Gap> Gaps;  // in text order
        std::uint64_t Frames = 0;
        ReceptionClock Clock;  // after its records
    };
    class Worker;

    void Cut(std::size_t end);
    void DecodePair();
    void FinishPair();
    void DecodeHeldPiece();
    static void Renumber(const Piece& piece, std::uint64_t first, const ReceptionClock& before,
                         Bytes& into);
    void StartStreaming();

    DecodeOptions options_;
    OutputBuffer& out_;
    std::size_t pieceSize_;
    LogDecoder sequential_;  // fed UTF-8 only
    TextDecoder text_;
    std::unique_ptr<Worker> workers_[2];
    std::unique_ptr<RecordCollector> streamed_;  // the records of long lines
    HelperThread* helper_;  // the second core, from the first pair on
    std::unique_ptr<HelperThread> ownHelper_;
    Piece pieces_[2];
    std::string carry_;         // bytes after the last line end handed out
    Bytes renumbered_;          // the second piece of a pair, numbered
    bool held_ = false;         // pieces_[0] holds lines waiting for a partner
    bool pairPending_ = false;  // the second piece of a pair is not written yet
    bool streaming_ = false;
    std::uint64_t frames_ = 0;
    ReceptionClock clock_;      // after the records written, or about to be
    ReceptionClock pairClock_;  // after the second piece of a pair, set by the helper
};

// Feeds everything `fd` holds to `decoder`, then ends the input. On a read error, what was read
// is still decoded and `error` says why the rest was not. Once the output cannot be written,
// reading stops: nobody would see the rest.
template <class Decoder>
bool DecodeFileDescriptor(int fd, Decoder& decoder, std::string& error)
{
    constexpr std::size_t kChunk = std::size_t{1} << 18;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kChunk);
        if (n > 0) {
            decoder.Feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
            if (decoder.OutputFailed())
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        }
        break;
    }
    decoder.EndInput();
    return ok;
}

}  // namespace orvens::records
