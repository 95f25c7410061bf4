#pragma once
// The window's side of following a log: the completed lines a CW decoder appends to its file,
// read without ever holding up the event loop. The file is watched by the same follower as
// `orvens-decode --follow` (truncation, rewrites, replacement, a file that comes late).

#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "shell/line_cutter.h"

class QSocketNotifier;
class QTimer;

namespace orvens {

class TextDecoder;
namespace follow {
class FileFollower;
}

class LogFollower : public QObject {
    Q_OBJECT
public:
    explicit LogFollower(const QString& path, QObject* parent = nullptr);
    ~LogFollower() override;

    const QString& Path() const { return path_; }

    // What the file holds now, up to its last line end, each line ended by LF; empty when the
    // file is missing. Read at once, for the box to start with; later lines come as signals.
    QString ReadNow();
    // The same in parts of about `bytes` bytes of the file: `more` says whether more is there
    // now.
    QString ReadSome(std::size_t bytes, bool& more);
    // Whether the file has been opened at least once.
    bool Found() const { return opened_; }
    // Lines cut at LineCutter::kLongestLine so far.
    std::int64_t CutLines() const { return cutter_.CutLines(); }

    // From now on, looks at the file whenever the system notices a change, and at least
    // every tenth of a second.
    void Start();
    // Reads what has come and hands it on; the watch calls it, tests may too.
    void Poll();

    // At most this much of the file is read in one go (some tens of milliseconds for the box
    // to take), so that a log that grows in bursts still leaves room for painting and typing.
    static constexpr std::size_t kBytesPerPoll = std::size_t{256} << 10;

signals:
    // Completed lines in file order, each ended by LF (a CR LF or a lone CR becomes LF), each
    // cut as LineCutter cuts it.
    void LinesAppended(const QString& lines);
    // The file was truncated, written again or replaced: the lines that follow are its new
    // text from its start. An unfinished last line of the old text is dropped.
    void StartedOver();
    // A new reason why the file cannot be read now (it is waited for meanwhile).
    void Problem(const QString& reason);

private:
    // Reads up to `budget` bytes, and says whether it stopped there; `emitLines` false keeps
    // the lines in `lines_` instead.
    bool Read(std::size_t budget, bool emitLines);
    void Take(std::string_view utf8);

    QString path_;
    std::unique_ptr<follow::FileFollower> follower_;
    std::unique_ptr<TextDecoder> decoder_;
    LineCutter cutter_;
    std::string partial_;   // UTF-8 of the unfinished last line
    bool afterCr_ = false;  // the last line ended with CR: an LF next belongs to it
    bool opened_ = false;
    QString lines_;  // completed lines not yet handed on
    QTimer* timer_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orvens
