#pragma once
// A log read into the paste box in slices, so that the window paints and answers meanwhile,
// with a progress dialog and Cancel when it takes long; and a log file handed out in pieces
// of whole lines.

#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QFile;
class QPlainTextEdit;
class QWidget;

namespace orvens {

class LogFollower;
class SlicedEdit;

// A piece of the text to load: whole lines, decoded.
struct LogPiece {
    QString Text;
    int Permille = 0;  // of the whole work done with this piece
    bool Last = false;
    bool Failed = false;  // the box goes back to what it was
};
// Hands out the next piece, reading about the given number of bytes of the file for it.
using PieceSource = std::function<LogPiece(qsizetype bytes)>;

// The pieces of `file` (UTF-8, or UTF-16 with a byte-order mark), up to `limit` bytes, each
// line cut after LineCutter::kLongestLine characters. A piece that fails says why in `reason`;
// `cutLines` counts the lines cut. Both must outlive the source.
PieceSource LogFilePieces(QFile& file, qint64 limit, QString* reason, std::int64_t* cutLines);

// What the status line says of lines cut on their way into the box, and of a count of records.
QString CutLinesNote(std::int64_t lines);
QString RecordsNote(std::int64_t count);

// Appends the lines of a followed log to the end of the box: not the user's edit and not a step
// to undo. They start a line of their own; the user's cursor and a view at the bottom stay.
void AppendLogLines(QPlainTextEdit* box, SlicedEdit* slices, const QString& lines);

// What a followed log holds now, in pieces: `first` is read already, `more` tells whether more
// is there; `size` is the file's size when it was opened. A file that grows past `limit` while
// it is read fails, and sets `grown`, which must outlive the source.
PieceSource FollowedLogPieces(LogFollower& follower, qint64 size, QString first, bool more,
                              qint64 limit, bool* grown);

class LogLoading {
public:
    LogLoading(QPlainTextEdit* box, SlicedEdit* slices) : box_(box), slices_(slices) {}

    enum class Outcome {
        Loaded,        // one step to undo
        Cancelled,     // the box, its records and its history are as they were
        NothingTaken,  // cancelled or failed before the first piece
    };
    // Replaces the box's text with the pieces of `next` as one change to undo. `name` is shown
    // in the progress dialog, over `parent`.
    Outcome Load(const PieceSource& next, const QString& name, QWidget* parent);

    bool Busy() const { return busy_; }
    // Cancels a load under way, as its dialog's Cancel does.
    void Cancel();

private:
    QPlainTextEdit* box_;
    SlicedEdit* slices_;
    bool busy_ = false;
    QPointer<QProgressDialog> progress_;
};

}  // namespace orvens
