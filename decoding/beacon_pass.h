#pragma once
// The decoding pass over a whole pasted text, and the state it leaves behind.

#include <cstdint>
#include <optional>
#include <string_view>

#include "decoding/layouts.h"
#include "decoding/line_scanner.h"
#include "decoding/record_store.h"

namespace orvens {

// What the pass has decoded so far in this run. Nothing here ever shrinks: every pass appends
// the frames of the whole text again, and frames past the store's capacity are only counted.
struct DecodingState {
    RecordStore Store;
    std::int32_t RecordCount = 0;  // stays at its maximum rather than wrapping
    FrameLayout CurrentLayout = FrameLayout::None;
};

// Decodes every frame of `text` into `state`.
void DecodeBeaconText(DecodingState& state, std::u16string_view text);
void DecodeBeaconText(DecodingState& state, std::string_view utf8Text);

// The slot panel's caption and unit texts that the frames decoded so far have written: those
// of the current layout. Nothing before the first frame. Each frame rewrites every caption and
// unit, so a layout A frame also clears the units that only layout B has.
std::optional<std::string_view> PanelCaption(const DecodingState& state, int slot);
std::optional<std::string_view> PanelUnit(const DecodingState& state, int slot);

// A slot's caption with trailing blanks removed, then " [unit]" when the unit is not empty.
std::string CaptionWithUnit(std::string_view caption, std::string_view unit);

// The texts of a frame's record, as views into the frame. The title is TitleStart, then
// kTitleMiddle, then Designation, then kTitleEnd (layouts.h).
struct RecordTexts {
    std::u32string_view RxTime;
    std::u32string_view TitleStart;
    std::u32string_view Designation;
    std::u32string_view RawData;
};
RecordTexts TextsOfFrame(const FrameHit& hit);

// The record a frame decodes into: reception time, title, raw data and slot values.
TelemetryRecord BuildRecord(const FrameHit& hit);

}  // namespace orvens
