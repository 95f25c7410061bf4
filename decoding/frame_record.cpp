/*
 * Builds FrameRecords from the frames the line scanner reports, for a whole UTF-16 or UTF-8 text
 * or for one numbered frame of a line. It also builds FrameMarks, which keep only each slot's
 * field key; SlotValues turns such a key back into a value.
 */
#include "decoding/frame_record.h"

#include "decoding/line_scanner.h"

namespace orvens {

FrameRecord BuildFrameRecord(const FrameHit& hit)
{
    FrameRecord record;
    // Fills the TelemetryRecord base from BuildRecord first, then sets the FrameRecord's own
    // layout and stamp.
    static_cast<TelemetryRecord&>(record) = BuildRecord(hit);
    record.Layout = hit.Table->Layout;
    if (hit.Stamp)
        record.Stamp = *hit.Stamp;
    return record;
}

std::vector<FrameRecord> DecodeBeaconText(std::u16string_view text)
{
    std::vector<FrameRecord> records;
    ScanUtf16(text, [&records](const FrameHit& hit) { records.push_back(BuildFrameRecord(hit)); });
    return records;
}

std::vector<FrameRecord> DecodeBeaconText(std::string_view utf8Text)
{
    std::vector<FrameRecord> records;
    const auto onFrame = [&records](const FrameHit& hit) {
        records.push_back(BuildFrameRecord(hit));
    };
    Utf8LineScanner scanner;
    scanner.Feed(utf8Text, onFrame);
    // Without Finish, an unfinished UTF-8 sequence and a last line with no line end would yield no
    // frames.
    scanner.Finish(onFrame);
    return records;
}

std::optional<FrameRecord> RecordOfLine(std::u16string_view line, std::uint32_t index)
{
    std::optional<FrameRecord> found;
    std::uint32_t frame = 0;
    ScanUtf16(line, [&](const FrameHit& hit) {
        // The post-increment compares before counting, so index 0 takes the first frame the scan
        // hands over.
        if (frame++ == index)
            found = BuildFrameRecord(hit);
    });
    return found;
}

FrameMark MarkOfFrame(const FrameHit& hit)
{
    const LayoutTable& table = *hit.Table;
    FrameMark mark;
    mark.Layout = table.Layout;
    for (std::size_t slot = 0; slot < table.Slots.size(); ++slot)
        mark.Keys[slot] = static_cast<std::uint8_t>(FieldKey(table.Slots[slot].Source, hit.Frame));
    if (hit.Stamp) {
        mark.Second = hit.Stamp->Second;
        // Dates come from four-digit years: well inside 32 bits of days.
        if (hit.Stamp->HasDate())
            mark.Day = static_cast<std::int32_t>(hit.Stamp->Day);
    }
    return mark;
}

SlotValues::SlotValues(FrameLayout layout, int slot)
{
    const LayoutTable* table = TableOf(layout);
    // An unknown layout, or a slot outside 0..kSlotCount-1, leaves every value 0.
    if (!table || slot < 0 || slot >= kSlotCount)
        return;
    // Every key FieldKey can give gets its value up front, so a FrameMark key indexes the array
    // directly.
    for (int key = 0; key < kKeyCount; ++key)
        values_[std::size_t(key)] = SlotValue(table->Slots[std::size_t(slot)], key);
}

}  // namespace orvens
