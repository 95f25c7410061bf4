/*
 * Finds which held frame a reception repeats, using an open-addressed table over the held frames.
 * Reset sizes the table and must come before any Hold; Hold and HoldCopy add frames, growing the
 * table when needed; FindHeld probes from a frame's hash for equal layout and text within the time
 * window. Each held frame keeps a view of its text, so texts come from receptions that outlive the
 * table or from the copies kept in `copies_`. SpanOf and SaturatedAdd give a batch's time range
 * and its padded ends.
 */
#include "archive/same_frames.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace orvens::archive {

BatchSpan SpanOf(std::span<const Reception> receptions)
{
    BatchSpan span;
    if (receptions.empty())
        return span;
    // Seeded from the first reception so that min and max start from a real time rather than from
    // 0.
    span.First = span.Last = receptions.front().ReceivedMs;
    span.Layouts.push_back(receptions.front().Layout);
    for (const Reception& r : receptions) {
        span.First = std::min(span.First, r.ReceivedMs);
        span.Last = std::max(span.Last, r.ReceivedMs);
        // The layout just added is checked first, which skips the search in a batch that is all
        // one layout.
        if (r.Layout != span.Layouts.back() &&
            std::find(span.Layouts.begin(), span.Layouts.end(), r.Layout) == span.Layouts.end())
            span.Layouts.push_back(r.Layout);
    }
    return span;
}

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // Overflow only happens when both values lean the same way, so the sign of `b` picks the end.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

SameFrames::SameFrames(std::chrono::milliseconds window, std::size_t expected)
{
    Reset(window, expected);
}

void SameFrames::Reset(std::chrono::milliseconds window, std::size_t expected)
{
    window_ = window.count();
    held_.clear();
    held_.reserve(expected);
    copies_.clear();
    // A power of two, at least 64 and at least twice `expected`: 100 expected gives 256 places, so
    // a mask can replace a modulo.
    std::size_t places = 64;
    while (places < expected * 2)
        places *= 2;
    places_.assign(places, 0);
}

namespace {

std::uint64_t PlaceOf(std::size_t index, std::size_t hash)
{
    // The index is stored plus one, so that an index of 0 still differs from a free place.
    return (hash & 0xFFFF'FFFF'0000'0000ULL) | (index + 1);
}

}  // namespace

std::size_t SameFrames::HashOf(FrameLayout layout, std::string_view frame)
{
    // Eight characters a step: frames are short, and every reception of a batch is hashed.
    // Mixed at the end, since the places are taken from its low bits.
    constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;
    std::uint64_t h = frame.size() * kOdd + static_cast<std::uint64_t>(layout);
    std::size_t at = 0;
    for (; at + 8 <= frame.size(); at += 8) {
        std::uint64_t part = 0;
        std::memcpy(&part, frame.data() + at, 8);
        h = std::rotl(h ^ part, 29) * kOdd;
    }
    if (at < frame.size()) {
        std::uint64_t part = 0;
        // The zeroed `part` pads a short tail, so frames of 3 and 8 characters read different
        // bytes.
        std::memcpy(&part, frame.data() + at, frame.size() - at);
        h = std::rotl(h ^ part, 29) * kOdd;
    }
    h ^= h >> 32;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

void SameFrames::Grow()
{
    // Every held frame is placed again, because a frame's first place depends on the mask.
    places_.assign(places_.size() * 2, 0);
    const std::size_t mask = places_.size() - 1;
    for (std::size_t i = 0; i < held_.size(); ++i) {
        std::size_t at = held_[i].Hash & mask;
        while (places_[at] != 0)
            at = (at + 1) & mask;
        places_[at] = PlaceOf(i, held_[i].Hash);
    }
}

void SameFrames::Hold(std::size_t hash, FrameLayout layout, std::string_view frame,
                      std::int64_t receivedMs, std::int64_t id, std::int64_t tag)
{
    // Grows before the table would pass half full: with 64 places, the 33rd frame doubles it to
    // 128.
    if ((held_.size() + 1) * 2 > places_.size())
        Grow();
    const std::size_t mask = places_.size() - 1;
    std::size_t at = hash & mask;
    while (places_[at] != 0)
        at = (at + 1) & mask;
    places_[at] = PlaceOf(held_.size(), hash);
    held_.push_back(Held{hash, layout, frame, receivedMs, id, tag});
}

void SameFrames::HoldCopy(FrameLayout layout, std::string frame, std::int64_t receivedMs,
                          std::int64_t id, std::int64_t tag)
{
    // A deque never moves its texts as it grows, so the views held in `held_` stay valid.
    Hold(layout, copies_.emplace_back(std::move(frame)), receivedMs, id, tag);
}

std::optional<SameFrames::Match> SameFrames::FindHeld(const Reception& r, std::size_t hash) const
{
    // A negative window matches nothing, so every reception is new.
    if (window_ < 0)
        return std::nullopt;
    const std::size_t mask = places_.size() - 1;
    std::optional<Match> found;
    std::uint64_t best = 0;
    const auto b = static_cast<std::uint64_t>(r.ReceivedMs);
    const std::uint64_t high = hash & 0xFFFF'FFFF'0000'0000ULL;
    // The probe stops at the first free place, since a frame is always placed before it.
    for (std::size_t at = hash & mask; places_[at] != 0; at = (at + 1) & mask) {
        if ((places_[at] & 0xFFFF'FFFF'0000'0000ULL) != high)
            continue;
        const Held& h = held_[(places_[at] & 0xFFFF'FFFFULL) - 1];
        if (h.Hash != hash || h.Layout != r.Layout || h.Frame != r.Frame)
            continue;
        // Unsigned, so that times at the ends of the range cannot overflow.
        const auto a = static_cast<std::uint64_t>(h.ReceivedMs);
        const std::uint64_t gap = h.ReceivedMs > r.ReceivedMs ? a - b : b - a;
        if (gap > static_cast<std::uint64_t>(window_))
            continue;
        // A nearer gap wins; on an equal gap the lower id wins, whatever order the places are
        // probed in.
        if (!found || gap < best || (gap == best && h.Id < found->Id)) {
            found = Match{h.Id, h.Tag};
            best = gap;
        }
    }
    return found;
}

}  // namespace orvens::archive
