#include "decoding/display.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace orvens {

std::string FormatNumber(double value, std::string_view decimalSeparator)
{
    std::array<char, 400> buffer{};
    char* const first = buffer.data();
    char* last = nullptr;

    // to_chars rounds exact binary ties to even. With two decimals a tie is exactly a value
    // whose eighths are odd (0.125, 2.375 ...); those are rounded away from zero by hand.
    const double eighths = value * 8;
    const bool tie = std::isfinite(value) && std::fabs(eighths) < 0x1p52 &&
                     std::trunc(eighths) == eighths && std::fmod(eighths, 2.0) != 0;
    if (tie) {
        const double hundredths = std::floor(std::fabs(value) * 100) + 1;
        const auto whole = static_cast<std::uint64_t>(hundredths);
        char* p = first;
        if (value < 0)
            *p++ = '-';
        last = std::to_chars(p, buffer.data() + buffer.size(), whole).ptr;
        // Pad to at least three digits so that "5" reads as 0.05.
        const auto digits = last - p;
        if (digits < 3) {
            const auto pad = 3 - digits;
            std::copy_backward(p, last, last + pad);
            std::fill(p, p + pad, '0');
            last += pad;
        }
    } else {
        last =
            std::to_chars(first, buffer.data() + buffer.size(), value, std::chars_format::fixed, 2)
                .ptr;
    }

    std::string_view text(first, static_cast<std::size_t>(last - first));
    if (text.size() >= 2 && text.front() == '-' && text.find_first_not_of("-0.") == text.npos)
        text.remove_prefix(1);  // a value that rounds to zero has no sign

    std::string out;
    if (tie) {
        out.reserve(text.size() + decimalSeparator.size());
        out.append(text.substr(0, text.size() - 2));
        out.append(decimalSeparator);
        out.append(text.substr(text.size() - 2));
        return out;
    }
    const auto dot = text.find('.');
    if (dot == text.npos)  // inf or nan: nothing to localise
        return std::string(text);
    out.reserve(text.size() + decimalSeparator.size());
    out.append(text.substr(0, dot));
    out.append(decimalSeparator);
    out.append(text.substr(dot + 1));
    return out;
}

std::optional<std::string> FormatWhole(double value, int bits)
{
    if (!std::isfinite(value) || bits < 2 || bits > 32)
        return std::nullopt;
    const double rounded = std::nearbyint(value);  // the default mode rounds halves to even
    const double limit = std::ldexp(1.0, bits - 1);
    if (rounded < -limit || rounded > limit - 1)
        return std::nullopt;
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<std::int64_t>(rounded));
    return std::string(buffer.data(), result.ptr);
}

std::optional<std::string> DisplayText(const DisplayRule& rule, double value,
                                       std::string_view decimalSeparator)
{
    switch (rule.Kind) {
    case DisplayKind::Number: return FormatNumber(value, decimalSeparator);
    case DisplayKind::Whole32: return FormatWhole(value, 32);
    case DisplayKind::Whole16: return FormatWhole(value, 16);
    case DisplayKind::Status: return std::string(value == 1 ? rule.First : rule.Second);
    }
    return std::nullopt;
}

}  // namespace orvens
