#include "model/time_axis.h"

#include <cmath>

#include <QDateTime>

namespace orvens {

std::int64_t LocalOffsetMs(std::int64_t utcMs)
{
    return std::int64_t(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
}

int RoundTimeRange(double* low, double* high, int most)
{
    static constexpr double kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute,
                            kDay = 24 * kHour;
    static constexpr double kSteps[] = {
        kSecond,  2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
        kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
        kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
        2 * kDay, 7 * kDay,    14 * kDay,   28 * kDay,
    };
    const double lowOffset = double(LocalOffsetMs(std::llround(*low)));
    const double highOffset = double(LocalOffsetMs(std::llround(*high)));
    const double from = *low + lowOffset, to = *high + highOffset;
    if (!(to > from))
        return 0;
    for (const double step : kSteps) {
        const double a = std::floor(from / step) * step, b = std::ceil(to / step) * step;
        const double intervals = std::round((b - a) / step);
        if (intervals + 1 > most)
            continue;
        if (b - a > 2 * (to - from))
            return 0;
        *low = a - lowOffset;
        *high = b - highOffset;
        return int(intervals) + 1;
    }
    return 0;
}

}  // namespace orvens
