#pragma once
// The Morse alphabet the decoder hears, and what the frame layouts ask of each character
// position, worked out from the layout tables.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "decoding/layouts.h"

namespace orvens::audio {

struct MorseSymbol {
    char Letter;
    std::string_view Code;  // '.' a dit, '-' a dah
};

inline constexpr std::array<MorseSymbol, 43> kMorse{{
    {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},   {'D', "-.."},   {'E', "."},
    {'F', "..-."},   {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},  {'M', "--"},     {'N', "-."},    {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},    {'S', "..."},   {'T', "-"},
    {'U', "..-"},    {'V', "...-"},  {'W', ".--"},    {'X', "-..-"},  {'Y', "-.--"},
    {'Z', "--.."},   {'0', "-----"}, {'1', ".----"},  {'2', "..---"}, {'3', "...--"},
    {'4', "....-"},  {'5', "....."}, {'6', "-...."},  {'7', "--..."}, {'8', "---.."},
    {'9', "----."},  {'/', "-..-."}, {'?', "..--.."}, {'=', "-...-"}, {'.', ".-.-.-"},
    {',', "--..--"}, {'+', ".-.-."}, {'-', "-....-"},
}};
inline constexpr std::size_t kSymbolCount = kMorse.size();

// The symbol's index in kMorse, or -1.
int SymbolOf(char letter);
// The code of a letter, empty when it has none.
std::string_view CodeOf(char letter);

// Likelihoods of every symbol for one heard character, as probabilities summing to 1.
using Posterior = std::array<float, kSymbolCount>;

// What a layout asks of the characters of its frame, counted from the marker's first.
struct FrameGrammar {
    const LayoutTable* Table = nullptr;
    std::vector<bool> Hex;    // a field reads this position as a hexadecimal digit
    std::vector<bool> Title;  // the record's title shows this position
};

// One per layout, in the order of kLayoutTables.
const std::vector<FrameGrammar>& FrameGrammars();

bool IsHexDigit(char c);

}  // namespace orvens::audio
