// Reading a frame from heard characters: what the layout tables ask of each position decides
// between candidate readings, and what is unsure is named.

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "audio/frame_reading.h"

namespace orvens::audio {
namespace {

// A character heard as `letter` with likelihood `sure`, the rest spread over `second` (or all).
HeardCharacter Heard(char letter, float sure = 1, char second = 0, bool word = false)
{
    HeardCharacter c;
    c.WordBefore = word;
    const int s = SymbolOf(letter);
    if (second) {
        c.Likelihood[static_cast<std::size_t>(s)] = sure;
        c.Likelihood[static_cast<std::size_t>(SymbolOf(second))] = 1 - sure;
    } else {
        c.Likelihood.fill((1 - sure) / static_cast<float>(kSymbolCount - 1));
        c.Likelihood[static_cast<std::size_t>(s)] = sure;
    }
    return c;
}

std::vector<HeardCharacter> HeardText(std::string_view text)
{
    std::vector<HeardCharacter> heard;
    bool word = false;
    for (const char c : text) {
        if (c == ' ') {
            word = true;
            continue;
        }
        heard.push_back(Heard(c, 1, 0, word));
        heard.back().Time = 10 + static_cast<double>(heard.size());
        word = false;
    }
    return heard;
}

std::string Marker(const LayoutTable& t) { return std::string(t.Marker.begin(), t.Marker.end()); }

// A frame of the table: its marker, then letters up to the data, then hexadecimal digits.
std::string FrameOf(const LayoutTable& t)
{
    std::string frame = Marker(t);
    for (int p = static_cast<int>(t.Marker.size()) + 1; p <= t.FrameLength; ++p)
        frame += p >= t.DataStart ? "0123456789ABCDEF"[p % 16] : 'K';
    return frame;
}

std::string Squeezed(std::string text)
{
    std::erase(text, ' ');
    return text;
}

TEST(FrameReadingTest, EveryLayoutIsRecognisedWithItsFullLength)
{
    for (const LayoutTable* table : kLayoutTables) {
        SCOPED_TRACE(table->Letter);
        const std::string frame = FrameOf(*table);
        const std::vector<HeardCharacter> heard = HeardText("CQ " + frame + " K");
        const std::optional<FrameMatch> match = FindFrame(heard);
        ASSERT_TRUE(match);
        EXPECT_EQ(match->Grammar->Table, table);
        EXPECT_EQ(match->MarkerAt, 2);
        const DecodedLine line = FrameLine(heard, *match);
        EXPECT_EQ(Squeezed(line.Text), frame);
        EXPECT_EQ(DoubtOf(line), Doubt{});
    }
}

// A damaged start still names the layout: a letter misheard, or the first one lost. The
// line starts when its first character was heard, whichever that is.
TEST(FrameReadingTest, MarkerFromADamagedStart)
{
    for (const LayoutTable* table : kLayoutTables) {
        SCOPED_TRACE(table->Letter);
        const std::string frame = FrameOf(*table);
        std::string misheard = frame;
        misheard[1] = misheard[1] == 'T' ? 'E' : 'T';
        for (const std::string& text : {misheard, frame.substr(1)}) {
            const std::vector<HeardCharacter> heard = HeardText(text);
            const std::optional<FrameMatch> match = FindFrame(heard);
            ASSERT_TRUE(match) << text;
            EXPECT_EQ(match->Grammar->Table, table);
            const DecodedLine line = FrameLine(heard, *match);
            EXPECT_EQ(Squeezed(line.Text), frame);
            EXPECT_EQ(line.Time, heard.front().Time);
        }
    }
}

// A hexadecimal position is never read as another letter: the likeliest digit wins, doubtful
// when the character hardly sounded like one.
TEST(FrameReadingTest, HexPositionsReadAsDigits)
{
    const LayoutTable& table = *kLayoutTables[0];
    std::vector<HeardCharacter> heard = HeardText(FrameOf(table));
    const auto data = static_cast<std::size_t>(table.DataStart - 1);
    struct Case {
        char First, Second;
        float Sure;
        char Read;
        bool Doubtful;
    };
    for (const Case c : {Case{'T', 'E', 0.7f, 'E', true}, Case{'I', '5', 0.01f, '5', false},
                         Case{'B', '6', 0.995f, 'B', false}, Case{'B', '6', 0.6f, 'B', true}}) {
        heard[data] = Heard(c.First, c.Sure, c.Second);
        const std::optional<FrameMatch> match = FindFrame(heard);
        ASSERT_TRUE(match);
        const DecodedLine line = FrameLine(heard, *match);
        EXPECT_EQ(Squeezed(line.Text)[data], c.Read) << c.First << c.Second;
        EXPECT_EQ(line.FrameConfidence[data] < kSureConfidence, c.Doubtful) << c.First << c.Second;
    }
}

// The doubtful characters name the slots whose field holds them, and the title.
TEST(FrameReadingTest, DoubtNamesSlotsAndTitle)
{
    for (const LayoutTable* table : kLayoutTables) {
        SCOPED_TRACE(table->Letter);
        DecodedLine line;
        line.Layout = table;
        line.FrameConfidence.assign(static_cast<std::size_t>(table->FrameLength), 1.0f);
        EXPECT_EQ(DoubtOf(line), Doubt{});
        // The last data character: every slot that reads it. A confidence that is not a
        // number (a character no reading fitted) is as doubtful as a low one.
        Doubt expected;
        for (int s = 0; s < kSlotCount; ++s) {
            const Field& f = table->Slots[static_cast<std::size_t>(s)].Source;
            if (f.Width() > 0 && f.Position + f.Width() - 1 == table->FrameLength)
                expected.Slots.push_back(s);
        }
        EXPECT_FALSE(expected.Slots.empty());
        line.FrameConfidence.back() = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(DoubtOf(line), expected);
        line.FrameConfidence.back() = 0.5f;
        EXPECT_EQ(DoubtOf(line), expected);
        line.FrameConfidence[static_cast<std::size_t>(table->DesignationPosition - 1)] = 0.5f;
        expected.Title = true;
        EXPECT_EQ(DoubtOf(line), expected);
    }
}

// The marker letter that tells the layouts apart, heard unsure: the layout is in doubt, and
// with it every slot and the title. Another marker letter unsure changes nothing.
TEST(FrameReadingTest, UnsureLayoutLetterDoubtsEverything)
{
    const LayoutTable& table = *kLayoutTables[0];
    const std::string frame = FrameOf(table);
    std::size_t telling = table.Marker.size();
    for (std::size_t k = 0; k < table.Marker.size() && telling == table.Marker.size(); ++k) {
        for (const LayoutTable* other : kLayoutTables)
            telling = other != &table && other->Marker[k] != table.Marker[k] ? k : telling;
    }
    ASSERT_LT(telling, table.Marker.size());
    const std::size_t shared = telling == 0 ? 1 : 0;
    std::size_t read = 0;  // slots that read a field of the frame
    for (const auto& slot : table.Slots)
        read += slot.Source.Width() > 0;
    struct Case {
        std::size_t Position;
        bool Everything;
    };
    for (const Case c : {Case{telling, true}, Case{shared, false}}) {
        std::vector<HeardCharacter> heard = HeardText(frame);
        heard[c.Position] = Heard(frame[c.Position], 0.8f);
        const std::optional<FrameMatch> match = FindFrame(heard);
        ASSERT_TRUE(match);
        ASSERT_EQ(match->Grammar->Table, &table);
        const Doubt doubt = DoubtOf(FrameLine(heard, *match));
        EXPECT_EQ(doubt.Title, c.Everything) << c.Position;
        EXPECT_EQ(doubt.Slots.size(), c.Everything ? read : 0u) << c.Position;
    }
}

// A frame cut short still holds its full length, the missing characters doubtful.
TEST(FrameReadingTest, ShortFrameIsPaddedAndDoubtful)
{
    const LayoutTable& table = *kLayoutTables[0];
    const std::string frame = FrameOf(table);
    const std::vector<HeardCharacter> heard = HeardText(frame.substr(0, frame.size() - 3));
    const std::optional<FrameMatch> match = FindFrame(heard);
    ASSERT_TRUE(match);
    EXPECT_FALSE(match->Complete);
    const DecodedLine line = FrameLine(heard, *match);
    EXPECT_EQ(Squeezed(line.Text).size(), frame.size());
    EXPECT_FALSE(DoubtOf(line).Slots.empty());
}

// A longer frame whose end a fade has not given yet, heard as many characters as a shorter
// layout holds: the shorter one fits the count only by chance, its marker reads worse, and the
// longer frame is still awaited.
TEST(FrameReadingTest, FittingLengthDoesNotOutweighAClearMarker)
{
    bool tried = false;
    for (const LayoutTable* longer : kLayoutTables) {
        for (const LayoutTable* shorter : kLayoutTables) {
            if (shorter->FrameLength >= longer->FrameLength)
                continue;
            const std::string frame = FrameOf(*longer);
            const std::vector<HeardCharacter> heard =
                HeardText(frame.substr(0, static_cast<std::size_t>(shorter->FrameLength)));
            const std::vector<FrameMatch> candidates = FrameCandidates(heard);
            const bool shorterFits = std::any_of(
                candidates.begin(), candidates.end(), [&](const FrameMatch& m) {
                    return m.Grammar->Table == shorter && m.Complete &&
                           m.MarkerAt + shorter->FrameLength ==
                               static_cast<long>(heard.size());
                });
            if (!shorterFits)
                continue;  // its marker or digits rule it out anyway
            tried = true;
            SCOPED_TRACE(std::string(1, longer->Letter) + " over " + shorter->Letter);
            const std::optional<FrameMatch> match = FindFrame(heard);
            ASSERT_TRUE(match);
            EXPECT_EQ(match->Grammar->Table, longer);
            EXPECT_FALSE(match->Complete);
        }
    }
    EXPECT_TRUE(tried) << "no two layouts where a cut frame fits the shorter one";
}

// Words of other traffic that look like a marker make no frame: the data must be digits.
TEST(FrameReadingTest, OtherTrafficIsNoFrame)
{
    for (const LayoutTable* table : kLayoutTables) {
        const std::string text = Marker(*table) + " DE QTH BERLIN NAME JOHN RIG KW ANT YAGI";
        EXPECT_FALSE(FindFrame(HeardText(text))) << text;
    }
    EXPECT_FALSE(FindFrame(HeardText("CQ CQ DE TEST TEST K")));
}

}  // namespace
}  // namespace orvens::audio
