#pragma once
// Pastes into a text box without handing Qt a clipboard it cannot read: with no owner (nothing
// copied since login, or the program that copied has closed) Qt 6.4's own paste crashes. Ctrl+V,
// Shift+Insert, the context menu's Paste and a middle click all come here; an empty or
// ownerless clipboard pastes nothing.

#include <QClipboard>
#include <QObject>

class QPlainTextEdit;

namespace orvens {

class PasteGuard : public QObject {
    Q_OBJECT
public:
    // Watches `edit` and its viewport; owned by `edit`.
    explicit PasteGuard(QPlainTextEdit* edit);

    // Inserts the text held in `mode` at the cursor; false when there is none.
    bool Paste(QClipboard::Mode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* edit_;
};

}  // namespace orvens
