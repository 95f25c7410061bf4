/*
 * Decodes a text log into numbered records, either line by line (LogDecoder) or in pieces on two
 * threads (ParallelLogDecoder). Feed gathers bytes into pieces that end at a line feed, and
 * Dispatch decodes them in pairs, each by its own Worker, into unnumbered text plus the positions
 * where numbers belong. Emit writes the pieces in input order, inserting numbers that continue
 * across pieces. EndInput flushes what is carried or held.
 */
#include "cli/log_decoder.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>
#include <thread>

#include "decoding/beacon_pass.h"

namespace orvens::cli {

LogDecoder::LogDecoder(const DecodeOptions& options, OutputBuffer& out)
    : options_(options), out_(out), formatter_(options.Format, options.Only)
{
}

void LogDecoder::WriteHeader() { formatter_.WriteHeader(out_); }

void LogDecoder::EndInput()
{
    scanner_.Finish([this](const FrameHit& hit) { OnFrame(hit); });
}

void LogDecoder::OnFrame(const FrameHit& hit)
{
    // Every frame is counted, including those the layout filter skips, so a record's number is its
    // frame's place among all frames.
    ++frames_;
    if (options_.Only != FrameLayout::None && hit.Table->Layout != options_.Only)
        return;
    formatter_.WriteRecord(out_, frames_, hit);
}

class ParallelLogDecoder::Worker {
public:
    explicit Worker(const DecodeOptions& options)
        : options_(options), formatter_(options.Format, options.Only)
    {
    }

    void Decode(std::string_view lines, Piece& piece)
    {
        piece.Text.clear();
        piece.Numbers.clear();
        piece.Frames = 0;
        OutputBuffer out([&piece](std::string_view bytes) { piece.Text += bytes; },
                         std::size_t{1} << 16);
        const auto onFrame = [&](const FrameHit& hit) {
            ++piece.Frames;
            if (options_.Only != FrameLayout::None && hit.Table->Layout != options_.Only)
                return;
            // Remembers where this record's number goes in the piece's text and the frame's
            // 1-based place within the piece; Emit adds the frames counted before the piece.
            piece.Numbers.emplace_back(out.Size() + formatter_.NumberPosition(), piece.Frames);
            formatter_.WriteUnnumberedRecord(out, hit);
        };
        scanner_.Feed(lines, onFrame);
        scanner_.Finish(onFrame);
        out.Flush();
    }

private:
    DecodeOptions options_;
    RecordFormatter formatter_;
    Utf8LineScanner scanner_;
};

// A piece size of 0 becomes 1, so each round of Feed takes at least one byte.
ParallelLogDecoder::ParallelLogDecoder(const DecodeOptions& options, OutputBuffer& out,
                                       std::size_t pieceSize)
    : options_(options), out_(out), pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      sequential_(options, out)
{
    workers_[0] = std::make_unique<Worker>(options);
    workers_[1] = std::make_unique<Worker>(options);
}

ParallelLogDecoder::~ParallelLogDecoder() = default;

void ParallelLogDecoder::Feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (streaming_) {
            const std::size_t end = bytes.find('\n');
            if (end == bytes.npos) {
                sequential_.Feed(bytes);
                return;
            }
            // The long line ends here; what follows starts a fresh line.
            sequential_.Feed(bytes.substr(0, end + 1));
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
        // A full piece without any LF holds part of a line longer than a piece, so that line goes
        // to the sequential decoder up to its LF.
        if (end == carry_.npos) {
            StartStreaming();
            continue;
        }
        Dispatch(carry_.substr(0, end + 1));
        carry_.erase(0, end + 1);
    }
}

void ParallelLogDecoder::EndInput()
{
    if (streaming_) {
        sequential_.EndInput();
        frames_ = sequential_.FrameCount();
        streaming_ = false;
    } else if (!carry_.empty()) {
        Dispatch(std::move(carry_));  // its last line ends with the input
        carry_.clear();
    }
    DecodeHeldPiece();
}

void ParallelLogDecoder::StartStreaming()
{
    // The held piece is emitted first, so its records come before the long line's and frames_
    // already counts its frames.
    DecodeHeldPiece();
    sequential_.ContinueNumberingAfter(frames_);
    sequential_.Feed(carry_);
    carry_.clear();
    streaming_ = true;
}

void ParallelLogDecoder::Dispatch(std::string lines)
{
    if (!held_) {
        held_ = std::move(lines);
        return;
    }
    std::exception_ptr failure;
    std::thread helper;
    try {
        // The held piece is decoded on a helper thread while this thread decodes the new one.
        // After the join, both pieces are emitted in input order.
        helper = std::thread([this, &failure] {
            try {
                workers_[0]->Decode(*held_, pieces_[0]);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        workers_[0]->Decode(*held_, pieces_[0]);  // no second thread: one after the other
    }
    workers_[1]->Decode(lines, pieces_[1]);
    if (helper.joinable())
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
    held_.reset();
    Emit(pieces_[0]);
    Emit(pieces_[1]);
}

void ParallelLogDecoder::DecodeHeldPiece()
{
    if (!held_)
        return;
    workers_[0]->Decode(*held_, pieces_[0]);
    held_.reset();
    Emit(pieces_[0]);
}

void ParallelLogDecoder::Emit(const Piece& piece)
{
    const std::string_view text = piece.Text;
    std::size_t done = 0;
    for (const auto& [offset, frame] : piece.Numbers) {
        out_.Append(text.substr(done, offset - done));
        char* p = out_.Room(out_.Cursor(), 24);
        // For example, 40 frames counted before this piece and its third frame give the number 43.
        out_.Commit(std::to_chars(p, p + 24, frames_ + frame).ptr);
        done = offset;
    }
    out_.Append(text.substr(done));
    frames_ += piece.Frames;
}

}  // namespace orvens::cli
