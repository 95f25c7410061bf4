#pragma once
// A short text of Unicode code points held inline, so that decoding a frame allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvens {

template <std::size_t Capacity>
class ShortText {
    static_assert(Capacity <= 255, "the size is kept in one byte");

public:
    static constexpr std::size_t kCapacity = Capacity;

    constexpr ShortText() = default;

    // Appends as much of `text` as fits, and says whether all of it did. Record texts are
    // sized from the layout tables, so that a frame's texts always fit.
    constexpr bool Append(std::u32string_view text)
    {
        for (char32_t c : text) {
            if (size_ >= Capacity)
                return false;
            chars_[size_++] = c;
        }
        return true;
    }
    constexpr bool Append(char32_t c)
    {
        if (size_ >= Capacity)
            return false;
        chars_[size_++] = c;
        return true;
    }

    constexpr std::u32string_view View() const { return {chars_.data(), size_}; }
    constexpr std::size_t Size() const { return size_; }
    constexpr bool Empty() const { return size_ == 0; }
    constexpr void Clear() { size_ = 0; }

    friend constexpr bool operator==(const ShortText& a, const ShortText& b)
    {
        return a.View() == b.View();
    }

private:
    std::array<char32_t, Capacity> chars_{};
    std::uint8_t size_ = 0;
};

// Writes `c` as UTF-8 at `out` (at most 4 bytes) and returns the end. A code point that UTF-8
// cannot carry (a lone surrogate from a UTF-16 paste, or anything above U+10FFFF) becomes
// U+FFFD.
inline char* PutUtf8(char* out, char32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void AppendUtf8(std::string& out, std::u32string_view text);
std::string ToUtf8(std::u32string_view text);

}  // namespace orvens
