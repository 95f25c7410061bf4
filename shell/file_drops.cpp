/*
 * Turns drops of local files on a window, or on those of its children that took drops when it was
 * built, into one queued Dropped signal. The constructor installs this object as the event filter
 * of each of them. eventFilter takes enter, move and drop events whose data holds at least one
 * local file, and lets every other event through to the watched object.
 */
#include "shell/file_drops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace orvens {

namespace {

QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

}  // namespace

FileDrops::FileDrops(QWidget* window) : QObject(window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->acceptDrops())
            control->installEventFilter(this);
    }
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);  // enter and move events are drop events
        const QStringList files = LocalFiles(drop->mimeData());
        // URLs that are not local files, and plain text, go on to the control, which handles them
        // as it would without this filter.
        if (files.isEmpty())
            break;
        drop->acceptProposedAction();
        if (event->type() == QEvent::Drop) {
            QMetaObject::invokeMethod(
                this, [this, files] { emit Dropped(files); }, Qt::QueuedConnection);
        }
        return true;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orvens
