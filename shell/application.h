#pragma once

class QApplication;

namespace orvens {

// Names the application and gives it the look the window was laid out for, unless the user
// chose a style of their own with -style.
void PrepareApplication(QApplication& app, bool styleChosen = false);

}  // namespace orvens
