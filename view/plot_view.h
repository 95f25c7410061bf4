#pragma once
// A chart window's chart: it turns the mouse and the keys into zoom, pan, hover and click, the
// same for every window that charts over time.

#include <utility>

#include <QtCharts/QChartView>

#include "model/time_axis.h"

class QRubberBand;

namespace orvens {

// What a window does with what PlotView was told.
class PlotControls {
public:
    virtual ~PlotControls() = default;
    // Zooms the time axis by `factor` (< 1 in) about pixel column `atX` (the middle when
    // negative); pans by `fraction` of the shown range; zooms to a rectangle of the view.
    virtual void ZoomBy(double factor, double atX = -1) = 0;
    virtual void PanBy(double fraction) = 0;
    virtual void ZoomTo(const QRectF& rect) = 0;
    virtual void Home() = 0;
    virtual void ShowHover(const QPoint& at) = 0;
    // A click at `at` that was no drag.
    virtual void ClickAt(const QPoint& at) = 0;
    // The view's size changed.
    virtual void Redraw() = 0;
};

// Where pixel column `atX` of `view` lies across its plot, from 0 to 1 (the middle when
// negative).
double ShareOfPlot(const QChartView* view, double atX);
// A range [from, to) zoomed by `factor` about the point at `share` of it, no narrower than
// `least`.
std::pair<double, double> ZoomedRange(double from, double to, double factor, double share,
                                      double least);
// The part of the plot a rectangle of the view covers, in the chart's coordinates; empty when
// it is narrower than two pixels.
QRectF PlotPartOf(const QChartView* view, const QRectF& rect);

// Round ticks for `time`, the bottom axis of `view`'s chart, from `from` to `to`: whole labels
// in the row the chart gives them under its plot.
TimeTicks TimeTicksOf(const QChartView* view, const QAbstractAxis* time, double from, double to,
                      TimeDays days);

class PlotView : public QChartView {
public:
    PlotView(PlotControls* window, QChart* chart);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PlotControls* window_;
    QRubberBand* band_ = nullptr;
    QPoint pressAt_, lastAt_;
    Qt::MouseButton button_ = Qt::NoButton;
    bool dragging_ = false;
};

}  // namespace orvens
