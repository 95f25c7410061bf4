#pragma once
// The program's pictures, drawn at run time: a small satellite for the window icon and the
// Info dialog's picture.

#include <QIcon>
#include <QPixmap>

namespace orvens {

QIcon OrvensIcon();

// The Info dialog's picture: the satellite over the Earth's limb, `width` x `height` pixels.
QPixmap SatellitePicture(int width, int height);

}  // namespace orvens
