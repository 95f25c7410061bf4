#pragma once
// File -> Export records' dialog.

#include <functional>

#include <QString>

class QWidget;

namespace orvens {

// Asks a question; true when the user chose `yes`.
using Question = std::function<bool(const QString& title, const QString& text, const QString& yes)>;

// The name to export to, or an empty text when cancelled. The dialog knows the name's
// extension, so that it asks before replacing the file that is actually written.
QString AskExportPath(QWidget* parent, const QString& folder, const Question& question);

}  // namespace orvens
