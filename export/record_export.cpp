/*
 * Turns the box's text into UTF-8 and streams it through records::ParallelLogDecoder into a
 * QSaveFile, with JSON Lines or CSV chosen from the file name. The decoder's bytes reach the file
 * only through the OutputBuffer's callback. That callback's failure is checked after the decoder
 * is gone and the buffer flushed, and the save is then cancelled or committed, so a partly written
 * file never takes the target's name.
 */
#include "export/record_export.h"

#include <QSaveFile>

#include "decoding/short_text.h"
#include "records/log_decoder.h"

namespace orvens {

std::string Utf8FromText(QStringView text)
{
    std::string utf8;
    utf8.reserve(std::size_t(text.size()));
    char buffer[4];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t c = unit;
        // A high surrogate followed by a low one makes one code point, e.g. U+D83D U+DE00 gives
        // U+1F600, and the index skips the pair's second unit; any other unit is passed on alone.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        }
        utf8.append(buffer, PutUtf8(buffer, c));
    }
    return utf8;
}

bool WriteRecordsFile(const QString& path, QStringView text, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    records::DecodeOptions options;
    if (path.endsWith(QStringLiteral(".jsonl"), Qt::CaseInsensitive))
        options.Format = records::OutputFormat::Jsonl;

    // A short write makes the callback return false; Failed() reports it below.
    records::OutputBuffer out([&file](std::string_view bytes) {
        return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    });
    {
        // The inner scope ends the decoder before out is flushed and checked.
        records::ParallelLogDecoder decoder(options, out);
        decoder.WriteHeader();
        const std::string utf8 = Utf8FromText(text);
        decoder.FeedText(utf8);  // the box's text: no byte-order mark to look for
        decoder.EndInput();
    }
    out.Flush();
    if (out.Failed()) {
        if (error)
            *error = file.errorString();
        // Discards the temporary file, so the target keeps what it held.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace orvens
