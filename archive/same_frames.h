#pragma once
// Which frame each reception of a batch is: one the archive already holds, one met earlier in
// the batch, or a new one. Both archives read the frames near the batch in time once and
// match in memory rather than look each reception up on its own.

#include <chrono>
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

class SameFrames {
public:
    // `expected`: about how many frames will be held.
    SameFrames(std::chrono::milliseconds window, std::size_t expected) : window_(window.count())
    {
        held_.reserve(expected);
    }

    // A frame held, by its id; ids order frames as they were kept.
    void Hold(FrameLayout layout, std::string_view frame, std::int64_t receivedMs, std::int64_t id);
    // The id of the held frame nearest in time within the window (the first kept among equally
    // near ones), or 0.
    std::int64_t Find(const Reception& r) const;

private:
    static std::string KeyOf(FrameLayout layout, std::string_view frame);

    std::int64_t window_;
    // Most frames are held once: one node each, no list of their own.
    std::unordered_multimap<std::string, std::pair<std::int64_t, std::int64_t>> held_;
};

}  // namespace orvens::archive
