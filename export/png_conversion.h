#pragma once
// The converter's work done in-process: a bitmap file becomes a PNG of at most 256 colours with
// the paste box's grey transparent, and the bitmap is removed.

#include <QImage>
#include <QRgb>
#include <QString>

namespace orvens {

// The paste box's background, which the PNG shows as transparent.
inline constexpr QRgb kTransparentColour = qRgb(240, 240, 240);

// `picture` with a palette of at most 256 colours: every colour when there are that few,
// otherwise the most common ones, each pixel taking the nearest. kTransparentColour, when the
// picture holds it, keeps a palette entry of its own, made transparent.
QImage ToIndexedPicture(const QImage& picture);

// Writes `picture` as an indexed PNG at `pngPath`, replacing what is there only as ReplaceFile
// does (never through a link, never into someone else's or a read-only file). False, with the
// reason in `error`, when it cannot.
bool WritePng(const QImage& picture, const QString& pngPath, QString* error = nullptr);

// Reads the bitmap at `bitmapPath`, writes it as WritePng does and removes the bitmap. False,
// with the reason in `error`, when any step fails; the bitmap is only removed once the PNG is
// written.
bool ConvertBitmapToPng(const QString& bitmapPath, const QString& pngPath,
                        QString* error = nullptr);

}  // namespace orvens
