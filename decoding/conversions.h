#pragma once
// Sensor conversions shared by the frame layouts. All are pure and total: no text makes them
// fail. Arithmetic is in doubles, each formula evaluated left to right as the sensor sheet
// writes it, so that results match the reference values to the last digit.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace orvens {

// Frame text: upper-cased, without spaces, starting with the marker at position 1.
using FrameText = std::u32string_view;

// Value of the hexadecimal field of `length` (1 or 2) characters at frame position `position`
// (from 1). Digits are read from the first character; tabs and line feeds are passed over,
// any other character ends the number. A field the text does not reach reads as 0.
double HexField(FrameText frame, int position, int length);

// 0..15 for a hexadecimal digit in either case, else -1. A table rather than comparisons:
// frame data mixes digits and letters at random, which no branch predicts.
inline constexpr auto kHexDigits = [] {
    std::array<signed char, 128> digits{};
    for (int c = 0; c < 128; ++c) {
        digits[static_cast<std::size_t>(c)] =
            c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
            : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
            : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                                   : -1;
    }
    return digits;
}();
inline int HexDigitOf(char32_t c) { return c < 128 ? kHexDigits[c] : -1; }

// The same number as an integer: 0..255 for two characters, 0..15 for one.
int HexFieldKeySlow(FrameText frame, int position, int length);
inline int HexFieldKey(FrameText frame, int position, int length)
{
    // Nearly every field is plain digits; anything else takes the careful way.
    const auto start = static_cast<std::size_t>(position - 1);
    if (position >= 1 && length == 2 && start + 1 < frame.size()) {
        const int high = HexDigitOf(frame[start]);
        const int low = HexDigitOf(frame[start + 1]);
        if ((high | low) >= 0)
            return high * 16 + low;
    } else if (position >= 1 && length == 1 && start < frame.size()) {
        const int digit = HexDigitOf(frame[start]);
        if (digit >= 0)
            return digit;
    }
    return HexFieldKeySlow(frame, position, length);
}

// One bit of the nibble at `position`: 1 when (nibble AND mask) is set, else 0.
double NibbleBit(FrameText frame, int position, int mask);

// The 12-bit converter count whose upper 8 bits the two-character field carries.
double CountField(FrameText frame, int position);

// One row of a thermistor curve: applies when count > Above. The last row of a set applies
// when no other row does; its Above is not read.
struct CurveSegment {
    double Above;
    double (*Degrees)(double count);
};
using CurveSet = std::span<const CurveSegment>;

extern const CurveSet BatteryCurveA;
extern const CurveSet TrxCurveA;
extern const CurveSet BatteryCurveB;

double ThermistorCurve(double count, CurveSet set);

// A byte in half-degree steps; bytes from 16 on count down from 255.
double HalfDegreeByte(double b);

}  // namespace orvens
