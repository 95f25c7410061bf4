#pragma once
// Whether a file looks like a text log before it is opened: an executable or a Latin-1 file
// would load as garbage without a word.

#include <QByteArrayView>
#include <QString>

namespace orvens {

// How much of a file is looked at.
inline constexpr qint64 kTextCheckLength = 64 * 1024;

// Whether `head`, the first bytes of a file (all of it when `whole`), reads as text: no NUL
// and well-formed UTF-8, or after a UTF-16 byte-order mark no NUL and no lone surrogate. A
// UTF-8 mark is skipped. A character cut by the end of a head that is not the whole file
// counts as well-formed.
bool LooksLikeText(QByteArrayView head, bool whole);

// LooksLikeText over the file's first kTextCheckLength bytes. A file that cannot be read
// passes: opening it says why.
bool FileLooksLikeText(const QString& path);

}  // namespace orvens
