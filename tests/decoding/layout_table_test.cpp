// Every layout table against what the scanner, the record texts and the display rules rely on,
// and the check itself against broken tables.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/frame_texts.h"
#include "decoding/line_scanner.h"
#include "decoding/telemetry_record.h"

namespace orvens {
namespace {

TEST(LayoutTables, EveryTableHoldsItsInvariants)
{
    // At least two tables are needed, since the check compares each table with the others and the
    // broken-table cases borrow from the second table.
    ASSERT_GE(kLayoutCount, 2u);
    for (std::size_t i = 0; i < kLayoutCount; ++i) {
        const LayoutTable& table = *kLayoutTables[i];
        SCOPED_TRACE(std::string("layout ") + table.Letter);
        // ProblemOf gets the table and its index and gives null when it finds nothing wrong,
        // otherwise a message; TableOf and IndexOf must then lead back to this same table.
        const char* problem = ProblemOf(table, i);
        EXPECT_EQ(problem, nullptr) << problem;
        EXPECT_EQ(TableOf(table.Layout), &table);
        EXPECT_EQ(IndexOf(table), i);

        // The texts a frame gives fit where the scanner and the record keep them.
        EXPECT_LE(table.FrameLength, int(FrameCapture::kCapacity));
        EXPECT_LE(table.TitleLength(), int(TitleText::kCapacity));
        EXPECT_LE(table.DataLength(), int(RawDataText::kCapacity));

        // A frame as long as the table reads, holding the highest digit everywhere: every slot
        // the table writes reads a full field, and its display rule can show the value.
        std::u32string frame(table.Marker);
        // The marker opens the frame and 'F' fills the rest up to FrameLength, so a two-character
        // field reads 255 and a one-character field 15, while a slot with no source reads 0; each
        // display rule must give text for the value SlotValue derives from that key.
        frame.resize(std::size_t(table.FrameLength), U'F');
        for (const SlotDefinition& slot : table.Slots) {
            SCOPED_TRACE(slot.Caption);
            const int key = FieldKey(slot.Source, frame);
            if (slot.Source.Kind == FieldKind::None) {
                EXPECT_EQ(key, 0);
                continue;
            }
            EXPECT_EQ(key, slot.Source.Width() == 2 ? 255 : 15);
            EXPECT_TRUE(DisplayText(slot.Display, SlotValue(slot, key)).has_value());
        }
    }
}

TEST(LayoutTables, FramesKeepEveryCharacterTheirTableReads)
{
    for (const LayoutTable* table : kLayoutTables) {
        SCOPED_TRACE(std::string("layout ") + table->Letter);
        // The longest header and data any frame of the layout has, and more after them.
        std::u32string line(table->Marker);
        // Each added character is the hex digit of its own 1-based position modulo 16, so a field
        // taken from the wrong place would not match; running five characters past FrameLength
        // shows that the scanner ends the frame at the table's length.
        for (int position = int(line.size()) + 1; position <= table->FrameLength + 5; ++position)
            line += U"0123456789ABCDEF"[position % 16];
        LineScanner scanner;
        for (const char32_t c : line)
            scanner.Feed(c);
        int hits = 0;
        // EndLine reports every frame found on the line; there must be exactly one, and it must
        // belong to this table.
        scanner.EndLine([&](const FrameHit& hit) {
            ++hits;
            EXPECT_EQ(hit.Table, table);
            EXPECT_EQ(hit.Frame, std::u32string_view(line).substr(0, table->FrameLength));
            const TelemetryRecord record = BuildRecord(hit);
            const RecordTexts texts = TextsOfFrame(hit);
            EXPECT_EQ(int(texts.TitleStart.size()), table->TitleStartLength);
            EXPECT_EQ(int(texts.Designation.size()), table->DesignationLength());
            EXPECT_EQ(int(record.Title.Size()), table->TitleLength());
            // DataStart is 1-based, hence the minus one, and the raw data runs DataLength
            // characters from there.
            EXPECT_EQ(record.RawData.View(),
                      std::u32string_view(line).substr(std::size_t(table->DataStart - 1),
                                                       std::size_t(table->DataLength())));
        });
        EXPECT_EQ(hits, 1);
    }
}

// Each case breaks one thing in a copy of the first table.
TEST(LayoutTables, TheCheckFindsBrokenTables)
{
    struct Case {
        const char* what;
        std::function<void(LayoutTable&)> breakIt;
    };
    // The slot cases index up to 20, so they assume the first table has at least 21 slots.
    const std::vector<Case> cases = {
        {"wrong place", [](LayoutTable& t) { t.Layout = static_cast<FrameLayout>(9); }},
        {"no letter", [](LayoutTable& t) { t.Letter = '1'; }},
        {"letter taken", [](LayoutTable& t) { t.Letter = kLayoutTables[1]->Letter; }},
        {"lower-case marker", [](LayoutTable& t) { t.Marker = U"qz4rx"; }},
        {"marker with a space", [](LayoutTable& t) { t.Marker = U"QZ 4"; }},
        {"marker with a colon", [](LayoutTable& t) { t.Marker = U"QZ:4"; }},
        {"marker inside another",
         [](LayoutTable& t) { t.Marker = kLayoutTables[1]->Marker.substr(1, 3); }},
        {"marker ending where another starts", [](LayoutTable& t) { t.Marker = U"XYZQ"; }},
        {"marker starting where another ends", [](LayoutTable& t) { t.Marker = U"RBXY"; }},
        {"marker holding another", [](LayoutTable& t) { t.Marker = U"XQZ4RBX"; }},
        {"designation in the marker", [](LayoutTable& t) { t.DesignationPosition = 3; }},
        {"designation in the data", [](LayoutTable& t) { t.DesignationEnd = t.DataStart; }},
        {"title past the header", [](LayoutTable& t) { t.TitleStartLength = t.DataStart; }},
        {"no data", [](LayoutTable& t) { t.FrameLength = t.DataStart - 1; }},
        {"frame too long", [](LayoutTable& t) { t.FrameLength = 300; }},
        {"field past the frame", [](LayoutTable& t) { t.Slots[0].Source = Byte(t.FrameLength); }},
        {"field in the header",
         [](LayoutTable& t) { t.Slots[0].Source = Nibble(t.DataStart - 1); }},
        {"two-bit mask", [](LayoutTable& t) { t.Slots[6].Source = Bit(t.DataStart, 3); }},
        {"mask on a byte", [](LayoutTable& t) { t.Slots[0].Source.Mask = 1; }},
        {"no caption", [](LayoutTable& t) { t.Slots[0].Caption = ""; }},
        {"missing unit text", [](LayoutTable& t) { t.Slots[0].Unit = nullptr; }},
        {"unit without a value",
         [](LayoutTable& t) {
             // The slot has an empty caption and a NotWritten source, yet a unit text of "h".
             t.Slots[20] = {"", "h", NotWritten, nullptr, Number};
         }},
        {"status without a word",
         [](LayoutTable& t) { t.Slots[6].Display = StatusWord("ON", ""); }},
        {"status with a unit", [](LayoutTable& t) { t.Slots[6].Unit = "V"; }},
    };
    // The markers above are made to clash with the second table's.
    ASSERT_EQ(kLayoutTables[1]->Marker, U"QZ4RB");
    for (const Case& c : cases) {
        // The copy keeps index 0, so ProblemOf compares it with the other tables just as it would
        // the original; the marker cases clash with "QZ4RB" by overlapping either end, lying
        // inside it or holding it.
        LayoutTable broken = *kLayoutTables[0];
        c.breakIt(broken);
        EXPECT_NE(ProblemOf(broken, 0), nullptr) << c.what;
    }
}

TEST(ShortText, SaysWhenATextDidNotFit)
{
    // Append gives false when a text did not fit whole but keeps what fits: "VWXYZ" into four
    // places leaves "VWXY", and once the text is full even one character is refused.
    ShortText<4> text;
    EXPECT_TRUE(text.Append(U"ABC"));
    EXPECT_TRUE(text.Append(U'D'));
    EXPECT_FALSE(text.Append(U'E'));
    EXPECT_FALSE(text.Append(U"F"));
    EXPECT_EQ(text.View(), U"ABCD");
    text.Clear();
    EXPECT_FALSE(text.Append(U"VWXYZ"));
    EXPECT_EQ(text.View(), U"VWXY");
}

}  // namespace
}  // namespace orvens
