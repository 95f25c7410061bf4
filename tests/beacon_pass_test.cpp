// The decoding pass over whole texts: headers, slot values and texts, failure cases, and the
// record store's counting.

#include <array>
#include <limits>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <QString>
#endif
#include <gtest/gtest.h>

#include "decoding/beacon_pass.h"

namespace orvens {
namespace {

// UTF-16 as an independent converter makes it, bytes that are not UTF-8 replaced.
std::u16string Utf16Of(const std::string& utf8)
{
#if defined(_WIN32)
    // MultiByteToWideChar treats a zero input length as an error, so empty text is returned
    // directly.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // UTF-8 never needs more UTF-16 units than it has bytes, so size units always suffice; the
    // resize then trims the buffer to the count actually written.
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    // Flags 0, without MB_ERR_INVALID_CHARS, replace invalid bytes with U+FFFD instead of failing.
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), size)));
    // wchar_t is 16 bits on Windows, so the element-wise copy keeps the UTF-16 code units
    // unchanged.
    return std::u16string(wide.begin(), wide.end());
#else
    // Qt replaces invalid UTF-8 in the same way, which gives the second entry point its own
    // independent input.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU16String();
#endif
}

// Decodes `utf8` through both entry points (UTF-8 bytes, and UTF-16 as the paste box holds it)
// and checks that they agree before returning the state.
DecodingState Decode(const std::string& utf8, DecodingState state = {})
{
    // The copy is taken before the first decode so that both paths start from the same record
    // count and store.
    DecodingState viaUtf16 = state;
    DecodeBeaconText(state, utf8);
    const std::u16string utf16 = Utf16Of(utf8);
    DecodeBeaconText(viaUtf16, utf16);
    EXPECT_EQ(state.RecordCount, viaUtf16.RecordCount);
    EXPECT_EQ(state.CurrentLayout, viaUtf16.CurrentLayout);
    // Every slot of the store is compared, empty ones included, so a record that appears on only
    // one path is caught.
    for (int n = 1; n <= kStoreCapacity; ++n)
        EXPECT_TRUE(*state.Store.Record(n) == *viaUtf16.Store.Record(n)) << "record " << n;
    return state;
}

std::string Utf8(std::u32string_view text) { return ToUtf8(text); }

const TelemetryRecord& RecordOf(const DecodingState& state, int n)
{
    // Dereferenced without a check: only numbers from 1 to kStoreCapacity have a record, as the
    // end of EveryPassAppendsAndCountsPastTheStore shows.
    return *state.Store.Record(n);
}

// Texts of every slot of `record` under `layout`'s display rules.
std::array<std::string, kSlotCount> Texts(const TelemetryRecord& record, const LayoutTable& layout)
{
    std::array<std::string, kSlotCount> texts;
    for (int slot = 0; slot < kSlotCount; ++slot)
        texts[slot] = DisplayText(layout.Slots[slot].Display, record.Value[slot]).value_or("?");
    return texts;
}

// Both lines are lower case with spaces; the decoder upper-cases them and drops the spaces, giving
// the titles and data below. A carries 16 hex digits, B 20.
const std::string kLineA = "10:15:30 qz4ra x abcde 7 1a2b3c4d5e6f7a8b";
const std::string kLineB = "10:15:30 qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d";

TEST(DecodeBeaconText, WorkedExampleLayoutA)
{
    const DecodingState state = Decode(kLineA);
    ASSERT_EQ(state.RecordCount, 1);
    EXPECT_EQ(state.CurrentLayout, FrameLayout::A);
    const TelemetryRecord& r = RecordOf(state, 1);
    EXPECT_EQ(Utf8(r.RxTime.View()), "10:15");
    EXPECT_EQ(Utf8(r.Title.View()), "QZ4RAX ( ORVEN 7)");
    EXPECT_EQ(Utf8(r.RawData.View()), "1A2B3C4D5E6F7A8B");

    const double values[] = {0.5079, -1659.9512, 24.6809, 89, 80.5, 37.5106, 0, 1, 1, 1, 1,
                             0,      1,          0,       1,  0,    0,       0, 11, 0, 0};
    // The tolerance of 0.00005 matches the four decimals of the expected values.
    for (int slot = 0; slot < kSlotCount; ++slot)
        EXPECT_NEAR(r.Value[slot], values[slot], 0.00005) << "slot " << slot;
    const std::array<std::string, kSlotCount> texts{
        "0.51", "-1659.95", "24.68", "89.00", "80.50", "37.51", "TRBL", "RESV", "MISS", "NORM",
        "NORM", "0.00",     "SUN",   "DARK",  "SUN",   "DARK",  "DARK", "NO",   "11",   "0.00",
        "0.00"};
    EXPECT_EQ(Texts(r, LayoutA), texts);
}

TEST(DecodeBeaconText, WorkedExampleLayoutB)
{
    const DecodingState state = Decode(kLineB);
    ASSERT_EQ(state.RecordCount, 1);
    EXPECT_EQ(state.CurrentLayout, FrameLayout::B);
    const TelemetryRecord& r = RecordOf(state, 1);
    EXPECT_EQ(Utf8(r.RxTime.View()), "10:15");
    EXPECT_EQ(Utf8(r.Title.View()), "QZ4RBX ( ORVEN 12)");
    EXPECT_EQ(Utf8(r.RawData.View()), "1A2B3C4D5E6F7A8B9C0D");

    const double values[] = {0.5078, -4103.6364, 60.1739, 89, 80.5, -56.3502, 69.1697,
                             139,    1,          0,       0,  1,    1,        1,
                             0,      0,          0,       0,  0,    0,        13};
    for (int slot = 0; slot < kSlotCount; ++slot)
        EXPECT_NEAR(r.Value[slot], values[slot], 0.00005) << "slot " << slot;
    const std::array<std::string, kSlotCount> texts{
        "0.51", "-4103.64", "60.17", "89.00", "80.50", "-56.35", "69.17",
        "139.00", "OFF",    "NOTH",  "NOM",   "NOM",   "NOM",    "SUC",
        "ECL",  "ECL",      "ECL",   "ECL",   "ECL",   "FAIL",   "13"};
    EXPECT_EQ(Texts(r, LayoutB), texts);
}

// With only the marker present, every field reads as zero, so the slots show what each conversion
// makes of zero, e.g. -2500.00 and 228.94.
TEST(DecodeBeaconText, AFrameEndingAtItsMarkerReadsEveryFieldAsZero)
{
    struct Case {
        std::string line;
        const LayoutTable* layout;
        std::string title;
        std::array<std::string, kSlotCount> texts;
    };
    const Case cases[] = {
        {"x QZ4RA", &LayoutA, "QZ4RA ( ORVEN )",
         {"0.00", "-2500.00", "228.94", "0.00", "0.00", "228.94", "TRBL", "NOTH", "NOM", "KILL",
          "KILL", "0.00", "DARK", "DARK", "DARK", "DARK", "DARK", "NO", "0", "0.00", "0.00"}},
        {"x QZ4RB", &LayoutB, "QZ4RB ( ORVEN )",
         {"0.00", "-6136.36", "228.94", "0.00", "0.00", "-273.20", "-50.00", "0.00", "ON",
          "NOTH", "NOM", "KILL", "KILL", "FAIL", "ECL", "ECL", "ECL", "ECL", "ECL", "FAIL",
          "0"}},
    };
    for (const Case& c : cases) {
        const DecodingState state = Decode(c.line);
        ASSERT_EQ(state.RecordCount, 1);
        const TelemetryRecord& r = RecordOf(state, 1);
        EXPECT_EQ(Utf8(r.RxTime.View()), "");
        EXPECT_EQ(Utf8(r.Title.View()), c.title);
        EXPECT_EQ(Utf8(r.RawData.View()), "");
        EXPECT_EQ(Texts(r, *c.layout), c.texts);
    }
}

TEST(DecodeBeaconText, HeaderFieldsOfUnusualLines)
{
    struct Case {
        const char* name;
        std::string text;
        // Per record: rx time, title, raw data.
        std::vector<std::array<std::string, 3>> records;
    };
    const Case cases[] = {
        {"date ahead of the time", "2018-08-28 10:15:30 QZ4RA X ABCDE 7 1A",
         {{"10:15", "QZ4RAX ( ORVEN 7)", "1A"}}},
        {"one-digit hour", "9:15:30 QZ4RA X ABCDE 7 1A", {{"", "QZ4RAX ( ORVEN 7)", "1A"}}},
        {"colon at position 1", ":15 QZ4RA", {{"", "QZ4RA ( ORVEN )", ""}}},
        {"no colon", "QZ4RAXABCDE7", {{"", "QZ4RAX ( ORVEN 7)", ""}}},
        {"colon after the marker", "QZ4RAXABCDE7 12:34", {{"12:34", "QZ4RAX ( ORVEN 7)", "12:34"}}},
        {"colon near the line end", "QZ4RA 1:", {{"A1:", "QZ4RA1 ( ORVEN )", ""}}},
        {"line ends inside the title", "QZ4RAX ABC", {{"", "QZ4RAX ( ORVEN )", ""}}},
        {"lower case", "10:15 qz4rb x abcd 1f 9c", {{"10:15", "QZ4RBX ( ORVEN 1F)", "9C"}}},
        {"marker split by spaces", "10:15 q z 4 r a x abcde 7 ff",
         {{"10:15", "QZ4RAX ( ORVEN 7)", "FF"}}},
        {"a tab shifts every later position", "10:15 QZ4RA\tXABCDE71A2B",
         {{"10:15", "QZ4RA\t ( ORVEN E)", "71A2B"}}},
        {"data past the frame is ignored", "QZ4RAXABCDE71A2B3C4D5E6F7A8BFFFF",
         {{"", "QZ4RAX ( ORVEN 7)", "1A2B3C4D5E6F7A8B"}}},
        {"both markers: A first, B from the rest of the line",
         "10:15 QZ4RA X ABCDE 7 11 QZ4RB Y ABCD 12 22",
         {{"10:15", "QZ4RAX ( ORVEN 7)", "11QZ4RBYABCD1222"}, {"", "QZ4RBY ( ORVEN 12)", "22"}}},
        {"both markers: B takes the first colon after the A marker",
         "10:15 QZ4RA 1 QZ4RB 2 20:45", {{"10:15", "QZ4RA1 ( ORVEN 2)", "20:45"},
                                       {"20:45", "QZ4RB2 ( ORVEN 5)", ""}}},
        {"B only before A gives no B record", "QZ4RB Y ABCD 12 22 QZ4RA X ABCDE 7",
         {{"", "QZ4RAX ( ORVEN 7)", ""}}},
        {"B before and after A: the one after counts", "QZ4RB1 QZ4RA2 QZ4RB3ABCD45 67",
         {{"", "QZ4RA2 ( ORVEN 3)", "ABCD4567"}, {"", "QZ4RB3 ( ORVEN 45)", "67"}}},
        {"a marker twice gives one record", "QZ4RA1 QZ4RA2", {{"", "QZ4RA1 ( ORVEN 2)", ""}}},
        {"a restarted stem still matches", "QZ4QZ4RQZ4RA X", {{"", "QZ4RAX ( ORVEN )", ""}}},
        {"frame in the middle of the line", "abc 10:15 de QZ4RB Z ABCD 99 AB",
         {{"10:15", "QZ4RBZ ( ORVEN 99)", "AB"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodingState state = Decode(c.text);
        // ASSERT ends this test on a count mismatch before records[i] is read past the end.
        ASSERT_EQ(state.RecordCount, static_cast<int>(c.records.size()));
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const TelemetryRecord& r = RecordOf(state, static_cast<int>(i) + 1);
            EXPECT_EQ(Utf8(r.RxTime.View()), c.records[i][0]) << "record " << i + 1;
            EXPECT_EQ(Utf8(r.Title.View()), c.records[i][1]) << "record " << i + 1;
            EXPECT_EQ(Utf8(r.RawData.View()), c.records[i][2]) << "record " << i + 1;
        }
    }
}

TEST(DecodeBeaconText, EveryLineBreakEndsALine)
{
    struct Case {
        const char* name;
        std::string text;
        int records;
    };
    const Case cases[] = {
        {"empty box", "", 0},
        {"CR LF", kLineA + "\r\n" + kLineB + "\r\n" + kLineA, 3},
        {"lone LF", kLineA + "\n" + kLineB + "\n" + kLineA + "\n", 3},
        {"lone CR", kLineA + "\r" + kLineB + "\r" + kLineA, 3},
        {"mixed, with empty lines", "\r\n" + kLineA + "\n\n\r" + kLineB + "\r\n\r\n", 2},
        {"CR CR LF is two breaks", kLineA + "\r\r\n" + kLineA, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text).RecordCount, c.records) << c.name;

    // A line break never takes a frame position: the second frame reads like the first.
    const DecodingState state = Decode(kLineA + "\n" + kLineA);
    // Equal records show that the frame positions restart on the second line and do not run on
    // from the first.
    EXPECT_TRUE(RecordOf(state, 1) == RecordOf(state, 2));
}

TEST(DecodeBeaconText, UpperCasingKeepsEveryPosition)
{
    // "ß" upper-cases to "SS" in full case mapping, which would shift the designation;
    // "ÿ" upper-cases to "Ÿ", a character of another block, and stays one character.
    const DecodingState state = Decode("10:15 qz4raß abcde 7 ÿa ff");
    const TelemetryRecord& r = RecordOf(state, 1);
    EXPECT_EQ(Utf8(r.Title.View()), "QZ4RAß ( ORVEN 7)");
    EXPECT_EQ(Utf8(r.RawData.View()), "ŸAFF");
    // The first data position holds the upper-cased "ÿ", which is no hex digit, so the field reads
    // 0.
    EXPECT_EQ(r.Value[0], 0);   // "Ÿ" is no digit
    // The second field is FF: 2.5 * 16 * 255 / 4095 * 1000 - 1250, doubled.
    EXPECT_EQ(r.Value[1], (2.5 * 16 * 0xFF / 4095 * 1000 - 1250) * 2);
}

TEST(DecodeBeaconText, ACharacterOutsideTheBmpIsOnePosition)
{
    // In UTF-16 the character is a surrogate pair, yet both entry points, which Decode makes
    // agree, count it as one position.
    const DecodingState state = Decode("a\U0001F6F0:15:30 QZ4RA\U0001F6F0ABCDE\U0001F6F0ff");
    const TelemetryRecord& r = RecordOf(state, 1);
    EXPECT_EQ(Utf8(r.RxTime.View()), "A\U0001F6F0:15");
    EXPECT_EQ(Utf8(r.Title.View()), "QZ4RA\U0001F6F0 ( ORVEN \U0001F6F0)");
    EXPECT_EQ(Utf8(r.RawData.View()), "FF");
    // The first field is FF: 2.5 * 16 * 255 / 4095 * 2.
    EXPECT_EQ(r.Value[0], 2.5 * 16 * 255 / 4095 * 2);
}

TEST(DecodeBeaconText, InvalidTextStillDecodes)
{
    // DecodeBeaconText is called directly on one state, so each entry point sees only its own
    // input and the records accumulate: counts 1, 2 and 3.
    DecodingState state;
    // Invalid UTF-8: each broken part becomes one U+FFFD and takes one position: C3, FF and
    // the unfinished E2 82 are three characters, the cut-off F0 9F 98 at the end a fourth.
    DecodeBeaconText(state, std::string_view("QZ4RA\xC3\xFF\xE2\x82" "ABCDE7FF\xF0\x9F\x98"));
    ASSERT_EQ(state.RecordCount, 1);
    EXPECT_EQ(Utf8(RecordOf(state, 1).Title.View()), "QZ4RA\uFFFD ( ORVEN D)");
    EXPECT_EQ(Utf8(RecordOf(state, 1).RawData.View()), "E7FF\uFFFD");

    // Lone surrogates in UTF-16 count one position each.
    const std::u16string lone = u"QZ4RA\xD800XXXX\xDC00" u"7FF";
    DecodeBeaconText(state, lone);
    ASSERT_EQ(state.RecordCount, 2);
    EXPECT_EQ(Utf8(RecordOf(state, 2).Title.View()), "QZ4RA\uFFFD ( ORVEN 7)");
    EXPECT_EQ(RecordOf(state, 2).Value[0], 2.5 * 16 * 255 / 4095 * 2);

    // The explicit length keeps the seven NULs, which a char pointer would end at; 5 + 7 + 2 = 14
    // bytes.
    const std::string nuls("QZ4RA\0\0\0\0\0\0\0FF", 14);
    DecodeBeaconText(state, nuls);
    // NULs count as ordinary characters, so the line still makes a frame.
    EXPECT_EQ(state.RecordCount, 3);
}

// Records of every frame in `utf8`, fed to the streaming scanner in two chunks cut at `cut`.
std::vector<TelemetryRecord> StreamedRecords(std::string_view utf8, std::size_t cut)
{
    std::vector<TelemetryRecord> records;
    // Captured by reference: every chunk's frames go into the same vector.
    const auto onFrame = [&records](const FrameHit& hit) { records.push_back(BuildRecord(hit)); };
    Utf8LineScanner scanner;
    scanner.Feed(utf8.substr(0, cut), onFrame);
    scanner.Feed(utf8.substr(cut), onFrame);
    // Finish is needed because the text ends without a line break; its last line "QZ4RB" plus a
    // broken byte is reported only there.
    scanner.Finish(onFrame);
    return records;
}

TEST(Utf8LineScanner, ChunkBoundariesChangeNothing)
{
    // CR LF pairs, multi-byte characters and broken sequences, each of which a cut may split.
    const std::string text = "10:15 QZ4RA\xC3\xA9" "BCDE7FF\r\n\xF0\x9F\x9B\xB0:1:2 QZ4RB "
                             "\xE2\x82" "ABCD12\xF4\x90 9\r\rqz4ra\n\r\nQZ4RB\xC3";
    // A cut at the end puts the whole text in the first chunk and an empty second chunk, which
    // serves as the reference.
    const std::vector<TelemetryRecord> whole = StreamedRecords(text, text.size());
    ASSERT_EQ(whole.size(), 4u);
    // Every cut from 0 to the end is tried, so each CR LF pair and each multi-byte or broken
    // sequence gets split at each of its bytes.
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_TRUE(StreamedRecords(text, cut) == whole) << "cut at byte " << cut;
}

TEST(RecordStore, EveryPassAppendsAndCountsPastTheStore)
{
    const std::string three = kLineA + "\r\n" + kLineB + "\r\n" + kLineA;
    DecodingState state = Decode(three);
    EXPECT_EQ(state.RecordCount, 3);
    // Typing on a new last line decodes the same three frames again.
    state = Decode(three + "\r\n", state);
    EXPECT_EQ(state.RecordCount, 6);
    EXPECT_TRUE(RecordOf(state, 1) == RecordOf(state, 4));
    EXPECT_TRUE(RecordOf(state, 2) == RecordOf(state, 5));
    // Record 7 is still the default record.
    EXPECT_TRUE(*state.Store.Record(7) == TelemetryRecord{});

    // An empty box changes nothing.
    state = Decode("", state);
    EXPECT_EQ(state.RecordCount, 6);
    // The layout stays that of the last frame decoded, the third line's A.
    EXPECT_EQ(state.CurrentLayout, FrameLayout::A);

    std::string many;
    // Six records so far plus 94 gives exactly 100, the store's capacity, as the loop and the null
    // checks below show.
    for (int i = 0; i < 94; ++i)
        many += kLineA + "\r\n";
    state = Decode(many, state);
    ASSERT_EQ(state.RecordCount, 100);
    EXPECT_EQ(Utf8(RecordOf(state, 100).Title.View()), "QZ4RAX ( ORVEN 7)");

    // The 101st frame is counted and sets the layout, but no record changes.
    const DecodingState before = state;
    state = Decode(kLineB, state);
    EXPECT_EQ(state.RecordCount, 101);
    EXPECT_EQ(state.CurrentLayout, FrameLayout::B);
    for (int n = 1; n <= kStoreCapacity; ++n)
        EXPECT_TRUE(RecordOf(state, n) == RecordOf(before, n));
    // Record numbers start at 1; both 0 and one past the capacity give no record.
    EXPECT_EQ(state.Store.Record(0), nullptr);
    EXPECT_EQ(state.Store.Record(101), nullptr);
}

TEST(RecordStore, TheCountStopsAtItsLargestValue)
{
    DecodingState state;
    // One below the maximum: the first of the three frames reaches it and the other two leave it
    // there, while each frame still sets the layout.
    state.RecordCount = std::numeric_limits<std::int32_t>::max() - 1;
    DecodeBeaconText(state, std::string_view("QZ4RA\nQZ4RB\nQZ4RA"));
    EXPECT_EQ(state.RecordCount, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(state.CurrentLayout, FrameLayout::A);
}

TEST(PanelTexts, CaptionsAndUnitsFollowTheLastFrame)
{
    DecodingState state;
    // Before any frame there is no layout, so slots have neither caption nor unit.
    EXPECT_EQ(PanelCaption(state, 0), std::nullopt);
    EXPECT_EQ(PanelUnit(state, 0), std::nullopt);

    DecodeBeaconText(state, std::string_view(kLineB));
    EXPECT_EQ(PanelCaption(state, 20), "Time after Reset");
    EXPECT_EQ(PanelUnit(state, 6), "C");
    EXPECT_EQ(PanelUnit(state, 7), "C");
    EXPECT_EQ(PanelUnit(state, 20), "h");

    // A layout A frame after a layout B frame clears the units it gives no slot.
    DecodeBeaconText(state, std::string_view(kLineA));
    EXPECT_EQ(PanelCaption(state, 6), "Share MEM");
    EXPECT_EQ(PanelUnit(state, 6), "");
    EXPECT_EQ(PanelUnit(state, 7), "");
    EXPECT_EQ(PanelUnit(state, 20), "");
    EXPECT_EQ(PanelCaption(state, 19), "");
    EXPECT_EQ(PanelCaption(state, 20), "");
    EXPECT_EQ(PanelUnit(state, 0), "V");
    // With an empty unit no brackets are added.
    EXPECT_EQ(CaptionWithUnit(*PanelCaption(state, 6), *PanelUnit(state, 6)), "Share MEM");
    EXPECT_EQ(CaptionWithUnit(*PanelCaption(state, 0), *PanelUnit(state, 0)),
              "Battery Volt [V]");
    // Trailing blanks of the caption are dropped; the unit is kept as given, inner blanks and all.
    EXPECT_EQ(CaptionWithUnit("Temp   ", " C "), "Temp [ C ]");
    // Slots run from 0 to 20; 21 and -1 give nullopt.
    EXPECT_EQ(PanelCaption(state, 21), std::nullopt);
    EXPECT_EQ(PanelUnit(state, -1), std::nullopt);
}

TEST(LayoutTables, BatteryVoltageDividesByTheLayoutsOwnFullScale)
{
    // Field C0 is 192.
    EXPECT_NEAR(LayoutA.Slots[0].Convert(192), 3.7509, 0.00005);
    EXPECT_EQ(LayoutB.Slots[0].Convert(192), 3.75);
}

}  // namespace
}  // namespace orvens
