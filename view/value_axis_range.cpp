/*
 * Pads the range by 8%, or by a band when it is flat, and snaps it outward to a 1-2-5 step; e.g.
 * 2..12 becomes 1.2..12.8, step 5, giving 0..15 with 4 ticks.
 */
#include "view/value_axis_range.h"

#include <algorithm>
#include <cmath>

namespace orvens {

double NiceInterval(double minimum)
{
    const double scale = std::pow(10.0, std::floor(std::log10(minimum)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        // The slack keeps a value already on a step, such as 2 computed as a hair below, from
        // moving to the next step.
        if (factor * scale >= minimum * (1 - 1e-12))
            return factor * scale;
    }
    return 10 * scale;
}

AxisRange NiceRange(double low, double high)
{
    const double pad = high > low ? (high - low) * 0.08 : std::max(1.0, std::abs(high) * 0.1);
    low = low >= 0 ? std::max(0.0, low - pad) : low - pad;
    high += pad;
    const double step = NiceInterval((high - low) / 4);
    const double min = std::floor(low / step) * step;
    const double max = std::ceil(high / step) * step;
    return {min, max, int(std::lround((max - min) / step)) + 1};
}

}  // namespace orvens
