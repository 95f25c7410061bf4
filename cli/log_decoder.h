#pragma once
// Decodes logs of any size as one pass: bytes stream in, formatted records stream out, and
// nothing but the line being scanned is held.

#include <cstdint>
#include <string>
#include <string_view>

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

private:
    void OnFrame(const FrameHit& hit);

    DecodeOptions options_;
    OutputBuffer& out_;
    RecordFormatter formatter_;
    Utf8LineScanner scanner_;
    std::uint64_t frames_ = 0;
};

// Feeds everything `fd` holds to `decoder`, then ends the input. On a read error, what was read
// is still decoded and `error` says why the rest was not.
bool DecodeFileDescriptor(int fd, LogDecoder& decoder, std::string& error);

}  // namespace orvens::cli
