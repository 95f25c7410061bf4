/*
 * Encodes code-point text as UTF-8, passing each code point through PutUtf8 into a four-byte
 * buffer.
 */
#include "decoding/short_text.h"

namespace orvens {

void AppendUtf8(std::string& out, std::u32string_view text)
{
    for (const char32_t c : text) {
        char bytes[4];
        out.append(bytes, PutUtf8(bytes, c));
    }
}

std::string ToUtf8(std::u32string_view text)
{
    std::string out;
    // Each code point takes at least one byte.
    out.reserve(text.size());
    AppendUtf8(out, text);
    return out;
}

}  // namespace orvens
