#pragma once
// The program's pictures, drawn at run time: a small satellite for the window icon and the
// Info dialog's picture.

#include <QIcon>
#include <QPixmap>

class QPainter;

namespace orvens {

// The program's icon: the satellite alone, filling a square of `size` pixels with a small
// margin. Drawn the same way for the window and for the desktop's icon files.
void DrawIcon(QPainter& painter, qreal size);

QIcon OrvensIcon();

// The Info dialog's picture: the satellite over the Earth's limb, `width` x `height` pixels.
QPixmap SatellitePicture(int width, int height);

}  // namespace orvens
