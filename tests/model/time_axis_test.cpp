// Round ticks of the time axis at any zoom: each on a whole step of the local clock, labels as
// fine as the step and never the same twice, spaced so that they do not touch, and the days of
// a log without dates counted past a month.

#include <ctime>
#include <limits>
#include <set>
#include <string>

#include <QDateTime>
#include <QString>
#include <gtest/gtest.h>

#include "../scoped_environment.h"
#include "model/time_axis.h"

namespace orvens {
namespace {

constexpr double kMinute = 60e3, kHour = 60 * kMinute, kDay = 24 * kHour;

// Seven pixels a character, as a small font of digits.
double Measure(const QString& text) { return 7.0 * double(text.size()); }

// A chart's label row: the value axis's labels to the left of the plot, a margin to its right.
constexpr LabelRow kRow{40, 20};

double At(const char* localDateTime)
{
    return double(QDateTime::fromString(QString::fromLatin1(localDateTime), Qt::ISODate)
                      .toMSecsSinceEpoch());
}

std::string Labels(const TimeTicks& ticks)
{
    std::string text;
    for (const TimeTick& tick : ticks.Ticks)
        text += (text.empty() ? "" : " | ") + tick.Label.toStdString();
    return text;
}

// What holds at every zoom: ticks inside the range, in order, on whole steps of the wall
// clock, labelled differently, far enough apart for their labels, and each label whole (not
// cut short for want of room, nor hidden out of the row).
void ExpectRound(const TimeTicks& ticks, double from, double to, double width, LabelRow row = kRow)
{
    std::set<QString> seen;
    const double pitch = ticks.StepMs / (to - from) * width;
    for (std::size_t i = 0; i < ticks.Ticks.size(); ++i) {
        const TimeTick& tick = ticks.Ticks[i];
        SCOPED_TRACE(tick.Label.toStdString());
        EXPECT_GE(tick.At, from);
        EXPECT_LE(tick.At, to);
        if (i > 0) {
            EXPECT_GT(tick.At, ticks.Ticks[i - 1].At);
        }
        EXPECT_TRUE(seen.insert(tick.Label).second) << "label twice";
        EXPECT_GE(pitch, Measure(tick.Label) + 16);
        EXPECT_GE((row.Before + width + row.After) / double(ticks.Ticks.size() + 1),
                  Measure(tick.Label) + 16);
        const double x = (tick.At - from) / (to - from) * width;
        EXPECT_GE(x - Measure(tick.Label) / 2, -row.Before);
        EXPECT_LE(x + Measure(tick.Label) / 2, width + row.After);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(tick.At));
        const qint64 wall = qint64(local.time().msecsSinceStartOfDay());
        if (ticks.StepMs < kDay) {
            EXPECT_EQ(wall % qint64(ticks.StepMs), 0) << local.toString().toStdString();
        } else {
            EXPECT_EQ(wall, 0);
            EXPECT_EQ(QDate(1970, 1, 1).daysTo(local.date()) % qint64(ticks.StepMs / kDay), 0);
        }
    }
}

TEST(TimeAxis, TicksFallOnRoundTimesAndLabelsReadAsFineAsTheStep)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        double width;
        TimeDays days;
        double step;
        const char* labels;  // all of them, or the first and last joined by " ... "
    };
    const Case cases[] = {
        {"ten minutes: minutes", "2026-12-13T07:50:00", "2026-12-13T08:00:00", 800, TimeDays::Dates,
         kMinute, "07:50 ... 08:00"},
        {"zoomed past a minute's resolution: seconds, never one minute twice",
         "2026-12-13T10:15:40", "2026-12-13T10:17:10", 400, TimeDays::Dates, 30e3,
         "10:16:00 | 10:16:30 | 10:17:00"},
        {"uneven edges of a zoom", "2026-12-13T07:52:17", "2026-12-13T07:56:52", 500,
         TimeDays::Dates, kMinute, "07:53 | 07:54 | 07:55 | 07:56"},
        {"a second across a wide plot", "2026-12-13T10:00:00.200", "2026-12-13T10:00:01.200", 800,
         TimeDays::Dates, 1e3, "10:00:01"},
        {"a pass over midnight names the dates; labels at the ends would be cut off", "2026-12-13T22:00:00", "2026-12-14T02:00:00", 1000,
         TimeDays::Dates, kHour, "2026-12-13 23:00 ... 2026-12-14 01:00"},
        {"a year: days", "2026-01-01T00:00:00", "2026-12-31T00:00:00", 600, TimeDays::Dates,
         100 * kDay, "2026-02-16 ... 2026-12-13"},
        {"times alone over two nights", "1970-01-01T20:00:00", "1970-01-03T04:00:00", 800,
         TimeDays::Counted, 6 * kHour, "day 2, 00:00 ... day 3, 00:00"},
        {"times alone past a month", "1970-01-01T00:00:00", "1970-02-14T00:00:00", 800,
         TimeDays::Counted, 5 * kDay, "day 1 ... day 41"},
        {"a narrow plot over midnight: one whole label, not two cut short",
         "2026-12-12T23:36:00", "2026-12-13T20:22:00", 250, TimeDays::Dates, 12 * kHour,
         "2026-12-13 12:00"},
        {"times alone within a day: the time alone", "1970-01-03T09:00:00", "1970-01-03T12:00:00",
         800, TimeDays::Counted, 15 * kMinute, "09:00 ... 12:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double from = At(c.from), to = At(c.to);
        const TimeTicks ticks = RoundTimeTicks(from, to, c.width, c.days, &Measure, kRow);
        EXPECT_EQ(ticks.StepMs, c.step);
        ExpectRound(ticks, from, to, c.width);
        const std::string all = Labels(ticks);
        const std::string ends = ticks.Ticks.empty()
                                     ? std::string()
                                     : ticks.Ticks.front().Label.toStdString() + " ... " +
                                           ticks.Ticks.back().Label.toStdString();
        EXPECT_TRUE(all == c.labels || ends == c.labels) << all;
    }
}

// The finest step that fits at every width from a narrow window to a wide screen, and at
// spans from seconds to years: the properties hold throughout.
TEST(TimeAxis, EveryZoomAndWidthHasRoundTicks)
{
    const double from = At("2026-12-13T07:52:17.300");
    for (const double span : {1.5e3, 17e3, 4.6 * kMinute, 47 * kMinute, 5.3 * kHour, 2.4 * kDay,
                              41 * kDay, 800 * kDay}) {
        for (const double width : {120.0, 330.0, 780.0, 2400.0}) {
            for (const TimeDays days : {TimeDays::Dates, TimeDays::Counted}) {
                SCOPED_TRACE(std::to_string(span) + " ms over " + std::to_string(width) + " px");
                const TimeTicks ticks = RoundTimeTicks(from, from + span, width, days, &Measure, kRow);
                ExpectRound(ticks, from, from + span, width);
                // Whole seconds are the finest step: a shorter view may hold one. A narrow
                // plot may have room for one whole label only, where two would be cut short.
                if (width >= 330 && span >= 2e3) {
                    EXPECT_GE(ticks.Ticks.size(), width >= 780 ? 2u : 1u) << Labels(ticks);
                }
            }
        }
    }
}

TEST(TimeAxis, CountedDaysGoOnPastAMonthAndAYear)
{
    struct Case {
        const char* at;
        std::int64_t day;
    };
    for (const Case& c : {Case{"1970-01-01T00:00:00", 1}, Case{"1970-01-31T23:59:59", 31},
                          Case{"1970-02-01T00:00:00", 32}, Case{"1971-01-01T12:00:00", 366}}) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(CountedDay(At(c.at)), c.day);
    }
}

// A clock set back an hour shows 02:00 to 03:00 twice: ticks stay in order, each label once.
TEST(TimeAxis, AClockSetBackLabelsEachTimeOnce)
{
    struct Zone {
        ~Zone() { tzset(); }  // after the old TZ is back
    } const reset;
    const testing::ScopedEnvironment zone{{"TZ", "Europe/Berlin"}};
    tzset();
    const double from = At("2026-10-25T01:30:00");
    const double to = from + 3 * kHour;  // 01:30 summer time to 03:30 winter time
    const TimeTicks ticks = RoundTimeTicks(from, to, 900, TimeDays::Dates, &Measure, kRow);
    EXPECT_EQ(ticks.StepMs, 15 * kMinute);
    ExpectRound(ticks, from, to, 900);
    EXPECT_EQ(ticks.Ticks.front().Label, QStringLiteral("01:30"));
    EXPECT_EQ(ticks.Ticks.back().Label, QStringLiteral("03:30"));
}

TEST(TimeAxis, NoRangeNoTicks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double from, to, width;
    };
    for (const Case& c : {Case{5e3, 5e3, 800}, Case{6e3, 5e3, 800}, Case{nan, 5e3, 800},
                          Case{0, 1e20, 800}, Case{0, 1e3, 0}}) {
        EXPECT_TRUE(RoundTimeTicks(c.from, c.to, c.width, TimeDays::Dates, &Measure).Ticks.empty());
    }
}

}  // namespace
}  // namespace orvens
