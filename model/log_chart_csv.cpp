/*
 * Writes a log's chart data as CSV in two passes. Read scans every frame once and spools each row
 * of the wanted layout to a file, prefixed by one byte telling what time the row carries, because
 * only the finished scan decides which axis the layout gets. Write then replays the spool, drops
 * the rows that axis cannot place, and hands the CSV out in pieces of about 64 KiB. Read opens the
 * spool and must come first.
 */
#include "model/log_chart_csv.h"

#include <string>

#include "decoding/frame_record.h"
#include "decoding/line_scanner.h"
#include "decoding/reception_time.h"

namespace orvens {

namespace {

constexpr std::size_t kPiece = 1 << 16;

// What a row's time holds, its spool line's first byte: an axis of times of day places the
// rows from Stamped up, a date axis only the Dated ones.
enum RowTime : char { NoStamp = '0', Stamped = '1', Dated = '2' };

}  // namespace

bool LogChartCsv::Read(const TextPieces& pieces, FrameLayout wanted, std::span<const int> chosen,
                       QString* error)
{
    if (!spool_.open()) {
        *error = spool_.errorString();
        return false;
    }
    layout_ = wanted;
    slots_.clear();
    for (const int slot : chosen) {
        if (slot >= 0 && slot < kSlotCount)
            slots_.push_back(slot);
    }
    std::vector<SlotValues> values;
    std::vector<double> row;
    TimeKinds kinds;
    MarkDays days;
    ReceptionClock clock;
    std::string rows;
    rows.reserve(kPiece + 1024);
    bool kept = true;
    const auto keep = [this, &rows, &kept] {
        kept = kept && spool_.write(rows.data(), qint64(rows.size())) == qint64(rows.size());
        rows.clear();
    };
    ForEachLine(pieces, [&](std::u16string_view line) {
        ScanUtf16(line, [&](const FrameHit& hit) {
            ++frames_;
            // The clock takes the stamp of every frame, of any layout, so each received text
            // follows from all the stamps before it.
            const ReceptionClock::Reading reading = clock.Take(hit.Stamp);
            const FrameMark mark = MarkOfFrame(hit);
            days.Take(mark);
            // With FrameLayout::None wanted, the first frame's layout becomes the charted one, and
            // the slot readers are made as soon as it is known.
            if (layout_ == FrameLayout::None)
                layout_ = mark.Layout;
            if (values.empty() && layout_ != FrameLayout::None) {
                for (const int slot : slots_)
                    values.emplace_back(layout_, slot);
            }
            kinds.Take(mark, layout_);
            if (mark.Layout != layout_)
                return;
            ++ofLayout_;
            // The prefix is chosen per row before the axis is known; Write later compares it with
            // the least kind that axis needs.
            rows += mark.Second < 0                     ? NoStamp
                    : days.Day == FrameMark::kNoDay     ? Stamped
                                                        : Dated;
            row.clear();
            for (std::size_t s = 0; s < slots_.size(); ++s)
                row.push_back(values[s][mark.Keys[std::size_t(slots_[s])]]);
            AppendChartCsvRow(rows, reading.Text.View(), frames_, row);
            if (rows.size() >= kPiece)
                keep();
        });
    });
    keep();
    time_ = kinds.Time();
    if (!kept || !spool_.flush()) {
        *error = spool_.errorString();
        return false;
    }
    return true;
}

bool LogChartCsv::Write(const std::function<bool(std::string_view)>& write)
{
    // Prefix bytes rise '0' < '1' < '2', so a date axis keeps only '2' rows and a time-of-day axis
    // keeps '1' and '2'.
    const char least = time_ == ChartTime::Date        ? Dated
                       : time_ == ChartTime::TimeOfDay ? Stamped
                                                       : NoStamp;
    std::string csv = ChartCsvHeader(layout_, slots_);
    if (!spool_.seek(0))
        return false;
    std::string carried;  // a row that the last piece read ends in
    std::vector<char> piece(kPiece);
    for (;;) {
        const qint64 got = spool_.read(piece.data(), qint64(piece.size()));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        // A read may end in the middle of a row; its unfinished tail stays in carried until its
        // newline arrives with a later piece.
        carried.append(piece.data(), std::size_t(got));
        std::size_t start = 0;
        for (std::size_t end; (end = carried.find('\n', start)) != std::string::npos;
             start = end + 1) {
            // The copy starts after the prefix byte and takes the newline along: row "1a,5\n" with
            // start 0 and end 4 appends "a,5\n".
            if (carried[start] >= least)
                csv.append(carried, start + 1, end - start);
        }
        carried.erase(0, start);
        if (csv.size() >= kPiece) {
            if (!write(csv))
                return false;
            csv.clear();
        }
    }
    return write(csv);
}

}  // namespace orvens
