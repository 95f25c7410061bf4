#pragma once
// File operations that must not be turned against the user by whoever else can write into the
// same folder: no write through a planted link or into someone else's file, no open that blocks
// on a FIFO. The system calls live in safe_file_posix.cpp, the one file another system replaces.

#include <functional>

#include <QByteArrayView>
#include <QString>

class QFile;

namespace orvens {

// Why the entry at `path` must not be replaced, or an empty text when it may be: it is missing,
// or a regular file of this user that this user may write. The name itself is looked at, never
// what a link points to.
QString WhyNotReplaceable(const QString& path);

// Writes `bytes` into a new file in `path`'s folder that only this user can open, then renames
// it to `path`, replacing what is there without writing into it. Refuses, as WhyNotReplaceable
// says, when `path` is not to be replaced. False, with the reason in `error`, on any failure; no
// temporary file is left behind.
bool ReplaceFile(const QString& path, QByteArrayView bytes, QString* error);
// The same with the bytes handed over piece by piece, for files too large to hold at once:
// `produce` calls the writer with each piece and stops once it returns false.
using ByteWriter = std::function<bool(QByteArrayView)>;
bool ReplaceFileWith(const QString& path, const std::function<void(const ByteWriter&)>& produce,
                     QString* error);

// What identifies one version of a file: a file written again, or another file put in its place,
// has another stamp. Empty when nothing is there; a link is stamped as a link.
struct FileStamp {
    bool Exists = false;
    bool Regular = false;  // a regular file, not a link to one
    quint64 Device = 0, Inode = 0, Size = 0;
    qint64 ChangedNs = 0, ModifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& path);

// Opens `path` for reading into `file` when it is (or links to) a regular file. Never blocks,
// whatever `path` is: a FIFO, a device or a socket is refused. False, with the reason in
// `error`, otherwise.
bool OpenRegularFile(const QString& path, QFile& file, QString* error);

}  // namespace orvens
