/*
 * Shows one archived series as a time chart: for the chosen frame layout and slots it draws, for
 * each pixel column of the plot, a stroke from a slot's least to its greatest value, and lets the
 * user zoom, pan, hover and click to pick a frame. Reads of the archive run on a worker thread
 * through AskArchive, grouped into three kinds of question (setup, drawing, clicks), each numbered
 * so that only the newest answer of a kind is used. A choice of layout, range, slots or zoom leads
 * to SetTime or Redraw, which ask for columns; the answer reaches Draw on the GUI thread. The
 * span, layout and slots are shared state: an answer asked under other values is dropped, and
 * Settle waits until every question is answered.
 */
#include "view/archive_chart_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "model/chart_plot.h"
#include "model/time_axis.h"
#include "view/slot_choice.h"
#include "view/value_axis_range.h"

namespace orvens {

namespace {

// SetTime widens any narrower span to this width, and ZoomBy passes it as the floor to
// ZoomedRange.
constexpr std::int64_t kShortestMs = 60'000;  // zoomed no closer than a minute across

struct RangeName {
    ArchiveRange Range;
    const char* Name;
};
// The combo box stores int(Range) as item data, and the constructor selects the last entry, so a
// new window starts on All.
constexpr RangeName kRanges[] = {
    {ArchiveRange::LastPass, "Last pass"}, {ArchiveRange::Day, "Last day"},
    {ArchiveRange::Week, "Last week"},     {ArchiveRange::Month, "Last month"},
    {ArchiveRange::Year, "Last year"},     {ArchiveRange::All, "All"},
};

// Milliseconds since the epoch, shown in UTC whatever the local zone, for the status line, tool
// tips and layout spans.
QString Utc(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

}  // namespace

ArchiveChartWindow::ArchiveChartWindow(ArchiveSeries& series, QWidget* parent)
    : QWidget(parent, Qt::Window), series_(series)
{
    setObjectName(QStringLiteral("ArchiveChartWindow"));
    setWindowTitle(QStringLiteral("Archive: %1").arg(QString::fromStdString(series_.Name())));

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setLocalizeNumbers(true);
    axisX_ = new QCategoryAxis;
    axisX_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisY_ = new QValueAxis;
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    view_ = new PlotView(this, chart);
    view_->setObjectName(QStringLiteral("ArchiveChartView"));

    layoutChoice_ = new QComboBox;
    layoutChoice_->setObjectName(QStringLiteral("ArchiveLayout"));
    rangeChoice_ = new QComboBox;
    rangeChoice_->setObjectName(QStringLiteral("ArchiveRange"));
    for (const RangeName& r : kRanges)
        rangeChoice_->addItem(QString::fromLatin1(r.Name), int(r.Range));
    rangeChoice_->setCurrentIndex(rangeChoice_->count() - 1);
    slotList_ = new QListWidget;
    slotList_->setObjectName(QStringLiteral("ArchiveSlots"));
    auto* hint = new QLabel(QStringLiteral(
        "Drag: zoom\nWheel: zoom time\nRight drag, arrows: pan\nHome: the range\nClick: show "
        "record"));
    hint->setEnabled(false);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("ArchiveStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(layoutChoice_);
    sideLayout->addWidget(rangeChoice_);
    sideLayout->addWidget(slotList_, 1);
    sideLayout->addWidget(hint);
    auto* splitter = new QSplitter;
    splitter->addWidget(side);
    splitter->addWidget(view_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 780});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter, 1);
    layout->addWidget(status_);
    QSize size(1000, 600);
    // The window is at most nine tenths of the screen's free area in each direction, on the
    // parent's screen if there is a parent.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);

    connect(layoutChoice_, &QComboBox::activated, this, [this](int index) {
        SetLayout(static_cast<FrameLayout>(layoutChoice_->itemData(index).toInt()));
    });
    connect(rangeChoice_, &QComboBox::activated, this, [this](int index) {
        SetRange(static_cast<ArchiveRange>(rangeChoice_->itemData(index).toInt()));
    });
    FollowSlotChoice(
        slotList_, [this] { return slots_; }, [this](const QList<int>& chosen) { SetSlots(chosen); });
    // A plot that grows or shrinks has other pixel columns: they are asked for anew.
    connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        // Labels follow every plot change, but columns are asked for again only when the width in
        // whole pixels differs, since height does not change the column count.
        TimeLabels();
        if (int(plot.width()) != columnCount_)
            Redraw();
    });
    setFocusProxy(view_);

    // The asker has no parent, as Qt moves only parentless objects to another thread; its events
    // run queued on thread_, so archive reads stay off the GUI thread.
    asker_ = new QObject;
    asker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("archive chart"));
    thread_.start();

    // Slot 0 is shown until the user picks others.
    slots_ = {0};
    status_->setText(QStringLiteral("Reading the archive\u2026"));
    // Asked once: a layout the archive lacks is looked for through every frame.
    AskArchive(
        setup_, [](ArchiveSeries& archive) { return archive.Layouts(); },
        [this](std::vector<std::pair<FrameLayout, std::pair<std::int64_t, std::int64_t>>> held,
               const QString&) {
            // The first layout the archive holds is chosen; with none held, layout_ keeps its
            // value and Draw later reports an empty archive.
            held_ = std::move(held);
            if (!held_.empty())
                layout_ = held_.front().first;
            FillLayoutChoice();
            FillSlotList();
            Home();
        });
}

ArchiveChartWindow::~ArchiveChartWindow()
{
    // A question under way is answered first; those queued behind it are dropped.
    thread_.quit();
    // The thread must stop before asker_ is deleted, since asker_ lives on it.
    thread_.wait();
    delete asker_;
}

template <class Ask, class Take>
void ArchiveChartWindow::AskArchive(Asked& kind, Ask ask, Take take)
{
    // Sent counts questions of this kind on the GUI thread; Latest is the copy the worker reads.
    // If three Redraws are queued as 1, 2 and 3 before the worker runs, 1 and 2 find Latest at 3
    // and skip their read, and only 3 is computed.
    const int number = ++kind.Sent;
    kind.Latest->store(number);
    QMetaObject::invokeMethod(
        asker_,
        [this, &kind, number, latest = kind.Latest, ask = std::move(ask),
         take = std::move(take)]() mutable {
            std::optional<decltype(ask(series_))> answer;
            QString error;
            // A question superseded before its turn is not run at all, which spares archive reads
            // during fast zooming or dragging.
            if (latest->load() == number) {
                answer.emplace(ask(series_));
                error = QString::fromStdString(series_.Error());
            }
            // Every question is answered, used or not, so that Settle knows when all are.
            QMetaObject::invokeMethod(
                this,
                [this, &kind, number, answer = std::move(answer), error,
                 take = std::move(take)]() mutable {
                    // Answered rises for each reply, so Asking turns false only after the last
                    // one; take runs only if no newer question of the kind was sent meanwhile.
                    kind.Answered = number;
                    if (answer && number == kind.Sent)
                        take(std::move(*answer), error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

bool ArchiveChartWindow::Asking() const
{
    // The three kinds are checked apart because each has its own numbering; one pending question
    // of any kind counts.
    for (const Asked* kind : {&setup_, &drawing_, &clicks_}) {
        if (kind->Answered != kind->Sent)
            return true;
    }
    return false;
}

bool ArchiveChartWindow::Settle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Events are pumped so replies posted from the worker reach this object; the short sleep
    // leaves the worker time when nothing has arrived yet. Returns false if the deadline passes
    // with questions still open.
    while (Asking()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (Asking())
            QThread::msleep(2);
    }
    return true;
}

QChartView* ArchiveChartWindow::ChartView() const { return view_; }

void ArchiveChartWindow::FillLayoutChoice()
{
    // The combo box is rebuilt without emitting signals, so clearing and refilling it does not
    // look like a choice.
    const QSignalBlocker quiet(layoutChoice_);
    layoutChoice_->clear();
    for (const auto& [layout, span] : held_) {
        layoutChoice_->addItem(
            QStringLiteral("Layout %1 frames").arg(QChar(TableOf(layout)->Letter)), int(layout));
        layoutChoice_->setItemData(layoutChoice_->count() - 1,
                                   QStringLiteral("Received %1 to %2")
                                       .arg(Utc(span.first), Utc(span.second)),
                                   Qt::ToolTipRole);
        // The current layout stays selected in the rebuilt list.
        if (layout == layout_)
            layoutChoice_->setCurrentIndex(layoutChoice_->count() - 1);
    }
    // With one layout or none there is nothing to choose.
    layoutChoice_->setEnabled(layoutChoice_->count() > 1);
}

void ArchiveChartWindow::FillSlotList() { FillSlotChoice(slotList_, layout_, slots_); }

void ArchiveChartWindow::SetLayout(FrameLayout layout)
{
    // A layout with no table is ignored, as is choosing the current one again.
    if (layout == layout_ || !TableOf(layout))
        return;
    layout_ = layout;
    FillLayoutChoice();
    FillSlotList();
    Home();
}

void ArchiveChartWindow::SetSlots(const QList<int>& wanted)
{
    // ChosenSlots shapes the request first; when the result equals the current slots nothing is
    // redrawn.
    const QList<int> chosen = ChosenSlots(wanted);
    if (chosen == slots_)
        return;
    slots_ = chosen;
    FillSlotList();
    Redraw();
}

void ArchiveChartWindow::SetRange(ArchiveRange range)
{
    range_ = range;
    // Selects the matching combo entry so that a range set from code shows in the box, then moves
    // the view to it.
    for (int i = 0; i < rangeChoice_->count(); ++i) {
        if (rangeChoice_->itemData(i).toInt() == int(range))
            rangeChoice_->setCurrentIndex(i);
    }
    Home();
}

void ArchiveChartWindow::Home()
{
    AskArchive(
        setup_,
        [layout = layout_, range = range_](ArchiveSeries& archive) {
            return archive.RangeOf(layout, range);
        },
        [this](std::optional<std::pair<std::int64_t, std::int64_t>> range, const QString&) {
            // With no frames in range the view falls back to SetTime(0, 1), which SetTime widens
            // to a minute around 0: -30,000 to 30,000 ms.
            if (!range) {
                SetTime(0, 1);
                return;
            }
            const auto [from, until] = *range;
            // A little room on either side, so that the first and last points are not on the
            // edge.
            const std::int64_t pad = std::max<std::int64_t>((until - from) / 50, 30'000);
            // The pad is 2% of the span with a floor of 30 s: a day of 86,400,000 ms gets
            // 1,728,000 ms a side, ten minutes get 30,000 ms.
            SetTime(from - pad, until + pad);
        });
}

void ArchiveChartWindow::SetTime(std::int64_t from, std::int64_t until)
{
    // A span shorter than kShortestMs keeps its midpoint: 1,000 to 21,000 becomes -19,000 to
    // 41,000.
    if (until - from < kShortestMs) {
        const std::int64_t middle = from + (until - from) / 2;
        from = middle - kShortestMs / 2;
        until = from + kShortestMs;
    }
    from_ = from;
    until_ = until;
    axisX_->setRange(double(from_), double(until_));
    TimeLabels();
    Redraw();
}

void ArchiveChartWindow::Redraw()
{
    // One column per whole pixel of plot width, at least one, so that each column's stroke covers
    // one pixel.
    columnCount_ = std::max(1, int(view_->chart()->plotArea().width()));
    AskArchive(
        drawing_,
        [layout = layout_, chosen = slots_, from = from_, until = until_,
         columns = columnCount_](ArchiveSeries& archive) {
            std::vector<std::vector<archive::ColumnRange>> answer;
            for (const int slot : chosen)
                answer.push_back(archive.Columns(layout, slot, from, until, columns));
            return answer;
        },
        [this, layout = layout_, chosen = slots_, from = from_, until = until_,
         columns = columnCount_](std::vector<std::vector<archive::ColumnRange>> answer,
                                 const QString& error) {
            // A layout chosen since is drawn once its range is known.
            if (layout == layout_ && chosen == slots_ && from == from_ && until == until_ &&
                columns == columnCount_)
                Draw(std::move(answer), error);
        });
}

void ArchiveChartWindow::Draw(std::vector<std::vector<archive::ColumnRange>> columns,
                              const QString& error)
{
    QChart* chart = view_->chart();
    // Old series are removed and deleted before the new ones are built, so the chart only ever
    // holds the current slots.
    for (QLineSeries* line : lines_) {
        chart->removeSeries(line);
        delete line;
    }
    lines_.clear();
    // Kept for ShowHover, which reads min, max and count by column.
    columns_ = std::move(columns);
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    std::int64_t frames = 0;
    const double step = double(until_ - from_) / columnCount_;
    for (std::size_t s = 0; s < columns_.size(); ++s) {
        auto* line = new QLineSeries;
        line->setName(QString::fromStdString(SeriesName(layout_, slots_[qsizetype(s)])));
        QList<QPointF> points;
        points.reserve(qsizetype(columns_[s].size()) * 2);
        for (const archive::ColumnRange& c : columns_[s]) {
            // A column's stroke runs from its least value to its greatest.
            const double at = double(from_) + (c.Column + 0.5) * step;
            points.append({at, c.Min});
            // A column with one value adds one point; otherwise min then max, so the line draws a
            // vertical stroke before joining the next column.
            if (c.Max != c.Min)
                points.append({at, c.Max});
            low = std::min(low, c.Min);
            high = std::max(high, c.Max);
            // Frames are counted from the first slot's columns only, so a frame with several slots
            // is not counted more than once.
            if (s == 0)
                frames += c.Count;
        }
        line->replace(points);
        // Lone frames of a narrow range would be no line at all.
        line->setPointsVisible(columns_[s].size() * 8 < std::size_t(columnCount_));
        chart->addSeries(line);
        line->attachAxis(axisX_);
        line->attachAxis(axisY_);
        lines_.push_back(line);
    }
    // low stays above high when no column came back, and the Y axis then keeps its last range.
    if (low <= high) {
        // Ticks on round values, as the chart window's.
        const AxisRange range = NiceRange(low, high);
        axisY_->setTickCount(range.Ticks);
        axisY_->setRange(range.Min, range.Max);
    }
    // A read error comes first, then an archive without layouts, else the span and the frame
    // count.
    if (!error.isEmpty())
        status_->setText(QStringLiteral("The archive could not be read: %1").arg(error));
    else if (layout_ == FrameLayout::None)
        status_->setText(QStringLiteral("The archive holds no frames yet"));
    else
        status_->setText(QStringLiteral("%1 to %2: %3 frames")
                             .arg(Utc(from_), Utc(until_))
                             .arg(frames));
}

QString ArchiveChartWindow::Status() const { return status_->text(); }

void ArchiveChartWindow::TimeLabels()
{
    const TimeTicks ticks = TimeTicksOf(view_, axisX_, double(from_), double(until_), TimeDays::Dates);
    for (const QString& label : axisX_->categoriesLabels())
        axisX_->remove(label);
    // The axis starts one step before the first tick, so the first category spans a full step up
    // to its label.
    axisX_->setStartValue(ticks.Ticks.empty() ? double(from_)
                                              : ticks.Ticks.front().At - ticks.StepMs);
    for (const TimeTick& tick : ticks.Ticks)
        axisX_->append(tick.Label, tick.At);
    axisX_->setTitleText(QStringLiteral("Received (local time)"));
}

double ArchiveChartWindow::TimeAtX(double x) const
{
    // x is measured from the view's left edge; a negative x is treated as 0.
    return double(from_) + double(until_ - from_) * ShareOfPlot(view_, std::max(x, 0.0));
}

void ArchiveChartWindow::ZoomBy(double factor, double atX)
{
    const auto [from, until] = ZoomedRange(double(from_), double(until_), factor,
                                           ShareOfPlot(view_, atX), double(kShortestMs));
    // Both ends are rounded to whole milliseconds before SetTime, which still enforces the
    // one-minute floor.
    SetTime(std::llround(from), std::llround(until));
}

void ArchiveChartWindow::PanBy(double fraction)
{
    // Both ends move by the same amount, so the span is kept: a fraction of 0.1 over ten minutes
    // moves by 60,000 ms.
    const auto by = std::llround(double(until_ - from_) * fraction);
    SetTime(from_ + by, until_ + by);
}

void ArchiveChartWindow::ZoomTo(const QRectF& rect)
{
    const QRectF inChart = PlotPartOf(view_, rect);
    // A drag wholly outside the plot gives an empty part and changes nothing.
    if (!inChart.isEmpty())
        SetTime(std::llround(TimeAtX(inChart.left())), std::llround(TimeAtX(inChart.right())));
}

QPoint ArchiveChartWindow::PositionOfColumn(int column) const
{
    const QRectF plot = view_->chart()->plotArea();
    // The centre of a column in plot coordinates, mapped through the scene to the view;
    // ShowHover's column mapping turns it back into the same column.
    const double x = plot.left() + (column + 0.5) * plot.width() / std::max(columnCount_, 1);
    return view_->mapFromScene(view_->chart()->mapToScene(QPointF(x, plot.center().y())));
}

void ArchiveChartWindow::ShowHover(const QPoint& at)
{
    const QRectF plot = view_->chart()->plotArea();
    const QPointF inChart = view_->chart()->mapFromScene(view_->mapToScene(at));
    if (!plot.contains(inChart) || columns_.empty()) {
        QToolTip::hideText();
        return;
    }
    // The column is the truncated share of plot width: on a 600-pixel plot with 600 columns, an
    // offset of 123.7 is column 123.
    const int column = int((inChart.x() - plot.left()) * columnCount_ / plot.width());
    QStringList lines;
    for (std::size_t s = 0; s < columns_.size(); ++s) {
        const auto& columns = columns_[s];
        const auto it = std::find_if(columns.begin(), columns.end(),
                                     [column](const auto& c) { return c.Column == column; });
        // Only slots with data in this column get a line; with none the tip is hidden.
        if (it != columns.end())
            lines << QStringLiteral("%1: %2 to %3 (%4 frames)")
                         .arg(QString::fromStdString(SeriesName(layout_, slots_[qsizetype(s)])))
                         .arg(it->Min)
                         .arg(it->Max)
                         .arg(it->Count);
    }
    if (lines.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    lines.prepend(Utc(std::llround(TimeAtX(inChart.x()))));
    QToolTip::showText(view_->mapToGlobal(at), lines.join(QLatin1Char('\n')), view_);
}

void ArchiveChartWindow::ClickAt(const QPoint& at)
{
    const QPointF inChart = view_->chart()->mapFromScene(view_->mapToScene(at));
    if (layout_ == FrameLayout::None || !view_->chart()->plotArea().contains(inChart))
        return;
    // A click goes through clicks_, so of several fast clicks only the last one's frame is
    // emitted.
    AskArchive(
        clicks_,
        [layout = layout_, at = std::llround(TimeAtX(inChart.x()))](ArchiveSeries& archive) {
            return archive.FrameNear(layout, at);
        },
        [this](std::optional<archive::ArchivedFrame> frame, const QString&) {
            if (frame)
                emit FrameChosen(QString::fromStdString(LogLineOf(*frame)));
        });
}

}  // namespace orvens
