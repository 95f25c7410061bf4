// Arbitrary bytes through the decoding pass (as UTF-8, and as UTF-16 code units including lone
// surrogates) and through the command-line decoder's reader and both formats, sequential and
// on two cores. The first two bytes choose the options and where the input is cut.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QString>

#include "cli/log_decoder.h"
#include "decoding/beacon_pass.h"
#include "decoding/summarized_pass.h"

namespace {

using namespace orvens;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b < 0x80) {
            more = 0;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        ++i;
        for (std::size_t k = 0; k < more; ++k, ++i) {
            if (i >= text.size())
                return false;
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < low || c > high)
                return false;
            low = 0x80;
            high = 0xBF;
        }
    }
    return true;
}

// Decodes `input` cut at `cut`, then a second, empty input, with the command-line decoder.
// A small output buffer makes it flush often. Returns the output and the frames counted.
std::string RunDecoder(std::string_view input, std::size_t cut, cli::DecodeOptions options,
                       std::uint64_t& frames)
{
    std::string text;
    cli::OutputBuffer out([&text](std::string_view bytes) { text += bytes; }, 128);
    cli::LogDecoder decoder(options, out);
    decoder.WriteHeader();
    decoder.Feed(input.substr(0, cut));
    decoder.Feed(input.substr(cut));
    decoder.EndInput();
    decoder.EndInput();
    out.Flush();
    frames = decoder.FrameCount();
    return text;
}

// The same through the two-core decoder with small pieces, so that pieces, pairs and streamed
// long lines all occur.
std::string RunParallelDecoder(std::string_view input, std::size_t cut, std::size_t pieceSize,
                               cli::DecodeOptions options)
{
    std::string text;
    cli::OutputBuffer out([&text](std::string_view bytes) { text += bytes; }, 128);
    cli::ParallelLogDecoder decoder(options, out, pieceSize);
    decoder.WriteHeader();
    decoder.Feed(input.substr(0, cut));
    decoder.Feed(input.substr(cut));
    decoder.EndInput();
    decoder.EndInput();
    out.Flush();
    return text;
}

// The first records of `text` from the line scanner fed one character at a time.
std::vector<TelemetryRecord> RecordsCharByChar(const QString& text)
{
    std::vector<TelemetryRecord> records;
    const auto onFrame = [&records](const FrameHit& hit) {
        if (records.size() < kStoreCapacity)
            records.push_back(BuildRecord(hit));
    };
    LineScanner scanner;
    const QList<uint> characters = text.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n')
                ++i;
            scanner.EndLine(onFrame);
            continue;
        }
        scanner.Feed(c);
    }
    if (!characters.empty())
        scanner.EndLine(onFrame);
    return records;
}

// The pass put together from the summaries of the lines of `text`, as the window runs it.
DecodingState DecodeByLineSummaries(std::u16string_view text, DecodingState state)
{
    std::vector<std::u16string_view> withFrames;
    TextSummary summary;
    const auto addLine = [&](std::u16string_view line) {
        const LineSummary s = SummarizeLine(line);
        Check(s.Frames <= 2, "a line holds two frames at most");
        if (s.Frames == 0)
            return;
        summary.Frames += s.Frames;
        summary.LastLayout = s.LastLayout;
        withFrames.push_back(line);
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        addLine(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (!text.empty())
        addLine(text.substr(start));
    DecodeSummarizedText(state, summary, [&withFrames](auto&& take) {
        for (const std::u16string_view line : withFrames) {
            if (!take(line))
                return;
        }
    });
    return state;
}

std::size_t CountLines(std::string_view text)
{
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = input.size() * data[1] / 255;

    // The pass, as UTF-8 bytes.
    DecodingState viaUtf8;
    DecodeBeaconText(viaUtf8, input);

    // The same bytes read as UTF-16 code units: any unit, lone surrogates included.
    std::u16string units(input.size() / 2, u'\0');
    std::memcpy(units.data(), input.data(), units.size() * 2);
    DecodingState viaUnits;
    DecodeBeaconText(viaUnits, units);

    // Put together from line summaries, from a state with an empty, a partly filled or a full
    // store: the state of the pass over the whole text.
    {
        DecodingState start;
        start.RecordCount = choice * 3 / 4;
        start.CurrentLayout = choice % 2 ? FrameLayout::B : FrameLayout::None;
        DecodingState whole = start;
        DecodeBeaconText(whole, units);
        const DecodingState summarized = DecodeByLineSummaries(units, start);
        Check(summarized.RecordCount == whole.RecordCount, "summaries count the frames");
        Check(summarized.CurrentLayout == whole.CurrentLayout, "summaries end with the last layout");
        for (int n = 1; RecordStore::Holds(n); ++n)
            Check(*summarized.Store.Record(n) == *whole.Store.Record(n),
                  "summaries store the records of the whole pass");
    }

    // The same text as the window would hold it: the frames found do not depend on the form.
    const QString qtext = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    DecodingState viaUtf16;
    DecodeBeaconText(viaUtf16, std::u16string_view(reinterpret_cast<const char16_t*>(qtext.utf16()),
                                                    static_cast<std::size_t>(qtext.size())));
    Check(viaUtf16.RecordCount == viaUtf8.RecordCount, "UTF-8 and UTF-16 passes count alike");
    Check(viaUtf16.CurrentLayout == viaUtf8.CurrentLayout, "UTF-8 and UTF-16 passes end alike");
    // Where no byte needs replacing, both forms hold the same characters, and the scanners'
    // shortcuts over runs of plain characters must find exactly the records that feeding one
    // character at a time finds.
    if (IsUtf8(input)) {
        const std::vector<TelemetryRecord> expected = RecordsCharByChar(qtext);
        for (int n = 1; RecordStore::Holds(n) && n <= viaUtf8.RecordCount; ++n) {
            Check(*viaUtf8.Store.Record(n) == *viaUtf16.Store.Record(n),
                  "UTF-8 and UTF-16 passes decode the same records");
            Check(*viaUtf8.Store.Record(n) == expected[static_cast<std::size_t>(n - 1)],
                  "the pass decodes what the scanner finds character by character");
        }
    }

    // The command-line decoder, in both formats, cut at a chosen point.
    const FrameLayout only = choice % 3 == 0 ? FrameLayout::None
                             : choice % 3 == 1 ? FrameLayout::A
                                               : FrameLayout::B;
    std::uint64_t jsonFrames = 0;
    const std::string json = RunDecoder(input, cut, {cli::OutputFormat::Jsonl, only}, jsonFrames);
    Check(jsonFrames == static_cast<std::uint64_t>(viaUtf8.RecordCount),
          "the reader finds the pass's frames");
    Check(IsUtf8(json), "JSON output is UTF-8");
    std::size_t start = 0;
    for (std::size_t end; (end = json.find('\n', start)) != json.npos; start = end + 1) {
        const std::string_view line(json.data() + start, end - start);
        Check(line.starts_with("{\"record\":") && line.ends_with("\"]}"), "one object a line");
        for (const char c : line)
            Check(static_cast<unsigned char>(c) >= 0x20, "no raw control characters in JSON");
    }
    Check(start == json.size(), "JSON output ends with a line end");
    if (only == FrameLayout::None)
        Check(CountLines(json) == jsonFrames, "one JSON line per frame");

    std::uint64_t csvFrames = 0;
    const std::string csv = RunDecoder(input, cut, {cli::OutputFormat::Csv, only}, csvFrames);
    Check(IsUtf8(csv), "CSV output is UTF-8");
    if (only == FrameLayout::None)
        Check(CountLines(csv) == csvFrames + 1, "a header and one CSV row per frame");

    const std::size_t pieceSize = (choice >> 2) + 1u;
    Check(RunParallelDecoder(input, cut, pieceSize, {cli::OutputFormat::Jsonl, only}) == json,
          "the two-core decoder writes what the sequential one writes");
    return 0;
}
