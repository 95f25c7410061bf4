/*
 * Turns a chart view's mouse, wheel and key input into calls on a PlotControls window, and
 * provides the pixel-to-plot helpers those windows use. A press records where it happened and
 * which button was pressed. A move of four pixels or more turns the press into a drag: with the
 * left button it draws a rubber band, and with any other button it scrolls the chart. On release
 * the band becomes a zoom, and a left press that never dragged becomes a click. A move with no
 * button held reports a hover, and leaving the view reports a point far off the plot.
 */
#include "view/plot_view.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>


namespace orvens {

namespace {

constexpr int kDragPixels = 4;  // a press that moves less is a click

}  // namespace

double ShareOfPlot(const QChartView* view, double atX)
{
    const QRectF plot = view->chart()->plotArea();
    // A negative column means no pointer position was given, and a zero-width plot has no share,
    // so both zoom about the middle. Example: plot left 50, width 200 and atX 100 give 0.25.
    if (atX < 0 || plot.width() <= 0)
        return 0.5;
    return std::clamp((atX - plot.left()) / plot.width(), 0.0, 1.0);
}

TimeTicks TimeTicksOf(const QChartView* view, const QAbstractAxis* time, double from, double to,
                      TimeDays days)
{
    // The bottom axis's labels may use the chart's whole width inside its margins, past the
    // plot's ends.
    const QChart* chart = view->chart();
    qreal left = 0, top = 0, right = 0, bottom = 0;
    if (chart->layout())
        chart->layout()->getContentsMargins(&left, &top, &right, &bottom);
    const QRectF inner = chart->rect().adjusted(left + chart->margins().left(), 0,
                                                -(right + chart->margins().right()), 0);
    const QRectF plot = chart->plotArea();
    // Each overhang is how far the inner rectangle reaches past the plot on that side, never
    // negative. Example: inner left 10 and plot left 60 give 50 pixels of room on the left.
    const LabelRow row{std::max(0.0, plot.left() - inner.left()),
                       std::max(0.0, inner.right() - plot.right())};
    const QFontMetricsF metrics(time->labelsFont());
    return RoundTimeTicks(
        from, to, plot.width(), days,
        [&metrics](const QString& label) { return metrics.horizontalAdvance(label); }, row);
}

std::pair<double, double> ZoomedRange(double from, double to, double factor, double share,
                                      double least)
{
    // The point at `share` stays where it is. Example: from 0, to 100, factor 0.8 and share 0.25
    // give at 25 and span 80, so the range becomes 5 to 85. `least` only widens a span that would
    // be narrower.
    const double at = from + (to - from) * share;
    const double span = std::max((to - from) * factor, least);
    return {at - span * share, at + span * (1 - share)};
}

QRectF PlotPartOf(const QChartView* view, const QRectF& rect)
{
    QChart* chart = view->chart();
    // The view rectangle is mapped to scene coordinates, then to the chart's coordinates, and
    // finally clipped to the plot area.
    const QRectF inScene = view->mapToScene(rect.toRect()).boundingRect();
    const QRectF part = chart->mapFromScene(inScene).boundingRect().intersected(chart->plotArea());
    return part.width() < 2 ? QRectF() : part;
}

PlotView::PlotView(PlotControls* window, QChart* chart) : QChartView(chart), window_(window)
{
    setObjectName(QStringLiteral("ChartView"));
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    // Hovering needs the moves of a pointer without buttons, which reach the viewport.
    viewport()->setMouseTracking(true);
    // Qt's own rubber band is off, because mouseMoveEvent draws its own and the release decides
    // what it means.
    setRubberBand(QChartView::NoRubberBand);
}

void PlotView::mousePressEvent(QMouseEvent* event)
{
    pressAt_ = event->position().toPoint();
    lastAt_ = pressAt_;
    button_ = event->button();
    dragging_ = false;
    event->accept();
}

void PlotView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // No button has been pressed since the last release, so a plain move is a hover.
    if (button_ == Qt::NoButton) {
        window_->ShowHover(at);
        return;
    }
    if (!dragging_ && (at - pressAt_).manhattanLength() >= kDragPixels)
        dragging_ = true;
    if (!dragging_)
        return;
    if (button_ == Qt::LeftButton) {
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, this);
        band_->setGeometry(QRect(pressAt_, at).normalized());
        band_->show();
    } else {
        const QPoint by = at - lastAt_;
        // Only the step since the previous move is scrolled, which is why lastAt_ is updated on
        // every drag move.
        chart()->scroll(-by.x(), by.y());
    }
    lastAt_ = at;
}

void PlotView::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = button_;
    button_ = Qt::NoButton;
    // A visible band means a left drag took place. Its geometry is in view coordinates. A drag
    // with another button reports nothing on release.
    if (band_ && band_->isVisible()) {
        band_->hide();
        window_->ZoomTo(QRectF(band_->geometry()));
    } else if (!dragging_ && button == Qt::LeftButton) {
        window_->ClickAt(event->position().toPoint());
    }
    dragging_ = false;
    event->accept();
}

void PlotView::leaveEvent(QEvent* event)
{
    // This point lies outside any plot and stands for a pointer that is nowhere over it.
    window_->ShowHover(QPoint(-1000, -1000));
    QChartView::leaveEvent(event);
}

void PlotView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    // Only the sign of the vertical delta counts. Each event zooms by 0.8 or 1.25 about the
    // pointer's column, and one step in and one step out cancel exactly.
    if (steps != 0)
        window_->ZoomBy(steps > 0 ? 0.8 : 1.25, event->position().x());
    event->accept();
}

void PlotView::keyPressEvent(QKeyEvent* event)
{
    const QRectF plot = chart()->plotArea();
    switch (event->key()) {
    case Qt::Key_Left: window_->PanBy(-0.1); break;
    case Qt::Key_Right: window_->PanBy(0.1); break;
    // Up and Down scroll the chart directly by a tenth of the plot height; only the horizontal
    // keys and zooms reach the window.
    case Qt::Key_Up: chart()->scroll(0, plot.height() / 10); break;
    case Qt::Key_Down: chart()->scroll(0, -plot.height() / 10); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: window_->ZoomBy(0.8); break;
    case Qt::Key_Minus: window_->ZoomBy(1.25); break;
    case Qt::Key_Home: window_->Home(); break;
    default: QChartView::keyPressEvent(event); return;
    }
    event->accept();
}

void PlotView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    // Redraw is called after the base class has resized the chart.
    window_->Redraw();
}

}  // namespace orvens
