// orvens-decode's command line: options, files and mistakes.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "decoding/reception_time.h"

namespace orvens::cli {
namespace {

TEST(CommandLine, FirstDate)
{
    struct Case {
        std::vector<const char*> args;
        // The empty string cannot be a date, so it serves as the marker for a refused argument.
        const char* date;  // nullptr: none; "": a usage error
    };
    // 2024 is a leap year and 2026 is not; a dotted date, an appended time and a missing value are
    // refused.
    const Case cases[] = {
        {{"x"}, nullptr},
        {{"--date", "2026-12-13", "x"}, "2026-12-13"},
        {{"--date=2024-02-29"}, "2024-02-29"},
        {{"--date", "2026-02-29"}, ""},
        {{"--date", "13.12.2026"}, ""},
        {{"--date=2026-12-13T10:00"}, ""},
        {{"--date"}, ""},
    };
    for (const Case& c : cases) {
        // The parser gets argc and argv as main would, program name first.
        std::vector<const char*> argv{"orvens-decode"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // The last argument labels failures; the case without arguments gets an empty label.
        const std::string name = c.args.empty() ? "" : c.args.back();
        if (c.date && !*c.date) {
            EXPECT_EQ(line.Do, CommandLine::Action::UsageError) << name;
            continue;
        }
        EXPECT_EQ(line.Do, CommandLine::Action::Decode) << name;
        // The expectation is built with ParseIsoDate, so the test does not depend on how the date
        // is stored.
        EXPECT_EQ(line.Options.FirstDate, c.date ? ParseIsoDate(c.date) : std::nullopt) << name;
    }
}

TEST(CommandLine, OptionsFilesAndMistakes)
{
    using Action = CommandLine::Action;
    struct Case {
        std::vector<const char*> args;
        Action action;
        OutputFormat format;
        FrameLayout only;
        std::vector<std::string> files;
    };
    const auto Csv = OutputFormat::Csv;
    const auto Jsonl = OutputFormat::Jsonl;
    const auto None = FrameLayout::None;
    // "--" ends option parsing, so "--help" after it is a file name. Help outranks Version in
    // either order, and an unknown option outranks Help.
    const Case cases[] = {
        {{}, Action::Decode, Csv, None, {}},
        {{"a.txt", "-", "b.txt"}, Action::Decode, Csv, None, {"a.txt", "-", "b.txt"}},
        {{"--format", "jsonl", "x"}, Action::Decode, Jsonl, None, {"x"}},
        {{"--format=csv", "--layout=B"}, Action::Decode, Csv, FrameLayout::B, {}},
        {{"x", "--layout", "A", "y"}, Action::Decode, Csv, FrameLayout::A, {"x", "y"}},
        {{"--", "--help", "-"}, Action::Decode, Csv, None, {"--help", "-"}},
        {{"--version", "x"}, Action::Version, Csv, None, {"x"}},
        {{"--csv-safe", "x"}, Action::Decode, Csv, None, {"x"}},
        {{"-h"}, Action::Help, Csv, None, {}},
        {{"--version", "--help"}, Action::Help, Csv, None, {}},
        {{"--format", "xml"}, Action::UsageError, Csv, None, {}},
        {{"--format"}, Action::UsageError, Csv, None, {}},
        {{"--layout", "C"}, Action::UsageError, Csv, None, {}},
        {{"--bogus", "--help"}, Action::UsageError, Csv, None, {}},
        {{"-x"}, Action::UsageError, Csv, None, {}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"orvens-decode"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        std::string name;
        for (const char* arg : c.args)
            name += std::string(arg) + " ";
        EXPECT_EQ(line.Do, c.action) << name;
        // An error message is present exactly in the usage-error cases.
        EXPECT_EQ(line.Error.empty(), c.action != Action::UsageError) << name;
        if (c.action == Action::UsageError)
            continue;
        EXPECT_EQ(line.Options.Format, c.format) << name;
        EXPECT_EQ(line.Options.Only, c.only) << name;
        EXPECT_EQ(line.Files, c.files) << name;
        // CsvSafe is true exactly when the flag is among the arguments.
        EXPECT_EQ(line.Options.CsvSafe, std::find(c.args.begin(), c.args.end(),
                                                  std::string_view("--csv-safe")) != c.args.end())
            << name;
    }
}

}  // namespace
}  // namespace orvens::cli
