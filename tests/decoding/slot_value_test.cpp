// A slot's value read from the key of its field: the value the field functions give.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/conversions.h"
#include "decoding/layouts.h"
#include "decoding/short_text.h"

namespace orvens {
namespace {

// Recomputes a slot's value straight from the frame text, as a reference that goes through neither
// FieldKey nor SlotValue. Byte fields read two hex characters at Position, Nibble fields one, Bit
// fields use NibbleBit with the field's Mask, and Count fields use CountField.
double FieldValue(const SlotDefinition& def, FrameText frame)
{
    double raw = 0;
    switch (def.Source.Kind) {
    case FieldKind::Byte: raw = HexField(frame, def.Source.Position, 2); break;
    case FieldKind::Nibble: raw = HexField(frame, def.Source.Position, 1); break;
    case FieldKind::Bit: raw = NibbleBit(frame, def.Source.Position, def.Source.Mask); break;
    case FieldKind::Count: raw = CountField(frame, def.Source.Position); break;
    // A field with no source is 0 and never reaches Convert.
    case FieldKind::None: return 0;
    }
    // The raw number is the value unless the slot has a Convert function.
    return def.Convert ? def.Convert(raw) : raw;
}

TEST(SlotValue, OfTheFieldKeyIsTheFieldsValue)
{
    // A full frame, a short one that ends after five characters and an empty one, so fields past
    // the end are read too.
    std::vector<std::u32string> frames = {U"QZ4RAXABCDE71A2B3C4D5E6F7A8B", U"QZ4RB", U""};
    // Each odd piece goes between each of two heads and a closing "FF". The pieces include tabs,
    // non-hex letters, signs, characters beyond ASCII, values past U+10FFFF, a lone surrogate and
    // control characters.
    for (const char32_t* odd :
         {U"\t1\t2\t3", U"1\t2", U"G1Z2", U"\t", U"12:4X", U"\u00C99", U"-1+2.3", U"7",
          U"F\tF\tF\tF\tF\tF\tF\tF", U"\U0001F6F0AB\tC", U"ab", U"\x110000\xD800", U"\x01\x06&F"}) {
        for (const std::u32string head : {U"QZ4RBXABCD121A", U"QZ4RAXABCDE71A2B3C4D5E6F7A8B9C"})
            frames.push_back(head + odd + U"FF");
    }
    for (const LayoutTable* table : {&LayoutA, &LayoutB}) {
        for (const std::u32string& frame : frames) {
            for (const SlotDefinition& def : table->Slots) {
                const int key = FieldKey(def.Source, frame);
                const bool wide =
                    def.Source.Kind == FieldKind::Byte || def.Source.Kind == FieldKind::Count;
                EXPECT_GE(key, 0);
                // Whatever the frame holds, Byte and Count keys stay in 0..255 and the other kinds
                // in 0..15.
                EXPECT_LT(key, wide ? 256 : 16);
                const double expected = FieldValue(def, frame);
                // The bits are compared rather than the doubles, so two NaNs count as equal and +0
                // differs from -0.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(SlotValue(def, key)),
                          std::bit_cast<std::uint64_t>(expected))
                    << def.Caption << " of " << ToUtf8(frame);
            }
        }
    }
}

}  // namespace
}  // namespace orvens
