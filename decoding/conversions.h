#pragma once
// Sensor conversions shared by the frame layouts. All are pure and total: no text makes them
// fail. Arithmetic is in doubles, each formula evaluated left to right as the sensor sheet
// writes it, so that results match the reference values to the last digit.

#include <span>
#include <string_view>

namespace orvens {

// Frame text: upper-cased, without spaces, starting with the marker at position 1.
using FrameText = std::u32string_view;

// Value of the hexadecimal field of `length` (1 or 2) characters at frame position `position`
// (from 1). Digits are read from the first character; tabs and line feeds are passed over,
// any other character ends the number. A field the text does not reach reads as 0.
double HexField(FrameText frame, int position, int length);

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
