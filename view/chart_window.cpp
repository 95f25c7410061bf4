#include "view/chart_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>

#include "model/record_source.h"
#include "model/time_axis.h"
#include "view/chart_lines.h"
#include "view/plot_view.h"
#include "view/slot_choice.h"

namespace orvens {

namespace {

constexpr int kRefreshDelayMs = 80;  // changes that come within this are drawn together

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

    lines_ = new ChartLines(view_, plot_, limits_, records_, this);
    connect(lines_, &ChartLines::ValueRangeChanged, this, [this] { lines_->Draw(); });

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
        // A wider or narrower plot takes as many round times as now fit.
        TimeLabels();
        if (int(plot.width()) != lines_->Columns())
            Redraw();
        else
            lines_->Draw();
    });
    connect(layoutChoice_, &QComboBox::activated, this, [this](int index) {
        SetLayout(static_cast<FrameLayout>(layoutChoice_->itemData(index).toInt()));
    });
    FollowSlotChoice(
        slotList_, [this] { return slots_; }, [this](const QList<int>& chosen) { SetSlots(chosen); });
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
    const QList<int> chosen = ChosenSlots(wanted);
    if (chosen == slots_)
        return;
    slots_ = chosen;
    FillSlotList();
    plot_ = {};
    Rebuild();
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
    FillSlotChoice(slotList_, layout_, slots_);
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
    const bool sameSeries = axisX_ && plot_.Slots == chosen && lines_->Built() &&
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
    // An empty chart has no scale to read: its axes show no numbers, nor names.
    for (QAbstractAxis* axis : view_->chart()->axes()) {
        axis->setLabelsVisible(!empty);
        axis->setTitleVisible(!empty);
    }
}

void ChartWindow::BuildSeries()
{
    lines_->Clear();
    timeShown_ = plot_.Time;
    zoomed_ = false;
    if (plot_.Time == ChartTime::Number) {
        auto* axis = new QValueAxis;
        axis->setLabelFormat(QStringLiteral("%.0f"));
        axis->setTitleText(QStringLiteral("Record"));
        axisX_ = axis;
        connect(axis, &QValueAxis::rangeChanged, this, &ChartWindow::OnXRangeChanged);
    } else {
        // Milliseconds since 1970; its labels sit on round times of the local clock.
        auto* axis = new QCategoryAxis;
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        axisX_ = axis;
        connect(axis, &QValueAxis::rangeChanged, this, &ChartWindow::OnXRangeChanged);
    }
    view_->chart()->addAxis(axisX_, Qt::AlignBottom);
    lines_->Build(axisX_);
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
    fullFrom_ = low;
    fullTo_ = high;

    lines_->FitValueAxes();
    SetXRange(low, high);
}

void ChartWindow::SetXRange(double from, double to)
{
    if (!(to > from))
        to = from + 1;
    from_ = from;
    to_ = to;
    settingRange_ = true;
    if (auto* numbers = qobject_cast<QValueAxis*>(axisX_))
        numbers->setRange(from, to);
    settingRange_ = false;
    TimeLabels();
    Redraw();
}

// Ticks on round times, as many as fit without touching, labelled as finely as their step:
// dates or counted days where the view spans more than one, the day of a shorter view in the
// title.
void ChartWindow::TimeLabels()
{
    auto* time = qobject_cast<QCategoryAxis*>(axisX_);
    if (!time)
        return;
    const bool counted = plot_.Time == ChartTime::TimeOfDay;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(std::llround(from_));
    const bool oneDay = start.date() == QDateTime::fromMSecsSinceEpoch(std::llround(to_)).date();
    QString title;
    if (counted) {
        // Without dates the days are counted: day 1 is the log's first, the next begins where a
        // time falls back past midnight.
        const QString explained =
            QStringLiteral("times without dates: day 1 is the log's first, a day more each time "
                           "they roll over midnight");
        title = oneDay && CountedDay(from_) == 1 && CountedDay(fullTo_) == 1
                    ? QStringLiteral("Received (time of day)")
                : oneDay ? QStringLiteral("Received on day %1 (%2)").arg(CountedDay(from_)).arg(explained)
                         : QStringLiteral("Received (%1)").arg(explained);
    } else {
        title = oneDay ? QStringLiteral("Received on %1")
                             .arg(start.toString(QStringLiteral("yyyy-MM-dd")))
                       : QStringLiteral("Received");
    }
    if (time->titleText() != title)
        time->setTitleText(title);

    const TimeTicks ticks =
        TimeTicksOf(view_, time, from_, to_, counted ? TimeDays::Counted : TimeDays::Dates);
    // Laid out again only when the ticks change: a new layout moves the plot area, which
    // asks for the labels again.
    const QStringList labels = time->categoriesLabels();
    bool same = labels.size() == qsizetype(ticks.Ticks.size());
    for (qsizetype i = 0; same && i < labels.size(); ++i)
        same = labels[i] == ticks.Ticks[std::size_t(i)].Label &&
               time->endValue(labels[i]) == ticks.Ticks[std::size_t(i)].At;
    if (same)
        return;
    for (const QString& label : labels)
        time->remove(label);
    // The first label sits at the end of a category that starts a step before it.
    time->setStartValue(ticks.Ticks.empty() ? from_ : ticks.Ticks.front().At - ticks.StepMs);
    for (const TimeTick& tick : ticks.Ticks)
        time->append(tick.Label, tick.At);
}

void ChartWindow::OnXRangeChanged()
{
    if (settingRange_)
        return;
    if (auto* numbers = qobject_cast<QValueAxis*>(axisX_)) {
        from_ = numbers->min();
        to_ = numbers->max();
    }
    zoomed_ = true;
    TimeLabels();
    Redraw();
}

void ChartWindow::ZoomBy(double factor, double atX)
{
    // No closer than a second, or two records, across the plot.
    const auto [from, to] = ZoomedRange(from_, to_, factor, ShareOfPlot(view_, atX),
                                        plot_.Time == ChartTime::Number ? 2.0 : 1000.0);
    zoomed_ = true;
    SetXRange(from, to);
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
    const QRectF inChart = PlotPartOf(view_, rect);
    if (inChart.height() < 2)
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

void ChartWindow::Redraw() { lines_->Sample(from_, to_); }

void ChartWindow::SetLimits(const SlotLimits& limits)
{
    limits_ = limits;
    lines_->Draw();
}

QPoint ChartWindow::PositionOf(int slot, std::int64_t record) const
{
    const qsizetype s = slots_.indexOf(slot);
    return s < 0 ? QPoint(-1, -1) : lines_->PositionOf(std::size_t(s), record);
}

void ChartWindow::closeEvent(QCloseEvent* event)
{
    emit Closed();
    QWidget::closeEvent(event);
}

}  // namespace orvens
