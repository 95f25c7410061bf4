// Sensor conversions and display rules against the satellite's reference values.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "decoding/conversions.h"
#include "decoding/display.h"

namespace orvens {
namespace {

// Reference values are quoted to four decimals.
void ExpectNear4(double actual, double expected)
{
    // The tolerance is half a unit in the fourth decimal, so a result passes only if it rounds to
    // the quoted reference.
    EXPECT_NEAR(actual, expected, 0.00005) << "actual " << actual;
}

// Positions are 1-based, and a field running past the frame's end is cut short: "xA" read at
// position 2 for two digits sees only "A" and gives 10. Reading stops at the first character that
// is not a hex digit. Lower-case digits count. A leading tab is passed over, while a carriage
// return or line feed is not. A position past the end gives 0.
TEST(HexField, ReadsDigitsUntilTheFirstOtherCharacter)
{
    struct Case {
        std::u32string frame;
        int position;
        int length;
        double expected;
    };
    const Case cases[] = {
        {U"00", 1, 2, 0},
        {U"FF", 1, 2, 255},
        {U"7F", 1, 2, 127},
        {U"0A", 1, 2, 10},
        {U"xA", 2, 2, 10},
        {U"5G", 1, 2, 5},
        {U"G5", 1, 2, 0},
        {U"?", 1, 2, 0},
        {U"", 1, 2, 0},
        {U"12", 3, 2, 0},
        {U"ff", 1, 2, 255},
        {U"\t5", 1, 2, 5},
        {U"5\t", 1, 2, 5},
        {U"\n\t", 1, 2, 0},
        {U"\r5", 1, 2, 0},
        {U"ABC", 2, 1, 11},
        {U"9", 1, 1, 9},
        {U"1A2B", 3, 2, 0x2B},
        {U"\U0001F600"
         U"5",
         1, 2, 0},  // a character outside the BMP is one position
        {U"\U0001F600"
         U"5",
         2, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexField(c.frame, c.position, c.length), c.expected)
            << "position " << c.position << " length " << c.length;
}

// Every case reads the character at position 1; "9" is binary 1001, so masks 8 and 1 give 1 and
// masks 4 and 2 give 0, while a character that is not a hex digit, or no character at all, gives 0
// for each mask.
TEST(NibbleBit, ReadsEachBitOfOneCharacterSeparately)
{
    struct Case {
        std::u32string frame;
        double bits[4];  // masks 8, 4, 2, 1
    };
    const Case cases[] = {
        {U"9", {1, 0, 0, 1}}, {U"C", {1, 1, 0, 0}}, {U"F", {1, 1, 1, 1}},
        {U"Z", {0, 0, 0, 0}}, {U"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const int masks[] = {8, 4, 2, 1};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(NibbleBit(c.frame, 1, masks[i]), c.bits[i]) << "mask " << masks[i];
    }
}

TEST(CountField, ShiftsTheByteByFourBits)
{
    // The two digits are read as one byte and shifted left four bits: 0xFF is 255, and 255 * 16 =
    // 4080.
    EXPECT_EQ(CountField(U"FF", 1), 4080);
    EXPECT_EQ(CountField(U"01", 1), 16);
    EXPECT_EQ(CountField(U"", 1), 0);
}

TEST(ThermistorCurve, EachSetAroundEveryThreshold)
{
    struct Case {
        const char32_t* field;
        double batteryA, trxA, batteryB;
    };
    // Each byte's count falls next to a row threshold. 0x4B is 75, a count of 1200, where set A
    // gives (1076 - 1200) * 10 / 47 = -26.3830 and the TRX set gives (2344 - 1200) / 23 = 49.7391.
    // Above 3553 set B gives the negative of set A, so 0xDF, count 3568, gives -0.3659.
    const Case cases[] = {
        {U"DE", 0.0244, 0.0244, 0.0244},     {U"DF", 0.3659, 0.3659, -0.3659},
        {U"FF", 12.8537, 12.8537, -12.8537}, {U"BF", 10.2766, 10.2766, 10.2766},
        {U"C0", 11.7317, 11.7317, 11.7317},  {U"4B", -26.3830, 49.7391, 49.7391},
        {U"4C", 49.4255, 49.4255, 49.4255},  {U"1F", 123.4043, 123.4043, 123.4043},
        {U"20", 120.0000, 79.6522, 79.6522}, {U"00", 228.9362, 228.9362, 228.9362},
        {U"3C", 24.6809, 60.1739, 60.1739},  {U"6F", 37.5106, 37.5106, 37.5106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field, c.field + 2));
        const double count = CountField(c.field, 1);
        ExpectNear4(ThermistorCurve(count, BatteryCurveA), c.batteryA);
        ExpectNear4(ThermistorCurve(count, TrxCurveA), c.trxA);
        ExpectNear4(ThermistorCurve(count, BatteryCurveB), c.batteryB);
    }
}

TEST(ThermistorCurve, ACountEqualToAThresholdTakesTheNextRow)
{
    for (CurveSet set : {BatteryCurveA, TrxCurveA, BatteryCurveB}) {
        // 3553 and 3057 are thresholds in all three sets; at 3553 the result is exactly 0, one
        // count above the 3552 that 0xDE gives.
        EXPECT_EQ(ThermistorCurve(3553, set), 0);
        ExpectNear4(ThermistorCurve(3057, set), 10.2553);
    }
    // At 1202 the sets use the same formulas that gave the values for 0x4B at count 1200.
    EXPECT_EQ(ThermistorCurve(1202, BatteryCurveA), (1076.0 - 1202) * 10 / 47);
    EXPECT_EQ(ThermistorCurve(1202, TrxCurveA), (2344.0 - 1202) / 23);
}

TEST(HalfDegreeByte, CountsUpBelowSixteenAndDownFromIt)
{
    // Bytes below 16 count up as byte / 2; from 16 on they count down from 255 as (255 - byte) /
    // 2, so 16 gives 119.5 and 254 gives 0.5.
    const std::pair<double, double> cases[] = {
        {0, 0}, {15, 7.5}, {16, 119.5}, {240, 7.5}, {254, 0.5}, {255, 0},
    };
    for (auto [byte, degrees] : cases)
        EXPECT_EQ(HalfDegreeByte(byte), degrees) << "byte " << byte;
}

TEST(FormatNumber, TwoDecimalsWithTheGivenSeparatorAndNoGrouping)
{
    struct Case {
        double value;
        const char* separator;
        const char* expected;
    };
    // A negative value that rounds to zero prints without a sign, and the separator is copied as
    // given, even when it is several bytes of UTF-8.
    const Case cases[] = {
        {0.5079, ".", "0.51"},
        {-1659.9512, ".", "-1659.95"},
        {228.936, ".", "228.94"},
        {1, ".", "1.00"},
        {0, ".", "0.00"},
        {-0.0, ".", "0.00"},
        {-0.001, ".", "0.00"},
        {1234567.891, ".", "1234567.89"},
        {-6136.363636, ",", "-6136,36"},
        {0.5079, ",", "0,51"},
        {12.5, "\xD9\xAB",
         "12\xD9\xAB"
         "50"},  // a separator of more than one byte
        // Exact binary halves round away from zero.
        {0.125, ".", "0.13"},
        {-0.125, ".", "-0.13"},
        {2.375, ".", "2.38"},
        {0.005, ".", "0.01"},  // just above the half as a double
        {1e20, ".", "100000000000000000000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.separator), c.expected) << "value " << c.value;
}

TEST(FormatWhole, RoundsHalvesToEvenAndFailsOutsideItsWidth)
{
    struct Case {
        double value;
        int bits;
        std::optional<std::string> expected;
    };
    // A value is rounded half to even and must then fit a signed integer of the given bit width,
    // or the result is empty: 32767.5 rounds to 32768, one past the 16-bit maximum, and -32768.6
    // rounds to -32769. NaN and infinity are empty too.
    const Case cases[] = {
        {11, 32, "11"},
        {2.5, 32, "2"},
        {3.5, 32, "4"},
        {-2.5, 32, "-2"},
        {-7.6, 16, "-8"},
        {32767, 16, "32767"},
        {32767.5, 16, std::nullopt},  // rounds to 32768
        {-32768, 16, "-32768"},
        {-32768.6, 16, std::nullopt},
        {2147483647, 32, "2147483647"},
        {2147483648.0, 32, std::nullopt},
        {-2147483648.0, 32, "-2147483648"},
        {NAN, 32, std::nullopt},
        {INFINITY, 16, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatWhole(c.value, c.bits), c.expected)
            << "value " << c.value << " bits " << c.bits;
}

TEST(DisplayText, StatusWordsNeedExactlyOne)
{
    // Only a value exactly equal to 1 shows the first word; any other, even 1.0000001, shows the
    // second.
    const DisplayRule rule = StatusWord("SUN", "DARK");
    EXPECT_EQ(DisplayText(rule, 1), "SUN");
    EXPECT_EQ(DisplayText(rule, 0), "DARK");
    EXPECT_EQ(DisplayText(rule, 1.0000001), "DARK");
    EXPECT_EQ(DisplayText(rule, 2), "DARK");
}

}  // namespace
}  // namespace orvens
