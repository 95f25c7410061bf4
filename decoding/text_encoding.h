#pragma once
// Text files as the decoder reads them: UTF-8 unless a byte-order mark says UTF-16. Windows
// tools often save logs as UTF-16 with a mark; everything else is taken as UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvens {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be };

// Turns the bytes of a text file, in pieces of any size, into UTF-8. A UTF-16 LE or BE
// byte-order mark at the very start selects UTF-16; a UTF-8 mark is dropped; otherwise the bytes
// pass through unchanged, invalid UTF-8 included (the UTF-8 reader replaces it). In UTF-16 a
// lone surrogate and an odd last byte each become one U+FFFD.
class TextDecoder {
public:
    // The UTF-8 form of the next bytes: a view into `bytes` or into the decoder, valid until
    // the next call.
    std::string_view Feed(std::string_view bytes);
    // The end of the input: whatever was held back.
    std::string_view Finish();

    TextEncoding Encoding() const { return encoding_; }

private:
    std::string_view FeedUtf16(std::string_view bytes);
    void PutUnit(char16_t unit);
    void PutCodePoint(char32_t c);

    TextEncoding encoding_ = TextEncoding::Utf8;
    bool decided_ = false;
    std::string head_;       // the first bytes, until they tell whether a mark is there
    std::string out_;        // UTF-8 made from UTF-16
    unsigned char odd_ = 0;  // first byte of a unit split between pieces
    bool hasOdd_ = false;
    char16_t highSurrogate_ = 0;  // waiting for its partner
};

// The UTF-8 form of a whole file's bytes.
std::string Utf8FromFileBytes(std::string_view bytes);

// UTF-8 to UTF-16 with the replacement rule of the pass's UTF-8 reader (one U+FFFD for each
// maximal ill-formed part), so that text decoded here and text streamed through orvens-decode
// hold the same characters.
std::u16string Utf16FromUtf8(std::string_view utf8);

// Where the complete lines of `text` end: just past its last CR or LF, 0 without one. With
// `crWaits`, a CR at the very end is left for later, as an LF may follow it.
std::size_t CompleteLinesEnd(std::string_view text, bool crWaits = false);

}  // namespace orvens
