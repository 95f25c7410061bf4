/*
 * Looks letters up in the Morse table and builds, on first use, each layout's grammar: which frame
 * positions a slot field reads as a hexadecimal digit, and which the title shows.
 */
#include "audio/morse.h"

namespace orvens::audio {

int SymbolOf(char letter)
{
    for (std::size_t i = 0; i < kSymbolCount; ++i) {
        if (kMorse[i].Letter == letter)
            return static_cast<int>(i);
    }
    // A character not in kMorse gives -1; lowercase 'a' does too, since the table lists only
    // uppercase letters.
    return -1;
}

std::string_view CodeOf(char letter)
{
    const int i = SymbolOf(letter);
    return i < 0 ? std::string_view() : kMorse[static_cast<std::size_t>(i)].Code;
}

// Only uppercase A..F count, matching kMorse.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

const std::vector<FrameGrammar>& FrameGrammars()
{
    // Built once on the first call and kept, so every later call returns the same vector and
    // pointers into it stay valid.
    static const std::vector<FrameGrammar> grammars = [] {
        std::vector<FrameGrammar> all;
        for (const LayoutTable* table : kLayoutTables) {
            FrameGrammar g;
            g.Table = table;
            const auto length = static_cast<std::size_t>(table->FrameLength);
            g.Hex.assign(length, false);
            g.Title.assign(length, false);
            for (const SlotDefinition& slot : table->Slots) {
                const Field& f = slot.Source;
                // Field positions count from 1, hence the -1: a field at Position 3 with Width 2
                // marks indices 2 and 3.
                for (int k = 0; k < f.Width(); ++k)
                    g.Hex[static_cast<std::size_t>(f.Position + k - 1)] = true;
            }
            // Both title ranges are 1-based and inclusive.
            for (int p = 1; p <= table->TitleStartLength; ++p)
                g.Title[static_cast<std::size_t>(p - 1)] = true;
            for (int p = table->DesignationPosition; p <= table->DesignationEnd; ++p)
                g.Title[static_cast<std::size_t>(p - 1)] = true;
            all.push_back(std::move(g));
        }
        return all;
    }();
    return grammars;
}

}  // namespace orvens::audio
