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
#include <unordered_map>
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
    SameFrames(std::chrono::milliseconds window, std::size_t expected) : window_(window.count())
    {
        held_.reserve(expected);
    }

    // A frame held, by its id; ids order frames as they were kept. `frame` must outlive this
    // (a reception of the batch); HoldCopy keeps its own copy (a frame read from the archive).
    void Hold(FrameLayout layout, std::string_view frame, std::int64_t receivedMs, std::int64_t id);
    void HoldCopy(FrameLayout layout, std::string frame, std::int64_t receivedMs, std::int64_t id);
    // The id of the held frame nearest in time within the window (the first kept among equally
    // near ones), if any.
    std::optional<std::int64_t> Find(const Reception& r) const;

private:
    struct Held {
        FrameLayout Layout;
        std::string_view Frame;
        std::int64_t ReceivedMs;
        std::int64_t Id;
    };
    static std::size_t HashOf(FrameLayout layout, std::string_view frame);

    std::int64_t window_;
    // By hash of layout and characters; most frames are held once, so a node each.
    std::unordered_multimap<std::size_t, Held> held_;
    std::deque<std::string> copies_;
};

}  // namespace orvens::archive
