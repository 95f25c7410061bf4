#pragma once
// Display rules: how a stored slot value becomes the text of its value box.

#include <optional>
#include <string>
#include <string_view>

namespace orvens {

enum class DisplayKind {
    Number,   // "0.00": two decimals, no group separators
    Whole32,  // nearest whole number, halves to even, must fit 32 bits
    Whole16,  // the same, must fit 16 bits
    Status,   // First when the value is exactly 1, Second otherwise
};

struct DisplayRule {
    DisplayKind Kind = DisplayKind::Number;
    const char* First = "";
    const char* Second = "";
};

inline constexpr DisplayRule Number{DisplayKind::Number};
inline constexpr DisplayRule Whole32{DisplayKind::Whole32};
inline constexpr DisplayRule Whole16{DisplayKind::Whole16};
constexpr DisplayRule StatusWord(const char* first, const char* second)
{
    return {DisplayKind::Status, first, second};
}

// The value with exactly two decimals, rounded half away from zero, a leading minus for
// negative values (never "-0.00"), and `decimalSeparator` between the whole and the decimals.
std::string FormatNumber(double value, std::string_view decimalSeparator = ".");

// The nearest whole number (halves to even) in decimal; nothing when it is not finite or does
// not fit the rule's width.
std::optional<std::string> FormatWhole(double value, int bits);

// The text of a value box under `rule`; nothing when the rule's conversion fails, in which case
// the box keeps its text.
std::optional<std::string> DisplayText(const DisplayRule& rule, double value,
                                       std::string_view decimalSeparator = ".");

}  // namespace orvens
