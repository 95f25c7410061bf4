#include "records/log_decoder.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <future>
#include <system_error>

#include "decoding/frame_texts.h"

namespace orvens::records {

LogDecoder::LogDecoder(const DecodeOptions& options, OutputBuffer& out)
    : options_(options),
      out_(out),
      formatter_(options.Format, options.Only, options.CsvSafe, options.Uncertain),
      clock_(options.FirstDate)
{
}

void LogDecoder::WriteHeader() { formatter_.WriteHeader(out_); }

void LogDecoder::EndInput()
{
    FeedText(text_.Finish());
    text_ = TextDecoder{};
    EndText();
}

void LogDecoder::EndText()
{
    scanner_.Finish([this](const FrameHit& hit) { OnFrame(hit); });
}

void LogDecoder::OnFrame(const FrameHit& hit)
{
    ++frames_;
    const ReceptionClock::Reading received = clock_.Take(hit.Stamp);
    if (options_.Only != FrameLayout::None && hit.Table->Layout != options_.Only)
        return;
    formatter_.WriteRecord(out_, frames_, hit, received.Text.View());
    if (observer_)
        observer_(hit, received.Text.View());
}

void ParallelLogDecoder::Bytes::Grow(std::size_t n)
{
    const std::size_t capacity = std::max({capacity_ * 2, size_ + n, std::size_t{1} << 16});
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ != 0)
        std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

class ParallelLogDecoder::Worker {
public:
    explicit Worker(const DecodeOptions& options)
        : options_(options),
          formatter_(options.Format, options.Only, options.CsvSafe, options.Uncertain)
    {
    }

    // Decodes the piece's lines into its text. With `first` and `clock` (what came before),
    // records are numbered from it and dated on from it; without, the piece notes where each
    // number belongs, and each date that depends on the pieces before.
    void Decode(Piece& piece, const std::uint64_t* first, const ReceptionClock* clock)
    {
        if (collector_)
            collector_->Start();
        piece.Text.Clear();
        piece.Gaps.clear();
        piece.Frames = 0;
        piece.Clock = clock ? *clock : ReceptionClock::Unknown();
        const auto onFrame = [&](const FrameHit& hit) {
            ++piece.Frames;
            const ReceptionClock::Reading received = piece.Clock.Take(hit.Stamp);
            if (options_.Only != FrameLayout::None && hit.Table->Layout != options_.Only)
                return;
            char* p = piece.Text.Room(formatter_.Room(*hit.Table));
            char* receivedAt = nullptr;
            char** const gapAt = received.DateLater ? &receivedAt : nullptr;
            if (first) {
                const std::uint64_t number = *first + piece.Frames;
                piece.Text.Commit(formatter_.Write(p, &number, hit, received.Text.View(), gapAt));
            } else {
                piece.Gaps.push_back(
                    {piece.Text.Size() + formatter_.NumberPosition(), piece.Frames, false});
                const std::size_t start = piece.Text.Size();
                piece.Text.Commit(formatter_.Write(p, nullptr, hit, received.Text.View(), gapAt));
                if (receivedAt)
                    piece.Gaps.push_back(
                        {start + static_cast<std::size_t>(receivedAt - p), received.Days, true});
            }
            if (collector_)
                collector_->Take(hit, received.Text.View(),
                                 received.DateLater ? &received.Days : nullptr);
        };
        scanner_.Feed(piece.Lines, onFrame);
        scanner_.Finish(onFrame);
    }

    // The records of the piece decoded last were written.
    void Written(const RecordCollector::DateOf& dateOf)
    {
        if (collector_)
            collector_->Written(dateOf);
    }

    std::unique_ptr<RecordCollector> collector_;

private:
    DecodeOptions options_;
    RecordFormatter formatter_;
    Utf8LineScanner scanner_;
};

HelperThread::HelperThread()
{
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
    }
}

HelperThread::~HelperThread()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HelperThread::Start(std::function<void()> job)
{
    if (!thread_.joinable()) {
        job();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        job_ = std::move(job);
    }
    wake_.notify_all();
}

void HelperThread::Wait()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !job_; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void HelperThread::Loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_; });
        if (stop_)
            return;
        lock.unlock();
        try {
            job_();
        } catch (...) {
            failure_ = std::current_exception();
        }
        lock.lock();
        job_ = nullptr;
        done_.notify_all();
    }
}

ParallelLogDecoder::ParallelLogDecoder(const DecodeOptions& options, OutputBuffer& out,
                                       std::size_t pieceSize, HelperThread* helper)
    : options_(options),
      out_(out),
      pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      sequential_(options, out),
      helper_(helper),
      clock_(options.FirstDate)
{
    workers_[0] = std::make_unique<Worker>(options);
    workers_[1] = std::make_unique<Worker>(options);
}

ParallelLogDecoder::~ParallelLogDecoder()
{
    // A pair's second piece may still be in the helper's hands.
    if (helper_) {
        try {
            helper_->Wait();
        } catch (...) {
        }
    }
}

void ParallelLogDecoder::CollectRecords(
    const std::function<std::unique_ptr<RecordCollector>()>& make)
{
    workers_[0]->collector_ = make();
    workers_[1]->collector_ = make();
    streamed_ = make();
    // A long line's records are written as they are decoded, each its own piece.
    sequential_.ObserveRecords([this](const FrameHit& hit, std::string_view received) {
        streamed_->Start();
        streamed_->Take(hit, received, nullptr);
        streamed_->Written({});
    });
}

void ParallelLogDecoder::FeedText(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (streaming_) {
            const std::size_t end = bytes.find('\n');
            if (end == bytes.npos) {
                sequential_.FeedText(bytes);
                return;
            }
            // The long line ends here; what follows starts a fresh line.
            sequential_.FeedText(bytes.substr(0, end + 1));
            bytes.remove_prefix(end + 1);
            frames_ = sequential_.FrameCount();
            clock_ = sequential_.Clock();
            streaming_ = false;
            continue;
        }
        const std::size_t take = std::min(pieceSize_ - carry_.size(), bytes.size());
        carry_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        if (carry_.size() < pieceSize_)
            continue;
        // A LF always ends a line (alone or after a CR), and nothing after it depends on what
        // came before: the piece may end there.
        const std::size_t end = carry_.rfind('\n');
        if (end == carry_.npos) {
            StartStreaming();
            continue;
        }
        Cut(end + 1);
    }
}

void ParallelLogDecoder::EndInput()
{
    FeedText(text_.Finish());
    text_ = TextDecoder{};
    if (streaming_) {
        sequential_.EndText();
        frames_ = sequential_.FrameCount();
        clock_ = sequential_.Clock();
        streaming_ = false;
    } else if (!carry_.empty()) {
        Cut(carry_.size());  // its last line ends with the input
    }
    DecodeHeldPiece();
}

void ParallelLogDecoder::StartStreaming()
{
    DecodeHeldPiece();
    sequential_.ContinueNumberingAfter(frames_);
    sequential_.ContinueClock(clock_);
    sequential_.FeedText(carry_);
    carry_.clear();
    streaming_ = true;
}

void ParallelLogDecoder::Cut(std::size_t end)
{
    if (held_)
        FinishPair();  // the second piece's buffers are about to be reused
    // The lines change places with the piece's old buffer rather than being copied; only the
    // start of the next line moves.
    std::string& lines = pieces_[held_ ? 1 : 0].Lines;
    lines.swap(carry_);
    carry_.assign(lines, end);
    carry_.reserve(pieceSize_);
    lines.resize(end);
    if (!held_) {
        held_ = true;
        return;
    }
    DecodePair();
}

// This thread decodes the first piece, numbered; the helper decodes the second and numbers it
// as soon as the first piece's frames are counted. The second piece is written later
// (FinishPair), so that this thread reads on while the helper numbers.
void ParallelLogDecoder::DecodePair()
{
    if (!helper_) {
        ownHelper_ = std::make_unique<HelperThread>();
        helper_ = ownHelper_.get();
    }
    // Frames before the second piece, and the clock after the first.
    using Before = std::pair<std::uint64_t, ReceptionClock>;
    std::promise<Before> counted;
    const std::shared_future<Before> before = counted.get_future().share();
    const auto second = [this, before] {
        workers_[1]->Decode(pieces_[1], nullptr, nullptr);
        const auto& [frames, clock] = before.get();
        Renumber(pieces_[1], frames, clock, renumbered_);
        pairClock_ = pieces_[1].Clock.Resolve(clock);
    };
    if (helper_->Threaded())
        helper_->Start(second);
    const std::uint64_t first = frames_;
    try {
        workers_[0]->Decode(pieces_[0], &first, &clock_);
    } catch (...) {
        counted.set_exception(std::current_exception());
        throw;
    }
    clock_ = pieces_[0].Clock;
    counted.set_value({first + pieces_[0].Frames, clock_});
    if (!helper_->Threaded())
        helper_->Start(second);  // runs here and now
    held_ = false;
    out_.Pass(pieces_[0].Text.View());
    workers_[0]->Written({});  // numbered and dated as it was decoded
    frames_ += pieces_[0].Frames;
    pairPending_ = true;
}

void ParallelLogDecoder::FinishPair()
{
    if (!pairPending_)
        return;
    pairPending_ = false;
    helper_->Wait();
    out_.Pass(renumbered_.View());
    // `clock_` is still the one after the first piece.
    workers_[1]->Written(
        [this](std::uint64_t days) { return pieces_[1].Clock.DateOf(clock_, days); });
    frames_ += pieces_[1].Frames;
    clock_ = pairClock_;
}

void ParallelLogDecoder::DecodeHeldPiece()
{
    FinishPair();
    if (!held_)
        return;
    workers_[0]->Decode(pieces_[0], &frames_, &clock_);
    held_ = false;
    out_.Pass(pieces_[0].Text.View());
    workers_[0]->Written({});
    frames_ += pieces_[0].Frames;
    clock_ = pieces_[0].Clock;
}

void ParallelLogDecoder::Renumber(const Piece& piece, std::uint64_t first,
                                  const ReceptionClock& before, Bytes& into)
{
    constexpr std::size_t kLongestNumber = 20;
    static_assert(kLongestDatePrefix >= kLongestNumber);
    const std::string_view text = piece.Text.View();
    into.Clear();
    if (text.empty())
        return;  // no records, and perhaps no buffer yet
    char* p = into.Room(text.size() + piece.Gaps.size() * kLongestDatePrefix);
    std::size_t done = 0;
    for (const Gap& gap : piece.Gaps) {
        std::memcpy(p, text.data() + done, gap.Offset - done);
        p += gap.Offset - done;
        if (!gap.Date) {
            p = std::to_chars(p, p + kLongestNumber, first + gap.Value).ptr;
        } else if (const auto day = piece.Clock.DateOf(before, gap.Value)) {
            p = PutDatePrefix(p, *day);
        }
        done = gap.Offset;
    }
    std::memcpy(p, text.data() + done, text.size() - done);
    into.Commit(p + (text.size() - done));
}

}  // namespace orvens::records
