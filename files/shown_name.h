#pragma once
// File and folder names as messages show them.

#include <QString>

namespace orvens {

// `name` with its control characters written as \xNN, fit to be shown in a message: a file or
// folder name must not retitle the terminal or hide text.
QString ShownName(const QString& name);

}  // namespace orvens
