#include "shell/log_loading.h"

#include <algorithm>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "decoding/text_encoding.h"
#include "shell/line_cutter.h"
#include "shell/log_follower.h"
#include "shell/sliced_edit.h"

namespace orvens {

QString CutLinesNote(std::int64_t lines)
{
    return QStringLiteral(
               "%1 longer than %2 characters cut there (the rest of %3 is not in the box)")
        .arg(lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lines))
        .arg(LineCutter::kLongestLine)
        .arg(lines == 1 ? QStringLiteral("it") : QStringLiteral("each"));
}

QString RecordsNote(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(count);
}

PieceSource LogFilePieces(QFile& file, qint64 limit, QString* reason, std::int64_t* cutLines)
{
    // Read and decoded piece by piece as the box takes it: the whole file at once would hold
    // up the window for seconds.
    struct State {
        qint64 size = 0;
        qint64 total = 0;
        TextDecoder decoder;
        LineCutter cutter;
        std::string pending;  // decoded, not yet handed out: at most the start of a line
    };
    auto state = std::make_shared<State>();
    state->size = std::max<qint64>(file.size(), 1);
    return [&file, limit, reason, cutLines, state](qsizetype want) {
        LogPiece piece;
        const QByteArray bytes = file.read(want);
        state->total += bytes.size();
        // Up to one byte past the limit: a growing file reports no true size.
        if (file.error() != QFileDevice::NoError) {
            *reason = file.errorString();
            piece.Failed = true;
            return piece;
        }
        if (state->total > limit) {
            *reason = QStringLiteral("it is larger than %1 MB").arg(limit >> 20);
            piece.Failed = true;
            return piece;
        }
        std::string& pending = state->pending;
        LineCutter& cutter = state->cutter;
        pending.append(cutter.Feed(
            state->decoder.Feed(std::string_view(bytes.constData(), std::size_t(bytes.size())))));
        piece.Last = bytes.isEmpty();
        if (piece.Last)
            pending.append(cutter.Feed(state->decoder.Finish()));
        *cutLines = cutter.CutLines();
        // Up to the last line end; a CR at the very end waits, as an LF may follow it.
        const std::size_t cut = piece.Last ? pending.size() : CompleteLinesEnd(pending, true);
        const std::u16string utf16 = Utf16FromUtf8(std::string_view(pending).substr(0, cut));
        pending.erase(0, cut);
        piece.Text = QStringView(utf16).toString();
        piece.Permille = int(std::min<qint64>(state->total * 1000 / state->size, 999));
        return piece;
    };
}

PieceSource FollowedLogPieces(LogFollower& follower, qint64 size, QString first, bool more,
                              qint64 limit, bool* grown)
{
    struct State {
        qint64 size = 0;
        qint64 read = 0;
        QString first;
        bool more = false;
        bool handed = false;
    };
    auto state =
        std::make_shared<State>(State{std::max<qint64>(size, 1), 0, std::move(first), more});
    return [&follower, state, limit, grown](qsizetype want) {
        LogPiece piece;
        // The first piece is read already: it is handed out first.
        if (!state->handed) {
            state->handed = true;
            piece.Text = std::move(state->first);
            piece.Last = !state->more;
            return piece;
        }
        bool more = false;
        piece.Text = follower.ReadSome(std::size_t(want), more);
        state->read += want;
        // A file that grows while it is read: Open's limit holds all the same.
        if (state->read - want > limit) {
            *grown = true;
            piece.Failed = true;
            return piece;
        }
        piece.Last = !more;
        piece.Permille = int(std::min<qint64>(state->read * 1000 / state->size, 999));
        return piece;
    };
}

LogLoading::Outcome LogLoading::Load(const PieceSource& next, const QString& name, QWidget* parent)
{
    QTextDocument* document = box_->document();
    QProgressDialog progress(QStringLiteral("Opening %1\u2026").arg(name), QStringLiteral("Cancel"),
                             0, 1000, parent);
    progress.setObjectName(QStringLiteral("LoadProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress_ = &progress;
    busy_ = true;

    // Slices of about 30 ms: the editor and the records take a slice's lines in time in
    // proportion to them, and events are handled between slices. Each slice is a step of its
    // own, so that a cancelled read is taken back as it came in; to the user the whole read
    // is one step.
    constexpr qint64 kSliceMs = 30;
    qsizetype slice = 1 << 16;  // bytes of the file
    bool first = true;
    bool cancelled = false;
    QTextCursor cursor(document);
    QElapsedTimer clock;
    const int stepsBefore = document->availableUndoSteps();
    slices_->Begin();
    for (;;) {
        clock.start();
        const LogPiece piece = next(slice);
        if (piece.Failed) {
            cancelled = true;
            break;
        }
        if (first || !piece.Text.isEmpty()) {
            cursor.beginEditBlock();
            if (first)
                cursor.select(QTextCursor::Document);
            else
                cursor.movePosition(QTextCursor::End);
            cursor.insertText(piece.Text);
            cursor.endEditBlock();
            first = false;
        }
        if (piece.Last)
            break;
        // At most twice as much next time: one quick slice (a busy machine's clock, a piece
        // without a line end) must not make the next one hold up the window.
        const qint64 spent = std::max<qint64>(clock.elapsed(), 1);
        slice = std::clamp<qsizetype>(slice * kSliceMs / spent, qsizetype{1} << 12,
                                      std::min<qsizetype>(slice * 2, qsizetype{1} << 24));
        progress.setValue(piece.Permille);
        // Until the dialog shows and blocks the window, typing would land between slices.
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        if (progress.wasCanceled()) {
            cancelled = true;
            break;
        }
    }

    if (cancelled) {
        // Back slice by slice, the window answering between them; the text and the records
        // come back as they were.
        progress.setLabelText(QStringLiteral("Cancelling\u2026"));
        progress.setCancelButton(nullptr);
        const qint64 top = document->availableUndoSteps();
        while (slices_->UndoSlice()) {
            const qint64 left = document->availableUndoSteps() - stepsBefore;
            progress.setValue(int(
                std::clamp<qint64>(left * 1000 / std::max<qint64>(top - stepsBefore, 1), 0, 999)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        document->clearUndoRedoStacks(QTextDocument::RedoStack);
        progress_ = nullptr;
        busy_ = false;
        return first ? Outcome::NothingTaken : Outcome::Cancelled;
    }
    slices_->End();
    progress_ = nullptr;
    busy_ = false;
    return Outcome::Loaded;
}

void LogLoading::Cancel()
{
    if (progress_)
        progress_->cancel();
}

void AppendLogLines(QPlainTextEdit* box, SlicedEdit* slices, const QString& lines)
{
    QScrollBar* scroll = box->verticalScrollBar();
    const bool atBottom = scroll->value() == scroll->maximum();
    QTextDocument* document = box->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // After a line the user left unfinished at the end, the file's lines start a line of
    // their own.
    const bool lineOpen = !cursor.block().text().isEmpty();
    // Not a step to undo: with undo off for the insertion, an hour's pass does not pile up
    // in the history (turning it off empties the history, so what was typed before the last
    // appended line cannot be undone).
    // The user's cursor at the end would be carried past the new lines: it stays put.
    QTextCursor user = box->textCursor();
    const int end = cursor.position();
    const int anchor = user.anchor(), position = user.position();
    document->setUndoRedoEnabled(false);
    slices->Forget();
    cursor.insertText(lineOpen ? QLatin1Char('\n') + lines : lines);
    document->setUndoRedoEnabled(true);
    if (anchor == end || position == end) {
        user.setPosition(anchor);
        user.setPosition(position, QTextCursor::KeepAnchor);
        box->setTextCursor(user);
    }
    if (atBottom)
        scroll->setValue(scroll->maximum());
}

}  // namespace orvens
