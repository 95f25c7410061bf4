#include "shell/export_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace orvens {

QString AskExportPath(QWidget* parent, const QString& folder, const Question& question)
{
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString jsonl = QStringLiteral("JSON Lines (*.jsonl)");
    QFileDialog dialog(parent, QStringLiteral("Export records"), folder);
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({csv, jsonl});
    // The dialog adds the extension to a name without one before it looks for the file, so
    // its question whether to replace it is about the file that is written.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, jsonl](const QString& filter) {
                         dialog.setDefaultSuffix(filter == jsonl ? QStringLiteral("jsonl")
                                                                 : QStringLiteral("csv"));
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString path = dialog.selectedFiles().constFirst();
    // A desktop's own dialog may leave the extension out: added here, and the question asked
    // here, as the dialog would have.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) {
        path += QLatin1Char('.') + dialog.defaultSuffix();
        if (QFileInfo::exists(path) &&
            !question(QStringLiteral("Export records"),
                      QStringLiteral("%1 already exists.\nDo you want to replace it?")
                          .arg(QFileInfo(path).fileName()),
                      QStringLiteral("Replace")))
            return QString();
    }
    return path;
}

}  // namespace orvens
