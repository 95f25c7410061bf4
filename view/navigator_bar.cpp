/*
 * Remaps a horizontal QScrollBar's plain arrow, page, Home and End keys to fixed slider actions,
 * and draws a focus frame over the thumb while the bar has the focus. A key held with Ctrl, Alt or
 * Meta, and any other key, gets QScrollBar's own handling.
 */
#include "view/navigator_bar.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QStylePainter>

namespace orvens {

NavigatorBar::NavigatorBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    // StrongFocus lets both Tab and a click give the bar the focus; without it, neither
    // keyPressEvent nor the focus frame would come into play.
    setFocusPolicy(Qt::StrongFocus);
}

void NavigatorBar::keyPressEvent(QKeyEvent* event)
{
    // With a modifier held the key keeps its stock meaning, so only plain keys are remapped.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: action = SliderSingleStepSub; break;
    case Qt::Key_Right:
    case Qt::Key_Down: action = SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = SliderPageStepSub; break;
    case Qt::Key_PageDown: action = SliderPageStepAdd; break;
    case Qt::Key_Home: action = SliderToMinimum; break;
    case Qt::Key_End: action = SliderToMaximum; break;
    default: QScrollBar::keyPressEvent(event); return;
    }
    // triggerAction sets the value through setValue, so a step past either end is clamped to the
    // bar's range.
    triggerAction(action);
    event->accept();
}

void NavigatorBar::paintEvent(QPaintEvent* event)
{
    // The stock bar is painted first, so the frame lands on top of it.
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    // A focus frame around the thumb, where a keystroke's effect shows.
    QStyleOptionSlider slider;
    initStyleOption(&slider);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The thumb's rectangle comes from the current style with the bar's present state, so the
    // frame follows the thumb as the value moves.
    focus.rect =
        style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, this);
    QStylePainter painter(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

}  // namespace orvens
