#pragma once
// A large text read into the box in slices, each slice its own step in the document's undo
// history, so that a cancelled read is taken back slice by slice while the window goes on
// answering. To the user the finished read is one step: an undo or redo that stops among its
// slices is carried on over the rest of them.

#include <QObject>

class QTextDocument;

namespace orvens {

class SlicedEdit : public QObject {
    Q_OBJECT
public:
    explicit SlicedEdit(QTextDocument* document, QObject* parent = nullptr);

    // Around the slices: each slice is then made as an edit block of its own.
    void Begin();
    void End();
    // Takes back the last slice of an edit that has begun and not ended; false when none is
    // left, the document being as it was before Begin.
    bool UndoSlice();

    // To be called after every change of the document: an undo or redo that came to rest
    // among a finished edit's slices goes on to its end. True when it did.
    bool Settle();
    // Whether the document rests among a finished edit's slices: Settle will carry it on.
    bool Unsettled() const;

    // The history no longer holds the slices (it was cleared).
    void Forget();

private:
    QTextDocument* document_;
    // In the document's undo steps (Qt counts commands, not blocks): before the first slice
    // and after the last; -1 when there is no edit to keep together.
    int before_ = -1;
    int after_ = -1;
    bool open_ = false;  // between Begin and End
    int last_ = -1;      // the steps when the document last settled
    bool settling_ = false;
};

}  // namespace orvens
