/*
 * Follows a file through FileFollower, decodes its bytes to UTF-8 with TextDecoder, cuts long
 * lines with LineCutter and gathers only complete lines into lines_, turning CR, LF and CR LF into
 * LF. ReadNow and ReadSome drain lines_ at once. After Start, a 100 ms timer and, when the
 * follower gives a descriptor, a socket notifier call Poll. Poll reads about kBytesPerPoll bytes
 * per call and emits what it gathered. When the file starts over, the decoder, the cutter and the
 * partial line are reset.
 */
#include "shell/log_follower.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include "decoding/text_encoding.h"
#include "follow/file_follower.h"

namespace orvens {

LogFollower::LogFollower(const QString& path, QObject* parent)
    : QObject(parent),
      path_(path),
      follower_(std::make_unique<follow::FileFollower>(QFile::encodeName(path).toStdString())),
      decoder_(std::make_unique<TextDecoder>())
{
}

LogFollower::~LogFollower() = default;

QString LogFollower::ReadNow()
{
    // size_t(-1) is the largest budget, so reading goes on until the follower has nothing more.
    Read(std::size_t(-1), false);
    return std::exchange(lines_, QString());
}

QString LogFollower::ReadSome(std::size_t bytes, bool& more)
{
    more = Read(bytes, false);
    return std::exchange(lines_, QString());
}

void LogFollower::Start()
{
    // A second Start creates no second timer.
    if (timer_)
        return;
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &LogFollower::Poll);
    timer_->start();
    const int fd = follower_->ChangeDescriptor();
    // Without a descriptor, the timer alone calls Poll.
    if (fd >= 0) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &LogFollower::Poll);
    }
}

void LogFollower::Poll() { Read(kBytesPerPoll, true); }

bool LogFollower::Read(std::size_t budget, bool emitLines)
{
    std::size_t read = 0;
    while (read < budget) {
        std::string problem;
        const std::optional<follow::FileFollower::Change> change = follower_->TryNext(problem);
        // A problem is reported even when a change comes with it.
        if (!problem.empty())
            emit Problem(QString::fromStdString(problem));
        if (!change || change->What == follow::FileFollower::Change::Kind::Stopped)
            break;
        if (change->What == follow::FileFollower::Change::Kind::Appended) {
            // The budget counts file bytes before decoding. A whole change is taken at once, so
            // the count can overshoot the budget.
            read += change->Bytes.size();
            Take(cutter_.Feed(decoder_->Feed(change->Bytes)));
            continue;
        }
        // Started over: the new text may have an encoding of its own, and the half line of
        // the old one would join the new text's first line into a record of neither.
        decoder_ = std::make_unique<TextDecoder>();
        cutter_.StartOver();
        partial_.clear();
        afterCr_ = false;
        // The first such change is the file's first opening, so there is no old text to replace.
        if (!opened_) {
            opened_ = true;
            continue;
        }
        if (emitLines) {
            // The old text's lines go out before StartedOver, so receivers add them to the old
            // text.
            if (!lines_.isEmpty())
                emit LinesAppended(std::exchange(lines_, QString()));
            emit StartedOver();
        } else {
            lines_.clear();  // the box starts with the new text alone
        }
    }
    if (emitLines && !lines_.isEmpty())
        emit LinesAppended(std::exchange(lines_, QString()));
    // More is waiting: read on once the events that came meanwhile are handled.
    if (emitLines && read >= budget && timer_)
        QTimer::singleShot(0, this, &LogFollower::Poll);
    // True when the budget ran out, meaning more may be waiting.
    return read >= budget;
}

void LogFollower::Take(std::string_view utf8)
{
    const std::size_t end = CompleteLinesEnd(utf8);
    // With no completed line in this text, all of it waits in partial_.
    if (end == 0) {
        partial_.append(utf8);
        return;
    }
    std::string complete;
    complete.reserve(partial_.size() + end);
    const auto put = [&](std::string_view bytes) {
        for (const char c : bytes) {
            // afterCr_ outlives the call, so an LF arriving right after a CR, even in a later
            // Feed, adds no second line end: "a\r\nb\n" gives "a\nb\n".
            if (c == '\r') {
                complete += '\n';
                afterCr_ = true;
            } else if (c == '\n') {
                if (!afterCr_)
                    complete += '\n';
                afterCr_ = false;
            } else {
                complete += c;
                afterCr_ = false;
            }
        }
    };
    // The unfinished line from earlier calls goes first, then this text's complete lines.
    put(partial_);
    put(utf8.substr(0, end));
    // What follows the last line end waits for the next call.
    partial_.assign(utf8.substr(end));
    // Converted to UTF-16 because lines_ is a QString.
    const std::u16string text = Utf16FromUtf8(complete);
    lines_.append(QStringView(text).toString());
}

}  // namespace orvens
