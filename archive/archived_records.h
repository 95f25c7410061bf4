#pragma once
// Archived frames written as orvens-decode writes a log's records, with one more column (or
// key) last: `stations`, who heard each frame.

#include <cstdint>
#include <string>

#include "archive/reception.h"
#include "records/record_format.h"

namespace orvens::archive {

class ArchivedRecordWriter {
public:
    ArchivedRecordWriter(records::OutputFormat format, FrameLayout only, bool csvSafe,
                         records::OutputBuffer& out);

    void WriteHeader();
    // Numbered from 1 in the order written. A frame of a layout this build does not know is
    // left out.
    void Write(const ArchivedFrame& frame);

private:
    records::OutputFormat format_;
    bool csvSafe_;
    records::RecordFormatter formatter_;
    records::OutputBuffer& out_;
    std::uint64_t number_ = 0;
    std::string line_;
};

}  // namespace orvens::archive
