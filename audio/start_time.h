#pragma once
// When a recording started: given on the command line, from a Broadcast WAV bext chunk, from a
// date and time in the file name as SDR recorders write them, or from the file's modification
// time less its duration.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvens::audio {

// Seconds since 1970-01-01T00:00:00 UTC.
using UnixSeconds = std::int64_t;

// YYYY-MM-DDTHH:MM:SS, with an optional Z (the times are UTC either way).
std::optional<UnixSeconds> ParseStartTime(std::string_view text);
// The first date and time a file name holds: ..._20261213_101530Z_...,
// ...2026-12-13T10-15-30..., ..._10-15-30_13-12-2026...
std::optional<UnixSeconds> StartFromFileName(std::string_view path);

// "YYYY-MM-DD HH:MM:SS"
std::string DateTimeText(UnixSeconds t);
// A decoder line as a CW decoder's log writes it: "YYYY-MM-DD HH:MM:SS TEXT", the time of
// its first character; "HH:MM:SS TEXT" when the stream's `start` (seconds since 1970) is not
// known. No line end.
std::string TranscriptLine(double secondsFromStart, std::string_view text,
                           std::optional<double> start);
std::optional<UnixSeconds> CivilSeconds(int year, int month, int day, int hour, int minute,
                                        int second);

struct RecordingStart {
    std::optional<UnixSeconds> At;
    std::string Source;  // how it was found, for a message
};

// In the order above; `origination` is the bext chunk's, `duration` the recording's seconds.
RecordingStart FindRecordingStart(const std::string& path, std::optional<UnixSeconds> given,
                                  const std::optional<std::string>& origination, double duration);

}  // namespace orvens::audio
