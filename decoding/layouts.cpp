/*
 * Reads each slot of a frame as a small key with FieldKey, then maps that key to the slot's value
 * through SlotValue.
 */
#include "decoding/layouts.h"

namespace orvens {

double SlotValue(const SlotDefinition& slot, int key)
{
    double raw = 0;
    switch (slot.Source.Kind) {
    case FieldKind::Byte:
    case FieldKind::Nibble: raw = key; break;
    // Mask 4 with key 0xC gives (12 & 4) / 4 = 1 in integer division.
    case FieldKind::Bit:
        // As NibbleBit reads it: 0 or 1.
        raw = slot.Source.Mask > 0 ? (key & slot.Source.Mask) / slot.Source.Mask : 0;
        break;
    // Count keys are scaled by 16 before conversion, so key 64 reaches the conversion as 1024.
    case FieldKind::Count: raw = static_cast<double>(key) * 16; break;
    case FieldKind::None: return 0;
    }
    return slot.Convert ? slot.Convert(raw) : raw;
}

std::array<double, kSlotCount> DecodeFields(const LayoutTable& table, FrameText frame)
{
    std::array<double, kSlotCount> values{};
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
        const SlotDefinition& def = table.Slots[slot];
        values[slot] = SlotValue(def, FieldKey(def.Source, frame));
    }
    return values;
}

}  // namespace orvens
