#pragma once
// What a frame shows: its texts, its record, and a slot's "Caption [unit]".

#include <string>
#include <string_view>

#include "decoding/layouts.h"
#include "decoding/line_scanner.h"
#include "decoding/telemetry_record.h"

namespace orvens {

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
