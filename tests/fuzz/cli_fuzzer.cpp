// The command-line decoder's reader and its formats over arbitrary bytes: JSON Lines, CSV and
// safe CSV, each well formed whatever the log holds; and its command line over arbitrary
// arguments. The same log in UTF-16 decodes alike. The first two bytes choose the layout, the
// checks and where the input is cut.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "decoding/text_encoding.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;
using fuzz::Check;

// The fields of one CSV row, unquoted; false when the quoting is broken.
bool SplitCsvRow(std::string_view row, std::vector<std::string>& fields)
{
    fields.assign(1, std::string());
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        std::string& field = fields.back();
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < row.size() && row[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
                if (i + 1 < row.size() && row[i + 1] != ',')
                    return false;  // text after a closing quote
            }
        } else if (c == '"') {
            if (!field.empty())
                return false;  // a quote inside an unquoted field
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            field += c;
        }
    }
    return !quoted;
}

std::vector<std::string_view> Rows(std::string_view text)
{
    std::vector<std::string_view> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != text.npos; start = end + 1)
        rows.push_back(text.substr(start, end - start));
    Check(start == text.size(), "output ends with a line end");
    return rows;
}

// Every row has the header's columns, and safe rows carry no formula and no control character.
void CheckCsv(std::string_view csv, std::uint64_t frames, bool all, bool safe)
{
    Check(fuzz::IsUtf8(csv), "CSV output is UTF-8");
    const std::vector<std::string_view> rows = Rows(csv);
    Check(!rows.empty(), "a header row");
    if (all)
        Check(rows.size() == frames + 1, "a header and one CSV row per frame");
    std::vector<std::string> header;
    std::vector<std::string> fields;
    Check(SplitCsvRow(rows[0], header), "the header is CSV");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // A CR or LF inside a field would be quoted; the log's line ends never reach one.
        Check(SplitCsvRow(rows[r], fields), "rows are CSV");
        Check(fields.size() == header.size(), "every row has the header's columns");
        if (!safe)
            continue;
        for (std::size_t f = 2; f <= 4; ++f) {
            const std::string& text = fields[f];
            Check(text.empty() || std::string_view("=+-@").find(text[0]) == std::string_view::npos,
                  "no safe field starts a formula");
        }
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            const auto b = static_cast<unsigned char>(rows[r][i]);
            Check(b >= 0x20 && b != 0x7F, "no C0 control character or DEL in safe CSV");
            Check(!(b == 0xC2 && i + 1 < rows[r].size() &&
                    static_cast<unsigned char>(rows[r][i + 1]) <= 0x9F),
                  "no C1 control character in safe CSV");
        }
    }
}

void CheckCommandLine(std::string_view input)
{
    std::vector<std::string> args{"orvens-decode"};
    std::size_t start = 0;
    for (std::size_t end; args.size() < 16 && start <= input.size(); start = end + 1) {
        end = input.find('\0', start);
        if (end == input.npos)
            end = input.size();
        args.emplace_back(input.substr(start, end - start));
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    const cli::CommandLine line = cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    Check(line.Error.empty() == (line.Do != cli::CommandLine::Action::UsageError),
          "a usage error, and only one, says what is wrong");
    Check(line.Files.size() < args.size(), "files come from the arguments");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = input.size() * data[1] / 255;
    // One format per input keeps the target fast; the fuzzer's choices reach all of them.
    const records::DecodeOptions options = fuzz::OptionsOf(choice);
    const bool all = options.Only == FrameLayout::None;

    std::uint64_t frames = 0;
    const std::string text = fuzz::RunDecoder(input, cut, options, &frames);
    if (options.Format == records::OutputFormat::Jsonl) {
        Check(fuzz::IsUtf8(text), "JSON output is UTF-8");
        const std::vector<std::string_view> objects = Rows(text);
        for (const std::string_view line : objects) {
            Check(line.starts_with("{\"record\":") &&
                      (line.ends_with("\"],\"received\":null}") || line.ends_with("\"}")),
                  "one object a line");
            for (const char c : line)
                Check(static_cast<unsigned char>(c) >= 0x20, "no raw control characters in JSON");
        }
        if (all)
            Check(objects.size() == frames, "one JSON line per frame");
    } else {
        CheckCsv(text, frames, all, options.CsvSafe);
    }

    // The same log saved as UTF-16 decodes alike, in either byte order and cut anywhere.
    if ((choice >> 4) & 1) {
        const std::string utf16 =
            fuzz::Utf16File(Utf16FromUtf8(Utf8FromFileBytes(input)), (choice >> 5) & 1);
        Check(fuzz::RunDecoder(utf16, utf16.size() * data[1] / 255, options) == text,
              "a UTF-16 log decodes as its UTF-8 form");
    }

    if ((choice >> 6) & 1)
        CheckCommandLine(input);
    return 0;
}
