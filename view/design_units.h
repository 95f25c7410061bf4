#pragma once
// The window design is drawn in twips (1/1440 inch); at 96 dots per inch 15 twips make a pixel.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRgb>

namespace orvens {

constexpr int Pixels(int twips) { return twips / 15; }

constexpr QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

// Colours of the design are written &H00BBGGRR.
constexpr QRgb DesignColour(unsigned bgr)
{
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

inline constexpr QRgb kWhite = DesignColour(0x00FFFFFF);
inline constexpr QRgb kLightYellow = DesignColour(0x00C0FFFF);

// The design's typefaces, each followed by metric-compatible families that a Linux desktop has.
enum class Typeface { SansSerif, CourierNew, Consolas, Arial };

// Sizes are in pixels so that text keeps its place in a layout that is fixed in pixels,
// whatever the screen's dots per inch: 8.25 pt is 11 px, 9 pt 12 px, 9.75 pt 13 px.
QFont DesignFont(Typeface face, int pixelSize, bool bold = false);

}  // namespace orvens
