/*
 * Carries out safe_file.h's operations with POSIX calls. lstat looks at a name without following
 * links, mkostemp and rename replace a file through a fresh temporary one, and stat, open and
 * fstat check a file before and after it is opened for reading. ReplaceFileWith calls
 * WhyNotReplaceable first, and ReplaceFile goes through ReplaceFileWith, so both refuse in the
 * same cases.
 */
#include "files/safe_file.h"

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvens {

namespace {

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

mode_t CurrentUmask()
{
    // umask can only be read by setting it, so it is set to 0 and at once restored to what it was.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

QString WhyNotReplaceable(const QString& path)
{
    struct stat entry {};
    // A missing entry may be replaced (empty reason); any other lstat failure gives the system's
    // message.
    if (::lstat(Native(path).constData(), &entry) != 0)
        return errno == ENOENT ? QString() : Reason(errno);
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (S_ISDIR(entry.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISREG(entry.st_mode))
        return QStringLiteral("it is not a regular file");
    if (entry.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    // Replacing goes by the folder's permissions alone: a file kept read-only is left alone.
    if (::geteuid() != 0 && (entry.st_mode & S_IWUSR) == 0)
        return QStringLiteral("it is read-only");
    return QString();
}

bool ReplaceFile(const QString& path, QByteArrayView bytes, QString* error)
{
    return ReplaceFileWith(
        path, [bytes](const ByteWriter& write) { write(bytes); }, error);
}

bool ReplaceFileWith(const QString& path, const std::function<void(const ByteWriter&)>& produce,
                     QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString why = WhyNotReplaceable(path);
    if (!why.isEmpty())
        return fail(why);

    // A new name in the same folder, made with O_EXCL: nothing planted can be written into.
    const QFileInfo info(path);
    // A hidden name beside the target ending in the six X's mkostemp fills in, e.g. /pics/a.png
    // gives /pics/.a.png.XXXXXX, so rename stays within one folder.
    QByteArray temporary =
        Native(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(Reason(errno));
    const auto discard = [&](int reason) {
        ::unlink(temporary.constData());
        return fail(Reason(reason));
    };
    // mkostemp makes the file 0600; this gives it the mode a plain new file would get, e.g. 0666
    // under umask 022 gives 0644.
    if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
        const int reason = errno;
        ::close(fd);
        return discard(reason);
    }
    int failure = 0;  // the first write's errno; nothing is written after it
    // write may take only part of a piece, so it loops; once a write fails, later pieces are
    // refused and the false return tells produce to stop.
    produce([fd, &failure](QByteArrayView bytes) {
        const char* data = bytes.data();
        qsizetype left = bytes.size();
        while (failure == 0 && left > 0) {
            const ssize_t written = ::write(fd, data, std::size_t(left));
            // An interrupted write is retried; a write of zero bytes counts as EIO so the loop
            // cannot spin.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                failure = written < 0 ? errno : EIO;
                break;
            }
            data += written;
            left -= written;
        }
        return failure == 0;
    });
    if (failure != 0) {
        ::close(fd);
        return discard(failure);
    }
    // close can report an error from earlier writes, so it is checked before the rename.
    if (::close(fd) != 0)
        return discard(errno);
    // rename() replaces the name: a link planted meanwhile is replaced, never followed.
    if (::rename(temporary.constData(), Native(path).constData()) != 0)
        return discard(errno);
    return true;
}

FileStamp StampOf(const QString& path)
{
    struct stat entry {};
    if (::lstat(Native(path).constData(), &entry) != 0)
        return {};
    FileStamp stamp;
    stamp.Exists = true;
    stamp.Regular = S_ISREG(entry.st_mode);
    stamp.Device = quint64(entry.st_dev);
    stamp.Inode = quint64(entry.st_ino);
    stamp.Size = quint64(entry.st_size);
    // Seconds and nanoseconds are joined, so two writes within one second still give different
    // stamps.
    stamp.ChangedNs = qint64(entry.st_ctim.tv_sec) * 1000000000 + entry.st_ctim.tv_nsec;
    stamp.ModifiedNs = qint64(entry.st_mtim.tv_sec) * 1000000000 + entry.st_mtim.tv_nsec;
    return stamp;
}

bool OpenRegularFile(const QString& path, QFile& file, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto kind = [](const struct stat& entry) {
        if (S_ISDIR(entry.st_mode))
            return QStringLiteral("it is a folder");
        return S_ISREG(entry.st_mode) ? QString() : QStringLiteral("it is not a regular file");
    };
    // Looked at before it is opened: opening a device may do something of its own.
    struct stat entry {};
    // stat follows links, unlike lstat above, so a link to a regular file is accepted.
    if (::stat(Native(path).constData(), &entry) != 0)
        return fail(errno == ENOENT ? QStringLiteral("no such file") : Reason(errno));
    if (const QString why = kind(entry); !why.isEmpty())
        return fail(why);
    // O_NONBLOCK: a FIFO put in its place meanwhile does not hold the open up.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENOENT ? QStringLiteral("no such file") : Reason(errno));
    // The name may have been replaced between stat and open, so the opened descriptor is checked
    // again.
    const QString why = ::fstat(fd, &entry) == 0 ? kind(entry) : Reason(errno);
    if (!why.isEmpty()) {
        ::close(fd);
        return fail(why);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    // With AutoCloseHandle the QFile closes the descriptor later; when open fails it is closed
    // here instead.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    return true;
}

}  // namespace orvens
