/*
 * Turns "Go to" text into a record number. Plain numbers are taken as they stand. Otherwise
 * ParseMoment reads an optional date and time into a day and a second, and FindRecord walks
 * VisitReceived's seconds per record to the first one at or after that target. VisitReceived
 * carries a running day across time-only stamps.
 */
#include "model/record_finder.h"

#include <optional>

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace orvens {

namespace {

struct Moment {
    std::optional<std::int64_t> Day;  // days from 1970-01-01
    std::int32_t Second = 0;
};

std::optional<Moment> ParseMoment(const QString& text)
{
    // Group 1 is the date, groups 2 to 4 are hour, minute and optional second. Both parts are
    // optional, so a match must still hold at least one; for example "12:30" gives no Day and
    // Second 45000.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:(\d{4}-\d{2}-\d{2}))?(?:[ T]?(\d{1,2}):(\d{2})(?::(\d{2}))?Z?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return std::nullopt;
    Moment moment;
    if (!match.captured(1).isEmpty()) {
        const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        // Dates before 1970 give a negative day.
        moment.Day = QDate(1970, 1, 1).daysTo(date);
    }
    if (!match.captured(2).isEmpty()) {
        // QTime rejects hours such as 25, so such a time names no moment.
        const QTime time(match.captured(2).toInt(), match.captured(3).toInt(),
                         match.captured(4).isEmpty() ? 0 : match.captured(4).toInt());
        if (!time.isValid())
            return std::nullopt;
        moment.Second = time.msecsSinceStartOfDay() / 1000;
    }
    return moment;
}

}  // namespace

void VisitReceived(const TextRecords& records,
                   const std::function<void(const FrameMark&, std::optional<std::int64_t>)>& visit)
{
    // The day starts at 0, so with no dated stamp the days count from the first stamped record.
    std::int64_t day = 0;
    std::int32_t last = -1;
    records.VisitMarks([&](const FrameMark& mark) {
        // A negative Second means the record has no stamp; it gets no time and does not move last.
        if (mark.Second < 0) {
            visit(mark, std::nullopt);
            return;
        }
        if (mark.Day != FrameMark::kNoDay)
            day = mark.Day;
        else if (mark.Second < last)
            ++day;  // the clock rolled over midnight
        last = mark.Second;
        visit(mark, day * 86400 + mark.Second);
    });
}

std::int64_t FindRecord(const TextRecords& records, const QString& where)
{
    const QString text = where.trimmed();
    const std::int64_t count = records.RecordCount();
    {
        bool number = false;
        // Any text that parses as a whole number is a record number and is never read as a time;
        // one out of range gives 0.
        const qint64 n = (text.startsWith(u'#') ? text.mid(1) : text).toLongLong(&number);
        if (number)
            return n >= 1 && n <= count ? n : 0;
    }
    const std::optional<Moment> moment = ParseMoment(text);
    if (!moment)
        return 0;
    // A time alone is the first such time at or after the first stamp.
    std::optional<std::int64_t> target;
    if (moment->Day)
        target = *moment->Day * 86400 + moment->Second;
    std::int64_t found = 0, n = 0;
    VisitReceived(records, [&](const FrameMark&, std::optional<std::int64_t> received) {
        ++n;
        // Records after the one found, and records without a stamp, still advance n so that it
        // stays the record number.
        if (found || !received)
            return;
        // With a time alone, the day is fixed at the first stamped record. For a first stamp of
        // 10:00 on day 5, "09:00" targets 09:00 on day 6, while "11:00" and "10:00" target day 5.
        if (!target) {
            const std::int64_t day = *received / 86400;
            target = (day + (moment->Second < *received % 86400 ? 1 : 0)) * 86400 + moment->Second;
        }
        if (*received >= *target)
            found = n;
    });
    return found;
}

}  // namespace orvens
