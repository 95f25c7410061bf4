#pragma once
// The time axis's arithmetic, without widgets: the local clock's offset and round times.

#include <cstdint>

namespace orvens {

// The local clock's offset from UTC at `utcMs` (milliseconds since 1970), in milliseconds.
std::int64_t LocalOffsetMs(std::int64_t utcMs);

// Widens low..high (a time axis's values) to whole steps of a round time as the axis reads it
// (1 s, 2 s, 5 s ... 1 h, 2 h, 3 h ... 1 day ... 4 weeks), so that each of at most `most`
// ticks falls on one; returns the ticks, or 0 leaving the range as it was when that would
// more than double it.
int RoundTimeRange(double* low, double* high, int most);

}  // namespace orvens
