/*
 * Recognises the first time stamp in a line and turns stamps into received times with dates.
 * StampSearch watches characters one at a time. On a ":", LookBack reads the hour and any date
 * from its ring of recent characters and switches to reading. Step then walks a stage machine over
 * minutes, seconds, fraction and zone, and Finish either records the stamp or drops back to
 * looking. Dates are day numbers from 1970-01-01, converted by DaysFromCivil and CivilFromDays and
 * rendered by ReceivedOf. ReceptionClock carries the date across records, and for a clock started
 * Unknown it defers the date until DateOf or Resolve joins it to the clock before.
 */
#include "decoding/reception_time.h"

#include <charconv>

namespace orvens {

namespace {

// Seconds in twelve hours (43200); a time of day falling back by more than this is taken as
// passing midnight.
constexpr std::int32_t kHalfDay = 12 * 3600;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }  // the line is upper-cased
bool IsAlnum(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z'); }
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }
int DigitOf(char c) { return c - '0'; }

// A stamp may not continue a word or a number.
bool MayStandBefore(char c) { return !IsDigit(c) && !IsLetter(c) && c != '.' && c != ':'; }

bool Digits(const char* d, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsDigit(d[i]))
            return false;
    }
    return true;
}

int Number(const char* d, std::size_t n)
{
    int value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = value * 10 + DigitOf(d[i]);
    return value;
}

// A date in one of its three forms, as ten characters; its day number or kNoDate.
std::int64_t DateOfText(const char* d)
{
    int year = 0;
    int month = 0;
    int day = 0;
    // Year-first form, e.g. "2026-12-13" or "2026/12/13"; d[7] must match d[4], so "2026-12/13" is
    // rejected.
    if ((d[4] == '-' || d[4] == '/') && d[7] == d[4] && Digits(d, 4) && Digits(d + 5, 2) &&
        Digits(d + 8, 2)) {
        year = Number(d, 4);
        month = Number(d + 5, 2);
        day = Number(d + 8, 2);
    } else if (d[2] == '.' && d[5] == '.' && Digits(d, 2) && Digits(d + 3, 2) && Digits(d + 6, 4)) {
        day = Number(d, 2);
        month = Number(d + 3, 2);
        year = Number(d + 6, 4);
    } else {
        return ReceptionStamp::kNoDate;
    }
    // Rejects well-formed but impossible dates such as 2026-02-30.
    if (!IsValidDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day)))
        return ReceptionStamp::kNoDate;
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

// Expects n in 0..99 and writes two digits, e.g. 7 as "07".
char* PutTwo(char* out, int n)
{
    *out++ = static_cast<char>('0' + n / 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
}

}  // namespace

bool IsValidDate(std::int64_t year, unsigned month, unsigned day)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    // Gregorian leap rule: 1900 is not a leap year, 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1u : 0u);
}

// After Howard Hinnant's days_from_civil and civil_from_days.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Counts years from March so that February's leap day falls at the end of the year. The era
    // division floors for negative years.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1970-01-01: year 1969, era 4, yoe 369, doy 306, doe 135080, and
    // 4*146097+135080-719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 are the tail of the March-based year, so they belong to the next civil year.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

std::int64_t NextDay(std::int64_t day)
{
    // kNoDate lies below kFirstDay, so it stays kNoDate. kLastDay itself also yields kNoDate.
    return day >= kFirstDay && day < kLastDay ? day + 1 : ReceptionStamp::kNoDate;
}

std::optional<std::int64_t> ParseIsoDate(std::string_view text)
{
    // DateOfText also accepts slashes and dots, so the dash positions are checked here first.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const std::int64_t day = DateOfText(text.data());
    if (day == ReceptionStamp::kNoDate)
        return std::nullopt;
    return day;
}

char* PutDatePrefix(char* out, std::int64_t day)
{
    const CivilDate date = CivilFromDays(day);
    char year[24];
    char* end = std::to_chars(year, year + sizeof year, date.Year).ptr;
    // Pads the year to four digits, e.g. year 33 as "0033".
    for (auto n = end - year; n < 4; ++n)
        *out++ = '0';
    for (const char* p = year; p != end; ++p)
        *out++ = *p;
    *out++ = '-';
    out = PutTwo(out, static_cast<int>(date.Month));
    *out++ = '-';
    out = PutTwo(out, static_cast<int>(date.Day));
    *out++ = 'T';
    return out;
}

ReceivedText ReceivedOf(const ReceptionStamp& stamp, std::int64_t day)
{
    ReceivedText text;
    char* p = text.Bytes.data();
    if (day != ReceptionStamp::kNoDate)
        p = PutDatePrefix(p, day);
    const std::string_view time = stamp.TimeText();
    for (const char c : time)
        *p++ = c;
    text.Size = static_cast<std::uint8_t>(p - text.Bytes.data());
    return text;
}

// At a ":": the hour before it, and the date before that, if they make the start of a stamp.
void StampSearch::LookBack()
{
    // Feed calls this before pushing the ":", so Back(0) is the character just before the colon.
    std::size_t at = 0;  // characters back from the colon
    if (!IsDigit(Back(0)))
        return;
    int hour = DigitOf(Back(0));
    at = 1;
    // One or two hour digits: "9:" gives 9, "19:" gives 19, and "24:" is rejected below.
    if (IsDigit(Back(1))) {
        hour += 10 * DigitOf(Back(1));
        at = 2;
    }
    if (hour > 23)
        return;
    const char before = Back(at);
    std::int64_t day = ReceptionStamp::kNoDate;
    // The date sits just before this separator. Blank runs are one blank in the ring, so
    // "2026-12-13   10:" still reaches it.
    if (before == 'T' || before == ' ') {
        char date[10];
        // For "2026-12-13 10:", at is 2: Back(12) is the first '2' and Back(3) is the last '3'.
        // Back(13) must not continue a word.
        for (std::size_t i = 0; i < 10; ++i)
            date[i] = Back(at + 10 - i);
        if (MayStandBefore(Back(at + 11)))
            day = DateOfText(date);
        // A 'T' that is not preceded by a valid date is part of a word, so there is no stamp here.
        // A blank without a date still gives a time-only stamp.
        if (before == 'T' && day == ReceptionStamp::kNoDate)
            return;
    } else if (!MayStandBefore(before)) {
        return;
    }
    // The time text starts as the padded hour and colon, e.g. "9:" becomes "09:".
    mode_ = Mode::Reading;
    step_ = Stage::Minute1;
    stamp_.Day = day;
    hour_ = hour;
    minute_ = 0;
    second_ = 0;
    fraction_ = 0;
    char* p = stamp_.Time.data();
    p = PutTwo(p, hour);
    *p++ = ':';
    stamp_.TimeSize = static_cast<std::uint8_t>(p - stamp_.Time.data());
}

bool StampSearch::EndsWell(Stage stage)
{
    // At line end a stamp is incomplete while a minute digit or the second seconds digit is
    // missing, or an attached "U"/"UT" is unfinished. A trailing blank "U" or "UT" merely ends the
    // stamp before the blank.
    switch (stage) {
    case Stage::Minute1:
    case Stage::Minute2:
    case Stage::Second2:
    case Stage::U:
    case Stage::UT: return false;
    default: return true;
    }
}

void StampSearch::Finish(bool ok)
{
    if (!ok) {
        mode_ = Mode::Looking;
        return;
    }
    // BlankUTC followed by a letter or digit is set back to BlankU in Step, so the "Z" it wrote is
    // dropped here as well.
    if (step_ == Stage::BlankU || step_ == Stage::BlankUT || step_ == Stage::BlankUTC) {
        // " UTC" followed by more of a word is not a zone; the stamp ends before the blank.
        if (step_ != Stage::BlankUTC) {
            stamp_.TimeSize = plainSize_;
            end_ = plainEnd_;
        }
    }
    // E.g. 10:30:15 gives 37815.
    stamp_.Second = hour_ * 3600 + minute_ * 60 + second_;
    found_ = true;
    mode_ = Mode::Done;
}

// One character of a stamp under way. False when it does not belong to the stamp and is left
// for the search again (the stamp failed).
bool StampSearch::Step(char32_t c, std::uint64_t position)
{
    char* const text = stamp_.Time.data();
    // Writes are capped at kTimeCapacity; end_ tracks the position of the last character taken.
    const auto put = [&](char32_t ch) {
        if (stamp_.TimeSize < ReceptionStamp::kTimeCapacity)
            text[stamp_.TimeSize++] = static_cast<char>(ch);
        end_ = position;
    };
    const bool digit = c >= U'0' && c <= U'9';
    // Returning false lets Feed push c and check it for a ":", so a failed stamp's last character
    // can start a new one.
    const auto fail = [&] {
        Finish(false);
        return false;
    };
    const auto done = [&] {
        Finish(true);
        return true;
    };
    // After a complete time or fraction: what may follow it.
    const auto after = [&](bool separators) {
        if (c == U'Z') {
            put(U'Z');
            step_ = Stage::Zoned;
            return true;
        }
        if (c == U'U') {
            step_ = Stage::U;
            return true;
        }
        if (IsBlank(c)) {
            plainSize_ = stamp_.TimeSize;
            plainEnd_ = end_;
            step_ = Stage::Blanks;
            return true;
        }
        // Only after a fraction: a ":" or "." then needs a non-digit to follow (Separator stage).
        if (separators && (c == U':' || c == U'.')) {
            step_ = Stage::Separator;
            return true;
        }
        // A letter or digit directly after the time means the stamp continues a word.
        if (IsAlnum(c))
            return fail();
        return done();
    };

    switch (step_) {
    case Stage::Minute1:
        // The first minute digit is 0..5, so "10:7" fails.
        if (c < U'0' || c > U'5')
            return fail();
        minute_ = static_cast<int>(c - U'0') * 10;
        put(c);
        step_ = Stage::Minute2;
        return true;
    case Stage::Minute2:
        if (!digit)
            return fail();
        minute_ += static_cast<int>(c - U'0');
        put(c);
        step_ = Stage::AfterMinutes;
        return true;
    case Stage::AfterMinutes:
        // The colon is written only once a seconds digit follows it.
        if (c == U':') {
            step_ = Stage::MinuteColon;
            return true;
        }
        if (c == U'.') {
            step_ = Stage::MinuteDot;
            return true;
        }
        return after(false);
    case Stage::MinuteColon:
        if (c >= U'0' && c <= U'5') {
            put(U':');
            put(c);
            second_ = static_cast<int>(c - U'0') * 10;
            step_ = Stage::Second2;
            return true;
        }
        // "10:30:" followed by a non-digit ends as "10:30". A digit 6..9 fails the stamp.
        return digit ? fail() : done();
    case Stage::MinuteDot:
    // A minutes fraction such as "10:30.5", or a separator followed by a digit, fails. Otherwise
    // the stamp ends without the separator.
    case Stage::Separator: return digit ? fail() : done();
    case Stage::Second2:
        if (!digit)
            return fail();
        second_ += static_cast<int>(c - U'0');
        put(c);
        step_ = Stage::AfterSeconds;
        return true;
    case Stage::AfterSeconds:
        if (c == U'.') {
            step_ = Stage::SecondDot;
            return true;
        }
        if (c == U':')
            return (step_ = Stage::Separator, true);
        return after(false);
    case Stage::SecondDot:
        // "10:30:15." followed by a non-digit ends as "10:30:15" without the dot.
        if (!digit)
            return done();
        put(U'.');
        put(c);
        fraction_ = 1;
        step_ = Stage::Fraction;
        return true;
    case Stage::Fraction:
        if (digit) {
            // Past nanoseconds the digits are read but not kept.
            if (fraction_ < 9) {
                put(c);
                ++fraction_;
            } else {
                end_ = position;
            }
            return true;
        }
        return after(true);
    // An attached "U" must spell "UTC", which is written as "Z".
    case Stage::U:
        if (c != U'T')
            return fail();
        step_ = Stage::UT;
        return true;
    case Stage::UT:
        if (c != U'C')
            return fail();
        put(U'Z');
        step_ = Stage::Zoned;
        return true;
    case Stage::Zoned: return IsAlnum(c) ? fail() : done();
    // Further blanks are skipped. Anything other than "U" ends the stamp as it stands.
    case Stage::Blanks:
        if (IsBlank(c))
            return true;
        if (c == U'U') {
            step_ = Stage::BlankU;
            return true;
        }
        return done();
    case Stage::BlankU:
        if (c != U'T')
            return done();
        step_ = Stage::BlankUT;
        return true;
    case Stage::BlankUT:
        if (c != U'C')
            return done();
        put(U'Z');
        step_ = Stage::BlankUTC;
        return true;
    case Stage::BlankUTC:
        if (IsAlnum(c))
            step_ = Stage::BlankU;  // a word that starts with UTC: no zone
        return done();
    }
    return fail();
}

ReceptionClock ReceptionClock::Unknown()
{
    ReceptionClock clock;
    // For an Unknown clock, day_ counts days after the unknown start instead of holding a date.
    clock.day_ = 0;
    clock.unknownStart_ = true;
    clock.noStampYet_ = true;
    return clock;
}

ReceptionClock::Reading ReceptionClock::Take(const ReceptionStamp* stamp)
{
    Reading reading;
    if (!stamp)
        return reading;
    // A dated stamp sets the date outright and ends the Unknown state.
    if (stamp->HasDate()) {
        day_ = stamp->Day;
        last_ = stamp->Second;
        unknownStart_ = false;
        noStampYet_ = false;
        reading.Text = ReceivedOf(*stamp, day_);
        return reading;
    }
    // An undated stamp moves the day on when the time falls back more than kHalfDay from the last
    // stamp: 23:00 (82800) then 01:00 (3600) differ by 79200. An Unknown clock's first undated
    // stamp has nothing to compare with and goes to first_ instead.
    if (unknownStart_ && noStampYet_) {
        first_ = stamp->Second;  // whether the day rolls over here depends on the clock before
        noStampYet_ = false;
    } else if (last_ >= 0 && last_ - stamp->Second > kHalfDay && day_ != ReceptionStamp::kNoDate) {
        // Before a known start the days are only counted; the range applies once dated.
        day_ = unknownStart_ ? day_ + 1 : NextDay(day_);
    }
    last_ = stamp->Second;
    // Still not anchored, so the reading carries the time alone plus the day count for DateOf.
    if (unknownStart_) {
        reading.Text = ReceivedOf(*stamp, ReceptionStamp::kNoDate);
        reading.DateLater = true;
        reading.Days = static_cast<std::uint64_t>(day_);
        return reading;
    }
    reading.Text = ReceivedOf(*stamp, day_);
    return reading;
}

int ReceptionClock::RollFrom(const ReceptionClock& before) const
{
    // E.g. before ended at 22:00 (79200) and this clock's first stamp is 02:00 (7200): 72000 >
    // 43200, so one day is added.
    return first_ >= 0 && before.last_ >= 0 && before.last_ - first_ > kHalfDay ? 1 : 0;
}

std::optional<std::int64_t> ReceptionClock::DateOf(const ReceptionClock& before,
                                                   std::uint64_t days) const
{
    // Bounding days first keeps the addition below from overflowing.
    if (before.day_ == ReceptionStamp::kNoDate || days > std::uint64_t(kLastDay - kFirstDay))
        return std::nullopt;
    const std::int64_t day = before.day_ + RollFrom(before) + static_cast<std::int64_t>(days);
    if (day > kLastDay)
        return std::nullopt;
    return day;
}

ReceptionClock ReceptionClock::Resolve(const ReceptionClock& before) const
{
    // Known start: this clock stands as it is. first_ is cleared because it only matters to
    // readings before a date.
    if (!unknownStart_) {
        ReceptionClock clock = *this;
        clock.first_ = -1;
        return clock;
    }
    ReceptionClock clock = before;
    if (before.day_ != ReceptionStamp::kNoDate) {
        // A day count beyond the range is replaced by kLastDay+1, so the sum cannot overflow and
        // the result becomes kNoDate.
        const std::int64_t day =
            day_ > kLastDay - kFirstDay ? kLastDay + 1 : before.day_ + RollFrom(before) + day_;
        clock.day_ = day > kLastDay ? ReceptionStamp::kNoDate : day;
    }
    // Without any stamp, the last time of day stays the one from before.
    if (!noStampYet_)
        clock.last_ = last_;
    return clock;
}

}  // namespace orvens
