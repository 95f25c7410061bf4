#pragma once
// When a frame was received: the date and time stamp its line carries ahead of the marker, and
// the clock that gives a stamp without a date the date of the records before it.
//
// A stamp is a time of day, H:MM or HH:MM, optionally :SS and .fraction, optionally followed by
// Z or UTC (attached, or after blanks), with optionally a date before it, separated by blanks or
// T: YYYY-MM-DD, YYYY/MM/DD or DD.MM.YYYY. It is read from the line as typed (blanks count,
// letters in either case) and must stand apart: no letter, digit, "." or ":" just before it, no
// letter or digit just after it, and no ":" or "." followed by a digit after it.

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvens {

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
struct CivilDate {
    std::int64_t Year;
    unsigned Month;
    unsigned Day;
};
CivilDate CivilFromDays(std::int64_t days);
bool IsValidDate(std::int64_t year, unsigned month, unsigned day);

// Dates run from 0000-01-01 to 9999-12-31: the years a stamp and --date write with four digits.
// A clock that rolls past the last day knows no date until a stamp gives one again.
inline constexpr std::int64_t kFirstDay = -719528;  // 0000-01-01
inline constexpr std::int64_t kLastDay = 2932896;   // 9999-12-31
// The day after `day`, or ReceptionStamp::kNoDate past kLastDay.
std::int64_t NextDay(std::int64_t day);

// "YYYY-MM-DD" as a day number; nothing for any other text or an impossible date.
std::optional<std::int64_t> ParseIsoDate(std::string_view text);

struct ReceptionStamp {
    static constexpr std::int64_t kNoDate = INT64_MIN;
    static constexpr std::size_t kTimeCapacity = 20;  // HH:MM:SS.fffffffffZ

    std::int64_t Day = kNoDate;  // days from 1970-01-01, when the stamp holds a date
    std::int32_t Second = 0;     // of the day
    std::array<char, kTimeCapacity> Time{};
    std::uint8_t TimeSize = 0;

    bool HasDate() const { return Day != kNoDate; }
    // ISO 8601: HH:MM, then :SS and .fraction and Z as the line has them.
    std::string_view TimeText() const { return {Time.data(), TimeSize}; }

    friend bool operator==(const ReceptionStamp& a, const ReceptionStamp& b)
    {
        return a.Day == b.Day && a.Second == b.Second && a.TimeText() == b.TimeText();
    }
};

// A received time as ISO 8601 text: the date and "T" when one is known, then the time.
struct ReceivedText {
    static constexpr std::size_t kCapacity = 40;
    std::array<char, kCapacity> Bytes{};
    std::uint8_t Size = 0;

    std::string_view View() const { return {Bytes.data(), Size}; }
    bool Empty() const { return Size == 0; }
};

// Writes "YYYY-MM-DDT" at `out` for a day from kFirstDay to kLastDay; returns the end.
char* PutDatePrefix(char* out, std::int64_t day);
inline constexpr std::size_t kLongestDatePrefix = 21;

// Finds the first stamp of a line as its characters stream past, in bounded memory. Characters
// come upper-cased, each with its position in the working line (blanks have none). While
// nothing is under way, only a ":" needs looking at: what stands before it is kept in a small
// ring of the last characters, blank runs as one blank.
class StampSearch {
public:
    bool Active() const { return mode_ != Mode::Done; }
    bool Reading() const { return mode_ == Mode::Reading; }

    [[gnu::always_inline]] inline void Feed(char32_t c, std::uint64_t position)
    {
        if (mode_ == Mode::Reading && Step(c, position)) {
            Push(c);  // a stamp that fails later leaves its characters for looking back
            return;
        }
        if (mode_ != Mode::Looking)
            return;
        if (c == U':')
            LookBack();
        Push(c);
    }

    // The characters [begin, end) went past without a look (no ":" among them): only the ring
    // needs them, and only its last few.
    template <class Unit>
    void Passed(const Unit* begin, const Unit* end)
    {
        if (mode_ != Mode::Looking || begin == end)
            return;
        const Unit* from = end;
        std::size_t kept = 0;
        bool blank = false;
        while (from != begin && kept < kKept) {
            --from;
            const bool isBlank = *from == ' ';
            if (!(isBlank && blank))
                ++kept;
            blank = isBlank;
        }
        for (; from != end; ++from) {
            const auto b = static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(*from));
            Push(b - (static_cast<char32_t>(b - U'a' < 26) << 5));
        }
    }

    // The end of the line ends a stamp under way.
    void EndLine()
    {
        if (mode_ == Mode::Reading)
            Finish(EndsWell(step_));
    }

    // The stamp found, if any, and the working-line position of its last character.
    const ReceptionStamp* Found() const { return found_ ? &stamp_ : nullptr; }
    std::uint64_t End() const { return end_; }

    void Reset()
    {
        mode_ = Mode::Looking;
        found_ = false;
        pushed_ = 0;
    }

private:
    static constexpr std::size_t kRing = 16;  // a power of two
    static constexpr std::size_t kKept = 15;  // the most LookBack reads: "x2026-12-13 10"

    enum class Mode : std::uint8_t { Looking, Reading, Done };
    enum class Stage : std::uint8_t {
        Minute1,
        Minute2,
        AfterMinutes,
        MinuteColon,
        MinuteDot,
        Second2,
        AfterSeconds,
        SecondDot,
        Fraction,
        Separator,
        U,
        UT,
        Zoned,
        Blanks,
        BlankU,
        BlankUT,
        BlankUTC,
    };

    void Push(char32_t c)
    {
        char b = c < 0x80 ? static_cast<char>(c) : '\x01';
        if (b == '\t')
            b = ' ';
        if (b == ' ' && pushed_ != 0 && ring_[(pushed_ - 1) % kRing] == ' ')
            return;
        ring_[pushed_++ % kRing] = b;
    }
    // The i-th character back from the last pushed; a NUL before the line's start.
    char Back(std::size_t i) const { return i < pushed_ ? ring_[(pushed_ - 1 - i) % kRing] : '\0'; }

    void LookBack();
    bool Step(char32_t c, std::uint64_t position);  // false when `c` is left for looking
    static bool EndsWell(Stage stage);
    void Finish(bool ok);

    Mode mode_ = Mode::Looking;
    Stage step_ = Stage::Minute1;
    bool found_ = false;
    std::uint64_t pushed_ = 0;
    std::array<char, kRing> ring_{};
    // The stamp being read, and where its last character so far is.
    ReceptionStamp stamp_;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
    std::uint8_t fraction_ = 0;   // digits kept
    std::uint8_t plainSize_ = 0;  // the time text without a zone read after blanks
    std::uint64_t end_ = 0;
    std::uint64_t plainEnd_ = 0;
};

// Gives each record its received time, in record order. A stamp with a date sets the date; one
// without takes the date of the stamp before it, a day later when its time of day falls back by
// more than 12 hours from that stamp's. Before any date, and after rolling past kLastDay, the
// time alone.
//
// A clock may also start not knowing what came before (a piece of a log decoded ahead of the
// pieces before it): until a stamp with a date, dates are then told as days after that unknown
// start (DateLater), and Resolve() says what they are once the clock before is known.
class ReceptionClock {
public:
    ReceptionClock() = default;
    explicit ReceptionClock(std::optional<std::int64_t> firstDay)
        : day_(firstDay.value_or(ReceptionStamp::kNoDate))
    {
    }
    static ReceptionClock Unknown();

    struct Reading {
        ReceivedText Text;  // the time alone when DateLater
        bool DateLater = false;
        std::uint64_t Days = 0;  // for DateLater: days after the unknown start
    };
    // The received time of a record whose line has `stamp` (nullptr: none), and the clock
    // moved on.
    Reading Take(const ReceptionStamp* stamp);

    // For a clock that started Unknown, run after `before` (one that knows its start): the
    // date a DateLater reading stands for (nothing when `before` knows no date), and the
    // clock as it would be had it started from `before`.
    std::optional<std::int64_t> DateOf(const ReceptionClock& before, std::uint64_t days) const;
    ReceptionClock Resolve(const ReceptionClock& before) const;

    std::optional<std::int64_t> Day() const
    {
        return day_ == ReceptionStamp::kNoDate || unknownStart_ ? std::nullopt
                                                                : std::optional(day_);
    }

    friend bool operator==(const ReceptionClock&, const ReceptionClock&) = default;

private:
    int RollFrom(const ReceptionClock& before) const;

    std::int64_t day_ = ReceptionStamp::kNoDate;
    std::int32_t last_ = -1;  // the time of day of the last stamp, in seconds
    bool unknownStart_ = false;
    bool noStampYet_ = false;  // with unknownStart_: `last_` is the one before the start
    // Of a clock that started Unknown: the time of its first stamp, if that had no date. Kept
    // after a date: the readings before it still depend on it.
    std::int32_t first_ = -1;
};

// The received text of a stamp under a date (kNoDate: the time alone).
ReceivedText ReceivedOf(const ReceptionStamp& stamp, std::int64_t day);

}  // namespace orvens
