/*
 * Decides whether a file's first bytes read as text. FileLooksLikeText reads up to
 * kTextCheckLength bytes and one byte more to learn whether that is the whole file. LooksLikeText
 * picks UTF-16 by its byte-order mark and otherwise UTF-8 with an optional mark. The checkers
 * reject a NUL or a malformed sequence, but when whole is false a sequence or surrogate pair cut
 * by the end of the head still passes.
 */
#include "shell/text_check.h"

#include <QFile>
#include <QFileInfo>

namespace orvens {

namespace {

// Bytes of the UTF-8 sequence that `lead` starts, 0 for a byte no sequence starts with.
int SequenceLength(unsigned char lead)
{
    // 0xC0 and 0xC1 would only start overlong two-byte forms and 0xF5 and above would go past
    // U+10FFFF, so they fall to 0 along with the continuation bytes 0x80 to 0xBF.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool IsUtf8Text(QByteArrayView bytes, bool whole)
{
    const auto at = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned char lead = at(i);
        if (lead == 0)
            return false;
        const int length = SequenceLength(lead);
        if (length == 0)
            return false;
        for (int k = 1; k < length; ++k) {
            if (i + k >= bytes.size())
                return !whole;  // cut by the end of the head
            const unsigned char next = at(i + k);
            // The second byte's range rules out overlong forms, surrogates and code points
            // past U+10FFFF.
            unsigned char low = 0x80, high = 0xBF;
            if (k == 1) {
                // Example: E0 80 80 would be U+0000 in three bytes, and raising low to A0 rejects
                // it; ED A0 80 would be the surrogate U+D800, and lowering high to 9F rejects it.
                if (lead == 0xE0)
                    low = 0xA0;
                else if (lead == 0xED)
                    high = 0x9F;
                else if (lead == 0xF0)
                    low = 0x90;
                else if (lead == 0xF4)
                    high = 0x8F;
            }
            if (next < low || next > high)
                return false;
        }
        i += length;
    }
    return true;
}

bool IsUtf16Text(QByteArrayView bytes, bool bigEndian, bool whole)
{
    const auto unit = [&bytes, bigEndian](qsizetype i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // With the mark FF FE, the bytes 41 00 give the unit 0x0041.
        return char16_t(bigEndian ? first << 8 | second : second << 8 | first);
    };
    const qsizetype units = bytes.size() / 2;
    // For a cut head, an odd trailing byte is ignored because units rounds down.
    if (whole && bytes.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unit(2 * i);
        if (u == 0)
            return false;
        // A low surrogate here has no high surrogate before it, since valid pairs are skipped
        // whole by ++i.
        if (u >= 0xDC00 && u <= 0xDFFF)
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units)
                return !whole;
            const char16_t next = unit(2 * (i + 1));
            if (next < 0xDC00 || next > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

bool LooksLikeText(QByteArrayView head, bool whole)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return IsUtf8Text(head.sliced(3), whole);
    if (head.startsWith("\xFF\xFE"))
        return IsUtf16Text(head.sliced(2), false, whole);
    if (head.startsWith("\xFE\xFF"))
        return IsUtf16Text(head.sliced(2), true, whole);
    return IsUtf8Text(head, whole);
}

bool FileLooksLikeText(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(kTextCheckLength);
    // One byte more tells whether the head is the whole file, also where the size is not known.
    const bool whole = head.size() < kTextCheckLength || file.read(1).isEmpty();
    return LooksLikeText(head, whole);
}

}  // namespace orvens
