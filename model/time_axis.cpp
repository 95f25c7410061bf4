#include "model/time_axis.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>

namespace orvens {

std::int64_t LocalOffsetMs(std::int64_t utcMs)
{
    return std::int64_t(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
}

namespace {

constexpr double kSecondMs = 1000, kMinuteMs = 60 * kSecondMs, kHourMs = 60 * kMinuteMs,
                 kDayMs = 24 * kHourMs;

// The axis's values are read in local time: a value's wall clock, and back.
QDateTime LocalAt(double ms) { return QDateTime::fromMSecsSinceEpoch(std::llround(ms)); }

double FromWallClock(double wall)
{
    const auto guess = std::llround(wall);
    return wall - double(LocalOffsetMs(guess - LocalOffsetMs(guess)));
}

QString Label(const QDateTime& at, double step, bool manyDays, TimeDays days)
{
    const QString day = days == TimeDays::Counted
                            ? QStringLiteral("day %1").arg(CountedDay(double(at.toMSecsSinceEpoch())))
                            : at.toString(QStringLiteral("yyyy-MM-dd"));
    if (step >= kDayMs)
        return day;
    const QString time =
        at.toString(step < kMinuteMs ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"));
    if (!manyDays)
        return time;
    return days == TimeDays::Counted ? day + QStringLiteral(", ") + time
                                     : day + QLatin1Char(' ') + time;
}

}  // namespace

std::int64_t CountedDay(double ms) { return QDate(1970, 1, 1).daysTo(LocalAt(ms).date()) + 1; }

TimeTicks RoundTimeTicks(double from, double to, double width, TimeDays days,
                         const MeasureText& measure, LabelRow row, double gap)
{
    TimeTicks result;
    // Beyond a few hundred thousand years the clock's dates mean nothing.
    constexpr double kFarthest = 1e16;
    if (!std::isfinite(from) || !std::isfinite(to) || !(to > from) || !(width > 0) ||
        std::abs(from) > kFarthest || std::abs(to) > kFarthest)
        return result;
    const double span = to - from;
    const bool manyDays = LocalAt(from).date() != LocalAt(to).date();
    static constexpr double kShortSteps[] = {
        kSecondMs,      2 * kSecondMs,  5 * kSecondMs,  10 * kSecondMs, 15 * kSecondMs,
        30 * kSecondMs, kMinuteMs,      2 * kMinuteMs,  5 * kMinuteMs,  10 * kMinuteMs,
        15 * kMinuteMs, 30 * kMinuteMs, kHourMs,        2 * kHourMs,    3 * kHourMs,
        6 * kHourMs,    12 * kHourMs,
    };
    std::vector<double> steps(std::begin(kShortSteps), std::end(kShortSteps));
    for (double days10 = 1; days10 * kDayMs < 4 * (kFarthest + kDayMs); days10 *= 10) {
        for (const double factor : {1.0, 2.0, 5.0})
            steps.push_back(factor * days10 * kDayMs);
    }
    for (const double step : steps) {
        const double pitch = step / span * width;  // pixels from one tick to the next
        if (pitch < gap)
            continue;
        std::vector<TimeTick> ticks;
        if (step < kDayMs) {
            // Every step divides a day: whole multiples of it on the wall clock.
            const double wallFrom = from + double(LocalOffsetMs(std::llround(from)));
            const double wallTo = to + double(LocalOffsetMs(std::llround(to)));
            for (double k = std::ceil(wallFrom / step); k * step <= wallTo; ++k) {
                const double at = FromWallClock(k * step);
                if (at >= from && at <= to && (ticks.empty() || at > ticks.back().At))
                    ticks.push_back({at, {}});
            }
        } else {
            // Local midnights of the days counted from 1970-01-01 that are whole multiples.
            const QDate epoch(1970, 1, 1);
            const double stepDays = step / kDayMs;
            const double first = double(epoch.daysTo(LocalAt(from).date()));
            const double last = double(epoch.daysTo(LocalAt(to).date()));
            for (double d = std::ceil(first / stepDays) * stepDays; d <= last; d += stepDays) {
                const double at =
                    double(QDateTime(epoch.addDays(std::int64_t(d)), QTime(0, 0)).toMSecsSinceEpoch());
                if (at >= from && at <= to)
                    ticks.push_back({at, {}});
            }
        }
        // A label out of the row is hidden by the chart: its tick is left out, so that it
        // takes no room from the others.
        const bool any = !ticks.empty();
        for (TimeTick& tick : ticks)
            tick.Label = Label(LocalAt(tick.At), step, manyDays, days);
        std::erase_if(ticks, [&](const TimeTick& tick) {
            const double half = measure(tick.Label) / 2;
            const double x = (tick.At - from) / span * width;
            return x - half < -row.Before || x + half > width + row.After;
        });
        double widest = 0;
        for (const TimeTick& tick : ticks)
            widest = std::max(widest, measure(tick.Label));
        // The chart's axis gives each label no more than the row's width over the ticks plus
        // one, and cuts a longer one short: a few long labels need that room as well as the
        // pitch.
        const double rowWidth = row.Before + width + row.After;
        if ((any && ticks.empty()) || pitch < widest + gap ||
            rowWidth / double(ticks.size() + 1) < widest + gap)
            continue;
        // A clock set back an hour shows some times twice: each is labelled once.
        std::vector<TimeTick> once;
        for (TimeTick& tick : ticks) {
            if (once.empty() || once.back().Label != tick.Label)
                once.push_back(std::move(tick));
        }
        result.StepMs = step;
        result.Ticks = std::move(once);
        return result;
    }
    return result;
}

}  // namespace orvens
