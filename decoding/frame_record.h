#pragma once
// A record as one frame of a text gives it: its values and texts, and the layout that decoded
// it, which names its slots and rules how it is shown. The records of a text are its frames,
// each once, in text order.

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "decoding/frame_texts.h"

namespace orvens {

struct FrameRecord : TelemetryRecord {
    FrameLayout Layout = FrameLayout::None;
    // The stamp its line carries ahead of the frame; its date may come from the records
    // before (ReceptionClock).
    std::optional<ReceptionStamp> Stamp;

    friend bool operator==(const FrameRecord&, const FrameRecord&) = default;
};

FrameRecord BuildFrameRecord(const FrameHit& hit);

// Every frame of `text` as a record, in text order: what the command-line decoder writes, and
// the one-pass reference for the window's records, which are kept up to date line by line.
std::vector<FrameRecord> DecodeBeaconText(std::u16string_view text);
std::vector<FrameRecord> DecodeBeaconText(std::string_view utf8Text);

// The record of the frame numbered `index` (from 0) in `line`; nothing when it has fewer.
std::optional<FrameRecord> RecordOfLine(std::u16string_view line, std::uint32_t index);

// What a view keeps of one frame: its layout and the reading of every slot's field (FieldKey),
// from which SlotValue gives the slot's value, so that any slot can be charted without reading
// the lines again.
struct FrameMark {
    FrameLayout Layout = FrameLayout::None;
    std::array<std::uint8_t, kSlotCount> Keys{};
    // What the received clock needs of the frame's stamp: its date (kNoDay: none) and its
    // time of day in seconds (-1: no stamp).
    static constexpr std::int32_t kNoDay = INT32_MIN;
    std::int32_t Day = kNoDay;
    std::int32_t Second = -1;
};
FrameMark MarkOfFrame(const FrameHit& hit);

// The values a slot takes in a layout, by field reading.
struct SlotValues {
    SlotValues(FrameLayout layout, int slot);
    double operator[](std::uint8_t key) const { return values_[key]; }

private:
    std::array<double, kKeyCount> values_{};
};

}  // namespace orvens
