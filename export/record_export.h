#pragma once
// The records of a text as a file: the command-line decoder's CSV or JSON Lines, byte for byte.

#include <string>

#include <QString>
#include <QStringView>

namespace orvens {

// The UTF-8 form of `text`, as a file holding the text would be written: a lone surrogate
// becomes U+FFFD, so it stays one character for the decoder.
std::string Utf8FromText(QStringView text);

// Decodes `text` once, as orvens-decode decodes a file holding it (every record, each under its
// own layout), and writes the records to `path`: JSON Lines when the name ends in ".jsonl", CSV
// otherwise. The file appears only when it is complete. False, with the reason in `error`, when
// it cannot be written.
bool WriteRecordsFile(const QString& path, QStringView text, QString* error = nullptr);

}  // namespace orvens
