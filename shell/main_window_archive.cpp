// Form1's side of the archive: a frame chosen in the archive's chart shown in the window.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "model/record_finder.h"
#include "shell/log_loading.h"
#include "shell/main_window.h"

namespace orvens {

void Form1::ShowArchivedFrame(const QString& line)
{
    // The line starts with its received time, "YYYY-MM-DDTHH:MM:SS[.fff]Z".
    const QString received = line.section(QLatin1Char(' '), 0, 0);
    const QString second = received.left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
    std::int64_t record = FindRecord(*records_, second);
    // The box holds it already when a record of its layout was received then.
    const bool held = record != 0 && records_->Received(record) == received.toStdString();
    if (!held) {
        if (loading_)
            return;
        // At the end, as following adds lines: the box's own text stays as it was, and the
        // frame is not stored again.
        if (openedUndoSteps_ >= 0)
            openedUndoSteps_ = 0;
        appending_ = true;
        AppendLogLines(text8_, slicedEdit_, line + QLatin1Char('\n'));
        appending_ = false;
        record = records_->RecordCount();
        text7_->setText(QStringLiteral("Added from the archive: the record received %1")
                            .arg(received));
    }
    ShowChosen(record);
    raise();
    activateWindow();
}

}  // namespace orvens
