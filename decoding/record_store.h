#pragma once
// The telemetry records of one run: 100 kept records, a count that goes on past them, and the
// layout of the most recently decoded frame.

#include <array>
#include <cstdint>

#include "decoding/layouts.h"
#include "decoding/short_text.h"

namespace orvens {

inline constexpr int kStoreCapacity = 100;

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

class RecordStore {
public:
    // Records are addressed 1..100; any other index names no record and yields nullptr.
    const TelemetryRecord* Record(int n) const
    {
        return Holds(n) ? &records_[static_cast<std::size_t>(n - 1)] : nullptr;
    }
    TelemetryRecord* Record(int n)
    {
        return Holds(n) ? &records_[static_cast<std::size_t>(n - 1)] : nullptr;
    }
    static constexpr bool Holds(int n) { return n >= 1 && n <= kStoreCapacity; }

private:
    std::array<TelemetryRecord, kStoreCapacity> records_{};
};

}  // namespace orvens
