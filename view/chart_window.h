#pragma once
// The chart window: any slots of one layout over the reception time, following a source of
// records (the paste box's, or a log's read for --chart). What it plots comes from
// model/chart_plot.h and is drawn by ChartLines; this window chooses the layout and slots,
// keeps the time axis (zoom, pan, round ticks), saves, and forwards the mouse and the keys.

#include <cstdint>
#include <vector>

#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "model/chart_plot.h"
#include "model/slot_limits.h"
#include "view/chart_lines.h"
#include "view/plot_view.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QListWidgetItem;

QT_BEGIN_NAMESPACE
class QAbstractAxis;
class QChartView;
QT_END_NAMESPACE

namespace orvens {

class ChartWindow : public QWidget, public PlotControls {
    Q_OBJECT
public:
    explicit ChartWindow(const RecordSource& records, QWidget* parent = nullptr);
    ~ChartWindow() override;

    // The chosen slots (0..20 of the chosen layout), in the order given.
    QList<int> Slots() const { return slots_; }
    FrameLayout Layout() const { return layout_; }
    void SetLayout(FrameLayout layout);

    const ChartPlot& Plot() const { return plot_; }
    QChartView* ChartView() const;

    // The record marked as the main window's current one (0: none), and whether its marker is
    // drawn.
    void MarkRecord(std::int64_t record) { lines_->Mark(record); }
    std::int64_t MarkedRecord() const { return lines_->Marked(); }
    bool MarkerShown() const { return lines_->MarkerShown(); }
    QGraphicsLineItem* Marker() const { return lines_->Marker(); }

    // The x range shown, in the axis's values.
    double XFrom() const { return from_; }
    double XTo() const { return to_; }
    // Zooms the time axis by `factor` (< 1 in) about the value at pixel column `atX` of the
    // view (the middle when negative); pans by `fraction` of the shown range.
    void ZoomBy(double factor, double atX = -1) override;
    void PanBy(double fraction) override;
    // Zooms to a rectangle of the view, as the rubber band does.
    void ZoomTo(const QRectF& rect) override;

    // What hovering at `at` in the view shows; empty away from any point.
    QString HoverTextAt(const QPoint& at) const { return lines_->HoverTextAt(at); }
    // Shows HoverTextAt(at) beside the pointer, or nothing; and what it shows now.
    void ShowHover(const QPoint& at) override { lines_->ShowHover(at); }
    QString HoverShown() const { return lines_->HoverShown(); }
    // The record of the point nearest to `at` in the view, 0 when none is near.
    std::int64_t RecordAt(const QPoint& at) const { return lines_->RecordAt(at); }
    // Where the point of `record` in the series of `slot` is drawn in the view.
    QPoint PositionOf(int slot, std::int64_t record) const;

    // The reason of the last failed save.
    QString LastError() const { return lastError_; }

    // Values outside their slot's limits are drawn in red.
    void SetLimits(const SlotLimits& limits);
    // The red rings of the chosen slot `series` (in the order of Slots()).
    const QGraphicsPathItem* OutsideMarks(std::size_t series) const
    {
        return lines_->OutsideMarks(series);
    }

    // Draws what the records hold now, rather than after the short wait that gathers changes.
    void RefreshNow();

public slots:
    void SetSlots(const QList<int>& wanted);
    // Whole shown range: every plotted record, every value.
    void Home() override;
    // PNG or SVG by the name's ending; the picture of the chart as it is shown.
    bool SavePicture(const QString& path);
    // The plotted data as CSV (WriteChartCsv).
    bool SaveData(const QString& path);

signals:
    // A point was clicked: the main window shows that record.
    void RecordChosen(std::int64_t record);
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Rebuild();
    void RebuildNow();
    void BuildSeries();
    void Redraw() override;
    void ClickAt(const QPoint& at) override
    {
        if (const std::int64_t record = RecordAt(at))
            emit RecordChosen(record);
    }
    void FillSlotList();
    void FillLayoutChoice();
    void SetXRange(double from, double to);
    void TimeLabels();
    void OnXRangeChanged();
    void ShowFailure(const QString& what);
    void AskSavePicture();
    void AskSaveData();

    const RecordSource& records_;
    FrameLayout layout_ = FrameLayout::None;
    QList<int> slots_;
    SlotLimits limits_;
    ChartPlot plot_;
    ChartPlot spare_;  // the plot before, whose memory the next one reuses
    PlotView* view_ = nullptr;
    QComboBox* layoutChoice_ = nullptr;
    QListWidget* slotList_ = nullptr;
    QPushButton* savePicture_ = nullptr;
    QPushButton* saveData_ = nullptr;
    QTimer refresh_;
    QAbstractAxis* axisX_ = nullptr;
    ChartLines* lines_ = nullptr;  // the chosen slots drawn over the chart
    double from_ = 0, to_ = 1;
    double fullFrom_ = 0, fullTo_ = 1;
    bool zoomed_ = false;
    bool settingRange_ = false;
    ChartTime timeShown_ = ChartTime::Number;
    QString lastError_;
};

}  // namespace orvens
