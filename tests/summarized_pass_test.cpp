// The pass put together from line summaries against the pass over the whole text: the same
// records, count and layout from any starting state, reading only the lines the store takes.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/summarized_pass.h"

namespace orvens {
namespace {

// The lines of `text` as the pass splits it: at CR LF, a lone CR and a lone LF.
std::vector<std::u16string> Lines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    if (text.empty())
        return lines;
    std::u16string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    lines.push_back(line);
    return lines;
}

struct SummarizedRun {
    DecodingState State;
    int LinesRead = 0;
};

SummarizedRun DecodeBySummaries(std::u16string_view text, DecodingState state)
{
    std::vector<std::u16string> withFrames;
    TextSummary summary;
    for (const std::u16string& line : Lines(text)) {
        const LineSummary s = SummarizeLine(line);
        if (s.Frames == 0)
            continue;
        summary.Frames += s.Frames;
        summary.LastLayout = s.LastLayout;
        withFrames.push_back(line);
    }
    SummarizedRun run{state, 0};
    DecodeSummarizedText(run.State, summary, [&](auto&& take) {
        for (const std::u16string& line : withFrames) {
            ++run.LinesRead;
            if (!take(std::u16string_view(line)))
                return;
        }
    });
    return run;
}

void ExpectSameState(const DecodingState& a, const DecodingState& b)
{
    EXPECT_EQ(a.RecordCount, b.RecordCount);
    EXPECT_EQ(a.CurrentLayout, b.CurrentLayout);
    for (int n = 1; n <= kStoreCapacity; ++n)
        EXPECT_TRUE(*a.Store.Record(n) == *b.Store.Record(n)) << "record " << n;
}

const std::u16string kA = u"10:15:30 qz4ra x abcde 7 1a2b3c4d5e6f7a8b";
const std::u16string kB = u"10:16:30 qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d";

std::u16string Repeat(const std::u16string& line, int times, std::u16string_view separator)
{
    std::u16string text;
    for (int i = 0; i < times; ++i) {
        if (i > 0)
            text += separator;
        text += line;
    }
    return text;
}

TEST(DecodeSummarizedText, LeavesTheStateOfTheWholePass)
{
    const std::u16string texts[] = {
        u"",
        u"no frame here\r\n\r\n",
        kA,
        kA + u"\r\n" + kB + u"\n\n" + kA + u"\r" + kB,
        // Both markers in one line, the last frame of the text being the line's first.
        u"10:15 QZ4RA X ABCDE 7 11 QZ4RB Y ABCD 12 22\r\nQZ4RB1 QZ4RA2\r\nplain",
        // Characters that are no line break stay in their line.
        u"10:15 QZ4RA\u00A0XABCDE71A2B\u2028QZ4RB\tX\r\n\u2029QZ4RA\U0001F6F0",
        Repeat(kA + u"\r\nchatter\r\n" + kB, 70, u"\n"),  // 140 frames, more than the store
        Repeat(u"x\r\n", 500, u"") + kB,
    };
    const std::int32_t counts[] = {0, 1, 40, 99, 100, 101, 5000,
                                   std::numeric_limits<std::int32_t>::max() - 3};
    for (std::size_t t = 0; t < std::size(texts); ++t) {
        for (const std::int32_t count : counts) {
            SCOPED_TRACE(testing::Message() << "text " << t << ", count " << count);
            // A state with earlier records and a layout that the text may not change.
            DecodingState start;
            for (int n = 1; n <= kStoreCapacity && n <= count; ++n)
                start.Store.Record(n)->Value[0] = n;
            start.RecordCount = count;
            start.CurrentLayout = count > 0 ? FrameLayout::B : FrameLayout::None;

            DecodingState whole = start;
            DecodeBeaconText(whole, texts[t]);
            ExpectSameState(DecodeBySummaries(texts[t], start).State, whole);
        }
    }
}

TEST(DecodeSummarizedText, ReadsOnlyTheLinesTheStoreTakes)
{
    const std::u16string text = Repeat(kA + u"\r\n" + kB, 300, u"\r\n");
    struct Case {
        std::int32_t count;
        int linesRead;
    };
    for (const Case c : {Case{0, 100}, Case{97, 3}, Case{99, 1}, Case{100, 0}, Case{70000, 0}}) {
        DecodingState start;
        start.RecordCount = c.count;
        EXPECT_EQ(DecodeBySummaries(text, start).LinesRead, c.linesRead) << c.count;
    }
}

TEST(SummarizeLine, CountsFramesAndTheLastLayout)
{
    struct Case {
        std::u16string line;
        LineSummary summary;
    };
    const Case cases[] = {
        {u"", {0, FrameLayout::None}},
        {u"QZ4R A", {1, FrameLayout::A}},
        {u"qz4rb", {1, FrameLayout::B}},
        {u"QZ4RA QZ4RB", {2, FrameLayout::B}},
        {u"QZ4RB QZ4RA", {1, FrameLayout::A}},
        {u"QZ4R\u00A0A", {0, FrameLayout::None}},
        {u"QZ4RA\nQZ4RA", {2, FrameLayout::A}},  // a break inside still ends a line
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummarizeLine(c.line), c.summary) << std::string(c.line.begin(), c.line.end());
}

}  // namespace
}  // namespace orvens
