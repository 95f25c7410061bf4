// The archive's reading of times (--since, --until and every received time it stores) over
// arbitrary text: a time it takes is a real one, written back it reads the same, and the
// command line keeps exactly what the reading gave.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive/reception.h"
#include "cli/command_line.h"
#include "decoding/reception_time.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;
using fuzz::Check;

constexpr std::int64_t kDayMs = 86'400'000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// `ms` as YYYY-MM-DDTHH:MM:SS.mmmZ, with as many year digits as it takes.
std::string IsoOf(std::int64_t ms)
{
    const std::int64_t day = FloorDiv(ms, kDayMs);
    const std::int64_t inDay = ms - day * kDayMs;
    const CivilDate date = CivilFromDays(day);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(date.Year), date.Month, date.Day,
                  static_cast<long long>(inDay / 3'600'000),
                  static_cast<long long>(inDay / 60'000 % 60),
                  static_cast<long long>(inDay / 1000 % 60), static_cast<long long>(inDay % 1000));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto ms = archive::MillisecondsOf(text);
    if (ms) {
        Check(text.find('-') != text.npos, "a time has at least a date");
        const std::string again = IsoOf(*ms);
        Check(archive::MillisecondsOf(again) == ms, "a time written back reads the same");
        // The date alone gives the day's start; the time of day adds less than a day.
        const auto day = archive::MillisecondsOf(text.substr(0, text.find('T')));
        Check(day.has_value(), "the date of a time is a date");
        Check(*day <= *ms && *ms - *day < kDayMs, "a time falls within its day");
    }

    // The same text as --since and --until (an argument ends at a NUL): taken as read, or a
    // usage error.
    const std::string argument = text.substr(0, text.find('\0'));
    const auto read = archive::MillisecondsOf(argument);
    const std::string since = "--since=" + argument;
    const std::vector<const char*> args{"orvens-decode", "--from-archive=a.sqlite", since.c_str(),
                                        "--until", argument.c_str()};
    const cli::CommandLine line = cli::ParseCommandLine(static_cast<int>(args.size()), args.data());
    if (line.Do == cli::CommandLine::Action::UsageError) {
        Check(!read.has_value(), "a time that reads is not refused");
    } else {
        Check(read.has_value(), "what is not a time is refused");
        Check(line.SinceMs == read && line.UntilMs == read, "the command line keeps the time read");
    }
    return 0;
}
