#pragma once
// What the archive's tests share: receptions of real frames, and what they read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "archive/archive_store.h"
#include "throwaway_postgres.h"

namespace orvens::archive::testing {

// A byte written into a frame's characters: two hexadecimal digits at `position` (from 1, as
// the layout tables count).
struct FrameByte {
    int Position = 0;
    int Value = 0;
};

// A layout A frame received at `ms` by `station`; `variant` changes its characters, `bytes`
// the fields of chosen slots.
inline Reception FrameA(std::int64_t ms, const std::string& station, int variant = 0,
                        const std::string& source = "pass.log",
                        std::initializer_list<FrameByte> bytes = {})
{
    std::u32string frame = U"QZ4RAXABCDE71A2B3C4D5E6F7A8B";
    frame[frame.size() - 1] = static_cast<char32_t>(U'0' + variant % 10);
    frame[frame.size() - 2] = static_cast<char32_t>(U'0' + variant / 10 % 10);
    for (const FrameByte& b : bytes) {
        static constexpr char32_t kHex[] = U"0123456789ABCDEF";
        frame[static_cast<std::size_t>(b.Position - 1)] = kHex[b.Value >> 4 & 15];
        frame[static_cast<std::size_t>(b.Position)] = kHex[b.Value & 15];
    }
    const std::u32string rx = U"10:15";
    const FrameHit hit{TableOf(FrameLayout::A), frame, rx, nullptr};
    const auto day = ms / 86'400'000;
    const auto civil = CivilFromDays(day);
    const auto second = ms % 86'400'000 / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(civil.Year), civil.Month, civil.Day,
                  static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                  static_cast<long long>(second % 60));
    auto r = ReceptionOf(hit, text, station, source);
    if (!r)
        throw std::runtime_error("no reception");
    r->ReceivedMs = ms;
    return *r;
}

inline constexpr std::int64_t kDay = 86'400'000;
inline constexpr std::int64_t kStart = 20'000 * kDay;  // 2024-10-04

inline std::vector<ArchivedFrame> All(ArchiveStore& store, const ArchiveQuery& query = {})
{
    std::vector<ArchivedFrame> frames;
    store.ForEach(query, [&frames](const ArchivedFrame& f) { frames.push_back(f); });
    return frames;
}

}  // namespace orvens::archive::testing
