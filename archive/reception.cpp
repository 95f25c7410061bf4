#include "archive/reception.h"

#include <charconv>

#include "decoding/frame_record.h"
#include "decoding/reception_time.h"
#include "decoding/short_text.h"

namespace orvens::archive {

namespace {

// Digits at `text[at]..`, exactly `n` of them (n == 0: one or more).
bool Digits(std::string_view text, std::size_t& at, std::size_t n, std::int64_t& value)
{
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

bool Take(std::string_view text, std::size_t& at, char c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// The archive's texts are UTF-8; a NUL cannot be kept in every database's text.
std::string Stored(std::u32string_view text)
{
    std::u32string copy(text);
    for (char32_t& c : copy) {
        if (c == 0)
            c = 0xFFFD;
    }
    return ToUtf8(copy);
}

}  // namespace

std::optional<std::int64_t> MillisecondsOf(std::string_view iso)
{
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
    Take(iso, at, 'Z');
    if (at != iso.size())
        return std::nullopt;
    return ms + ((hour * 60 + minute) * 60 + second) * 1000;
}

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

std::optional<Reception> ReceptionOf(const FrameHit& hit, std::string_view received,
                                     std::string_view station, std::string_view source,
                                     const Doubts* doubts)
{
    const auto ms = MillisecondsOf(received);
    if (!ms || received.find('T') == received.npos)
        return std::nullopt;
    Reception r;
    r.Layout = hit.Table->Layout;
    r.Frame = Stored(hit.Frame);
    r.RxTime = Stored(hit.RxTime);
    r.ReceivedMs = *ms;
    r.ReceivedText = received;
    r.Values = BuildFrameRecord(hit).Value;
    r.Station = station;
    r.Source = source;
    if (doubts)
        r.Doubtful = DoubtfulText(*doubts);
    return r;
}

std::u32string CodePointsOf(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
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
    return out;
}

}  // namespace orvens::archive
