// Writes the program's icon files for the desktop, drawn by the same code as the window's
// icon: render_icons <folder> <name> gives <folder>/hicolor/scalable/apps/<name>.svg and
// <folder>/hicolor/<N>x<N>/apps/<name>.png for each size.

#include <cstdio>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include "shell/artwork.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icons FOLDER NAME\n");
        return 2;
    }
    // Both the SVG and the PNG paths sit under FOLDER/hicolor/, and the arguments are decoded with
    // the local 8-bit codec as command-line bytes.
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
    const QString name = QString::fromLocal8Bit(argv[2]);

    const QString scalable = folder + QStringLiteral("scalable/apps/");
    if (!QDir().mkpath(scalable)) {
        std::fprintf(stderr, "render_icons: cannot make %s\n", qPrintable(scalable));
        return 1;
    }
    // The SVG is drawn on a 256-unit view box, so DrawIcon gets the same size as for the largest
    // PNG.
    constexpr int kSvgSize = 256;
    QSvgGenerator svg;
    svg.setFileName(scalable + name + QStringLiteral(".svg"));
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle(QStringLiteral("ORVENS CW Telemetry Decoder"));
    svg.setDescription(QStringLiteral("A small satellite with two solar wings"));
    {
        // The painter lives in its own scope, so it ends and the generator finishes the SVG file
        // before any PNG is drawn.
        QPainter p;
        if (!p.begin(&svg)) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(svg.fileName()));
            return 1;
        }
        p.setRenderHint(QPainter::Antialiasing);
        orvens::DrawIcon(p, kSvgSize);
    }

    for (int size : {48, 64, 128, 256}) {
        const QString apps = folder + QStringLiteral("%1x%1/apps/").arg(size);
        // Each PNG starts fully transparent, so that only what DrawIcon paints shows.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            orvens::DrawIcon(p, size);
        }
        const QString path = apps + name + QStringLiteral(".png");
        // The folder is made only after drawing, and a failure at any size exits with 1 while the
        // sizes already written stay on disk.
        if (!QDir().mkpath(apps) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
