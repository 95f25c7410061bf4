// A recording's start time from the command line, a file name or its modification time.

#include <gtest/gtest.h>

#include "audio/start_time.h"

namespace orvens::audio {
namespace {

TEST(StartTimeTest, ParsesTheOption)
{
    EXPECT_EQ(ParseStartTime("2026-12-13T10:15:30"), CivilSeconds(2026, 12, 13, 10, 15, 30));
    EXPECT_EQ(ParseStartTime("2026-12-13T10:15:30Z"), CivilSeconds(2026, 12, 13, 10, 15, 30));
    // Only a date, a T and a full time are accepted, with Z as the only zone mark; impossible
    // dates, hour 24, a missing second and numeric offsets are refused.
    for (const char* bad : {"2026-12-13 10:15:30", "2026-02-30T10:15:30", "2026-12-13T24:00:00",
                            "2026-12-13T10:15", "2026-12-13T10:15:30+01:00", ""})
        EXPECT_FALSE(ParseStartTime(bad)) << bad;
    // Printing uses a space between date and time and drops the Z.
    EXPECT_EQ(DateTimeText(*ParseStartTime("2026-12-13T10:15:30")), "2026-12-13 10:15:30");
}

TEST(StartTimeTest, FileNamePatterns)
{
    const auto at = CivilSeconds(2026, 12, 13, 10, 15, 30);
    // Each pattern, including time before a day-month-year date, gives the same instant.
    for (const char* name : {"/x/gqrx_20261213_101530_7040000.wav", "sdr_20261213_101530Z_40m.flac",
                             "2026-12-13T10-15-30.ogg", "rec-2026-12-13T10:15:30-x.wav",
                             "HDSDR_10-15-30_13-12-2026_x.wav"})
        EXPECT_EQ(StartFromFileName(name), at) << name;
    // A month of 13 or an hour of 25 is refused, and so are eight digits that follow another
    // digit, so a longer run of digits is not read as a date.
    for (const char* name :
         {"pass.wav", "20261313_101530.wav", "a_20261213_251530_b.wav", "x_120261213_101530.wav"})
        EXPECT_FALSE(StartFromFileName(name)) << name;
}

TEST(StartTimeTest, SourcesInOrder)
{
    const auto given = CivilSeconds(2020, 1, 1, 0, 0, 0);
    // The given time wins and is named --start; without it, the text wins over the file name;
    // without both, the name is used.
    EXPECT_EQ(FindRecordingStart("a_20261213_101530Z.wav", given, "2025-01-01T00:00:00", 10).Source,
              "--start");
    EXPECT_EQ(
        FindRecordingStart("a_20261213_101530Z.wav", std::nullopt, "2025-01-01T00:00:00", 10).At,
        CivilSeconds(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(FindRecordingStart("a_20261213_101530Z.wav", std::nullopt, std::nullopt, 10).At,
              CivilSeconds(2026, 12, 13, 10, 15, 30));
    // A name holding no time, for a file that does not exist, gives no start at all.
    EXPECT_FALSE(FindRecordingStart("/no/such/file.wav", std::nullopt, std::nullopt, 10).At);
}

}  // namespace
}  // namespace orvens::audio
