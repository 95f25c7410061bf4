/*
 * Converts calendar dates to seconds since 1970 and back, formats transcript lines, and works out
 * when a recording began. CivilSeconds is the one validator: ParseStartTime and StartFromFileName
 * only pull digit groups out with regular expressions and leave range and calendar checks to it.
 * FindRecordingStart tries a given time, then the bext origination text, then the file name, then
 * the modification time. It returns the first that yields a value, with a label naming the source.
 */
#include "audio/start_time.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace orvens::audio {

namespace {

// Called only on regex groups of digits, so stoi always finds a number.
int Number(const std::string& s) { return std::stoi(s); }

}  // namespace

std::optional<UnixSeconds> CivilSeconds(int year, int month, int day, int hour, int minute,
                                        int second)
{
    using namespace std::chrono;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // date.ok() rejects impossible days such as February 30; 1970-01-02 00:00:01 gives 1 * 86400 +
    // 1 = 86401.
    if (year < 1970 || year > 9999 || !date.ok())
        return std::nullopt;
    return sys_days(date).time_since_epoch().count() * UnixSeconds{86400} + hour * 3600 +
           minute * 60 + second;
}

std::string DateTimeText(UnixSeconds t)
{
    using namespace std::chrono;
    // Floor rather than truncation keeps times before 1970 right: t = -1 gives days -1 and second
    // 86399, so 1969-12-31 23:59:59.
    const auto days = static_cast<int>(std::floor(static_cast<double>(t) / 86400));
    const UnixSeconds second = t - UnixSeconds{days} * 86400;
    const year_month_day date{sys_days{std::chrono::days{days}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                  static_cast<int>(second % 60));
    return text;
}

std::string TranscriptLine(double secondsFromStart, std::string_view text,
                           std::optional<double> start)
{
    const double at = start.value_or(0) + secondsFromStart;
    std::string line = DateTimeText(static_cast<UnixSeconds>(std::llround(at)));
    // Without a start, the offset is formatted as if it were a time on 1970-01-01, and the date
    // and its space are cut: 3725.4 s rounds to 3725 and gives 01:02:05.
    if (!start)
        line.erase(0, 11);  // the time of day from the stream's start
    line += ' ';
    line += text;
    return line;
}

std::optional<UnixSeconds> ParseStartTime(std::string_view text)
{
    // regex_match needs the whole text to match, so trailing text or a zone other than Z fails;
    // the static pattern is compiled once.
    static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z?)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(text.begin(), text.end(), m, pattern))
        return std::nullopt;
    return CivilSeconds(Number(m[1]), Number(m[2]), Number(m[3]), Number(m[4]), Number(m[5]),
                        Number(m[6]));
}

std::optional<UnixSeconds> StartFromFileName(std::string_view path)
{
    // Only the last path component is searched, so dates in folder names are ignored.
    const std::string name = std::filesystem::path(path).filename().string();
    // year, month, day, hour, minute, second: the groups of each pattern in that order.
    struct Pattern {
        std::regex Expression;
        std::array<int, 6> Order;
    };
    // The third pattern puts the time before a day-month-year date: for _10-15-30_13-12-2026 the
    // groups are 10, 15, 30, 13, 12, 2026, and Order 6, 5, 4, 1, 2, 3 gives 2026-12-13 10:15:30.
    static const Pattern patterns[] = {
        {std::regex(R"((?:^|[^0-9])(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})Z?(?:[^0-9]|$))"),
         {1, 2, 3, 4, 5, 6}},
        {std::regex(R"((?:^|[^0-9])(\d{4})-(\d{2})-(\d{2})[T_ ](\d{2})[-:](\d{2})[-:](\d{2}))"),
         {1, 2, 3, 4, 5, 6}},
        {std::regex(R"((?:^|[^0-9])(\d{2})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{4})(?:[^0-9]|$))"),
         {6, 5, 4, 1, 2, 3}},
    };
    // Only each pattern's first match is tried; if its digits fail CivilSeconds, such as month 13,
    // the next pattern gets its turn.
    for (const Pattern& p : patterns) {
        std::smatch m;
        if (!std::regex_search(name, m, p.Expression))
            continue;
        const auto g = [&m, &p](int i) { return Number(m[p.Order[static_cast<std::size_t>(i)]]); };
        if (auto t = CivilSeconds(g(0), g(1), g(2), g(3), g(4), g(5)))
            return t;
    }
    return std::nullopt;
}

RecordingStart FindRecordingStart(const std::string& path, std::optional<UnixSeconds> given,
                                  const std::optional<std::string>& origination, double duration)
{
    if (given)
        return {given, "--start"};
    // An origination that is present but unparsable falls through to the file name.
    if (origination) {
        if (auto t = ParseStartTime(*origination))
            return {t, "the recording's bext chunk"};
    }
    if (auto t = StartFromFileName(path))
        return {t, "the file name"};
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
        return {std::nullopt, "nothing (no date known)"};
    const auto system = std::chrono::file_clock::to_sys(written);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
    // The duration is rounded before it is subtracted: a file last written at 600 s with 59.6 s of
    // audio starts at 540.
    return {seconds - static_cast<UnixSeconds>(std::llround(duration)),
            "the file's modification time less its duration"};
}

}  // namespace orvens::audio
