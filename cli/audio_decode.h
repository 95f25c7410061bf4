#pragma once
// orvens-decode's recordings and sound cards: a run in which any input is a recording, or
// that listens, decodes CW into decoder lines and those into records with `uncertain`.

#include <functional>
#include <string>

#include "cli/command_line.h"
#include "records/output_buffer.h"

namespace orvens::cli {

using Complaint = std::function<void(const std::string&)>;

// Whether the file starts like a recording; false for "-" and for what cannot be read.
bool IsRecording(const std::string& path);

// Decodes every file of `line` (recordings and text logs) in order, as one pass. Returns the
// exit status.
int DecodeWithAudio(const CommandLine& line, records::OutputBuffer& out, const Complaint& complain);

// Decodes the sound card until SIGINT or SIGTERM. Returns the exit status.
int Listen(const CommandLine& line, records::OutputBuffer& out, const Complaint& complain);

}  // namespace orvens::cli
