#pragma once

class QApplication;

namespace orvens {

inline constexpr const char* kApplicationVersion = "0.2";

// Names the application and gives it the look the window was laid out for.
void PrepareApplication(QApplication& app);

}  // namespace orvens
