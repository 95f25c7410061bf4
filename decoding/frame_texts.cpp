/*
 * Cuts a frame's title start, designation and data out of its text by the table's 1-based
 * positions. It joins them with the decoded slot values into a TelemetryRecord, and it formats
 * slot captions with their units.
 */
#include "decoding/frame_texts.h"

#include <string>

namespace orvens {

namespace {

// Positions count from 1. A start past the text gives an empty view, and substr clips the length:
// a 20-character frame gives only 8 data characters from DataStart 13.
std::u32string_view Piece(std::u32string_view text, int position, int length)
{
    const auto start = static_cast<std::size_t>(position - 1);
    if (start >= text.size())
        return {};
    return text.substr(start, static_cast<std::size_t>(length));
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

std::string CaptionWithUnit(std::string_view caption, std::string_view unit)
{
    // "Volt  " with "V" gives "Volt [V]". A caption of only blanks, or an empty one, finds npos
    // and keeps nothing.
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
