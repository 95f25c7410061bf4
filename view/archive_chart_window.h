#pragma once
// The archive's chart: slots of one layout over a time range of the archive, from the last pass
// to all of it. Each pixel column shows the least and greatest value the archive computes for
// it, asked again at each zoom and pan; the mouse and the keys work as in the chart window.
// The archive is asked on a thread of its own, so a slow server never holds up the window: the
// latest question wins, and answers to questions overtaken by newer ones are dropped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QString>
#include <QThread>
#include <QWidget>

#include "model/archive_series.h"
#include "view/plot_view.h"

class QComboBox;
class QLabel;
class QListWidget;

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QChartView;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace orvens {

class ArchiveChartWindow : public QWidget, public PlotControls {
    Q_OBJECT
public:
    explicit ArchiveChartWindow(ArchiveSeries& series, QWidget* parent = nullptr);
    ~ArchiveChartWindow() override;

    FrameLayout Layout() const { return layout_; }
    void SetLayout(FrameLayout layout);
    QList<int> Slots() const { return slots_; }
    void SetSlots(const QList<int>& wanted);
    ArchiveRange Range() const { return range_; }
    void SetRange(ArchiveRange range);

    // The time shown, [from, until) in milliseconds since 1970 (UTC).
    std::int64_t From() const { return from_; }
    std::int64_t Until() const { return until_; }
    // What the archive answered for the chosen slot `series` (in the order of Slots()).
    const std::vector<archive::ColumnRange>& ColumnsOf(std::size_t series) const
    {
        return columns_.at(series);
    }
    int ColumnCount() const { return columnCount_; }
    // Where the middle of column `column` is drawn in the view.
    QPoint PositionOfColumn(int column) const;
    QChartView* ChartView() const;

    void ZoomBy(double factor, double atX = -1) override;
    void PanBy(double fraction) override;
    void ZoomTo(const QRectF& rect) override;
    void Home() override;
    void ShowHover(const QPoint& at) override;
    void ClickAt(const QPoint& at) override;
    // Asks the archive again for what is shown.
    void Redraw() override;

    // The text the status line under the chart shows: what is shown, or why nothing is.
    QString Status() const;

    // Waits until every question asked so far is answered and shown (tests, a saved picture);
    // false when the archive did not answer within `timeoutMs`.
    bool Settle(int timeoutMs = 30'000);
    // Whether a question to the archive is still unanswered.
    bool Asking() const;

signals:
    // A point was clicked: the frame received nearest to it, as a line of a log.
    void FrameChosen(const QString& line);

private:
    // Questions of one kind, of which only the latest answer counts.
    struct Asked {
        int Sent = 0;      // the number of the latest question
        int Answered = 0;  // the number of the latest answer come back, used or dropped
        std::shared_ptr<std::atomic<int>> Latest = std::make_shared<std::atomic<int>>(0);
    };
    // Runs `ask` with the archive on its thread, then `take` with its answer here, unless a
    // newer question of the same kind was asked meanwhile (then `ask` is not even run when it
    // had not started).
    template <class Ask, class Take>
    void AskArchive(Asked& kind, Ask ask, Take take);
    void Draw(std::vector<std::vector<archive::ColumnRange>> columns, const QString& error);
    void FillLayoutChoice();
    void FillSlotList();
    void SetTime(std::int64_t from, std::int64_t until);
    void TimeLabels();
    // The time at `x` in the chart's coordinates.
    double TimeAtX(double x) const;

    ArchiveSeries& series_;  // used on thread_ only
    QThread thread_;
    QObject* asker_ = nullptr;  // lives on thread_
    Asked setup_, drawing_, clicks_;
    std::vector<std::pair<FrameLayout, std::pair<std::int64_t, std::int64_t>>> held_;
    FrameLayout layout_ = FrameLayout::None;
    QList<int> slots_;
    ArchiveRange range_ = ArchiveRange::All;
    std::int64_t from_ = 0, until_ = 1;
    int columnCount_ = 0;
    std::vector<std::vector<archive::ColumnRange>> columns_;
    PlotView* view_ = nullptr;
    QComboBox* layoutChoice_ = nullptr;
    QComboBox* rangeChoice_ = nullptr;
    QListWidget* slotList_ = nullptr;
    QLabel* status_ = nullptr;
    QCategoryAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    std::vector<QLineSeries*> lines_;
};

}  // namespace orvens
