#include "view/waterfall.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvens {

namespace {

// Dark blue for the noise, through cyan and yellow to white for a strong tone: readable on
// any desktop theme, and a tone stands out by brightness alone.
QRgb Shade(float level)
{
    const float t = std::clamp(level, 0.0f, 1.0f);
    static constexpr float kStops[][4] = {{0.0f, 0, 0, 40},
                                          {0.35f, 0, 60, 160},
                                          {0.6f, 0, 200, 220},
                                          {0.8f, 250, 230, 40},
                                          {1.0f, 255, 255, 255}};
    for (std::size_t i = 1; i < std::size(kStops); ++i) {
        if (t <= kStops[i][0]) {
            const float f = (t - kStops[i - 1][0]) / (kStops[i][0] - kStops[i - 1][0]);
            const auto mix = [&](int c) {
                return int(kStops[i - 1][c] + f * (kStops[i][c] - kStops[i - 1][c]));
            };
            return qRgb(mix(1), mix(2), mix(3));
        }
    }
    return qRgb(255, 255, 255);
}

}  // namespace

Waterfall::Waterfall(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Waterfall"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::CrossCursor);
    setToolTip(
        QStringLiteral("The band over the last half minute, newest at the top. Click a "
                       "signal to decode it alone; click again to decode every signal."));
}

QSize Waterfall::sizeHint() const
{
    const int line = fontMetrics().height();
    return {500, 90 + 2 * line};
}

QSize Waterfall::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    return {250, 60 + 2 * line};
}

QRect Waterfall::BandRect() const
{
    const int line = fontMetrics().height();
    // Room above for the tones' marks, below for the frequency scale.
    return rect().adjusted(4, line / 2 + 6, -4, -(line + 4));
}

double Waterfall::HzAt(int x) const
{
    const QRect band = BandRect();
    const double f = double(x - band.left()) / std::max(band.width(), 1);
    return kLowHz + std::clamp(f, 0.0, 1.0) * (kHighHz - kLowHz);
}

int Waterfall::XOf(double hz) const
{
    const QRect band = BandRect();
    return band.left() + int(std::lround((hz - kLowHz) / (kHighHz - kLowHz) * band.width()));
}

void Waterfall::AddRow(double lowHz, double highHz, std::span<const float> db, double seconds)
{
    if (db.empty() || highHz <= lowHz)
        return;
    Row row;
    row.Seconds = seconds;
    row.Db.assign(kColumns, -200.0f);
    // Each column the loudest bin within its 10 Hz, so that a narrow tone is never lost.
    const double binHz = (highHz - lowHz) / double(std::max<std::size_t>(db.size() - 1, 1));
    for (std::size_t b = 0; b < db.size(); ++b) {
        const double hz = lowHz + double(b) * binHz;
        const int column = int(std::floor((hz - kLowHz) / (kHighHz - kLowHz) * kColumns));
        if (column >= 0 && column < kColumns)
            row.Db[std::size_t(column)] = std::max(row.Db[std::size_t(column)], db[b]);
    }
    // A column no bin fell in (bins wider than 10 Hz) takes its left neighbour's.
    for (int c = 1; c < kColumns; ++c) {
        if (row.Db[std::size_t(c)] <= -199.0f)
            row.Db[std::size_t(c)] = row.Db[std::size_t(c - 1)];
    }
    // The scale follows the band: its median is the noise, dark blue; 35 dB above it white.
    std::vector<float> sorted = row.Db;
    std::nth_element(sorted.begin(), sorted.begin() + kColumns / 2, sorted.end());
    const float noise = sorted[kColumns / 2];
    floor_ = rows_.empty() ? noise - 3 : floor_ + 0.1f * (noise - 3 - floor_);
    ceiling_ = floor_ + 35;
    rows_.push_front(std::move(row));
    kept_ += seconds;
    while (rows_.size() > 1 && kept_ - rows_.back().Seconds >= kSeconds) {
        kept_ -= rows_.back().Seconds;
        rows_.pop_back();
    }
    update();
}

void Waterfall::SetTones(std::vector<double> hz)
{
    if (hz == tones_)
        return;
    tones_ = std::move(hz);
    update();
}

void Waterfall::SetPinned(std::optional<double> hz)
{
    pinned_ = hz;
    update();
}

void Waterfall::Clear()
{
    rows_.clear();
    kept_ = 0;
    tones_.clear();
    pinned_.reset();
    update();
}

void Waterfall::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect band = BandRect();
    painter.fillRect(band, QColor(0, 0, 40));

    // The rows as an image of kColumns by one pixel row each, newest at the top, drawn over
    // the band's height: half a minute from top to bottom.
    if (!rows_.empty()) {
        double seconds = 0;
        for (const Row& row : rows_) {
            const int top = band.top() + int(seconds / kSeconds * band.height());
            seconds += row.Seconds;
            const int bottom =
                std::min(band.top() + int(seconds / kSeconds * band.height()), band.bottom() + 1);
            if (bottom <= top)
                continue;
            QImage line(kColumns, 1, QImage::Format_RGB32);
            auto* pixels = reinterpret_cast<QRgb*>(line.scanLine(0));
            for (int c = 0; c < kColumns; ++c)
                pixels[c] = Shade((row.Db[std::size_t(c)] - floor_) / (ceiling_ - floor_));
            painter.drawImage(QRect(band.left(), top, band.width(), bottom - top), line);
            if (bottom > band.bottom())
                break;
        }
    }

    // The tones being decoded: a triangle above the band, pointing at it.
    const int line = fontMetrics().height();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor mark(230, 60, 30);
    for (const double hz : tones_) {
        const int x = XOf(hz);
        QPainterPath triangle;
        const int half = std::max(line / 3, 4);
        triangle.moveTo(x - half, band.top() - half - 2);
        triangle.lineTo(x + half, band.top() - half - 2);
        triangle.lineTo(x, band.top() - 1);
        triangle.closeSubpath();
        painter.fillPath(triangle, mark);
    }
    // The pinned tone: a line down the band, over the signal's sides rather than on it.
    if (pinned_) {
        QPen pen(mark, 1, Qt::DashLine);
        painter.setPen(pen);
        const int x = XOf(*pinned_);
        const int side = std::max(XOf(*pinned_ + 40) - x, 3);
        painter.drawLine(x - side, band.top(), x - side, band.bottom());
        painter.drawLine(x + side, band.top(), x + side, band.bottom());
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The frequency scale.
    painter.setPen(palette().color(QPalette::WindowText));
    for (int hz = 500; hz <= 2500; hz += 500) {
        const int x = XOf(hz);
        painter.drawLine(x, band.bottom() + 1, x, band.bottom() + 4);
        const QString text = hz == 500 ? QStringLiteral("500 Hz") : QString::number(hz);
        const int width = fontMetrics().horizontalAdvance(text);
        painter.drawText(QRect(x - width / 2 - 2, band.bottom() + 4, width + 4, line),
                         Qt::AlignCenter, text);
    }
}

void Waterfall::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (pinned_)
        emit PinAsked(std::nullopt);
    else
        emit PinAsked(HzAt(event->position().toPoint().x()));
}

}  // namespace orvens
