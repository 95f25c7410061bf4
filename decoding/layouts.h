#pragma once
// Frame layouts as data: for every slot its caption, unit, field, conversion and display rule.
// One small interpreter turns a frame text into slot values: each field is read as a small
// integer (FieldKey), and a slot's value depends on that integer alone (SlotValue), so callers
// may keep whatever they make of a value by its key.

#include <array>
#include <span>
#include <string_view>

#include "decoding/conversions.h"
#include "decoding/display.h"
#include "decoding/record_store.h"

namespace orvens {

// Where a slot's raw number comes from in the frame text.
enum class FieldKind {
    None,    // the layout does not write this slot
    Byte,    // HexField(position, 2)
    Nibble,  // HexField(position, 1)
    Bit,     // NibbleBit(position, mask)
    Count,   // CountField(position)
};

struct Field {
    FieldKind Kind = FieldKind::None;
    int Position = 0;
    int Mask = 0;
};

constexpr Field Byte(int position) { return {FieldKind::Byte, position, 0}; }
constexpr Field Nibble(int position) { return {FieldKind::Nibble, position, 0}; }
constexpr Field Bit(int position, int mask) { return {FieldKind::Bit, position, mask}; }
constexpr Field Count(int position) { return {FieldKind::Count, position, 0}; }
inline constexpr Field NotWritten{};

struct SlotDefinition {
    const char* Caption;
    const char* Unit;  // "" when the layout gives the slot no unit
    Field Source;
    double (*Convert)(double raw);  // nullptr: the raw number is the value
    DisplayRule Display;
};

struct LayoutTable {
    FrameLayout Layout;
    std::u32string_view Marker;
    int DesignationPosition;  // the designation runs from here to position 12
    int DataLength;           // data characters from position 13
    std::array<SlotDefinition, kSlotCount> Slots;

    int FrameLength() const { return kDataStart - 1 + DataLength; }
    static constexpr int kDataStart = 13;
    static constexpr int kDesignationEnd = 12;
};

extern const LayoutTable LayoutA;
extern const LayoutTable LayoutB;

// The table of a layout; nullptr for FrameLayout::None.
const LayoutTable* TableOf(FrameLayout layout);

// The field's hexadecimal reading: 0..255 for Byte and Count, 0..15 for Nibble and Bit, 0 for
// a slot the layout does not write.
inline int FieldKey(const Field& field, FrameText frame)
{
    switch (field.Kind) {
    case FieldKind::Byte:
    case FieldKind::Count:
        return HexFieldKey(frame, field.Position, 2);
    case FieldKind::Nibble:
    case FieldKind::Bit:
        return HexFieldKey(frame, field.Position, 1);
    case FieldKind::None:
        break;
    }
    return 0;
}
inline constexpr int kKeyCount = 256;  // keys are below this

// The slot's value for a key FieldKey gave.
double SlotValue(const SlotDefinition& slot, int key);

// Slot values of one frame; slots the layout does not write are 0.
std::array<double, kSlotCount> DecodeFields(const LayoutTable& table, FrameText frame);

// The longest frame any layout reads, in characters from the marker.
inline constexpr int kLongestFrame = 32;

}  // namespace orvens
