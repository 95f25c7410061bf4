#pragma once
// The main window's controls where the design has them: their names, places, fonts and
// colours, how they grow with the window, and the tab order.

#include <QSize>

#include "view/record_view.h"

class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace orvens {

struct WindowDesign {
    QWidget* Inner = nullptr;  // the inner area under the menu bar
    QSize DesignInner;
    QPlainTextEdit* Text8 = nullptr;  // paste box
    QPushButton* Command1 = nullptr;  // screenshot button
    QLineEdit* Text7 = nullptr;       // status line
    RecordViewControls View;
};

// Makes the controls inside `window`.
WindowDesign BuildWindowDesign(QMainWindow* window);
// Lays them out in `window` (after its menu bar is made) and sizes it to the design.
void LayOutWindowDesign(QMainWindow* window, const WindowDesign& d);

}  // namespace orvens
