#pragma once
// A frame's record: its slot values and the texts it shows (reception time, title, raw data).

#include <array>
#include <cstdint>

#include "decoding/layouts.h"
#include "decoding/short_text.h"

namespace orvens {

// Room for the longest texts any layout's frame produces: "HH:MM", the title and the data.
using RxTimeText = ShortText<5>;
using TitleText = ShortText<kLongestTitle>;
using RawDataText = ShortText<kLongestData>;

struct TelemetryRecord {
    std::array<double, kSlotCount> Value{};
    RxTimeText RxTime;
    TitleText Title;
    RawDataText RawData;

    friend bool operator==(const TelemetryRecord&, const TelemetryRecord&) = default;
};

}  // namespace orvens
