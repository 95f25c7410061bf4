/*
 * Turns decoded frame hits into archive Reception records and back. Received timestamps are parsed
 * into epoch milliseconds, with a fast path for the usual "YYYY-MM-DDTHH:MM:SSZ" shape and a
 * general parser for other forms. Frame texts are stored as UTF-8, and each slot keeps a one-byte
 * key read from the frame. Keys are turned into values through per-layout conversion tables built
 * once and shared by ValueOf, ValuesOf and Reception::Values. UsualReceivedText and
 * IsUsualReceivedText check that the usual text and its milliseconds match both ways.
 */
#include "archive/reception.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "decoding/frame_record.h"
#include "decoding/reception_time.h"
#include "decoding/short_text.h"

namespace orvens::archive {

namespace {

// Digits at `text[at]..`, exactly `n` of them (n == 0: one or more).
bool Digits(std::string_view text, std::size_t& at, std::size_t n, std::int64_t& value)
{
    // Scanning stops after `n` digits when `n` is nonzero. Runs longer than 12 digits are refused,
    // which keeps the parsed value below 10^12, so from_chars cannot overflow int64 and its result
    // need not be checked.
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && (n == 0 || end - at < n))
        ++end;
    if (end == at || (n != 0 && end - at != n) || end - at > 12)
        return false;
    value = 0;
    std::from_chars(text.data() + at, text.data() + end, value);
    at = end;
    return true;
}

// Leaves `at` unchanged on a mismatch, so callers can try optional separators such as the trailing
// 'Z'.
bool Take(std::string_view text, std::size_t& at, char c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// The archive's texts are UTF-8; a NUL cannot be kept in every database's text.
void Store(std::u32string_view text, std::string& out)
{
    // Code points are copied one byte each while they stay ASCII and non-NUL. The first other code
    // point ends that pass; the string is cut to the copied prefix and the rest is appended piece
    // by piece. For U"A\0B" the result is "A", then U+FFFD in UTF-8, then "B".
    out.resize(text.size());
    std::size_t n = 0;
    for (; n < text.size() && text[n] != 0 && text[n] < 0x80; ++n)
        out[n] = static_cast<char>(text[n]);
    out.resize(n);
    if (n == text.size())
        return;  // the usual frame: ASCII alone
    for (const char32_t c : text.substr(n)) {
        if (c != 0 && c < 0x80)
            out += static_cast<char>(c);
        else {
            const char32_t one = c == 0 ? char32_t{0xFFFD} : c;
            out += ToUtf8(std::u32string_view(&one, 1));
        }
    }
}

}  // namespace

std::optional<std::int64_t> MillisecondsOf(std::string_view iso)
{
    // The usual received text ("YYYY-MM-DDTHH:MM:SSZ"), read without a search: most are.
    constexpr std::string_view kUsual = "0000-00-00T00:00:00Z";
    // Each '0' in the template must be a digit in `iso` and every other character must match
    // exactly, which collects all 14 digits. For a time of 07:08:09 the day's milliseconds become
    // ((7*60+8)*60+9)*1000 = 25,689,000.
    if (iso.size() == kUsual.size()) {
        int d[14];
        int n = 0;
        bool usual = true;
        for (std::size_t i = 0; usual && i < kUsual.size(); ++i) {
            if (kUsual[i] != '0')
                usual = iso[i] == kUsual[i];
            else if (iso[i] >= '0' && iso[i] <= '9')
                d[n++] = iso[i] - '0';
            else
                usual = false;
        }
        if (usual) {
            const std::int64_t year = d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3];
            const auto month = static_cast<unsigned>(d[4] * 10 + d[5]);
            const auto day = static_cast<unsigned>(d[6] * 10 + d[7]);
            const int hour = d[8] * 10 + d[9];
            const int minute = d[10] * 10 + d[11];
            const int second = d[12] * 10 + d[13];
            if (!IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59)
                return std::nullopt;
            return DaysFromCivil(year, month, day) * 86'400'000 +
                   ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
        }
    }
    // General form: a year of 1 to 12 digits, then "-MM-DD". An optional "THH:MM" may follow, with
    // optional ":SS" and ".fraction", then an optional 'Z'.
    std::size_t at = 0;
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    if (!Digits(iso, at, 0, year) || !Take(iso, at, '-') || !Digits(iso, at, 2, month) ||
        !Take(iso, at, '-') || !Digits(iso, at, 2, day))
        return std::nullopt;
    if (year > 999999 ||
        !IsValidDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day)))
        return std::nullopt;
    std::int64_t ms =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86'400'000;
    // A date alone stands for that day's midnight.
    if (at == iso.size())
        return ms;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    if (!Take(iso, at, 'T') || !Digits(iso, at, 2, hour) || !Take(iso, at, ':') ||
        !Digits(iso, at, 2, minute) || hour > 23 || minute > 59)
        return std::nullopt;
    if (Take(iso, at, ':')) {
        if (!Digits(iso, at, 2, second) || second > 59)
            return std::nullopt;
        // The fraction is scaled to exactly three digits: ".5" gives 5, then 500 ms, and ".1234"
        // gives 123 ms because the extra digits are cut off. Fractions longer than 12 digits fail
        // in Digits.
        if (Take(iso, at, '.')) {
            const std::size_t from = at;
            std::int64_t fraction = 0;
            if (!Digits(iso, at, 0, fraction))
                return std::nullopt;
            std::size_t digits = at - from;
            for (; digits < 3; ++digits)
                fraction *= 10;
            for (; digits > 3; --digits)
                fraction /= 10;
            ms += fraction;
        }
    }
    // Only 'Z' or nothing may end the text; any other offset makes `at` short of the end, so the
    // parse fails.
    Take(iso, at, 'Z');
    if (at != iso.size())
        return std::nullopt;
    return ms + ((hour * 60 + minute) * 60 + second) * 1000;
}

// Slot numbers come first, then "title". Slots {2, 5} with Title set give "2,5,title"; no doubts
// give an empty string.
std::string DoubtfulText(const Doubts& doubts)
{
    std::string text;
    for (const int slot : doubts.Slots) {
        if (!text.empty())
            text += ',';
        text += std::to_string(slot);
    }
    if (doubts.Title)
        text += text.empty() ? "title" : ",title";
    return text;
}

// Needs a 'T', so a date-only text is refused here even though MillisecondsOf accepts it. On
// failure `r` is left untouched.
bool FillReception(Reception& r, const FrameHit& hit, std::string_view received,
                   std::string_view station, std::string_view source, const Doubts* doubts)
{
    const auto ms = MillisecondsOf(received);
    if (!ms || received.find('T') == received.npos)
        return false;
    r.ReceivedMs = *ms;
    r.ReceivedText = received;
    FillUndatedReception(r, hit, station, source, doubts);
    return true;
}

// ReceivedMs and ReceivedText are not written, so callers fill them or keep what `r` already
// holds. Doubtful is reset when `doubts` is null, so a reused Reception does not keep an earlier
// value.
void FillUndatedReception(Reception& r, const FrameHit& hit, std::string_view station,
                          std::string_view source, const Doubts* doubts)
{
    r.Layout = hit.Table->Layout;
    Store(hit.Frame, r.Frame);
    Store(hit.RxTime, r.RxTime);
    // The readings, from which the values follow.
    for (std::size_t slot = 0; slot < r.Keys.size(); ++slot)
        r.Keys[slot] = static_cast<std::uint8_t>(FieldKey(hit.Table->Slots[slot].Source, hit.Frame));
    r.Station = station;
    r.Source = source;
    if (doubts)
        r.Doubtful = DoubtfulText(*doubts);
    else
        r.Doubtful.reset();
}

std::optional<Reception> ReceptionOf(const FrameHit& hit, std::string_view received,
                                     std::string_view station, std::string_view source,
                                     const Doubts* doubts)
{
    Reception r;
    if (!FillReception(r, hit, received, station, source, doubts))
        return std::nullopt;
    return r;
}

// Gives all-zero keys for a layout without a table. The thread_local buffer is reused across calls
// on one thread, which avoids a new allocation for every frame.
SlotKeys KeysOf(FrameLayout layout, std::string_view frameUtf8)
{
    SlotKeys keys{};
    const LayoutTable* table = TableOf(layout);
    if (!table)
        return keys;
    thread_local std::u32string frame;
    frame.clear();
    AppendCodePoints(frameUtf8, frame);
    for (std::size_t slot = 0; slot < keys.size(); ++slot)
        keys[slot] = static_cast<std::uint8_t>(FieldKey(table->Slots[slot].Source, frame));
    return keys;
}

namespace {

// Every layout's conversions, by key, worked out once.
const std::vector<SlotValues>& Conversions()
{
    // A function-local static is built once, even under concurrent first calls. The flat vector
    // holds layouts 1..kLayoutCount in order, kSlotCount entries each, so layout 2 slot 3 sits at
    // index kSlotCount + 3.
    static const std::vector<SlotValues> all = [] {
        std::vector<SlotValues> all;
        for (std::size_t n = 1; n <= kLayoutCount; ++n) {
            for (int s = 0; s < kSlotCount; ++s)
                all.emplace_back(static_cast<FrameLayout>(n), s);
        }
        return all;
    }();
    return all;
}

}  // namespace

// Returns NaN when the layout or slot is out of range, instead of indexing past the table.
double ValueOf(FrameLayout layout, int slot, std::uint8_t key)
{
    const auto n = static_cast<std::size_t>(layout);
    if (n < 1 || n > kLayoutCount || slot < 0 || slot >= kSlotCount)
        return std::numeric_limits<double>::quiet_NaN();
    return Conversions()[(n - 1) * kSlotCount + static_cast<std::size_t>(slot)][key];
}

// A layout out of range fills every slot with NaN. Otherwise each slot's key is looked up in that
// layout's block of the table.
std::array<double, kSlotCount> ValuesOf(FrameLayout layout, const SlotKeys& keys)
{
    std::array<double, kSlotCount> values{};
    const auto n = static_cast<std::size_t>(layout);
    if (n < 1 || n > kLayoutCount) {
        values.fill(std::numeric_limits<double>::quiet_NaN());
        return values;
    }
    const SlotValues* slots = Conversions().data() + (n - 1) * kSlotCount;
    for (std::size_t slot = 0; slot < values.size(); ++slot)
        values[slot] = slots[slot][keys[slot]];
    return values;
}

std::array<double, kSlotCount> Reception::Values() const { return ValuesOf(Layout, Keys); }

// True only when `text` has exactly the usual 20-character shape, is a valid date and time, and
// decodes to exactly `ms`. Fractions, missing 'Z' and other forms all give false.
bool IsUsualReceivedText(std::string_view text, std::int64_t ms)
{
    constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
    if (text.size() != kShape.size())
        return false;
    int digits[14];
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kShape[i] != '0') {
            if (text[i] != kShape[i])
                return false;
        } else if (text[i] < '0' || text[i] > '9') {
            return false;
        } else {
            digits[n++] = text[i] - '0';
        }
    }
    const auto number = [&digits](int from, int count) {
        std::int64_t v = 0;
        for (int i = from; i < from + count; ++i)
            v = v * 10 + digits[i];
        return v;
    };
    const std::int64_t year = number(0, 4);
    const auto month = static_cast<unsigned>(number(4, 2));
    const auto day = static_cast<unsigned>(number(6, 2));
    const std::int64_t hour = number(8, 2);
    const std::int64_t minute = number(10, 2);
    const std::int64_t second = number(12, 2);
    if (!IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return false;
    return DaysFromCivil(year, month, day) * 86'400'000 + ((hour * 60 + minute) * 60 + second) * 1000 ==
           ms;
}

// Only whole seconds are accepted. The day index uses floor division so negative times fall on the
// day before: ms = -1000 gives day -1 and second 86399, that is 23:59:59. Days outside
// kFirstDay..kLastDay give nullopt.
std::optional<std::string> UsualReceivedText(std::int64_t ms)
{
    constexpr std::int64_t kDayMs = 86'400'000;
    if (ms % 1000 != 0)
        return std::nullopt;
    const std::int64_t day = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
    if (day < kFirstDay || day > kLastDay)
        return std::nullopt;
    const std::int64_t second = (ms - day * kDayMs) / 1000;
    const CivilDate date = CivilFromDays(day);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(date.Year), date.Month, date.Day,
                  static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                  static_cast<long long>(second % 60));
    return std::string(text);
}

// The lead byte alone sets the sequence length, and continuation bytes are not checked. Bytes
// missing at the end of the text count as zero bits, and `i` may step past the end, which ends the
// loop.
void AppendCodePoints(std::string_view utf8, std::u32string& out)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) |
                (i + k < utf8.size() ? (static_cast<unsigned char>(utf8[i + k]) & 0x3F) : 0);
        out += c;
        i += n;
    }
}

// Reserving one slot per byte is enough, since a code point never takes fewer than one byte.
std::u32string CodePointsOf(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    AppendCodePoints(utf8, out);
    return out;
}

}  // namespace orvens::archive
