/*
 * Draws the chosen slots of a `ChartPlot` onto a chart view. `Build` gives each slot a hidden
 * `QLineSeries`, which only holds points and ties the slot to its axes. Beside it sit two path
 * items under `clip_` that do the drawing: the line and the rings for values outside limits.
 * `Clear` must come before `Build`, because it empties the per-slot vectors that `Build` appends
 * to. `Sample` fills `points_` per pixel column and calls `Draw`, which maps each point through
 * its series' axes, so `Draw` must run again whenever an axis or the plot area moves. Hover text,
 * clicks and the marker read those same points.
 */
#include "view/chart_lines.h"

#include <algorithm>
#include <map>

#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLocale>
#include <QPen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "decoding/display.h"
#include "model/record_source.h"
#include "view/value_axis_range.h"

namespace orvens {

namespace {

// Distances are compared squared: a point 7 pixels across and 9 down (49 + 81 = 130 ≤ 144) counts
// as near.
constexpr int kNearPixels = 12;  // a point this near the pointer is the one meant

// Picked by the slot's position in the plot, not its number, so the ninth chosen slot gets the
// first colour again.
const QColor kColours[] = {
    QColor(0x1f, 0x5f, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
};

// Null when the layout has no table or the slot lies outside 0..kSlotCount-1.
const SlotDefinition* DefinitionOf(FrameLayout layout, int slot)
{
    const LayoutTable* table = TableOf(layout);
    return table && slot >= 0 && slot < kSlotCount ? &table->Slots[std::size_t(slot)] : nullptr;
}

bool IsStatus(FrameLayout layout, int slot)
{
    const SlotDefinition* d = DefinitionOf(layout, slot);
    return d && d->Display.Kind == DisplayKind::Status;
}

// Slots share a value axis when they share a unit; status slots when they share their words.
QString AxisKey(FrameLayout layout, int slot)
{
    const SlotDefinition* d = DefinitionOf(layout, slot);
    // Unknown slots all get the empty key, so they share one value axis.
    if (!d)
        return {};
    if (d->Display.Kind == DisplayKind::Status)
        return QStringLiteral("words:%1/%2")
            .arg(QString::fromUtf8(d->Display.First), QString::fromUtf8(d->Display.Second));
    return QStringLiteral("unit:") + QString::fromUtf8(d->Unit);
}

// A series' line. Qt works out a path item's extent by stroking the path, which for a line
// that runs up and down every pixel column costs more than drawing it: the extent here is the
// path's own, widened by the pen.
class SeriesLine : public QGraphicsPathItem {
public:
    using QGraphicsPathItem::QGraphicsPathItem;
    // The control point rectangle can be larger than the drawn path, but it takes no stroking;
    // widening by the pen width plus one keeps the stroke's edge inside the extent.
    QRectF boundingRect() const override
    {
        const qreal w = pen().widthF() + 1;
        return path().controlPointRect().adjusted(-w, -w, w, w);
    }
    // The path unstroked, so hit tests do not pay for stroking either.
    QPainterPath shape() const override { return path(); }
};

}  // namespace

ChartLines::ChartLines(QChartView* view, const ChartPlot& plot, const SlotLimits& limits,
                       const RecordSource& records, QObject* parent)
    : QObject(parent), view_(view), plot_(plot), limits_(limits), records_(records)
{
    QChart* chart = view_->chart();
    // Child of the chart and clipping its children: lines, rings and marker end at this rectangle,
    // which `Draw` sets to the plot area. Z 50 keeps them above the chart's own items.
    clip_ = new QGraphicsRectItem(chart);
    clip_->setPen(Qt::NoPen);
    clip_->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    clip_->setZValue(50);
    marker_ = new QGraphicsLineItem(clip_);
    QPen markerPen(QColor(0xc0, 0x30, 0x30));
    markerPen.setStyle(Qt::DashLine);
    markerPen.setWidthF(1.5);
    marker_->setPen(markerPen);
    marker_->setZValue(1);
    marker_->hide();
    // What the pointer is over: drawn in the chart, beside the point, so that it shows
    // whichever window has the focus.
    hover_ = new QGraphicsRectItem(chart);
    hover_->setBrush(QColor(255, 255, 225));
    hover_->setPen(QPen(QColor(0x80, 0x80, 0x80)));
    hover_->setZValue(60);
    hoverText_ = new QGraphicsSimpleTextItem(hover_);
    hover_->hide();
}

void ChartLines::Clear()
{
    QChart* chart = view_->chart();
    // Qt deletes the removed series here, but `removeAxis` hands each axis back to the caller,
    // hence the explicit delete.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    for (QGraphicsPathItem* line : lines_)
        delete line;
    lines_.clear();
    for (QGraphicsPathItem* marks : outside_)
        delete marks;
    outside_.clear();
    series_.clear();
    // One empty list per slot, so `Draw`, `NearestAt` and `PositionOf` can index by slot before
    // the first `Sample`.
    points_.assign(plot_.Slots.size(), {});
    steps_.clear();
}

void ChartLines::Build(QAbstractAxis* axisX)
{
    QChart* chart = view_->chart();
    // One axis per key; slots with the same unit (or the same status words) land on the first axis
    // made for it.
    std::map<QString, QAbstractAxis*> axes;
    for (std::size_t s = 0; s < plot_.Slots.size(); ++s) {
        const int slot = plot_.Slots[s];
        const SlotDefinition* definition = DefinitionOf(plot_.Layout, slot);
        const QColor colour = kColours[s % std::size(kColours)];
        auto* series = new QLineSeries;
        series->setName(QString::fromStdString(SeriesName(plot_.Layout, slot)));
        // The series holds the points; its line is drawn beside it, where it can break
        // between passes.
        series->setPen(QPen(Qt::transparent));
        chart->addSeries(series);
        series->attachAxis(axisX);
        const QString key = AxisKey(plot_.Layout, slot);
        // Indexing inserts a null entry first, so `axes.size()` already counts the new axis below.
        QAbstractAxis*& axis = axes[key];
        if (!axis) {
            // Axes alternate sides: the first new key makes size 1 and goes left, the second goes
            // right, the third left again.
            const bool left = axes.size() % 2 == 1;
            if (definition && definition->Display.Kind == DisplayKind::Status) {
                auto* words = new QCategoryAxis;
                // Category edges start at -0.5 with labels on the values 0 (Second word) and 1
                // (First word). The range -0.3..1.3 leaves room above and below both steps.
                words->setStartValue(-0.5);
                words->append(QString::fromUtf8(definition->Display.Second), 0);
                words->append(QString::fromUtf8(definition->Display.First), 1);
                words->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
                words->setRange(-0.3, 1.3);
                axis = words;
            } else {
                auto* values = new QValueAxis;
                values->setLabelFormat(QStringLiteral("%.6g"));
                if (definition && *definition->Unit)
                    values->setTitleText(QString::fromUtf8(definition->Unit));
                axis = values;
            }
            axis->setLinePenColor(colour);
            chart->addAxis(axis, left ? Qt::AlignLeft : Qt::AlignRight);
            // Zoom and pan move the value axes too (a category axis is a value axis).
            connect(static_cast<QValueAxis*>(axis), &QValueAxis::rangeChanged, this,
                    &ChartLines::ValueRangeChanged);
        }
        series->attachAxis(axis);
        // Nor does the chart draw it, or work out its outline for every change of range:
        // only its entry in the legend shows.
        series->setVisible(false);
        for (QLegendMarker* marker : chart->legend()->markers(series)) {
            marker->setVisible(true);
            marker->setPen(QPen(colour, 2));
            marker->setBrush(colour);
        }
        // Child of `clip_`, so the line is cut at the plot area edge.
        auto* line = new SeriesLine(clip_);
        QPen pen(colour);
        pen.setWidthF(1.5);
        pen.setJoinStyle(Qt::RoundJoin);
        line->setPen(pen);
        lines_.push_back(line);
        // Values outside the slot's limits: red rings over the line.
        auto* outside = new SeriesLine(clip_);
        outside->setPen(QPen(QColor(Qt::red), 1.5));
        outside->setZValue(1);
        outside_.push_back(outside);
        series_.push_back(series);
        // Status slots are drawn as steps in `Draw`.
        steps_.push_back(IsStatus(plot_.Layout, slot));
    }
}

void ChartLines::FitValueAxes()
{
    for (QAbstractAxis* axis : view_->chart()->axes(Qt::Vertical)) {
        auto* values = qobject_cast<QValueAxis*>(axis);
        // Category axes, and any vertical axis that is not a value axis, get the fixed 0/1 range
        // with margin, whatever the data.
        if (!values || qobject_cast<QCategoryAxis*>(axis)) {
            if (axis)
                axis->setRange(-0.3, 1.3);
            continue;
        }
        bool any = false;
        double a = 0, b = 0;
        // The union of `ValueRange` over every series attached to this axis; series without a
        // range are skipped.
        for (std::size_t s = 0; s < series_.size(); ++s) {
            if (!series_[s]->attachedAxes().contains(axis))
                continue;
            double l = 0, h = 0;
            if (!ValueRange(plot_, s, &l, &h))
                continue;
            a = any ? std::min(a, l) : l;
            b = any ? std::max(b, h) : h;
            any = true;
        }
        // No attached series had a range: a plain 0..1 so the axis is still usable.
        if (!any) {
            values->setRange(0, 1);
            continue;
        }
        const AxisRange range = NiceRange(a, b);
        values->setTickCount(range.Ticks);
        values->setRange(range.Min, range.Max);
    }
}

void ChartLines::Sample(double from, double to)
{
    if (!Built())
        return;
    // Truncated width of the plot area. Sampling uses at least one column, so a chart not yet laid
    // out (width 0) still gets points.
    columns_ = int(view_->chart()->plotArea().width());
    const int columns = std::max(1, columns_);
    for (std::size_t s = 0; s < series_.size(); ++s) {
        points_[s] = ColumnPoints(plot_, s, from, to, columns);
        QList<QPointF> list;
        list.reserve(qsizetype(points_[s].size()));
        for (const PlotPoint& p : points_[s])
            list.append(QPointF(p.X, p.Y));
        series_[s]->replace(list);
    }
    Draw();
}

void ChartLines::Draw()
{
    // The positions it was placed for are about to change.
    hover_->hide();
    QChart* chart = view_->chart();
    clip_->setRect(chart->plotArea());
    for (std::size_t s = 0; s < series_.size() && s < lines_.size(); ++s) {
        QPainterPath path;
        QPointF previous;
        int run = 0;  // points in the piece of line being drawn
        auto dot = [&path](const QPointF& at) { path.addEllipse(at, 1.5, 1.5); };
        for (const PlotPoint& p : points_[s]) {
            const QPointF at = chart->mapToPosition(QPointF(p.X, p.Y), series_[s]);
            // A piece starts at the first point and after each break between passes. If the piece
            // just ended had one point, it gets a dot of radius 1.5, since a move alone draws
            // nothing.
            if (run == 0 || p.BreakBefore) {
                if (run == 1)
                    dot(previous);  // a pass of one record
                path.moveTo(at);
                run = 1;
            } else {
                // Status slots hold their value until the next point: from (0, y0) to (10, y1),
                // this goes to (10, y0) and then up or down to (10, y1).
                if (steps_[s])
                    path.lineTo(at.x(), previous.y());
                path.lineTo(at);
                ++run;
            }
            previous = at;
        }
        if (run == 1)
            dot(previous);
        // A line summed up per pixel column runs up and down every column: a thin cosmetic
        // pen draws it stroke by stroke, where a wide one would have every scan line of the
        // plot cross every column.
        QPen pen = lines_[s]->pen();
        // More points than pixel columns: for example, 1600 points in an 800-pixel plot get a
        // 1-pixel cosmetic pen. Sparser lines keep the 1.5 width.
        const bool dense = points_[s].size() > std::size_t(chart->plotArea().width());
        pen.setCosmetic(dense);
        pen.setWidthF(dense ? 1.0 : 1.5);
        lines_[s]->setPen(pen);
        lines_[s]->setPath(path);

        QPainterPath rings;
        // Limits are looked up by layout and slot. Without limits the empty path still replaces
        // any rings drawn before.
        const auto limit = limits_.find({plot_.Layout, plot_.Slots[s]});
        if (limit != limits_.end() && s < outside_.size()) {
            for (const PlotPoint& p : points_[s]) {
                if (limit->second.Outside(p.Y))
                    rings.addEllipse(chart->mapToPosition(QPointF(p.X, p.Y), series_[s]), 3, 3);
            }
        }
        if (s < outside_.size())
            outside_[s]->setPath(rings);
    }
    PlaceMarker();
}

void ChartLines::Mark(std::int64_t record)
{
    marked_ = record;
    PlaceMarker();
}

bool ChartLines::MarkerShown() const { return marker_->isVisible(); }

void ChartLines::PlaceMarker()
{
    // The marker follows `X` of the marked record in the plot, not a sampled point, so it shows
    // even when the record was summed into a column.
    const std::ptrdiff_t index = plot_.IndexOf(marked_);
    if (index < 0 || series_.empty()) {
        marker_->hide();
        return;
    }
    QChart* chart = view_->chart();
    const QRectF plot = chart->plotArea();
    // Mapped through the first series: every series shares the x axis, and the y given is ignored.
    const double x =
        chart->mapToPosition(QPointF(plot_.X[std::size_t(index)], 0), series_.front()).x();
    marker_->setLine(x, plot.top(), x, plot.bottom());
    // Hidden when panning or zooming moved the record out of the plot area; the half pixel absorbs
    // rounding at the edges.
    marker_->setVisible(x >= plot.left() - 0.5 && x <= plot.right() + 0.5);
}

ChartLines::Near ChartLines::NearestAt(const QPoint& at) const
{
    Near near;
    QChart* chart = view_->chart();
    // Starts at the search radius, so nothing farther than kNearPixels is ever chosen.
    double best = kNearPixels * kNearPixels;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        for (std::size_t i = 0; i < points_[s].size(); ++i) {
            const PlotPoint& p = points_[s][i];
            const QPointF inChart = chart->mapToPosition(QPointF(p.X, p.Y), series_[s]);
            // Chart position to scene to view, so `at` and the point are compared in the same
            // pixels.
            const QPointF inView = view_->mapFromScene(chart->mapToScene(inChart));
            const double dx = inView.x() - at.x(), dy = inView.y() - at.y();
            // `<=` lets a later series or point win a tie.
            if (dx * dx + dy * dy <= best) {
                best = dx * dx + dy * dy;
                near = {int(s), i};
            }
        }
    }
    return near;
}

std::int64_t ChartLines::RecordAt(const QPoint& at) const
{
    const Near near = NearestAt(at);
    // Zero when no point lies within reach.
    return near.Series < 0 ? 0 : plot_.Records[points_[std::size_t(near.Series)][near.Point].Index];
}

QString ChartLines::HoverTextAt(const QPoint& at) const
{
    const Near near = NearestAt(at);
    if (near.Series < 0)
        return {};
    const PlotPoint& p = points_[std::size_t(near.Series)][near.Point];
    const std::int64_t record = plot_.Records[p.Index];
    const int slot = plot_.Slots[std::size_t(near.Series)];
    const SlotDefinition* definition = DefinitionOf(plot_.Layout, slot);
    // The locale's decimal point is passed to the value's display text; a value with no text shows
    // as empty.
    const QString separator = QLocale().decimalPoint();
    QString value = QString::fromStdString(
        DisplayText(definition->Display, p.Y, separator.toStdString()).value_or(std::string()));
    if (*definition->Unit)
        value += QLatin1Char(' ') + QString::fromUtf8(definition->Unit);
    const QString received = QString::fromStdString(records_.Received(record));
    // Two lines: "#record  received time", then "caption: value unit".
    return QStringLiteral("#%1  %2\n%3: %4")
        .arg(record)
        .arg(received.isEmpty() ? QStringLiteral("(no time)") : received,
             QString::fromUtf8(definition->Caption), value);
}

void ChartLines::ShowHover(const QPoint& at)
{
    const QString text = HoverTextAt(at);
    if (text.isEmpty()) {
        hover_->hide();
        return;
    }
    QChart* chart = view_->chart();
    hoverText_->setText(text);
    // Four pixels of padding on each side and three above and below the text, which sits at (4, 3)
    // inside the box.
    const QRectF box = hoverText_->boundingRect().adjusted(-4, -3, 4, 3);
    hoverText_->setPos(4, 3);
    hover_->setRect(0, 0, box.width(), box.height());
    // Below right of the pointer, kept inside the chart.
    QPointF place = chart->mapFromScene(view_->mapToScene(at)) + QPointF(12, 14);
    const QRectF room = chart->rect();
    // Only the right and bottom edges are kept two pixels inside the chart; a pointer near the
    // left or top edge cannot push the box out there.
    place.setX(std::min(place.x(), room.right() - box.width() - 2));
    place.setY(std::min(place.y(), room.bottom() - box.height() - 2));
    hover_->setPos(place);
    hover_->show();
}

void ChartLines::HideHover() { hover_->hide(); }

QString ChartLines::HoverShown() const
{
    return hover_->isVisible() ? hoverText_->text() : QString();
}

QPoint ChartLines::PositionOf(std::size_t series, std::int64_t record) const
{
    if (series >= points_.size() || series >= series_.size())
        return {-1, -1};
    QChart* chart = view_->chart();
    // The first point of the record in this series. (-1, -1) when the series is out of range or
    // the record is not among the sampled points.
    for (const PlotPoint& p : points_[series]) {
        if (plot_.Records[p.Index] != record)
            continue;
        const QPointF inChart = chart->mapToPosition(QPointF(p.X, p.Y), series_[series]);
        return view_->mapFromScene(chart->mapToScene(inChart));
    }
    return {-1, -1};
}

}  // namespace orvens
