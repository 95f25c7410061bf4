#pragma once
// The record navigator's scroll bar. A horizontal scroll bar moves the other way for arrow
// keys than for page keys (its key handling is made for vertical ones), and shows no sign of
// holding the focus; this one walks the records as a dialog's scroll bar does: Left and Up
// back, Right and Down on, PageUp and PageDown by a page, Home and End to the ends. Each key
// acts through the same actions as a click on the bar.

#include <QScrollBar>

namespace orvens {

class NavigatorBar : public QScrollBar {
    Q_OBJECT
public:
    explicit NavigatorBar(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvens
