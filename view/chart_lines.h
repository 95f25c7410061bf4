#pragma once
// The chosen slots drawn over a chart: a series and value axis per slot, its line drawn as a
// path that breaks between passes, red rings on values outside the slot's limits, the marker
// of the main window's record, and the box that says what the pointer is over.

#include <cstdint>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QString>

#include "model/chart_plot.h"
#include "model/slot_limits.h"

QT_BEGIN_NAMESPACE
class QAbstractAxis;
class QChartView;
class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
QT_END_NAMESPACE

namespace orvens {

class RecordSource;

class ChartLines : public QObject {
    Q_OBJECT
public:
    // Draws `plot` as it is when asked; `plot` and `limits` outlive this.
    ChartLines(QChartView* view, const ChartPlot& plot, const SlotLimits& limits,
               const RecordSource& records, QObject* parent = nullptr);

    // Takes every series and axis off the chart; `Build` adds them again after the x axis.
    void Clear();
    // A series per slot of the plot, on `axisX` and a value axis per unit.
    void Build(QAbstractAxis* axisX);
    // Each value axis around the values of its series.
    void FitValueAxes();
    // The points of each series over from..to, summed up per pixel column; then Draw.
    void Sample(double from, double to);
    // The lines, rings and marker where the axes put them now.
    void Draw();
    bool Built() const { return series_.size() == plot_.Slots.size(); }
    // Pixel columns the points were sampled for.
    int Columns() const { return columns_; }

    void Mark(std::int64_t record);
    std::int64_t Marked() const { return marked_; }
    bool MarkerShown() const;
    QGraphicsLineItem* Marker() const { return marker_; }
    const QGraphicsPathItem* OutsideMarks(std::size_t series) const
    {
        return series < outside_.size() ? outside_[series] : nullptr;
    }

    // Points are found within this many pixels of `at`, a position in the view.
    QString HoverTextAt(const QPoint& at) const;
    void ShowHover(const QPoint& at);
    void HideHover();
    QString HoverShown() const;
    std::int64_t RecordAt(const QPoint& at) const;
    // Where the point of `record` in the `series`-th chosen slot is drawn in the view.
    QPoint PositionOf(std::size_t series, std::int64_t record) const;

signals:
    // A value axis moved (zoom or pan on the values).
    void ValueRangeChanged();

private:
    struct Near {
        int Series = -1;
        std::size_t Point = 0;
    };
    Near NearestAt(const QPoint& at) const;
    void PlaceMarker();

    QChartView* view_;
    const ChartPlot& plot_;
    const SlotLimits& limits_;
    const RecordSource& records_;
    std::vector<QLineSeries*> series_;            // per chosen slot
    std::vector<QGraphicsPathItem*> lines_;       // per chosen slot: its drawn line
    std::vector<QGraphicsPathItem*> outside_;     // per chosen slot: its values out of limits
    std::vector<std::vector<PlotPoint>> points_;  // per chosen slot: the points it holds
    std::vector<bool> steps_;                     // per chosen slot: a status slot
    QGraphicsRectItem* clip_ = nullptr;           // the plot area: lines end at its edge
    QGraphicsLineItem* marker_ = nullptr;
    QGraphicsRectItem* hover_ = nullptr;
    QGraphicsSimpleTextItem* hoverText_ = nullptr;
    std::int64_t marked_ = 0;
    int columns_ = 0;
};

}  // namespace orvens
