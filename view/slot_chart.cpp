#include "view/slot_chart.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLocale>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "view/value_axis_range.h"

namespace orvens {

namespace {

constexpr int kLabelGap = 10;   // pixels between two axis labels
constexpr int kLabelRoom = 18;  // pixels below the plot area for the row labels

QLocale NumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `minimum`.
std::int64_t NiceStep(double minimum)
{
    for (std::int64_t scale = 1;; scale *= 10) {
        for (std::int64_t factor : {1, 2, 5}) {
            if (factor * scale >= minimum)
                return factor * scale;
        }
    }
}

}  // namespace

SlotChart::SlotChart(QWidget* parent) : QChartView(parent)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 8, kLabelRoom));
    chart->setLocalizeNumbers(true);
    chart->setLocale(NumberLocale());

    series_ = new QLineSeries;
    series_->setPointsVisible(true);
    series_->setMarkerSize(6);
    QPen pen(QColor(0x1f, 0x5f, 0xb4));
    pen.setWidthF(1.5);
    series_->setPen(pen);
    chart->addSeries(series_);

    QFont axisFont = font();
    axisFont.setBold(false);

    axisX_ = new QValueAxis;
    axisX_->setLabelsVisible(false);
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(1);
    axisX_->setTickInterval(1);
    axisX_->setRange(0, 1);
    axisX_->setGridLineColor(QColor(0xe4, 0xe4, 0xe4));
    chart->addAxis(axisX_, Qt::AlignBottom);
    series_->attachAxis(axisX_);

    axisY_ = new QValueAxis;
    axisY_->setLabelFormat(QStringLiteral("%.6g"));
    axisY_->setLabelsFont(axisFont);
    axisY_->setRange(0, 1);
    axisY_->setLabelsVisible(false);  // until there is a value to read on it
    axisY_->setGridLineColor(QColor(0xe4, 0xe4, 0xe4));
    chart->addAxis(axisY_, Qt::AlignLeft);
    series_->attachAxis(axisY_);

    // The view releases the chart it was made with without deleting it.
    QChart* const initial = QChartView::chart();
    setChart(chart);
    delete initial;
    setRenderHint(QPainter::Antialiasing);
    // The series announces too small a changed area when its points or marker size change, so
    // on a real screen parts of the old markers would stay; the chart is small enough to
    // repaint whole.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);

    callout_ = new QGraphicsRectItem(chart);
    callout_->setBrush(QColor(255, 255, 225));
    callout_->setPen(QPen(QColor(0x80, 0x80, 0x80)));
    callout_->setZValue(10);
    calloutText_ = new QGraphicsSimpleTextItem(callout_);
    calloutText_->setFont(axisFont);
    callout_->hide();

    connect(chart, &QChart::plotAreaChanged, this, [this] { PlaceLabels(); });
    connect(series_, &QLineSeries::hovered, this, &SlotChart::OnHovered);
}

void SlotChart::SetRows(std::span<const ChartRow> rows)
{
    emit RowsSet();
    // The chart is refilled on every keystroke, mostly with what it shows already; laying out
    // its axes again is what costs.
    if (!summary_ && std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                                [](const ChartRow& a, const ChartRow& b) {
                                    return a.Value == b.Value && a.Label == b.Label &&
                                           a.Fine == b.Fine;
                                }))
        return;
    summary_ = false;
    summaryRows_ = 0;
    summaryPoints_.clear();
    labelOf_ = nullptr;
    rows_.assign(rows.begin(), rows.end());
    callout_->hide();

    // The label items first: a range change below places them at once.
    SetLabelCount(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        labels_[i]->setText(rows_[i].Label);

    QList<QPointF> points;
    points.reserve(qsizetype(rows_.size()));
    double low = 0, high = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const double v = rows_[i].Value;
        points.append(QPointF(double(i + 1), v));
        if (i == 0 || v < low)
            low = v;
        if (i == 0 || v > high)
            high = v;
    }
    series_->setPointsVisible(true);
    series_->replace(points);
    axisX_->setRange(rows_.empty() ? 0 : 0.5, rows_.empty() ? 1 : double(rows_.size()) + 0.5);
    SetYRange(low, high, !rows_.empty());
    PlaceLabels();
}

void SlotChart::SetSummary(std::int64_t rows, std::span<const QPointF> points, LabelOf labelOf)
{
    emit RowsSet();
    labelOf_ = std::move(labelOf);
    if (summary_ && summaryRows_ == rows &&
        std::equal(points.begin(), points.end(), summaryPoints_.begin(), summaryPoints_.end())) {
        // The same line; the labels may have changed under it.
        PlaceLabels();
        return;
    }
    summary_ = true;
    summaryRows_ = rows;
    rows_.clear();
    summaryPoints_ = QList<QPointF>(points.begin(), points.end());
    callout_->hide();

    double low = 0, high = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double v = points[i].y();
        if (i == 0 || v < low)
            low = v;
        if (i == 0 || v > high)
            high = v;
    }
    // Thousands of points in a pixel's width read as a line, not as markers.
    series_->setPointsVisible(false);
    series_->replace(summaryPoints_);
    // A grid line per label: set before the range, or the axis makes one per row first.
    labelStep_ = SummaryLabelStep(chart()->plotArea().width(),
                                  QFontMetricsF(font()).horizontalAdvance(QStringLiteral("00:00")));
    axisX_->setTickInterval(double(labelStep_));
    axisX_->setRange(0.5, double(rows) + 0.5);
    SetYRange(low, high, !points.empty());
    PlaceLabels();
}

void SlotChart::SetYRange(double low, double high, bool any)
{
    // Without a value there is no scale to read.
    axisY_->setLabelsVisible(any);
    if (!any) {
        axisY_->setRange(0, 1);
        return;
    }
    const AxisRange y = NiceRange(low, high);
    axisY_->setTickCount(y.Ticks);
    axisY_->setRange(y.Min, y.Max);
}

void SlotChart::SetLabelCount(std::size_t count)
{
    for (std::size_t i = labels_.size(); i < count; ++i) {
        auto* item = new QGraphicsSimpleTextItem(chart());
        item->setFont(font());
        labels_.push_back(item);
    }
    for (std::size_t i = count; i < labels_.size(); ++i)
        labels_[i]->hide();
}

// Rows per label for labels `widest` pixels wide over a plot `width` pixels wide; a plot not
// laid out yet counts as one pixel, which gives few labels until it is.
std::int64_t SlotChart::SummaryLabelStep(double width, double widest) const
{
    const double pitch = std::max(width, 1.0) / double(std::max<std::int64_t>(summaryRows_, 1));
    return NiceStep((widest + kLabelGap) / pitch);
}

QString SlotChart::RowLabel(std::int64_t row) const
{
    if (summary_)
        return row >= 1 && row <= summaryRows_ && labelOf_ ? labelOf_(row, fine_) : QString();
    const ChartRow& shown = rows_.at(std::size_t(row - 1));
    return fine_ && !shown.Fine.isEmpty() ? shown.Fine : shown.Label;
}

void SlotChart::PlaceLabels()
{
    const QRectF plot = chart()->plotArea();
    // Labels to the minute first; when two drawn side by side would read the same, labels to
    // the second, spaced for their width.
    fine_ = false;
    if (summary_) {
        // Only the labelled rows' times are asked for. A reception time is five characters,
        // mostly digits; when a drawn one is wider, the labels are spaced for it.
        qreal widest = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("00:00"));
        for (int attempt = 0; attempt < 4; ++attempt) {
            labelStep_ = SummaryLabelStep(plot.width(), widest);
            labelRows_.clear();
            for (std::int64_t row = 1; row <= summaryRows_ && labelOf_; row += labelStep_)
                labelRows_.push_back(row);
            SetLabelCount(labelRows_.size());
            qreal drawn = 0;
            bool repeats = false;
            for (std::size_t i = 0; i < labelRows_.size(); ++i) {
                labels_[i]->setText(labelOf_(labelRows_[i], fine_));
                drawn = std::max(drawn, labels_[i]->boundingRect().width());
                // Repeated to the minute, apart to the second.
                repeats = repeats || (!fine_ && i > 0 && !labels_[i]->text().isEmpty() &&
                                      labels_[i]->text() == labels_[i - 1]->text() &&
                                      labelOf_(labelRows_[i], true) !=
                                          labelOf_(labelRows_[i - 1], true));
            }
            if (repeats && !fine_) {
                fine_ = true;
                continue;
            }
            if (drawn <= widest)
                break;
            widest = drawn;
        }
        axisX_->setTickInterval(double(labelStep_));
        for (std::size_t i = 0; i < labelRows_.size(); ++i) {
            QGraphicsSimpleTextItem* item = labels_[i];
            const QPointF at =
                chart()->mapToPosition(QPointF(double(labelRows_[i]), axisY_->min()), series_);
            const QRectF box = item->boundingRect();
            item->setPos(at.x() - box.width() / 2, plot.bottom() + 3);
            item->show();
        }
        return;
    }
    const double pitch = rows_.empty() ? plot.width() : plot.width() / double(rows_.size());
    for (int attempt = 0; attempt < 2; ++attempt) {
        qreal widest = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const QString& text =
                fine_ && !rows_[i].Fine.isEmpty() ? rows_[i].Fine : rows_[i].Label;
            if (labels_[i]->text() != text)
                labels_[i]->setText(text);
            widest = std::max(widest, labels_[i]->boundingRect().width());
        }
        labelStep_ = NiceStep(pitch > 0 ? (widest + kLabelGap) / pitch : 1.0);
        bool repeats = false;
        const std::size_t step = std::size_t(labelStep_);
        for (std::size_t i = step; i < rows_.size() && !repeats; i += step)
            repeats = !rows_[i].Label.isEmpty() && rows_[i].Label == rows_[i - step].Label &&
                      rows_[i].Fine != rows_[i - step].Fine;
        if (!repeats || fine_)
            break;
        fine_ = true;
    }
    axisX_->setTickInterval(double(labelStep_));
    // Markers shrink as points crowd, so that a long history still reads as a line.
    const qreal marker = std::clamp(pitch * 0.6, 3.0, 7.0);
    if (series_->markerSize() != marker)
        series_->setMarkerSize(marker);

    for (std::size_t i = 0; i < rows_.size(); ++i) {
        QGraphicsSimpleTextItem* item = labels_[i];
        if (i % std::size_t(labelStep_) != 0) {
            item->hide();
            continue;
        }
        const QPointF at = chart()->mapToPosition(QPointF(double(i + 1), axisY_->min()), series_);
        const QRectF box = item->boundingRect();
        item->setPos(at.x() - box.width() / 2, plot.bottom() + 3);
        item->show();
    }
}

QStringList SlotChart::ShownLabels() const
{
    QStringList shown;
    const std::size_t items = summary_ ? labelRows_.size() : rows_.size();
    for (std::size_t i = 0; i < items; ++i) {
        if (labels_[i]->isVisible())
            shown.append(labels_[i]->text());
    }
    return shown;
}

void SlotChart::ShowValueOf(int row)
{
    if (row < 1 || row > RowCount()) {
        callout_->hide();
        return;
    }
    double value = 0;
    QString label;
    if (summary_) {
        // The summary's point nearest the row.
        const auto near = std::min_element(summaryPoints_.begin(), summaryPoints_.end(),
                                           [row](const QPointF& a, const QPointF& b) {
                                               return std::abs(a.x() - row) < std::abs(b.x() - row);
                                           });
        if (near == summaryPoints_.end()) {
            callout_->hide();
            return;
        }
        row = int(near->x());
        value = near->y();
        label = RowLabel(row);
    } else {
        value = rows_[std::size_t(row - 1)].Value;
        label = rows_[std::size_t(row - 1)].Label;
    }
    QString said = pointText_ ? pointText_(row, value) : QString();
    if (said.isEmpty()) {
        if (label.isEmpty())
            label = QStringLiteral("#%1").arg(row);
        said = label + QStringLiteral("   ") + NumberLocale().toString(value, 'g', 15);
    }
    calloutText_->setText(said);
    const QRectF text = calloutText_->boundingRect();
    calloutText_->setPos(4, 2);
    callout_->setRect(0, 0, text.width() + 8, text.height() + 4);

    // Beside the point, kept inside the plot area.
    const QRectF plot = chart()->plotArea();
    QPointF at =
        chart()->mapToPosition(QPointF(row, value), series_) + QPointF(8, -text.height() - 10);
    at.setX(std::clamp(at.x(), plot.left(),
                       std::max(plot.left(), plot.right() - callout_->rect().width())));
    at.setY(std::clamp(at.y(), plot.top(),
                       std::max(plot.top(), plot.bottom() - callout_->rect().height())));
    callout_->setPos(at);
    callout_->show();
}

QString SlotChart::ValueText() const
{
    return callout_->isVisible() ? calloutText_->text() : QString();
}

void SlotChart::OnHovered(const QPointF& point, bool entered)
{
    ShowValueOf(entered ? int(std::lround(point.x())) : 0);
}

}  // namespace orvens
