/*
 * Turns scanned frames into records. Each hit goes through Decode, which takes the frame's layout,
 * counts the frame and fills the store's record for that count from BuildRecord. BuildRecord cuts
 * the frame into pieces at the table's positions. The panel queries read captions and units from
 * the table of the latest layout.
 */
#include "decoding/beacon_pass.h"

#include <limits>
#include <string>

namespace orvens {

namespace {

std::u32string_view Piece(std::u32string_view text, int position, int length)
{
    // Positions count from 1. A position of 0 or less wraps to a huge start in the cast and gives
    // an empty view, like a start past the end.
    const auto start = static_cast<std::size_t>(position - 1);
    if (start >= text.size())
        return {};
    return text.substr(start, static_cast<std::size_t>(length));
}

void Decode(DecodingState& state, const FrameHit& hit)
{
    state.CurrentLayout = hit.Table->Layout;
    if (state.RecordCount < std::numeric_limits<std::int32_t>::max())
        ++state.RecordCount;
    // Record gives null for a count the store cannot hold, so the frame stays counted but
    // unstored.
    if (TelemetryRecord* record = state.Store.Record(state.RecordCount))
        *record = BuildRecord(hit);
}

}  // namespace

RecordTexts TextsOfFrame(const FrameHit& hit)
{
    const LayoutTable& table = *hit.Table;
    return {hit.RxTime, Piece(hit.Frame, 1, table.TitleStartLength),
            Piece(hit.Frame, table.DesignationPosition, table.DesignationLength()),
            Piece(hit.Frame, table.DataStart, table.DataLength())};
}

TelemetryRecord BuildRecord(const FrameHit& hit)
{
    // The record's texts are sized for every table's pieces: nothing is cut off.
    const RecordTexts texts = TextsOfFrame(hit);
    TelemetryRecord record;
    record.RxTime.Append(texts.RxTime);
    record.Title.Append(texts.TitleStart);
    record.Title.Append(kTitleMiddle);
    record.Title.Append(texts.Designation);
    record.Title.Append(kTitleEnd);
    record.RawData.Append(texts.RawData);
    record.Value = DecodeFields(*hit.Table, hit.Frame);
    return record;
}

void DecodeBeaconText(DecodingState& state, std::u16string_view text)
{
    ScanUtf16(text, [&state](const FrameHit& hit) { Decode(state, hit); });
}

void DecodeBeaconText(DecodingState& state, std::string_view utf8Text)
{
    const auto onFrame = [&state](const FrameHit& hit) { Decode(state, hit); };
    // A fresh scanner for each call, fed and then finished, so nothing carries over from one text
    // to the next.
    Utf8LineScanner scanner;
    scanner.Feed(utf8Text, onFrame);
    scanner.Finish(onFrame);
}

std::optional<std::string_view> PanelCaption(const DecodingState& state, int slot)
{
    const LayoutTable* table = TableOf(state.CurrentLayout);
    // No layout decoded yet, or a slot outside 0 to kSlotCount - 1, gives nothing.
    if (!table || slot < 0 || slot >= kSlotCount)
        return std::nullopt;
    return table->Slots[static_cast<std::size_t>(slot)].Caption;
}

std::optional<std::string_view> PanelUnit(const DecodingState& state, int slot)
{
    const LayoutTable* table = TableOf(state.CurrentLayout);
    if (!table || slot < 0 || slot >= kSlotCount)
        return std::nullopt;
    return table->Slots[static_cast<std::size_t>(slot)].Unit;
}

std::string CaptionWithUnit(std::string_view caption, std::string_view unit)
{
    // For example, "Temp  " with unit "C" gives "Temp [C]", and an all-blank caption becomes
    // empty.
    const auto end = caption.find_last_not_of(' ');
    std::string text(caption.substr(0, end == caption.npos ? 0 : end + 1));
    if (!unit.empty()) {
        text += " [";
        text += unit;
        text += ']';
    }
    return text;
}

}  // namespace orvens
