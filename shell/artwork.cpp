/*
 * Draws the program's satellite with QPainter at run time, for the window icon and for the Info
 * picture. DrawSatellite is the single drawing, scaled from a body edge s to whatever rectangle it
 * is given; DrawIcon fits it into a square, and OrvensIcon renders that square at five pixel sizes
 * into one QIcon. SatellitePicture paints a night sky and the Earth's limb first, then the
 * satellite over them. Panel lines, lens and the green patch appear only with `detailed`, which
 * DrawIcon sets from 32 pixels up.
 */
#include "shell/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

namespace orvens {

namespace {

// A cube body with two solar wings and a whip antenna, centred in `area`.
void DrawSatellite(QPainter& p, const QRectF& area, bool detailed)
{
    // The largest edge that fits 3.2 edges across and 1.6 down; e.g. a 320 x 100 area gives
    // min(100, 62.5) = 62.5.
    const qreal s = std::min(area.width() / 3.2, area.height() / 1.6);  // body edge
    const QPointF c = area.center();
    const QRectF body(c.x() - s / 2, c.y() - s / 2, s, s);

    // Solar wings, on struts.
    const qreal wingW = s * 1.05, wingH = s * 0.62;
    // Each wing stands 0.12s off the body, so the whole spans s + 2 * 0.12s + 2 * 1.05s = 3.34s,
    // the width DrawIcon plans for.
    const QRectF left(body.left() - s * 0.12 - wingW, c.y() - wingH / 2, wingW, wingH);
    const QRectF right(body.right() + s * 0.12, c.y() - wingH / 2, wingW, wingH);
    // Pen widths grow with s but never drop below one pixel, so the 16-pixel icon keeps visible
    // lines.
    p.setPen(QPen(QColor(150, 150, 160), std::max<qreal>(1, s / 20)));
    p.drawLine(QPointF(left.right(), c.y()), QPointF(body.left(), c.y()));
    p.drawLine(QPointF(body.right(), c.y()), QPointF(right.left(), c.y()));
    for (const QRectF& wing : {left, right}) {
        QLinearGradient blue(wing.topLeft(), wing.bottomRight());
        blue.setColorAt(0, QColor(40, 80, 170));
        blue.setColorAt(1, QColor(15, 35, 95));
        p.setBrush(blue);
        p.setPen(QPen(QColor(190, 190, 200), std::max<qreal>(1, s / 30)));
        p.drawRect(wing);
        if (detailed) {
            p.setPen(QPen(QColor(120, 150, 210, 170), 1));
            // Three lines at the quarters and one across the middle split each wing into eight
            // cells.
            for (int i = 1; i < 4; ++i) {
                const qreal x = wing.left() + wing.width() * i / 4;
                p.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
            }
            const qreal y = wing.center().y();
            p.drawLine(QPointF(wing.left(), y), QPointF(wing.right(), y));
        }
    }

    // Antenna.
    p.setPen(QPen(QColor(210, 210, 215), std::max<qreal>(1, s / 24)));
    // Drawn before the body, so the body's fill covers the antenna's foot.
    p.drawLine(QPointF(body.center().x() + s * 0.2, body.top()),
               QPointF(body.center().x() + s * 0.55, body.top() - s * 0.55));

    // Body: gold foil with a darker face.
    QLinearGradient gold(body.topLeft(), body.bottomRight());
    gold.setColorAt(0, QColor(250, 214, 110));
    gold.setColorAt(1, QColor(176, 124, 34));
    p.setBrush(gold);
    p.setPen(QPen(QColor(110, 80, 20), std::max<qreal>(1, s / 24)));
    p.drawRect(body);
    if (detailed) {
        p.setBrush(QColor(35, 35, 45));
        p.setPen(Qt::NoPen);
        p.drawEllipse(body.center(), s * 0.16, s * 0.16);  // camera lens
        p.setBrush(QColor(90, 200, 90));
        p.drawRect(QRectF(body.left() + s * 0.12, body.bottom() - s * 0.22, s * 0.14, s * 0.1));
    }
}

}  // namespace

void DrawIcon(QPainter& p, qreal size)
{
    // The satellite spans 3.34 body edges across (wings and struts) and 1.55 from the antenna's
    // tip to the body's bottom, the body's centre 1.05 below the tip.
    const qreal s = size * 0.94 / 3.34;
    // The tip is 1.05s above the body's centre and the bottom 0.5s below, so moving the body down
    // by (1.05 - 0.5) / 2 = 0.275s puts both ends 0.775s from the square's centre. E.g. size 64: s
    // = 64 * 0.94 / 3.34, about 18.0, and the satellite spans about 60 pixels.
    const QPointF centre(size / 2, size / 2 + (1.05 - 0.5) / 2 * s);
    // A 3.2s by 1.6s rectangle, so DrawSatellite's min() gives back exactly this s.
    DrawSatellite(p, QRectF(centre.x() - 1.6 * s, centre.y() - 0.8 * s, 3.2 * s, 1.6 * s),
                  size >= 32);
}

QIcon OrvensIcon()
{
    QIcon icon;
    // Each size is painted on its own rather than scaled from one, so the 16 and 24 pixel forms
    // leave out the detail.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        DrawIcon(p, size);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap SatellitePicture(int width, int height)
{
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // Night sky with a fixed scatter of stars.
    p.fillRect(pixmap.rect(), QColor(6, 10, 28));
    // A fixed seed gives the same sky for the same size every time; each star draws alpha (80 to
    // 255), size (one in ten larger), x and y in that order, so changing the order or the count of
    // 70 moves every star.
    QRandomGenerator stars(7);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 70; ++i) {
        const int alpha = 80 + int(stars.bounded(176));
        p.setBrush(QColor(255, 255, 255, alpha));
        const qreal r = stars.bounded(10) == 0 ? 1.2 : 0.6;
        p.drawEllipse(QPointF(stars.bounded(width), stars.bounded(height)), r, r);
    }

    // The Earth's limb along the bottom, with a thin bright atmosphere.
    const QPointF earth(width * 0.35, height * 2.25);
    const qreal radius = height * 1.55;
    p.setBrush(QColor(90, 160, 255, 90));
    p.drawEllipse(earth, radius + 5, radius + 5);
    QRadialGradient ocean(earth, radius);
    ocean.setColorAt(0.8, QColor(10, 50, 120));
    ocean.setColorAt(1.0, QColor(40, 110, 200));
    p.setBrush(ocean);
    p.drawEllipse(earth, radius, radius);
    p.setBrush(QColor(230, 240, 255, 60));  // a band of cloud
    p.drawEllipse(QPointF(width * 0.55, height * 1.02), width * 0.25, height * 0.08);

    DrawSatellite(p, QRectF(width * 0.22, height * 0.08, width * 0.62, height * 0.6), true);
    p.end();
    return pixmap;
}

}  // namespace orvens
