#include "view/chart_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "decoding/display.h"
#include "model/record_source.h"
#include "model/time_axis.h"
#include "view/plot_view.h"
#include "view/value_axis_range.h"

namespace orvens {

namespace {

constexpr int kRefreshDelayMs = 80;  // changes that come within this are drawn together
constexpr int kNearPixels = 12;      // a point this near the pointer is the one meant

const QColor kColours[] = {
    QColor(0x1f, 0x5f, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
};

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
constexpr double kDayMs = 86400e3;

class SeriesLine : public QGraphicsPathItem {
public:
    using QGraphicsPathItem::QGraphicsPathItem;
    QRectF boundingRect() const override
    {
        const qreal w = pen().widthF() + 1;
        return path().controlPointRect().adjusted(-w, -w, w, w);
    }
    QPainterPath shape() const override { return path(); }
};

}  // namespace

ChartWindow::ChartWindow(const RecordSource& records, QWidget* parent)
    : QWidget(parent, Qt::Window), records_(records)
{
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Chart"));
    // A chart beside the main window is read while the main window has the focus.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setLocalizeNumbers(true);
    view_ = new PlotView(this, chart);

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

    layoutChoice_ = new QComboBox;
    layoutChoice_->setObjectName(QStringLiteral("ChartLayout"));
    slotList_ = new QListWidget;
    slotList_->setObjectName(QStringLiteral("ChartSlots"));
    auto* savePicture = new QPushButton(QStringLiteral("Save picture\u2026"));
    savePicture->setObjectName(QStringLiteral("ChartSavePicture"));
    auto* saveData = new QPushButton(QStringLiteral("Save data\u2026"));
    saveData->setObjectName(QStringLiteral("ChartSaveData"));
    auto* hint = new QLabel(QStringLiteral(
        "Drag: zoom\nWheel: zoom time\nRight drag, arrows: pan\nHome: all\nClick: show record"));
    hint->setEnabled(false);

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(layoutChoice_);
    sideLayout->addWidget(slotList_, 1);
    sideLayout->addWidget(hint);
    sideLayout->addWidget(savePicture);
    sideLayout->addWidget(saveData);
    auto* splitter = new QSplitter;
    splitter->addWidget(side);
    splitter->addWidget(view_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 780});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    // As large as the screen has room for, up to a size where a day of passes reads well.
    QSize size(1000, 600);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);

    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshDelayMs);
    connect(&refresh_, &QTimer::timeout, this, &ChartWindow::Rebuild);
    // Keystrokes and followed lines come faster than a chart of a million records redraws:
    // they are gathered and drawn once.
    connect(&records_, &RecordSource::RecordsChanged, this, [this] {
        if (!refresh_.isActive())
            refresh_.start();
    });
    // Axis labels that grow or shrink move the plot's edges: the points are found anew only
    // when the number of pixel columns changed.
    connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        // The whole view, grown or shrunk past a label, takes round times for the new labels.
        if (!zoomed_ && qobject_cast<QDateTimeAxis*>(axisX_) &&
            TimeTicksThatFit(rawFrom_, rawTo_) != homeFit_) {
            Home();
            return;
        }
        TimeLabels();
        if (int(plot.width()) != columns_)
            Redraw();
        else
            DrawPaths();
    });
    connect(layoutChoice_, &QComboBox::activated, this, [this](int index) {
        SetLayout(static_cast<FrameLayout>(layoutChoice_->itemData(index).toInt()));
    });
    connect(slotList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int slot = item->data(Qt::UserRole).toInt();
        QList<int> chosen = slots_;
        chosen.removeAll(slot);
        if (item->checkState() == Qt::Checked)
            chosen.append(slot);
        SetSlots(chosen);
    });
    savePicture_ = savePicture;
    saveData_ = saveData;
    connect(savePicture, &QPushButton::clicked, this, &ChartWindow::AskSavePicture);
    connect(saveData, &QPushButton::clicked, this, &ChartWindow::AskSaveData);

    // The keys zoom and pan from the start.
    setFocusProxy(view_);
    layout_ = records_.LayoutOf(1);
    FillLayoutChoice();
    FillSlotList();
    Rebuild();
}

ChartWindow::~ChartWindow() = default;

QChartView* ChartWindow::ChartView() const { return view_; }

void ChartWindow::SetLayout(FrameLayout layout)
{
    if (layout == layout_ || !TableOf(layout))
        return;
    layout_ = layout;
    FillLayoutChoice();
    FillSlotList();
    plot_ = {};
    Rebuild();
}

void ChartWindow::SetSlots(const QList<int>& wanted)
{
    QList<int> chosen;
    for (const int slot : wanted) {
        if (slot >= 0 && slot < kSlotCount && !chosen.contains(slot))
            chosen.append(slot);
    }
    if (chosen == slots_)
        return;
    slots_ = chosen;
    FillSlotList();
    plot_ = {};
    Rebuild();
}

void ChartWindow::SetLimits(const SlotLimits& limits)
{
    limits_ = limits;
    DrawPaths();
}

void ChartWindow::FillLayoutChoice()
{
    const QSignalBlocker quiet(layoutChoice_);
    layoutChoice_->clear();
    for (const LayoutTable* table : kLayoutTables) {
        const std::int64_t count = records_.CountOf(table->Layout);
        if (count == 0 && table->Layout != layout_)
            continue;
        layoutChoice_->addItem(
            QStringLiteral("Layout %1 frames (%2)").arg(QChar(table->Letter)).arg(count),
            int(table->Layout));
        if (table->Layout == layout_)
            layoutChoice_->setCurrentIndex(layoutChoice_->count() - 1);
    }
    layoutChoice_->setEnabled(layoutChoice_->count() > 1);
}

void ChartWindow::FillSlotList()
{
    const QSignalBlocker quiet(slotList_);
    if (slotList_->count() != kSlotCount) {
        slotList_->clear();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            auto* item = new QListWidgetItem(slotList_);
            item->setData(Qt::UserRole, slot);
        }
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        QListWidgetItem* item = slotList_->item(slot);
        const QString name = QString::fromStdString(SeriesName(layout_, slot));
        const bool written = !name.isEmpty();
        item->setText(QStringLiteral("%1  %2").arg(slot, 2).arg(
            written ? name : QStringLiteral("(not written)")));
        item->setFlags(written ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                               : Qt::ItemIsUserCheckable);
        item->setCheckState(slots_.contains(slot) ? Qt::Checked : Qt::Unchecked);
    }
}

void ChartWindow::RefreshNow()
{
    refresh_.stop();
    Rebuild();
}

void ChartWindow::Rebuild()
{
    QElapsedTimer took;
    took.start();
    RebuildNow();
    // A redraw that takes long waits longer for the next, so that typing keeps most of the
    // time.
    refresh_.setInterval(std::max<int>(kRefreshDelayMs, int(2 * took.elapsed())));
}

void ChartWindow::RebuildNow()
{
    // A layout that has gone from the text gives way to one that is there.
    if (records_.CountOf(layout_) == 0) {
        for (const LayoutTable* table : kLayoutTables) {
            if (records_.CountOf(table->Layout) > 0) {
                layout_ = table->Layout;
                FillSlotList();
                break;
            }
        }
    }
    FillLayoutChoice();
    // Without a frame there is nothing to chart or save.
    const bool empty = std::none_of(
        std::begin(kLayoutTables), std::end(kLayoutTables),
        [this](const LayoutTable* table) { return records_.CountOf(table->Layout) > 0; });
    view_->chart()->setTitle(empty ? QStringLiteral("Nothing to chart: the box holds no frame")
                                   : QString());
    savePicture_->setEnabled(!empty);
    saveData_->setEnabled(!empty);
    const std::vector<int> chosen(slots_.begin(), slots_.end());
    const bool sameSeries = axisX_ && plot_.Slots == chosen && series_.size() == chosen.size() &&
                            plot_.Layout == layout_;
    BuildChartPlot(records_, layout_, chosen, &LocalOffsetMs, spare_);
    std::swap(plot_, spare_);
    const bool sameAxes = sameSeries && plot_.Time == timeShown_;
    if (!sameAxes) {
        BuildSeries();
        Home();
    } else if (zoomed_) {
        Redraw();
    } else {
        Home();
    }
}

void ChartWindow::BuildSeries()
{
    QChart* chart = view_->chart();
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
    points_.assign(plot_.Slots.size(), {});
    steps_.clear();
    timeShown_ = plot_.Time;
    zoomed_ = false;

    if (plot_.Time == ChartTime::Number) {
        auto* axis = new QValueAxis;
        axis->setLabelFormat(QStringLiteral("%.0f"));
        axis->setTitleText(QStringLiteral("Record"));
        axisX_ = axis;
        connect(axis, &QValueAxis::rangeChanged, this, &ChartWindow::OnXRangeChanged);
    } else {
        auto* axis = new QDateTimeAxis;
        axisX_ = axis;
        connect(axis, &QDateTimeAxis::rangeChanged, this, &ChartWindow::OnXRangeChanged);
    }
    chart->addAxis(axisX_, Qt::AlignBottom);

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
        series->attachAxis(axisX_);
        const QString key = AxisKey(plot_.Layout, slot);
        QAbstractAxis*& axis = axes[key];
        if (!axis) {
            const bool left = axes.size() % 2 == 1;
            if (definition && definition->Display.Kind == DisplayKind::Status) {
                auto* words = new QCategoryAxis;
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
                    [this] { DrawPaths(); });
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
        steps_.push_back(IsStatus(plot_.Layout, slot));
    }
}

void ChartWindow::Home()
{
    zoomed_ = false;
    double low = 0, high = 1;
    if (XRange(plot_, &low, &high)) {
        if (plot_.Time == ChartTime::Number) {
            low -= 0.5;
            high += 0.5;
        } else if (high - low < 60000) {
            low -= 30000;
            high += 30000;
        } else {
            const double pad = (high - low) * 0.02;
            low -= pad;
            high += pad;
        }
    } else if (plot_.Time != ChartTime::Number) {
        high = 60000;
    }
    // Times without dates count their days from the log's first: the axis starts there rather
    // than on the day before it.
    if (plot_.Time == ChartTime::TimeOfDay)
        low = std::max(low, double(QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toMSecsSinceEpoch()));
    // The whole view has its ticks on round times, as many as fit its width.
    homeTicks_ = 0;
    homeFit_ = TimeTicksThatFit(low, high);
    rawFrom_ = low;
    rawTo_ = high;
    if (qobject_cast<QDateTimeAxis*>(axisX_))
        homeTicks_ = RoundTimeRange(&low, &high, homeFit_);
    fullFrom_ = low;
    fullTo_ = high;

    // Each value axis around the values of its series.
    QChart* chart = view_->chart();
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
        auto* values = qobject_cast<QValueAxis*>(axis);
        if (!values || qobject_cast<QCategoryAxis*>(axis)) {
            if (axis)
                axis->setRange(-0.3, 1.3);
            continue;
        }
        bool any = false;
        double a = 0, b = 0;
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
        if (!any) {
            values->setRange(0, 1);
            continue;
        }
        const AxisRange range = NiceRange(a, b);
        values->setTickCount(range.Ticks);
        values->setRange(range.Min, range.Max);
    }
    SetXRange(low, high);
}

void ChartWindow::SetXRange(double from, double to)
{
    if (!(to > from))
        to = from + 1;
    from_ = from;
    to_ = to;
    settingRange_ = true;
    if (auto* time = qobject_cast<QDateTimeAxis*>(axisX_)) {
        time->setRange(QDateTime::fromMSecsSinceEpoch(std::llround(from)),
                       QDateTime::fromMSecsSinceEpoch(std::llround(to)));
    } else if (auto* numbers = qobject_cast<QValueAxis*>(axisX_)) {
        numbers->setRange(from, to);
    }
    settingRange_ = false;
    TimeLabels();
    Redraw();
}

// Dates only where the range spans days, the date of a shorter one in the title, and as many
// labels as fit without touching.
void ChartWindow::TimeLabels()
{
    auto* time = qobject_cast<QDateTimeAxis*>(axisX_);
    if (!time)
        return;
    const bool days = to_ - from_ > 86400e3;
    QString format = days ? QStringLiteral("yyyy-MM-dd hh:mm") : QStringLiteral("hh:mm:ss");
    // Without dates the days are counted: day 1 is the log's first, the next begins where a
    // time falls back past midnight.
    const bool rolls = plot_.Time == ChartTime::TimeOfDay && (days || to_ > kDayMs);
    if (plot_.Time == ChartTime::TimeOfDay)
        format = days ? QStringLiteral("'day' d, hh:mm") : QStringLiteral("hh:mm:ss");
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(std::llround(from_));
    const QString title =
        rolls ? QStringLiteral(
                    "Received (times without dates: day 1 is the log's first, a "
                    "day more each time they roll over midnight)")
        : plot_.Time != ChartTime::Date ? QStringLiteral("Received (time of day)")
        : days                          ? QStringLiteral("Received")
               : QStringLiteral("Received on %1").arg(start.toString(QStringLiteral("yyyy-MM-dd")));
    const int ticks = homeTicks_ > 0 && from_ == fullFrom_ && to_ == fullTo_
                          ? homeTicks_
                          : TimeTicksThatFit(from_, to_);
    if (time->format() != format)
        time->setFormat(format);
    if (time->titleText() != title)
        time->setTitleText(title);
    if (time->tickCount() != ticks)
        time->setTickCount(ticks);
}

int ChartWindow::TimeTicksThatFit(double from, double to) const
{
    const auto* time = qobject_cast<const QDateTimeAxis*>(axisX_);
    if (!time)
        return 2;
    const bool days = to - from > 86400e3;
    const QFontMetrics metrics(time->labelsFont());
    const int label = metrics.horizontalAdvance(days ? QStringLiteral("0000-00-00 00:00")
                                                     : QStringLiteral("00:00:00"));
    return std::clamp(int(view_->chart()->plotArea().width()) / (label + 24) + 1, 2, 10);
}

void ChartWindow::OnXRangeChanged()
{
    if (settingRange_)
        return;
    if (auto* time = qobject_cast<QDateTimeAxis*>(axisX_)) {
        from_ = double(time->min().toMSecsSinceEpoch());
        to_ = double(time->max().toMSecsSinceEpoch());
    } else if (auto* numbers = qobject_cast<QValueAxis*>(axisX_)) {
        from_ = numbers->min();
        to_ = numbers->max();
    }
    zoomed_ = true;
    TimeLabels();
    Redraw();
}

void ChartWindow::ZoomBy(double factor, double atX)
{
    const QRectF plot = view_->chart()->plotArea();
    double share = 0.5;
    if (atX >= 0 && plot.width() > 0)
        share = std::clamp((atX - plot.left()) / plot.width(), 0.0, 1.0);
    const double at = from_ + (to_ - from_) * share;
    double span = (to_ - from_) * factor;
    // No closer than a second, or two records, across the plot.
    span = std::max(span, plot_.Time == ChartTime::Number ? 2.0 : 1000.0);
    zoomed_ = true;
    SetXRange(at - span * share, at + span * (1 - share));
}

void ChartWindow::PanBy(double fraction)
{
    const double by = (to_ - from_) * fraction;
    zoomed_ = true;
    SetXRange(from_ + by, to_ + by);
}

void ChartWindow::ZoomTo(const QRectF& rect)
{
    QChart* chart = view_->chart();
    const QRectF inScene = view_->mapToScene(rect.toRect()).boundingRect();
    const QRectF inChart =
        chart->mapFromScene(inScene).boundingRect().intersected(chart->plotArea());
    if (inChart.width() < 2 || inChart.height() < 2)
        return;
    zoomed_ = true;
    chart->zoomIn(inChart);
    // Round values again on the value axes, rather than what the band's edges hit.
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
        auto* values = qobject_cast<QValueAxis*>(axis);
        if (values && !qobject_cast<QCategoryAxis*>(axis))
            values->applyNiceNumbers();
    }
}

void ChartWindow::Redraw()
{
    if (series_.size() != plot_.Slots.size())
        return;
    columns_ = int(view_->chart()->plotArea().width());
    const int columns = std::max(1, columns_);
    for (std::size_t s = 0; s < series_.size(); ++s) {
        points_[s] = ColumnPoints(plot_, s, from_, to_, columns);
        QList<QPointF> list;
        list.reserve(qsizetype(points_[s].size()));
        for (const PlotPoint& p : points_[s])
            list.append(QPointF(p.X, p.Y));
        series_[s]->replace(list);
    }
    DrawPaths();
}

void ChartWindow::DrawPaths()
{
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
            if (run == 0 || p.BreakBefore) {
                if (run == 1)
                    dot(previous);  // a pass of one record
                path.moveTo(at);
                run = 1;
            } else {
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
        const bool dense = points_[s].size() > std::size_t(chart->plotArea().width());
        pen.setCosmetic(dense);
        pen.setWidthF(dense ? 1.0 : 1.5);
        lines_[s]->setPen(pen);
        lines_[s]->setPath(path);

        QPainterPath rings;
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

void ChartWindow::MarkRecord(std::int64_t record)
{
    marked_ = record;
    PlaceMarker();
}

bool ChartWindow::MarkerShown() const { return marker_->isVisible(); }

void ChartWindow::PlaceMarker()
{
    const std::ptrdiff_t index = plot_.IndexOf(marked_);
    if (index < 0 || series_.empty()) {
        marker_->hide();
        return;
    }
    QChart* chart = view_->chart();
    const QRectF plot = chart->plotArea();
    const double x =
        chart->mapToPosition(QPointF(plot_.X[std::size_t(index)], 0), series_.front()).x();
    marker_->setLine(x, plot.top(), x, plot.bottom());
    marker_->setVisible(x >= plot.left() - 0.5 && x <= plot.right() + 0.5);
}

ChartWindow::Near ChartWindow::NearestAt(const QPoint& at) const
{
    Near near;
    QChart* chart = view_->chart();
    double best = kNearPixels * kNearPixels;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        for (std::size_t i = 0; i < points_[s].size(); ++i) {
            const PlotPoint& p = points_[s][i];
            const QPointF inChart = chart->mapToPosition(QPointF(p.X, p.Y), series_[s]);
            const QPointF inView = view_->mapFromScene(chart->mapToScene(inChart));
            const double dx = inView.x() - at.x(), dy = inView.y() - at.y();
            if (dx * dx + dy * dy <= best) {
                best = dx * dx + dy * dy;
                near = {int(s), i};
            }
        }
    }
    return near;
}

std::int64_t ChartWindow::RecordAt(const QPoint& at) const
{
    const Near near = NearestAt(at);
    return near.Series < 0 ? 0 : plot_.Records[points_[std::size_t(near.Series)][near.Point].Index];
}

QString ChartWindow::HoverTextAt(const QPoint& at) const
{
    const Near near = NearestAt(at);
    if (near.Series < 0)
        return {};
    const PlotPoint& p = points_[std::size_t(near.Series)][near.Point];
    const std::int64_t record = plot_.Records[p.Index];
    const int slot = plot_.Slots[std::size_t(near.Series)];
    const SlotDefinition* definition = DefinitionOf(plot_.Layout, slot);
    const QString separator = QLocale().decimalPoint();
    QString value = QString::fromStdString(
        DisplayText(definition->Display, p.Y, separator.toStdString()).value_or(std::string()));
    if (*definition->Unit)
        value += QLatin1Char(' ') + QString::fromUtf8(definition->Unit);
    const QString received = QString::fromStdString(records_.Received(record));
    return QStringLiteral("#%1  %2\n%3: %4")
        .arg(record)
        .arg(received.isEmpty() ? QStringLiteral("(no time)") : received,
             QString::fromUtf8(definition->Caption), value);
}

void ChartWindow::ShowHover(const QPoint& at)
{
    const QString text = HoverTextAt(at);
    if (text.isEmpty()) {
        hover_->hide();
        return;
    }
    QChart* chart = view_->chart();
    hoverText_->setText(text);
    const QRectF box = hoverText_->boundingRect().adjusted(-4, -3, 4, 3);
    hoverText_->setPos(4, 3);
    hover_->setRect(0, 0, box.width(), box.height());
    // Below right of the pointer, kept inside the chart.
    QPointF place = chart->mapFromScene(view_->mapToScene(at)) + QPointF(12, 14);
    const QRectF room = chart->rect();
    place.setX(std::min(place.x(), room.right() - box.width() - 2));
    place.setY(std::min(place.y(), room.bottom() - box.height() - 2));
    hover_->setPos(place);
    hover_->show();
}

QString ChartWindow::HoverShown() const
{
    return hover_->isVisible() ? hoverText_->text() : QString();
}

QPoint ChartWindow::PositionOf(int slot, std::int64_t record) const
{
    const qsizetype s = slots_.indexOf(slot);
    if (s < 0 || std::size_t(s) >= points_.size())
        return {-1, -1};
    QChart* chart = view_->chart();
    for (const PlotPoint& p : points_[std::size_t(s)]) {
        if (plot_.Records[p.Index] != record)
            continue;
        const QPointF inChart = chart->mapToPosition(QPointF(p.X, p.Y), series_[std::size_t(s)]);
        return view_->mapFromScene(chart->mapToScene(inChart));
    }
    return {-1, -1};
}

void ChartWindow::closeEvent(QCloseEvent* event)
{
    emit Closed();
    QWidget::closeEvent(event);
}

}  // namespace orvens
