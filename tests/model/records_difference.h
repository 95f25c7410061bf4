#pragma once
// What the records model holds against the one-pass decoding of the same text, for the tests
// that edit a text at random and compare after every change.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QString>

#include "decoding/frame_record.h"
#include "decoding/layouts.h"
#include "decoding/reception_time.h"
#include "decoding/short_text.h"
#include "model/text_records.h"

namespace orvens::tests {

inline std::u16string U16(const QString& text) { return text.toStdU16String(); }

inline std::string Describe(const FrameRecord& r)
{
    std::string text = "layout " + std::to_string(int(r.Layout)) + " title " +
                       ToUtf8(r.Title.View()) + " raw " + ToUtf8(r.RawData.View()) + " time " +
                       ToUtf8(r.RxTime.View()) + " values";
    for (double v : r.Value)
        text += " " + std::to_string(v);
    return text;
}

// Empty when the model's records are the reference's, else what differs first: the count,
// the counts per layout, and a sample of records (the ends and some between).
inline std::string Difference(const TextRecords& records, const std::vector<FrameRecord>& reference,
                              std::mt19937& random)
{
    const auto count = std::int64_t(reference.size());
    if (records.RecordCount() != count)
        return "RecordCount " + std::to_string(records.RecordCount()) + " instead of " +
               std::to_string(count);
    for (const LayoutTable* table : kLayoutTables) {
        const auto of =
            std::count_if(reference.begin(), reference.end(),
                          [table](const FrameRecord& r) { return r.Layout == table->Layout; });
        if (records.CountOf(table->Layout) != of)
            return std::string("CountOf ") + table->Letter;
    }
    // Received times as one clock running over the whole text reads them.
    std::vector<std::string> received;
    received.reserve(reference.size());
    ReceptionClock clock;
    for (const FrameRecord& r : reference)
        received.push_back(r.Stamp ? std::string(clock.Take(&*r.Stamp).Text.View())
                                   : std::string());
    std::vector<std::int64_t> sample{1, 2, count - 1, count};
    for (int i = 0; i < 12 && count > 0; ++i)
        sample.push_back(std::uniform_int_distribution<std::int64_t>(1, count)(random));
    for (const std::int64_t n : sample) {
        if (n < 1 || n > count)
            continue;
        const FrameRecord& expected = reference[std::size_t(n - 1)];
        const std::optional<FrameRecord> got = records.Record(n);
        if (!got || !(*got == expected))
            return "record " + std::to_string(n) + ": " + (got ? Describe(*got) : "none") +
                   " instead of " + Describe(expected);
        if (records.LayoutOf(n) != expected.Layout)
            return "layout of record " + std::to_string(n);
        if (records.Received(n) != received[std::size_t(n - 1)])
            return "received of record " + std::to_string(n) + ": " + records.Received(n) +
                   " instead of " + received[std::size_t(n - 1)];
    }
    return {};
}

}  // namespace orvens::tests
