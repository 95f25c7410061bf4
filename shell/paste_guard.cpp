/*
 * Sends every paste into a plain-text editor through Paste, which reads the clipboard's text
 * itself and inserts it with insertPlainText. The guard filters both the editor and its viewport,
 * because key and context-menu events reach the editor while mouse releases reach the viewport.
 * Each paste route is claimed in eventFilter and handed to Paste with the matching clipboard mode.
 */
#include "shell/paste_guard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace orvens {

PasteGuard::PasteGuard(QPlainTextEdit* edit) : QObject(edit), edit_(edit)
{
    edit_->installEventFilter(this);
    edit_->viewport()->installEventFilter(this);
}

bool PasteGuard::Paste(QClipboard::Mode mode)
{
    if (edit_->isReadOnly())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return false;
    // Null when the clipboard has no owner: nothing to paste.
    const QMimeData* data = clipboard->mimeData(mode);
    if (!data || !data->hasText())
        return false;
    const QString text = data->text();
    if (text.isEmpty())
        return false;
    edit_->insertPlainText(text);
    edit_->ensureCursorVisible();
    return true;
}

bool PasteGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only key events on the editor itself are taken, and matches covers every platform
        // binding of Paste, such as Ctrl+V and Shift+Insert.
        if (watched != edit_ || !key->matches(QKeySequence::Paste))
            break;
        // Claimed before any shortcut, then pasted here rather than by the editor.
        event->accept();
        // ShortcutOverride is only accepted, so that no application shortcut takes the keys, and
        // the paste happens once on the KeyPress that follows; returning true keeps the editor
        // from pasting as well.
        if (event->type() == QEvent::KeyPress)
            Paste(QClipboard::Clipboard);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched != edit_->viewport() || mouse->button() != Qt::MiddleButton)
            break;
        // The release is swallowed even when nothing is pasted, so the editor never does a
        // selection paste of its own; the cursor moves to the click point first so that the text
        // lands there.
        if (!edit_->isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
            edit_->setTextCursor(edit_->cursorForPosition(mouse->position().toPoint()));
            Paste(QClipboard::Selection);
        }
        return true;
    }
    case QEvent::ContextMenu: {
        if (watched != edit_ && watched != edit_->viewport())
            break;
        auto* request = static_cast<QContextMenuEvent*>(event);
        // A request on the editor itself comes in the editor's coordinates, but
        // createStandardContextMenu takes viewport coordinates, so the point is mapped.
        const QPoint at =
            watched == edit_ ? edit_->viewport()->mapFrom(edit_, request->pos()) : request->pos();
        QMenu* menu = edit_->createStandardContextMenu(at);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu's own Paste would hand the clipboard to Qt.
        if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
            // This drops every existing connection of the action before Paste is attached.
            paste->disconnect();
            connect(paste, &QAction::triggered, this, [this] { Paste(QClipboard::Clipboard); });
        }
        menu->popup(request->globalPos());
        return true;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orvens
