#pragma once
// One frame as a station received it, in the form the archive keeps: what the decoder wrote
// for it, plus who heard it and from where.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decoding/layouts.h"
#include "decoding/line_scanner.h"
#include "records/record_format.h"

namespace orvens::archive {

// What an audio decode was unsure of in one frame: slots by number, and the title; as the
// records' `uncertain` column shows it.
using Doubts = records::Uncertainty;

struct Reception {
    FrameLayout Layout = FrameLayout::None;
    std::string Frame;            // the frame's characters as scanned, UTF-8
    std::string RxTime;           // the frame's own time field, UTF-8
    std::int64_t ReceivedMs = 0;  // the received time, milliseconds from 1970 (UTC)
    std::string ReceivedText;     // the received time as orvens-decode writes it
    // Each slot's field reading (KeysOf of Layout and Frame), from which the values follow.
    std::array<std::uint8_t, kSlotCount> Keys{};
    std::string Station;
    std::string Source;  // the file or device the frame came from
    // Slot numbers, then "title", comma-separated; nothing for frames from text.
    std::optional<std::string> Doubtful;

    // Each part with the other's: texts trade their memory, nothing is moved twice.
    friend void swap(Reception& a, Reception& b) noexcept
    {
        std::swap(a.Layout, b.Layout);
        a.Frame.swap(b.Frame);
        a.RxTime.swap(b.RxTime);
        std::swap(a.ReceivedMs, b.ReceivedMs);
        a.ReceivedText.swap(b.ReceivedText);
        a.Keys.swap(b.Keys);
        a.Station.swap(b.Station);
        a.Source.swap(b.Source);
        a.Doubtful.swap(b.Doubtful);
    }

    // Each slot's value; NaN for a slot the layout does not have. Worked out when asked
    // rather than carried: a reception passes through many hands before anyone reads them.
    std::array<double, kSlotCount> Values() const;
};

// A frame as the archive holds it: its first reception, and every station that heard it.
struct ArchivedFrame {
    Reception First;
    std::vector<std::string> Stations;  // in name order
};

// The reception of a frame the decoder wrote with `received`; nothing when `received` has no
// date (a time alone cannot be placed in an archive).
std::optional<Reception> ReceptionOf(const FrameHit& hit, std::string_view received,
                                     std::string_view station, std::string_view source,
                                     const Doubts* doubts = nullptr);
// The same into `r`, whose texts keep their memory for the next: false, and `r` unchanged,
// when `received` has no date.
bool FillReception(Reception& r, const FrameHit& hit, std::string_view received,
                   std::string_view station, std::string_view source,
                   const Doubts* doubts = nullptr);

// The same for a record whose received text is the time alone, its date to be found later:
// everything but the received time, which is left as it was.
void FillUndatedReception(Reception& r, const FrameHit& hit, std::string_view station,
                          std::string_view source, const Doubts* doubts = nullptr);

// "YYYY-MM-DD", or "YYYY-MM-DDTHH:MM[:SS[.fraction]][Z]" as milliseconds from 1970; a time
// without a zone is taken as UTC. Nothing for any other text.
std::optional<std::int64_t> MillisecondsOf(std::string_view iso);

std::string DoubtfulText(const Doubts& doubts);

// Each slot's field reading (FieldKey) in a frame of `layout`, its characters in UTF-8: the
// values follow from these alone, so a file may keep them in place of the values. All 0 for a
// layout the program does not know.
using SlotKeys = std::array<std::uint8_t, kSlotCount>;
SlotKeys KeysOf(FrameLayout layout, std::string_view frameUtf8);
// The values the readings give under the layout's conversions; NaN for an unknown layout or
// slot.
double ValueOf(FrameLayout layout, int slot, std::uint8_t key);
std::array<double, kSlotCount> ValuesOf(FrameLayout layout, const SlotKeys& keys);

// The received text written the usual way ("YYYY-MM-DDTHH:MM:SSZ") for a time of whole
// seconds; nothing for any other time.
std::optional<std::string> UsualReceivedText(std::int64_t ms);
// Whether `text` is what UsualReceivedText gives for `ms`.
bool IsUsualReceivedText(std::string_view text, std::int64_t ms);

// Code points of UTF-8 the archive wrote itself.
std::u32string CodePointsOf(std::string_view utf8);
void AppendCodePoints(std::string_view utf8, std::u32string& out);

}  // namespace orvens::archive
