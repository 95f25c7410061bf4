#pragma once
// The pass over a text held as lines that change a few at a time. Each line is scanned once,
// when it changes, and kept as what it decodes to; a pass over the whole text is then put
// together from those summaries and the few lines whose records the store still takes. It
// leaves exactly the state that DecodeBeaconText over the whole text would.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "decoding/beacon_pass.h"

namespace orvens {

// What one line decodes to, without its records.
struct LineSummary {
    std::uint32_t Frames = 0;  // 0, 1 or 2 for a line without line breaks
    FrameLayout LastLayout = FrameLayout::None;  // of the line's last frame

    friend bool operator==(const LineSummary&, const LineSummary&) = default;
};

// A line in the pass's sense: a CR or LF in it ends a line there, as in the whole text.
LineSummary SummarizeLine(std::u16string_view line);

// What the frames of a whole text add up to.
struct TextSummary {
    std::int64_t Frames = 0;
    FrameLayout LastLayout = FrameLayout::None;  // of the text's last frame
};

// Writes the records of the frames of `line`, the first of them as record `next`, none past
// record `last`. Returns the record number after the line's last frame.
std::int64_t StoreFramesOfLine(RecordStore& store, std::int64_t next, std::int64_t last,
                               std::u16string_view line);

// The pass over a text known by its summary. `linesWithFrames(take)` calls take(line) for the
// lines of the text that hold frames, in order, until take returns false; it runs only while
// the store has room for this pass's frames, so it reads a hundred lines at most.
template <class LinesWithFrames>
void DecodeSummarizedText(DecodingState& state, const TextSummary& text,
                          LinesWithFrames&& linesWithFrames)
{
    if (text.Frames <= 0)
        return;
    const std::int64_t count = state.RecordCount;
    const std::int64_t last = std::min<std::int64_t>(count + text.Frames, kStoreCapacity);
    if (count < last) {
        std::int64_t next = count + 1;
        linesWithFrames([&state, &next, last](std::u16string_view line) {
            next = StoreFramesOfLine(state.Store, next, last, line);
            return next <= last;
        });
    }
    // Each frame adds one to the count, which stays at its maximum rather than wrapping.
    state.RecordCount = static_cast<std::int32_t>(
        std::min<std::int64_t>(count + text.Frames, std::numeric_limits<std::int32_t>::max()));
    state.CurrentLayout = text.LastLayout;
}

}  // namespace orvens
