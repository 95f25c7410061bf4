/*
 * Writes archived frames in a decoder's log format: each frame's first reception is formatted as a
 * numbered record by RecordFormatter, then the line is reopened to append who heard it. CSV gets a
 * `stations` column of space-separated names, and JSONL gets a `stations` array key.
 */
#include "archive/archived_records.h"

namespace orvens::archive {

using records::OutputFormat;

ArchivedRecordWriter::ArchivedRecordWriter(OutputFormat format, FrameLayout only, bool csvSafe,
                                           records::OutputBuffer& out)
    : format_(format), csvSafe_(csvSafe), formatter_(format, only, csvSafe), out_(out)
{
}

void ArchivedRecordWriter::WriteHeader()
{
    // JSONL has no header; only CSV gets one.
    if (format_ == OutputFormat::Csv)
        out_.Append(formatter_.HeaderRow() + ",stations\n");
}

void ArchivedRecordWriter::Write(const ArchivedFrame& frame)
{
    const LayoutTable* table = TableOf(frame.First.Layout);
    // The number is raised only after this check, so skipped frames leave no gap in the numbering.
    if (!table)
        return;
    const std::u32string characters = CodePointsOf(frame.First.Frame);
    const std::u32string rxTime = CodePointsOf(frame.First.RxTime);
    const FrameHit hit{table, characters, rxTime, nullptr};
    ++number_;
    // `line_` is sized to the formatter's upper bound, then cut back to where it stopped writing.
    line_.resize(formatter_.Room(*table));
    char* end = formatter_.Write(line_.data(), &number_, hit, frame.First.ReceivedText);
    line_.resize(static_cast<std::size_t>(end - line_.data()));
    // Both formats end a record with a line end, JSON's object with "}" before it.
    line_.pop_back();
    if (format_ == OutputFormat::Jsonl) {
        // `{...,"x":1}\n` becomes `{...,"x":1,"stations":["A","B"]}\n`, with the closing brace
        // taken off and put back after the array.
        line_.pop_back();
        line_ += ",\"stations\":[";
        for (std::size_t i = 0; i < frame.Stations.size(); ++i) {
            if (i > 0)
                line_ += ',';
            line_ += '"';
            line_ += records::JsonText(CodePointsOf(frame.Stations[i]));
            line_ += '"';
        }
        line_ += "]}\n";
    } else {
        std::string stations;
        for (const std::string& station : frame.Stations) {
            if (!stations.empty())
                stations += ' ';
            stations += station;
        }
        line_ += ',';
        // All stations go into one field, joined by spaces and quoted as CsvField decides for
        // `csvSafe_`.
        line_ += records::CsvField(stations, csvSafe_);
        line_ += '\n';
    }
    out_.Append(line_);
}

}  // namespace orvens::archive
