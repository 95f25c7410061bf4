/*
 * Turns file bytes into UTF-8, and UTF-8 into UTF-16. TextDecoder keeps up to three leading bytes
 * in head_ until they match or rule out a byte-order mark. After that, UTF-8 input passes straight
 * through. UTF-16 input is paired into units, its surrogates are joined, and the code points are
 * written as UTF-8 into out_, whose view Feed and Finish return. Finish must come last to flush
 * the bytes still held.
 */
#include "decoding/text_encoding.h"

#include <algorithm>

#include "decoding/line_scanner.h"
#include "decoding/short_text.h"

namespace orvens {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// True while `head` is a proper prefix of `mark`, so that later bytes could still complete it.
bool CouldStillBecome(std::string_view head, std::string_view mark)
{
    return head.size() < mark.size() && mark.substr(0, head.size()) == head;
}

}  // namespace

std::string_view TextDecoder::Feed(std::string_view bytes)
{
    // Each call's UTF-16 output starts afresh, because the caller has already used the previous
    // view.
    if (decided_) {
        if (encoding_ == TextEncoding::Utf8)
            return bytes;
        out_.clear();
        return FeedUtf16(bytes);
    }

    // The head never exceeds three bytes, the length of the longest mark: a 1-byte first piece
    // takes 1, and a 5-byte second piece then takes 2.
    const std::size_t take = std::min(bytes.size(), kUtf8Mark.size() - head_.size());
    head_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    const std::string_view head = head_;
    std::string_view rest;
    // With a three-byte head, the byte after a two-byte UTF-16 mark is already data.
    if (head.starts_with(kUtf16LeMark)) {
        encoding_ = TextEncoding::Utf16Le;
        rest = head.substr(kUtf16LeMark.size());
    } else if (head.starts_with(kUtf16BeMark)) {
        encoding_ = TextEncoding::Utf16Be;
        rest = head.substr(kUtf16BeMark.size());
    } else if (head == kUtf8Mark) {
        rest = {};
    } else if (CouldStillBecome(head, kUtf8Mark) || CouldStillBecome(head, kUtf16LeMark) ||
               CouldStillBecome(head, kUtf16BeMark)) {
        return {};  // too few bytes yet to tell
    } else {
        // There is no mark, so the held bytes are ordinary text.
        rest = head;
    }
    decided_ = true;

    out_.clear();
    if (encoding_ == TextEncoding::Utf8) {
        // The head was exactly the UTF-8 mark, so the rest of the piece is returned without a
        // copy.
        if (rest.empty())
            return bytes;
        out_.append(rest);
        out_.append(bytes);
        return out_;
    }
    // FeedUtf16 appends to out_ without clearing it, so a lone byte left in `rest` pairs with the
    // first byte of `bytes`.
    FeedUtf16(rest);
    return FeedUtf16(bytes);
}

std::string_view TextDecoder::Finish()
{
    out_.clear();
    if (!decided_) {
        decided_ = true;  // a file shorter than any mark it starts like
        out_ = head_;
        return out_;
    }
    if (encoding_ == TextEncoding::Utf8)
        return {};
    // A high surrogate left unpaired and a dangling odd byte each add one U+FFFD.
    if (highSurrogate_ != 0) {
        highSurrogate_ = 0;
        PutCodePoint(0xFFFD);
    }
    if (hasOdd_) {
        hasOdd_ = false;
        PutCodePoint(0xFFFD);
    }
    return out_;
}

std::string_view TextDecoder::FeedUtf16(std::string_view bytes)
{
    const bool littleEndian = encoding_ == TextEncoding::Utf16Le;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (!hasOdd_) {
            odd_ = b;
            hasOdd_ = true;
            continue;
        }
        hasOdd_ = false;
        // In little-endian order, the byte that came first is the low half.
        PutUnit(littleEndian ? static_cast<char16_t>(odd_ | (b << 8))
                             : static_cast<char16_t>((odd_ << 8) | b));
    }
    return out_;
}

void TextDecoder::PutUnit(char16_t unit)
{
    if (highSurrogate_ != 0) {
        const char16_t high = highSurrogate_;
        highSurrogate_ = 0;
        if (IsLowSurrogate(unit)) {
            // Example: high 0xD83D and low 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            PutCodePoint(0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{unit} - 0xDC00));
            return;
        }
        // The broken pair yields U+FFFD, and the current unit is then handled on its own.
        PutCodePoint(0xFFFD);
    }
    if (IsHighSurrogate(unit)) {
        highSurrogate_ = unit;
        return;
    }
    PutCodePoint(unit);  // a lone low surrogate comes out as U+FFFD
}

void TextDecoder::PutCodePoint(char32_t c)
{
    char buffer[4];
    out_.append(buffer, static_cast<std::size_t>(PutUtf8(buffer, c) - buffer));
}

std::string Utf8FromFileBytes(std::string_view bytes)
{
    TextDecoder decoder;
    // Copied before Finish, which clears the buffer behind Feed's view.
    std::string utf8(decoder.Feed(bytes));
    utf8 += decoder.Finish();
    return utf8;
}

std::u16string Utf16FromUtf8(std::string_view utf8)
{
    // Never more units than bytes: written in place, cut to size at the end.
    std::u16string text(utf8.size(), u'\0');
    char16_t* out = text.data();
    const auto put = [&out](char32_t c) {
        if (c < 0x10000) {
            *out++ = static_cast<char16_t>(c);
            return;
        }
        // Example: 0x1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
        c -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    };
    Utf8Decoder decoder;
    const auto* byte = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = byte + utf8.size();
    while (byte != end) {
        // Logs are almost all ASCII: copied a byte a unit while no sequence is open.
        if (*byte < 0x80 && !decoder.Pending()) {
            *out++ = *byte++;
            continue;
        }
        // Bytes of an open sequence go to the decoder, ASCII ones included, so that it sees the
        // byte that breaks the sequence.
        decoder.Feed(*byte++, put);
    }
    // Flushes a sequence cut off at the end of the text.
    decoder.Finish(put);
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

std::size_t CompleteLinesEnd(std::string_view text, bool crWaits)
{
    const std::size_t last = text.find_last_of("\r\n");
    if (last == text.npos)
        return 0;
    // Example: "a\r" with crWaits gives 1, keeping the CR back; "a\nb" gives 2.
    if (crWaits && last + 1 == text.size() && text[last] == '\r')
        return last;
    return last + 1;
}

}  // namespace orvens
