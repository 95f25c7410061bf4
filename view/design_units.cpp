/*
 * Builds a QFont for a design typeface: a list of families in order of preference, a generic
 * sans-serif or monospace hint, a size in pixels and the weight.
 */
#include "view/design_units.h"

#include <QStringList>

namespace orvens {

QFont DesignFont(Typeface face, int pixelSize, bool bold)
{
    QStringList families;
    switch (face) {
    case Typeface::SansSerif:
        families = {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"};
        break;
    case Typeface::CourierNew:
        families = {"Courier New", "Liberation Mono", "DejaVu Sans Mono"};
        break;
    case Typeface::Consolas: families = {"Consolas", "Liberation Mono", "DejaVu Sans Mono"}; break;
    case Typeface::Arial: families = {"Arial", "Liberation Sans", "DejaVu Sans"}; break;
    }
    QFont font;
    font.setFamilies(families);
    // The hint lets the font system pick a like face when none of the listed families is
    // installed.
    font.setStyleHint(face == Typeface::SansSerif || face == Typeface::Arial ? QFont::SansSerif
                                                                             : QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace orvens
