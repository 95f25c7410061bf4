/*
 * Runs ScanUtf16 over one line, either to count its frames and note the last one's layout, or to
 * store records numbered from next up to last.
 */
#include "decoding/summarized_pass.h"

namespace orvens {

LineSummary SummarizeLine(std::u16string_view line)
{
    LineSummary summary;
    ScanUtf16(line, [&summary](const FrameHit& hit) {
        ++summary.Frames;
        summary.LastLayout = hit.Table->Layout;
    });
    return summary;
}

std::int64_t StoreFramesOfLine(RecordStore& store, std::int64_t next, std::int64_t last,
                               std::u16string_view line)
{
    ScanUtf16(line, [&store, &next, last](const FrameHit& hit) {
        if (next <= last) {
            if (TelemetryRecord* record = store.Record(static_cast<int>(next)))
                *record = BuildRecord(hit);
        }
        // Counts past last too, so the result stays the true frame number.
        ++next;
    });
    return next;
}

}  // namespace orvens
