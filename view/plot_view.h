#pragma once
// The chart window's chart: it turns the mouse and the keys into zoom, pan, hover and click.

#include <QtCharts/QChartView>

class QRubberBand;

namespace orvens {

class ChartWindow;

class PlotView : public QChartView {
public:
    PlotView(ChartWindow* window, QChart* chart);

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
    ChartWindow* window_;
    QRubberBand* band_ = nullptr;
    QPoint pressAt_, lastAt_;
    Qt::MouseButton button_ = Qt::NoButton;
    bool dragging_ = false;
};

}  // namespace orvens
