#pragma once
// orvens-decode's recordings and sound cards: a run in which any input is a recording, or
// that listens, decodes CW into decoder lines and those into records with `uncertain`.

#include <functional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "records/output_buffer.h"

namespace orvens::cli {

using Complaint = std::function<void(const std::string&)>;

// Where each record goes besides the output (an archive). Any of them may be empty.
struct AudioTap {
    // A record as written, with its doubts when it was decoded from sound.
    std::function<void(const FrameHit&, std::string_view received, const records::Uncertainty*)>
        Record;
    // Where the records that follow come from: a file's name, or the device's.
    std::function<void(const std::string&)> Source;
    // After each piece of sound taken from the device.
    std::function<void()> Flush;
};

// Whether the file starts like a recording; false for "-" and for what cannot be read.
bool IsRecording(const std::string& path);

// Decodes every file of `line` (recordings and text logs) in order, as one pass. Returns the
// exit status.
int DecodeWithAudio(const CommandLine& line, records::OutputBuffer& out, const Complaint& complain,
                    const AudioTap& tap = {});

// Decodes the sound card until SIGINT or SIGTERM. Returns the exit status.
int Listen(const CommandLine& line, records::OutputBuffer& out, const Complaint& complain,
           const AudioTap& tap = {});

}  // namespace orvens::cli
