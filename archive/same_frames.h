#pragma once
// Which frame each reception of a batch is: one the archive already holds, one met earlier in
// the batch, or a new one. Both archives read the frames near the batch in time once and
// match in memory rather than look each reception up on its own.

#include <chrono>
#include <deque>
#include <optional>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/reception.h"

namespace orvens::archive {

// The received times a batch spans, and its layouts.
struct BatchSpan {
    std::int64_t First = 0;
    std::int64_t Last = 0;
    std::vector<FrameLayout> Layouts;
};
BatchSpan SpanOf(std::span<const Reception> receptions);

// `a + b`, held at the ends of the range.
std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b);

// The hour a time falls in, counted from 1970 and rounded down; the hourly summaries' key.
inline constexpr std::int64_t kHourMs = 3'600'000;
inline std::int64_t HourOf(std::int64_t ms)
{
    return ms / kHourMs - (ms % kHourMs < 0 ? 1 : 0);
}

class SameFrames {
public:
    // `expected`: about how many frames will be held.
    SameFrames(std::chrono::milliseconds window, std::size_t expected);
    // Holds nothing again, keeping its memory for the next batch.
    void Reset(std::chrono::milliseconds window, std::size_t expected);

    // A frame held, by its id; ids order frames as they were kept. `frame` must outlive this
    // (a reception of the batch); HoldCopy keeps its own copy (a frame read from the archive).
    // `tag`: what the caller wants back with the frame (the station that heard it first).
    void Hold(FrameLayout layout, std::string_view frame, std::int64_t receivedMs, std::int64_t id,
              std::int64_t tag = 0)
    {
        Hold(HashOf(layout, frame), layout, frame, receivedMs, id, tag);
    }
    void HoldCopy(FrameLayout layout, std::string frame, std::int64_t receivedMs, std::int64_t id,
                  std::int64_t tag = 0);
    // The held frame nearest in time within the window (the first kept among equally near
    // ones), if any.
    struct Match {
        std::int64_t Id;
        std::int64_t Tag;
    };
    std::optional<Match> FindHeld(const Reception& r) const
    {
        return FindHeld(r, HashOf(r.Layout, r.Frame));
    }
    std::optional<std::int64_t> Find(const Reception& r) const
    {
        const auto match = FindHeld(r);
        return match ? std::optional(match->Id) : std::nullopt;
    }

    // The same with the frame's hash worked out before (HashOf), so that a caller going
    // through many receptions can have the place of one it meets later read in ahead
    // (Prefetch): the places are too many to stay in the processor's caches.
    static std::size_t HashOf(FrameLayout layout, std::string_view frame);
    void Prefetch(std::size_t hash) const
    {
        __builtin_prefetch(places_.data() + (hash & (places_.size() - 1)));
    }
    std::optional<Match> FindHeld(const Reception& r, std::size_t hash) const;
    void Hold(std::size_t hash, FrameLayout layout, std::string_view frame,
              std::int64_t receivedMs, std::int64_t id, std::int64_t tag);

private:
    struct Held {
        std::size_t Hash;
        FrameLayout Layout;
        std::string_view Frame;
        std::int64_t ReceivedMs;
        std::int64_t Id;
        std::int64_t Tag;
    };
    void Grow();

    std::int64_t window_;
    // Open addressing over `held_`: each place holds an index into it plus one (0 when free)
    // in its low half and the frame's hash's high half in its high half, so that a search
    // reads the held frames of its own hash only. Never more than half full.
    std::vector<Held> held_;
    std::vector<std::uint64_t> places_;
    std::deque<std::string> copies_;
};

}  // namespace orvens::archive
