#pragma once
// Decodes logs of any size as one pass: bytes stream in, formatted records stream out, and
// nothing but the line being scanned is held.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "cli/output_buffer.h"
#include "cli/record_format.h"
#include "decoding/line_scanner.h"

namespace orvens::cli {

struct DecodeOptions {
    OutputFormat Format = OutputFormat::Csv;
    FrameLayout Only = FrameLayout::None;  // None: every layout
};

class LogDecoder {
public:
    LogDecoder(const DecodeOptions& options, OutputBuffer& out);

    void WriteHeader();
    // Bytes of the current input, in pieces of any size.
    void Feed(std::string_view bytes)
    {
        scanner_.Feed(bytes, [this](const FrameHit& hit) { OnFrame(hit); });
    }
    // Ends the current input: its last line counts even without a line end, and the next
    // input starts a new line. Record numbers go on.
    void EndInput();

    std::uint64_t FrameCount() const { return frames_; }  // every layout, written or not
    void ContinueNumberingAfter(std::uint64_t frames) { frames_ = frames; }

private:
    void OnFrame(const FrameHit& hit);

    DecodeOptions options_;
    OutputBuffer& out_;
    RecordFormatter formatter_;
    Utf8LineScanner scanner_;
    std::uint64_t frames_ = 0;
};

// The same output with both cores: the input is cut after line ends into pieces, two pieces
// are decoded at once, and their records are numbered and written in order. A line longer than
// a piece is decoded as it streams by one sequential decoder, so memory stays bounded.
class ParallelLogDecoder {
public:
    ParallelLogDecoder(const DecodeOptions& options, OutputBuffer& out,
                       std::size_t pieceSize = std::size_t{1} << 19);
    ~ParallelLogDecoder();

    void WriteHeader() { sequential_.WriteHeader(); }
    void Feed(std::string_view bytes);
    void EndInput();

private:
    struct Piece {
        std::string Text;  // the records without their numbers
        std::vector<std::pair<std::size_t, std::uint64_t>> Numbers;  // where, which frame
        std::uint64_t Frames = 0;
    };
    class Worker;

    void Dispatch(std::string lines);
    void DecodeHeldPiece();
    void Emit(const Piece& piece);
    void StartStreaming();

    DecodeOptions options_;
    OutputBuffer& out_;
    std::size_t pieceSize_;
    LogDecoder sequential_;
    std::unique_ptr<Worker> workers_[2];
    Piece pieces_[2];
    std::string carry_;              // bytes after the last line end handed out
    std::optional<std::string> held_;  // a piece waiting for a partner
    bool streaming_ = false;
    std::uint64_t frames_ = 0;
};

// Feeds everything `fd` holds to `decoder`, then ends the input. On a read error, what was read
// is still decoded and `error` says why the rest was not.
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

}  // namespace orvens::cli
