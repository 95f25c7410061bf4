#include "export/png_conversion.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "files/safe_file.h"

namespace orvens {

namespace {

constexpr int kPaletteSize = 256;

struct Colour {
    QRgb rgb;
    std::uint32_t count;
};

// The distinct colours of `picture` (opaque RGB) and how often each occurs.
std::vector<Colour> CountColours(const QImage& picture)
{
    std::unordered_map<QRgb, std::uint32_t> counts;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    std::vector<Colour> colours;
    colours.reserve(counts.size());
    for (const auto& [rgb, count] : counts)
        colours.push_back({rgb, count});
    // Most frequent first; equal counts in colour order, so the result never depends on hashing.
    std::sort(colours.begin(), colours.end(), [](const Colour& a, const Colour& b) {
        return a.count != b.count ? a.count > b.count : a.rgb < b.rgb;
    });
    return colours;
}

int Channel(QRgb rgb, int channel)
{
    return channel == 0 ? qRed(rgb) : channel == 1 ? qGreen(rgb) : qBlue(rgb);
}

// Median cut: `wanted` colours for `colours`, each the mean of a box of similar colours. The
// box with the widest spread of one channel is split at its pixels' median along that channel.
QList<QRgb> MedianCut(std::vector<Colour> colours, int wanted)
{
    struct Box {
        std::size_t begin, end;
        int channel = 0, spread = 0;
    };
    const auto measure = [&colours](Box& box) {
        int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        for (std::size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], Channel(colours[i].rgb, c));
                high[c] = std::max(high[c], Channel(colours[i].rgb, c));
            }
        box.spread = -1;
        for (int c = 0; c < 3; ++c)
            if (high[c] - low[c] > box.spread) {
                box.spread = high[c] - low[c];
                box.channel = c;
            }
    };
    std::vector<Box> boxes;
    if (!colours.empty() && wanted > 0) {
        boxes.push_back({0, colours.size()});
        measure(boxes.back());
    }
    while (int(boxes.size()) < wanted) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.spread < b.spread;
        });
        if (widest->spread <= 0)
            break;  // every box holds one colour
        Box box = *widest;
        const auto first = colours.begin() + std::ptrdiff_t(box.begin);
        const auto last = colours.begin() + std::ptrdiff_t(box.end);
        std::sort(first, last, [&box](const Colour& a, const Colour& b) {
            return Channel(a.rgb, box.channel) < Channel(b.rgb, box.channel);
        });
        std::uint64_t total = 0;
        for (auto it = first; it != last; ++it)
            total += it->count;
        std::uint64_t seen = 0;
        std::size_t cut = box.begin + 1;
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            seen += colours[i].count;
            cut = i + 1;
            if (seen * 2 >= total)
                break;
        }
        // Never split between two colours of the same shade along the channel.
        const int shade = Channel(colours[cut - 1].rgb, box.channel);
        while (cut < box.end && Channel(colours[cut].rgb, box.channel) == shade)
            ++cut;
        if (cut == box.end) {
            cut = box.begin + 1;
            const int firstShade = Channel(colours[box.begin].rgb, box.channel);
            while (Channel(colours[cut].rgb, box.channel) == firstShade)
                ++cut;
        }
        Box low{box.begin, cut}, high{cut, box.end};
        measure(low);
        measure(high);
        *widest = low;
        boxes.push_back(high);
    }

    QList<QRgb> palette;
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0}, total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c)
                sum[c] += std::uint64_t(Channel(colours[i].rgb, c)) * colours[i].count;
            total += colours[i].count;
        }
        palette.append(qRgb(int((sum[0] + total / 2) / total), int((sum[1] + total / 2) / total),
                            int((sum[2] + total / 2) / total)));
    }
    return palette;
}

// The entry of `palette` closest to `colour`; the grey entry `grey` only for the grey itself.
uchar NearestEntry(const QList<QRgb>& palette, QRgb colour, qsizetype grey)
{
    if (colour == kTransparentColour && grey >= 0)
        return uchar(grey);
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < int(palette.size()); ++i) {
        if (i == grey && palette.size() > 1)
            continue;
        const int r = qRed(palette[i]) - qRed(colour);
        const int g = qGreen(palette[i]) - qGreen(colour);
        const int b = qBlue(palette[i]) - qBlue(colour);
        const int distance = r * r + g * g + b * b;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return uchar(best);
}

}  // namespace

QImage ToIndexedPicture(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<Colour> colours = CountColours(rgb);

    QList<QRgb> palette;
    if (colours.size() <= std::size_t(kPaletteSize)) {
        for (const Colour& colour : colours)
            palette.append(colour.rgb);
    } else {
        // The window's flat colours (faces, boxes, text) keep their exact shade: every colour
        // of at least one pixel in a thousand gets an entry, up to half the palette. The
        // smooth edges between them share the rest.
        std::uint64_t pixels = 0;
        for (const Colour& colour : colours)
            pixels += colour.count;
        std::vector<Colour> rest;
        for (const Colour& colour : colours) {
            const bool frequent =
                std::uint64_t(colour.count) * 1000 >= pixels && palette.size() < kPaletteSize / 2;
            if (colour.rgb == kTransparentColour || frequent)
                palette.append(colour.rgb);
            else
                rest.push_back(colour);
        }
        palette.append(MedianCut(std::move(rest), kPaletteSize - int(palette.size())));
    }

    // Nearest colour per pixel. Only the grey itself becomes transparent: a colour close to it
    // takes the nearest of the other entries.
    const qsizetype grey = palette.indexOf(kTransparentColour);
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    std::unordered_map<QRgb, uchar> nearest;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb colour = in[x] | 0xff000000u;
            auto found = nearest.find(colour);
            if (found == nearest.end())
                found = nearest.emplace(colour, NearestEntry(palette, colour, grey)).first;
            out[x] = found->second;
        }
    }
    if (grey >= 0)
        palette[grey] = qRgba(240, 240, 240, 0);
    indexed.setColorTable(palette);
    return indexed;
}

bool WritePng(const QImage& picture, const QString& pngPath, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(ToIndexedPicture(picture))) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    // A failed write leaves any earlier PNG of the same name as it was.
    return ReplaceFile(pngPath, bytes, error);
}

bool ConvertBitmapToPng(const QString& bitmapPath, const QString& pngPath, QString* error)
{
    QImageReader reader(bitmapPath, "bmp");
    const QImage bitmap = reader.read();
    if (bitmap.isNull()) {
        if (error)
            *error = reader.errorString();
        return false;
    }
    if (!WritePng(bitmap, pngPath, error))
        return false;
    QFile bitmapFile(bitmapPath);
    if (!bitmapFile.remove()) {
        if (error)
            *error = bitmapFile.errorString();
        return false;
    }
    return true;
}

}  // namespace orvens
