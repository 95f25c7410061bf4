/*
 * Field readers and thermistor curves for the layouts' conversions. HexField and NibbleBit read
 * through HexFieldKey, whose careful path is HexFieldKeySlow. ThermistorCurve takes the first row
 * whose bound the count exceeds.
 */
#include "decoding/conversions.h"

#include <array>
#include <limits>

namespace orvens {

namespace {

// Marks a last row. ThermistorCurve stops one row short of the end, so this bound is never
// compared.
constexpr double kOtherwise = std::numeric_limits<double>::quiet_NaN();

// clang-format off
constexpr std::array<CurveSegment, 4> kBatteryCurveA{{
    {3553, [](double count) { return (count - 3553) / 41; }},
    {3057, [](double count) { return (3553 - count) / 41; }},
    {1202, [](double count) { return (3539 - count) / 47; }},
    {kOtherwise, [](double count) { return (1076 - count) * 10 / 47; }},
}};

// Worked: count 1000 is not above 3553, 3057 or 1202 but is above 506, so it reads (2344 - 1000) /
// 23 = 58.43 degrees.
constexpr std::array<CurveSegment, 5> kTrxCurveA{{
    {3553, [](double count) { return (count - 3553) / 41; }},
    {3057, [](double count) { return (3553 - count) / 41; }},
    {1202, [](double count) { return (3539 - count) / 47; }},
    {506,  [](double count) { return (2344 - count) / 23; }},
    {kOtherwise, [](double count) { return (1076 - count) * 10 / 47; }},
}};

// No row above 3553: the warm end keeps falling below zero.
constexpr std::array<CurveSegment, 4> kBatteryCurveB{{
    {3057, [](double count) { return (3553 - count) / 41; }},
    {1202, [](double count) { return (3539 - count) / 47; }},
    {506,  [](double count) { return (2344 - count) / 23; }},
    {kOtherwise, [](double count) { return (1076 - count) * 10 / 47; }},
}};
// clang-format on

}  // namespace

const CurveSet BatteryCurveA{kBatteryCurveA};
const CurveSet TrxCurveA{kTrxCurveA};
const CurveSet BatteryCurveB{kBatteryCurveB};

double HexField(FrameText frame, int position, int length)
{
    return HexFieldKey(frame, position, length);
}

int HexFieldKeySlow(FrameText frame, int position, int length)
{
    if (position < 1 || length < 1)
        return 0;
    const auto start = static_cast<std::size_t>(position - 1);
    if (start >= frame.size())
        return 0;
    const FrameText piece = frame.substr(start, static_cast<std::size_t>(length));
    int value = 0;
    for (char32_t c : piece) {
        // Skipped characters still use up the field's length: "3G" reads 3.
        if (c == U'\t' || c == U'\n')
            continue;
        const int digit = HexDigitOf(c);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

double NibbleBit(FrameText frame, int position, int mask)
{
    if (mask <= 0)
        return 0;
    const int nibble = HexFieldKey(frame, position, 1);
    // Nibble C with mask 4 gives 4 / 4 = 1, and nibble 3 gives 0.
    const int bit = (nibble & mask) / mask;  // whole: a set bit of a one-bit mask reads 1
    return bit;
}

double CountField(FrameText frame, int position) { return HexField(frame, position, 2) * 16; }

double ThermistorCurve(double count, CurveSet set)
{
    if (set.empty())
        return 0;
    for (std::size_t row = 0; row + 1 < set.size(); ++row) {
        // Strictly above: count 3553 in TrxCurveA falls to the second row and reads (3553 - 3553)
        // / 41 = 0.
        if (count > set[row].Above)
            return set[row].Degrees(count);
    }
    return set.back().Degrees(count);
}

double HalfDegreeByte(double b)
{
    // Bytes 0 to 15 read 0 to 7.5, and byte 250 reads (255 - 250) / 2 = 2.5.
    if (b < 16)
        return b / 2;
    return (255 - b) / 2;
}

}  // namespace orvens
