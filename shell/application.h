#pragma once

class QApplication;

namespace orvens {


// Names the application and gives it the look the window was laid out for.
void PrepareApplication(QApplication& app);

}  // namespace orvens
