#include "view/slot_chart.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLocale>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace orvens {

namespace {

constexpr int kLabelGap = 10;       // pixels between two axis labels
constexpr int kLabelRoom = 18;      // pixels below the plot area for the row labels

QLocale NumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `minimum`.
int NiceStep(double minimum)
{
    for (int scale = 1;; scale *= 10) {
        for (int factor : {1, 2, 5}) {
            if (factor * scale >= minimum)
                return factor * scale;
        }
    }
}

// The smallest of ..., 0.1, 0.2, 0.5, 1, 2, 5, ... that is at least `minimum` (> 0).
double NiceInterval(double minimum)
{
    const double scale = std::pow(10.0, std::floor(std::log10(minimum)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * scale >= minimum * (1 - 1e-12))
            return factor * scale;
    }
    return 10 * scale;
}

struct AxisRange {
    double Min, Max;
    int Ticks;
};

// A range around low..high that starts and ends on round tick values, about five ticks.
AxisRange NiceRange(double low, double high)
{
    // A flat history still gets a band around it, so that its line is not on the frame.
    const double pad = high > low ? (high - low) * 0.08 : std::max(1.0, std::abs(high) * 0.1);
    // Values that cannot be negative (counts, states, hours) get no axis below zero.
    low = low >= 0 ? std::max(0.0, low - pad) : low - pad;
    high += pad;
    const double step = NiceInterval((high - low) / 4);
    const double min = std::floor(low / step) * step;
    const double max = std::ceil(high / step) * step;
    return {min, max, int(std::lround((max - min) / step)) + 1};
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
    if (std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                   [](const ChartRow& a, const ChartRow& b) {
                       return a.Value == b.Value && a.Label == b.Label;
                   }))
        return;
    rows_.assign(rows.begin(), rows.end());
    callout_->hide();

    // The label items first: a range change below places them at once.
    for (std::size_t i = labels_.size(); i < rows_.size(); ++i) {
        auto* item = new QGraphicsSimpleTextItem(chart());
        item->setFont(font());
        labels_.push_back(item);
    }
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        if (i < rows_.size())
            labels_[i]->setText(rows_[i].Label);
        else
            labels_[i]->hide();
    }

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
    series_->replace(points);

    if (rows_.empty()) {
        axisX_->setRange(0, 1);
        axisY_->setRange(0, 1);
    } else {
        axisX_->setRange(0.5, double(rows_.size()) + 0.5);
        const AxisRange y = NiceRange(low, high);
        axisY_->setTickCount(y.Ticks);
        axisY_->setRange(y.Min, y.Max);
    }

    PlaceLabels();
}

void SlotChart::PlaceLabels()
{
    const QRectF plot = chart()->plotArea();
    qreal widest = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        widest = std::max(widest, labels_[i]->boundingRect().width());
    const double pitch = rows_.empty() ? plot.width() : plot.width() / double(rows_.size());
    labelStep_ = NiceStep(pitch > 0 ? (widest + kLabelGap) / pitch : 1.0);
    axisX_->setTickInterval(labelStep_);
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
    for (std::size_t i = 0; i < rows_.size(); ++i) {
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
    const ChartRow& r = rows_[std::size_t(row - 1)];
    const QString label = r.Label.isEmpty() ? QStringLiteral("#%1").arg(row) : r.Label;
    calloutText_->setText(label + QStringLiteral("   ") + NumberLocale().toString(r.Value, 'g', 15));
    const QRectF text = calloutText_->boundingRect();
    calloutText_->setPos(4, 2);
    callout_->setRect(0, 0, text.width() + 8, text.height() + 4);

    // Beside the point, kept inside the plot area.
    const QRectF plot = chart()->plotArea();
    QPointF at = chart()->mapToPosition(QPointF(row, r.Value), series_) + QPointF(8, -text.height() - 10);
    at.setX(std::clamp(at.x(), plot.left(), std::max(plot.left(), plot.right() - callout_->rect().width())));
    at.setY(std::clamp(at.y(), plot.top(), std::max(plot.top(), plot.bottom() - callout_->rect().height())));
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
