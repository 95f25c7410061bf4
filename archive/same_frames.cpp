#include "archive/same_frames.h"

#include <algorithm>
#include <limits>

namespace orvens::archive {

BatchSpan SpanOf(std::span<const Reception> receptions)
{
    BatchSpan span;
    if (receptions.empty())
        return span;
    span.First = span.Last = receptions.front().ReceivedMs;
    for (const Reception& r : receptions) {
        span.First = std::min(span.First, r.ReceivedMs);
        span.Last = std::max(span.Last, r.ReceivedMs);
        if (std::find(span.Layouts.begin(), span.Layouts.end(), r.Layout) == span.Layouts.end())
            span.Layouts.push_back(r.Layout);
    }
    return span;
}

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::size_t SameFrames::HashOf(FrameLayout layout, std::string_view frame)
{
    return std::hash<std::string_view>{}(frame) * 31 + static_cast<std::size_t>(layout);
}

void SameFrames::Hold(FrameLayout layout, std::string_view frame, std::int64_t receivedMs,
                      std::int64_t id)
{
    held_.emplace(HashOf(layout, frame), Held{layout, frame, receivedMs, id});
}

void SameFrames::HoldCopy(FrameLayout layout, std::string frame, std::int64_t receivedMs,
                          std::int64_t id)
{
    Hold(layout, copies_.emplace_back(std::move(frame)), receivedMs, id);
}

std::optional<std::int64_t> SameFrames::Find(const Reception& r) const
{
    if (window_ < 0)
        return std::nullopt;
    const auto [from, to] = held_.equal_range(HashOf(r.Layout, r.Frame));
    std::optional<std::int64_t> id;
    std::uint64_t best = 0;
    const auto b = static_cast<std::uint64_t>(r.ReceivedMs);
    for (auto it = from; it != to; ++it) {
        const Held& h = it->second;
        if (h.Layout != r.Layout || h.Frame != r.Frame)
            continue;
        // Unsigned, so that times at the ends of the range cannot overflow.
        const auto a = static_cast<std::uint64_t>(h.ReceivedMs);
        const std::uint64_t gap = h.ReceivedMs > r.ReceivedMs ? a - b : b - a;
        if (gap > static_cast<std::uint64_t>(window_))
            continue;
        if (!id || gap < best || (gap == best && h.Id < *id)) {
            id = h.Id;
            best = gap;
        }
    }
    return id;
}

}  // namespace orvens::archive
