// The decoding pass over arbitrary text: as UTF-8 bytes, as UTF-16 code units (lone surrogates
// included), and as the window holds the text. The forms find the same frames, and the
// scanners' shortcuts find what feeding one character at a time finds.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QString>

#include "decoding/beacon_pass.h"
#include "decoding/summarized_pass.h"
#include "decoding/text_encoding.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvens;
using fuzz::Check;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    DecodingState viaUtf8;
    DecodeBeaconText(viaUtf8, input);

    // The same bytes read as UTF-16 code units: any unit, lone surrogates included.
    std::u16string units(input.size() / 2, u'\0');
    std::memcpy(units.data(), input.data(), units.size() * 2);
    DecodingState viaUnits;
    DecodeBeaconText(viaUnits, units);

    // The first byte chooses the state that the pass from line summaries starts from.
    const unsigned choice = size > 0 ? data[0] : 0;
    // Put together from line summaries, from a state with an empty, a partly filled or a full
    // store: the state of the pass over the whole text.
    {
        DecodingState start;
        start.RecordCount = static_cast<std::int32_t>(choice * 3 / 4);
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

    // UTF-16 made with the pass's own replacement rule holds the same characters, valid or
    // not: the window and orvens-decode decode the same records.
    DecodingState viaSameRule;
    DecodeBeaconText(viaSameRule, Utf16FromUtf8(input));
    Check(viaSameRule.RecordCount == viaUtf8.RecordCount &&
              viaSameRule.CurrentLayout == viaUtf8.CurrentLayout,
          "the pass ends alike over UTF-16 made with the same rule");
    for (int n = 1; RecordStore::Holds(n) && n <= viaUtf8.RecordCount; ++n)
        Check(*viaSameRule.Store.Record(n) == *viaUtf8.Store.Record(n),
              "the pass decodes the same records over UTF-16 made with the same rule");
    Check(viaUtf16.CurrentLayout == viaUtf8.CurrentLayout, "UTF-8 and UTF-16 passes end alike");
    // Where no byte needs replacing, both forms hold the same characters, and the scanners'
    // shortcuts over runs of plain characters must find exactly the records that feeding one
    // character at a time finds.
    if (fuzz::IsUtf8(input)) {
        const std::vector<TelemetryRecord> expected = RecordsCharByChar(qtext);
        for (int n = 1; RecordStore::Holds(n) && n <= viaUtf8.RecordCount; ++n) {
            Check(*viaUtf8.Store.Record(n) == *viaUtf16.Store.Record(n),
                  "UTF-8 and UTF-16 passes decode the same records");
            Check(*viaUtf8.Store.Record(n) == expected[static_cast<std::size_t>(n - 1)],
                  "the pass decodes what the scanner finds character by character");
        }
    }
    return 0;
}
