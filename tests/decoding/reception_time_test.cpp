// The received time of each frame: the stamp forms a line may carry, the ones that must not
// count, and the date carried from record to record.

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/line_scanner.h"
#include "decoding/reception_time.h"
#include "decoding/text_encoding.h"

namespace orvens {
namespace {

// The received time of every frame of `text`, fed `chunk` bytes at a time (0: at once).
std::vector<std::string> ReceivedOfText(std::string_view text, std::size_t chunk = 0,
                                        std::optional<std::int64_t> firstDate = std::nullopt)
{
    // A chunk of 0 means the whole text as one piece; the max with 1 keeps the step above zero for
    // an empty text.
    std::vector<std::string> received;
    // One clock serves every frame in order, since a frame without a date takes its day from the
    // frames before it.
    ReceptionClock clock(firstDate);
    const auto onFrame = [&](const FrameHit& hit) {
        received.emplace_back(clock.Take(hit.Stamp).Text.View());
    };
    Utf8LineScanner scanner;
    const std::size_t step = chunk ? chunk : std::max<std::size_t>(text.size(), 1);
    for (std::size_t at = 0; at < text.size(); at += step)
        scanner.Feed(text.substr(at, step), onFrame);
    // Finish reports the frames of a last line with no line break, which the cases without a
    // trailing newline rely on.
    scanner.Finish(onFrame);
    return received;
}

// The same through the UTF-16 scanner the window uses.
std::vector<std::string> ReceivedOfUtf16(std::string_view text,
                                         std::optional<std::int64_t> firstDate = std::nullopt)
{
    std::vector<std::string> received;
    ReceptionClock clock(firstDate);
    // The text is converted to UTF-16 and scanned in one call, and must give the same times as the
    // UTF-8 scanner.
    ScanUtf16(Utf16FromUtf8(text), [&](const FrameHit& hit) {
        received.emplace_back(clock.Take(hit.Stamp).Text.View());
    });
    return received;
}

// The optional is dereferenced unchecked, so only valid dates may be passed.
std::int64_t Day(const char* iso) { return *ParseIsoDate(iso); }

TEST(ReceivedTime, StampFormsAheadOfTheMarker)
{
    // The marker is lower case here while table markers are upper case, so matching ignores case;
    // the leading space keeps each head apart from the marker.
    const std::string frame = " qz4ra x abcde 7 1a2b3c4d5e6f7a8b";
    struct Case {
        std::string head;  // what stands before the frame
        const char* received;
    };
    // A date right before a time joins it with a T. A one-digit hour gains a leading zero, and
    // day.month.year and slashed dates become year-month-day. Fractions keep at most nine digits,
    // and UTC in either case becomes Z. Spaces and tabs of any length may stand between date and
    // time, and a trailing dot, colon or no-break space still ends the stamp.
    const Case cases[] = {
        {"2018-08-28 10:15:30", "2018-08-28T10:15:30"},
        {"10:15:30", "10:15:30"},
        {"9:15:30", "09:15:30"},
        {"[2026-12-13T23:59:58.250Z]", "2026-12-13T23:59:58.250Z"},
        {"RX 1000 : CW (2026-12-13 10:15Z):", "2026-12-13T10:15Z"},
        {"2026/12/13 10:15", "2026-12-13T10:15"},
        {"13.12.2026 10:15:30", "2026-12-13T10:15:30"},
        {"2026-12-13t10:15z", "2026-12-13T10:15Z"},
        {"2026-12-13 \t  10:15", "2026-12-13T10:15"},
        {"2026-12-13" + std::string(300, ' ') + "10:15", "2026-12-13T10:15"},
        {"0:00", "00:00"},
        {"23:59:59.5", "23:59:59.5"},
        {"23:59:59.123456789123", "23:59:59.123456789"},
        {"10:15:30 UTC", "10:15:30Z"},
        {"10:15:30UTC", "10:15:30Z"},
        {"10:15 utc,", "10:15Z"},
        {"10:15:30 UTCX", "10:15:30"},
        {"10:15:30.", "10:15:30"},
        {"10:15:", "10:15"},
        {"de dk3xy at 10:15 rst 599", "10:15"},
        {"at=10:15", "10:15"},
        {"10:15\xC2\xA0", "10:15"},
        {"2024-02-29 10:15", "2024-02-29T10:15"},
        // The first well-formed stamp counts: the ones before it are skipped.
        {"25:00 10:61 10:1 11:05 12:00", "11:05"},
        {"2026-12-13 2026-12-14 10:15", "2026-12-14T10:15"},
        // A date that is not one, or not right before the time: the time alone.
        {"2026-02-29 10:15", "10:15"},
        {"2026-13-01 10:15", "10:15"},
        {"2026-12-13 x 10:15", "10:15"},
        {"x2026-12-13 10:15", "10:15"},
        {"2026-12/13 10:15", "10:15"},
        {"1.13.12.2026 10:15", "10:15"},
        // Not a stamp at all.
        {"", ""},
        {"no time here", ""},
        {"25:00", ""},
        {"10:61", ""},
        {"10:5", ""},
        {"10 : 15", ""},
        {"110:15", ""},
        {"a10:15", ""},
        {"1.10:15", ""},
        {"1:2:30", ""},
        {"10:15pm", ""},
        {"10:15:30:45", ""},
        {"10:15.5", ""},
        {"10:15:3", ""},
        {"10:15:30.25.3", ""},
        {"T10:15", ""},
        {"10:15U", ""},
        {"10:15Zulu", ""},
    };
    for (const Case& c : cases) {
        const std::string line = c.head + frame;
        SCOPED_TRACE(line);
        // The line is fed whole, one byte at a time and five bytes at a time, so a stamp or a
        // UTF-8 character split across pieces must read alike.
        for (const std::size_t chunk : {0, 1, 5}) {
            EXPECT_EQ(ReceivedOfText(line + "\n", chunk), std::vector<std::string>{c.received})
                << "chunk " << chunk;
        }
        EXPECT_EQ(ReceivedOfUtf16(line), std::vector<std::string>{c.received});
    }
}

TEST(ReceivedTime, OnlyAStampAheadOfTheFramesMarkerCounts)
{
    const std::string a = "qz4ra x abcde 7 1a2b3c4d5e6f7a8b";
    const std::string b = "qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d";
    struct Case {
        std::string line;
        std::vector<std::string> received;
    };
    // Once a stamp stands ahead of a marker, later frames on the line keep it, even past a newer
    // stamp. A stamp reaches only frames after it, and one after the last marker reaches none. A
    // distance of 5000 characters from the marker, on either side, does not matter.
    const Case cases[] = {
        {a + " 10:15:30", {""}},
        {"10:15 " + a + " 10:20 " + b, {"10:15", "10:15"}},
        {a + " 10:20 " + b, {"", "10:20"}},
        // The stamp may not run into the marker.
        {"10:15:30" + a, {""}},
        {"10:15:30 " + std::string(5000, 'x') + a, {"10:15:30"}},
        {std::string(5000, '-') + " 10:15:30 " + a, {"10:15:30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        for (const std::size_t chunk : {0, 1, 7})
            EXPECT_EQ(ReceivedOfText(c.line, chunk), c.received) << "chunk " << chunk;
        EXPECT_EQ(ReceivedOfUtf16(c.line), c.received);
    }
}

TEST(ReceivedTime, DateCarriedAndRolledOver)
{
    const auto frames = [](const std::vector<std::string>& heads) {
        std::string text;
        for (const std::string& head : heads)
            text += head + " qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d\r\n";
        return text;
    };
    struct Case {
        const char* name;
        std::vector<std::string> heads;
        std::optional<std::int64_t> firstDate;
        std::vector<std::string> received;
    };
    // A time more than twelve hours back from the last one moves to the next day. From 22:00,
    // 10:00 lies exactly twelve hours back and stays on 31 December, but from 21:00, 08:59 lies 12
    // h 1 min back and lands on 1 January, where 20:00 then follows. A stamp's date replaces the
    // carried or first date, and past 9999-12-31 the day is lost until a stamp gives a new one.
    const Case cases[] = {
        {"a pass across midnight",
         {"2026-12-13 23:59:30", "00:00:30", "00:01:30"},
         std::nullopt,
         {"2026-12-13T23:59:30", "2026-12-14T00:00:30", "2026-12-14T00:01:30"}},
        {"lines a little out of order stay on their day",
         {"2026-12-13 10:00:05", "10:00:01", "09:59:59"},
         std::nullopt,
         {"2026-12-13T10:00:05", "2026-12-13T10:00:01", "2026-12-13T09:59:59"}},
        {"exactly twelve hours back is the same day; more is the next",
         {"2026-12-31 22:00", "10:00", "21:00", "08:59", "20:00"},
         std::nullopt,
         {"2026-12-31T22:00", "2026-12-31T10:00", "2026-12-31T21:00", "2027-01-01T08:59",
          "2027-01-01T20:00"}},
        {"every fall back over days",
         {"2024-02-28 23:00", "01:00", "23:00", "01:00"},
         std::nullopt,
         {"2024-02-28T23:00", "2024-02-29T01:00", "2024-02-29T23:00", "2024-03-01T01:00"}},
        {"before any date the time alone; a date sets the day",
         {"23:00", "01:00", "2026-12-13 10:00", "11:00", "13.01.2027 09:00", "08:00"},
         std::nullopt,
         {"23:00", "01:00", "2026-12-13T10:00", "2026-12-13T11:00", "2027-01-13T09:00",
          "2027-01-13T08:00"}},
        {"a first date",
         {"23:59:30", "00:00:30", "2018-08-28 10:15:30", "10:16"},
         Day("2026-12-13"),
         {"2026-12-13T23:59:30", "2026-12-14T00:00:30", "2018-08-28T10:15:30", "2018-08-28T10:16"}},
        {"frames without a stamp do not move the clock",
         {"2026-12-13 23:00", "", "no time", "01:00"},
         std::nullopt,
         {"2026-12-13T23:00", "", "", "2026-12-14T01:00"}},
        {"past the last day of year 9999 no date, until a stamp gives one",
         {"9999-12-31 23:59:59", "00:00:01", "23:00", "01:00", "2026-12-13 10:00", "11:00"},
         std::nullopt,
         {"9999-12-31T23:59:59", "00:00:01", "23:00", "01:00", "2026-12-13T10:00",
          "2026-12-13T11:00"}},
        {"a first date that runs out",
         {"23:00", "01:00", "02:00"},
         Day("9999-12-31"),
         {"9999-12-31T23:00", "01:00", "02:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = frames(c.heads);
        // Each case is run whole, three bytes at a time and through UTF-16, each with the same
        // first date.
        EXPECT_EQ(ReceivedOfText(text, 0, c.firstDate), c.received);
        EXPECT_EQ(ReceivedOfText(text, 3, c.firstDate), c.received);
        EXPECT_EQ(ReceivedOfUtf16(text, c.firstDate), c.received);
    }
}

// A clock that starts not knowing what came before, resolved once it is known, gives what one
// clock running through all records gives: whatever the stamps and wherever the cut.
TEST(ReceptionClock, ResolvedLaterAsIfRunThrough)
{
    // A fixed seed makes every round repeat, so the round and cut in a failure message pin down
    // the case.
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::optional<ReceptionStamp>> stamps;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            // Kind 0 is a frame without a stamp, kind 1 a stamp with a date, and kinds 2 and 3 a
            // time alone.
            const unsigned kind = random() % 4;
            if (kind == 0) {
                stamps.emplace_back();
                continue;
            }
            ReceptionStamp stamp;
            stamp.Second = static_cast<std::int32_t>(random() % 86400);
            const std::string time = std::to_string(stamp.Second);  // any text will do
            stamp.TimeSize = static_cast<std::uint8_t>(time.size());
            std::copy(time.begin(), time.end(), stamp.Time.begin());
            // Dates near the last one too, so that the clock runs out in either part.
            if (kind == 1)
                stamp.Day =
                    (round % 2 ? 20000 : kLastDay - 3) + static_cast<std::int64_t>(random() % 4);
            stamps.push_back(stamp);
        }
        // Half the rounds start from a first date: 19000, unless the round is a multiple of 3, in
        // which case the day before kLastDay.
        const std::optional<std::int64_t> first =
            random() % 2 ? std::optional<std::int64_t>(round % 3 ? 19000 : kLastDay - 1)
                         : std::nullopt;
        const auto take = [](ReceptionClock& clock, const std::optional<ReceptionStamp>& s) {
            // A missing stamp is passed to Take as null.
            return clock.Take(s ? &*s : nullptr);
        };

        ReceptionClock through(first);
        std::vector<std::string> expected;
        for (const auto& stamp : stamps)
            expected.emplace_back(take(through, stamp).Text.View());

        // The cut runs from 0 to the number of stamps inclusive, so either part may be empty.
        const std::size_t cut = stamps.empty() ? 0 : random() % (stamps.size() + 1);
        ReceptionClock before(first);
        std::vector<std::string> got;
        for (std::size_t i = 0; i < cut; ++i)
            got.emplace_back(take(before, stamps[i]).Text.View());
        // The readings after the cut are dated once the whole piece has been read, as the
        // two-core decoder does.
        ReceptionClock after = ReceptionClock::Unknown();
        std::vector<ReceptionClock::Reading> readings;
        for (std::size_t i = cut; i < stamps.size(); ++i)
            readings.push_back(take(after, stamps[i]));
        for (const ReceptionClock::Reading& reading : readings) {
            std::string text(reading.Text.View());
            if (reading.DateLater) {
                // DateOf may give no day, and the reading then stays a time alone, matching what
                // through gave at the same place.
                if (const auto day = after.DateOf(before, reading.Days)) {
                    char prefix[kLongestDatePrefix];
                    // PutDatePrefix writes the date text into the buffer, and the string keeps
                    // only what it wrote, in front of the time.
                    text = std::string(prefix, PutDatePrefix(prefix, *day)) + text;
                }
            }
            got.push_back(text);
        }
        ASSERT_EQ(got, expected) << "round " << round << ", cut " << cut;
        // Resolve carries the state of after on from that of before, and the result must equal the
        // clock that ran through every stamp, so the records that follow continue alike.
        EXPECT_EQ(after.Resolve(before), through) << "round " << round;
    }
}

TEST(ReceivedTime, DatesAndTheirDayNumbers)
{
    // Day numbers count from 1970-01-01 as 0: 2000-03-01 is 11017 and 1969-12-31 is -1.
    EXPECT_EQ(Day("1970-01-01"), 0);
    EXPECT_EQ(Day("2000-03-01"), 11017);
    EXPECT_EQ(Day("1969-12-31"), -1);
    EXPECT_EQ(Day("0000-01-01"), kFirstDay);
    EXPECT_EQ(Day("9999-12-31"), kLastDay);
    EXPECT_EQ(NextDay(kLastDay - 1), kLastDay);
    // The day after kLastDay is kNoDate rather than a number past the range.
    EXPECT_EQ(NextDay(kLastDay), ReceptionStamp::kNoDate);
    // Only real dates written as a four-digit year with a two-digit month and day, joined by
    // hyphens and with nothing around them, parse.
    for (const char* bad : {"2026-02-29", "2026-00-10", "2026-12-32", "2026/12/13", "13.12.2026",
                            "2026-1-13", " 2026-12-13", "2026-12-13x", ""}) {
        EXPECT_FALSE(ParseIsoDate(bad)) << bad;
    }
    // Stepping by 997 from -800000 to just under 3000000 covers roughly 2190 years before 1970 to
    // 8210 years after it, beyond both year 0 and year 9999, and each day must survive the round
    // trip through a civil date.
    for (std::int64_t day = -800000; day < 3000000; day += 997) {
        const CivilDate date = CivilFromDays(day);
        ASSERT_EQ(DaysFromCivil(date.Year, date.Month, date.Day), day);
    }
}

}  // namespace
}  // namespace orvens
