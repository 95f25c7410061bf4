/*
 * Keeps a sliced edit together by counting the document's undo steps: Begin marks before_, End
 * marks after_, and open_ lies between them. After End, Settle finds the count resting strictly
 * between the marks and undoes down to before_ or redoes up to after_. It picks the direction from
 * last_, the count when the document last settled. settling_ keeps the undoCommandAdded handler
 * and Unsettled out of that loop.
 */
#include "shell/sliced_edit.h"

#include <QTextDocument>

namespace orvens {

SlicedEdit::SlicedEdit(QTextDocument* document, QObject* parent)
    : QObject(parent), document_(document)
{
    // An edit made where the slices had been undone drops them from the history.
    connect(document_, &QTextDocument::undoCommandAdded, this, [this] {
        // A new command after settling at or below before_ means a fresh edit has replaced the
        // undone slices, which can no longer be redone.
        if (!open_ && after_ >= 0 && !settling_ && last_ <= before_)
            Forget();
    });
}

void SlicedEdit::Begin()
{
    before_ = document_->availableUndoSteps();
    after_ = -1;
    open_ = true;
}

void SlicedEdit::End()
{
    open_ = false;
    after_ = document_->availableUndoSteps();
    last_ = after_;
    if (after_ <= before_)
        Forget();
}

bool SlicedEdit::UndoSlice()
{
    if (!open_ || document_->availableUndoSteps() <= before_ || !document_->isUndoAvailable()) {
        open_ = false;
        Forget();
        return false;
    }
    document_->undo();
    return true;
}

bool SlicedEdit::Unsettled() const
{
    if (open_ || settling_ || after_ < 0)
        return false;
    const int steps = document_->availableUndoSteps();
    return steps + document_->availableRedoSteps() >= before_ && steps > before_ && steps < after_;
}

bool SlicedEdit::Settle()
{
    if (open_ || settling_)
        return false;
    const int steps = document_->availableUndoSteps();
    if (after_ < 0)
        return false;
    if (steps + document_->availableRedoSteps() < before_) {
        // The history was cleared.
        Forget();
        return false;
    }
    bool carried = false;
    if (steps > before_ && steps < after_) {
        settling_ = true;
        // Example: before_ 3, after_ 7, last_ 7; one undo leaves 6, so last_ >= after_ undoes on
        // down to 3, while one redo from 3 to 4 (last_ 3) redoes up to 7.
        if (last_ >= after_) {
            while (document_->availableUndoSteps() > before_ && document_->isUndoAvailable())
                document_->undo();
        } else {
            while (document_->availableUndoSteps() < after_ && document_->isRedoAvailable())
                document_->redo();
        }
        settling_ = false;
        carried = true;
    }
    last_ = document_->availableUndoSteps();
    return carried;
}

void SlicedEdit::Forget() { before_ = after_ = last_ = -1; }

}  // namespace orvens
