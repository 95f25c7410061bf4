#include "records/log_decoder.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <future>
#include <system_error>

#include "decoding/beacon_pass.h"

namespace orvens::records {

LogDecoder::LogDecoder(const DecodeOptions& options, OutputBuffer& out)
    : options_(options), out_(out), formatter_(options.Format, options.Only, options.CsvSafe)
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
    if (options_.Only != FrameLayout::None && hit.Table->Layout != options_.Only)
        return;
    formatter_.WriteRecord(out_, frames_, hit);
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
        : options_(options), formatter_(options.Format, options.Only, options.CsvSafe)
    {
    }

    // Decodes the piece's lines into its text. With `first`, records are numbered from it;
    // without, the piece notes where each number belongs.
    void Decode(Piece& piece, const std::uint64_t* first)
    {
        piece.Text.Clear();
        piece.Numbers.clear();
        piece.Frames = 0;
        const auto onFrame = [&](const FrameHit& hit) {
            ++piece.Frames;
            if (options_.Only != FrameLayout::None && hit.Table->Layout != options_.Only)
                return;
            char* p = piece.Text.Room(formatter_.Room(*hit.Table));
            if (first) {
                const std::uint64_t number = *first + piece.Frames;
                piece.Text.Commit(formatter_.Write(p, &number, hit));
            } else {
                piece.Numbers.emplace_back(piece.Text.Size() + formatter_.NumberPosition(),
                                           piece.Frames);
                piece.Text.Commit(formatter_.Write(p, nullptr, hit));
            }
        };
        scanner_.Feed(piece.Lines, onFrame);
        scanner_.Finish(onFrame);
    }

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
    : options_(options), out_(out), pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      sequential_(options, out), helper_(helper)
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
    std::promise<std::uint64_t> counted;  // frames before the second piece
    const std::shared_future<std::uint64_t> before = counted.get_future().share();
    const auto second = [this, before] {
        workers_[1]->Decode(pieces_[1], nullptr);
        Renumber(pieces_[1], before.get(), renumbered_);
    };
    if (helper_->Threaded())
        helper_->Start(second);
    const std::uint64_t first = frames_;
    try {
        workers_[0]->Decode(pieces_[0], &first);
    } catch (...) {
        counted.set_exception(std::current_exception());
        throw;
    }
    counted.set_value(first + pieces_[0].Frames);
    if (!helper_->Threaded())
        helper_->Start(second);  // runs here and now
    held_ = false;
    out_.Pass(pieces_[0].Text.View());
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
    frames_ += pieces_[1].Frames;
}

void ParallelLogDecoder::DecodeHeldPiece()
{
    FinishPair();
    if (!held_)
        return;
    workers_[0]->Decode(pieces_[0], &frames_);
    held_ = false;
    out_.Pass(pieces_[0].Text.View());
    frames_ += pieces_[0].Frames;
}

void ParallelLogDecoder::Renumber(const Piece& piece, std::uint64_t first, Bytes& into)
{
    constexpr std::size_t kLongestNumber = 20;
    const std::string_view text = piece.Text.View();
    into.Clear();
    if (text.empty())
        return;  // no records, and perhaps no buffer yet
    char* p = into.Room(text.size() + piece.Numbers.size() * kLongestNumber);
    std::size_t done = 0;
    for (const auto& [offset, frame] : piece.Numbers) {
        std::memcpy(p, text.data() + done, offset - done);
        p += offset - done;
        p = std::to_chars(p, p + kLongestNumber, first + frame).ptr;
        done = offset;
    }
    std::memcpy(p, text.data() + done, text.size() - done);
    into.Commit(p + (text.size() - done));
}

}  // namespace orvens::records
