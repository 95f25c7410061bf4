#pragma once
// The time axis's arithmetic, without widgets: the local clock's offset and round times.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

namespace orvens {

// The local clock's offset from UTC at `utcMs` (milliseconds since 1970), in milliseconds.
std::int64_t LocalOffsetMs(std::int64_t utcMs);

// What a time axis's labels name beside the time of day: dates, or days counted from the
// first (the axis's 1970-01-01 is "day 1") when the times came without dates.
enum class TimeDays { Dates, Counted };

struct TimeTick {
    double At = 0;  // milliseconds since 1970, as the axis holds them
    QString Label;
};

struct TimeTicks {
    double StepMs = 0;
    std::vector<TimeTick> Ticks;  // in order, each label different
};

// Where a chart draws a time axis's labels: along the plot and `Before` and `After` pixels
// past its ends. A label reaching out of that row is hidden.
struct LabelRow {
    double Before = 0;
    double After = 0;
};

// Ticks on round local times from `from` to `to` (whole seconds, minutes, hours or days in
// steps of 1, 2, 5, 10, 15, 30 s ... 1, 2, 3, 6, 12 h, 1, 2, 5, 10 ... days), the finest step
// whose labels, `measure` pixels wide each, keep `gap` pixels apart over the plot's `width`
// pixels, stay inside the label row, and each fit the row's width shared among the ticks and
// one more (the most a chart's axis leaves a label before cutting it short). A tick whose
// label would leave the row is left out. A label reads as finely as the step: seconds only
// under a minute, the day only when the range covers more than one.
using MeasureText = std::function<double(const QString&)>;
TimeTicks RoundTimeTicks(double from, double to, double width, TimeDays days,
                         const MeasureText& measure, LabelRow row = {}, double gap = 16);

// The day of `ms` counted from the axis's first, 1970-01-01 being day 1, in local time.
std::int64_t CountedDay(double ms);

}  // namespace orvens
