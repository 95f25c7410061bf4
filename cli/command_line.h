#pragma once
// The decoder's command line: options, files, and what to do with them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/log_decoder.h"

namespace orvens::cli {

using records::DecodeOptions;
using records::OutputFormat;

struct CommandLine {
    enum class Action { Decode, Help, Version, UsageError };

    Action Do = Action::Decode;
    DecodeOptions Options;
    std::vector<std::string> Files;  // in order; "-" is standard input; none means "-"
    std::string Error;               // for UsageError
    bool Follow = false;             // keep decoding what is added to the one file

    // --archive[=WHERE]: store every record written; empty WHERE is the default file.
    std::optional<std::string> Archive;
    // --from-archive[=WHERE]: write the archived records instead of decoding.
    std::optional<std::string> FromArchive;
    std::optional<std::string> Station;   // --station CALL
    std::optional<std::int64_t> SinceMs;  // --since T
    std::optional<std::int64_t> UntilMs;  // --until T

    // Recordings and the sound card (a build with audio only).
    bool Transcript = false;            // write the decoder lines, not records
    std::optional<std::int64_t> Start;  // a recording's start, seconds since 1970 (UTC)
    bool Listen = false;                // decode the sound card's input live
    std::string Device;                 // empty: the default input
};

// Whether this build decodes recordings and sound cards.
bool AudioBuilt();

CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string HelpText();
std::string VersionText();

}  // namespace orvens::cli
