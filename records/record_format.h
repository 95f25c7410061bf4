#pragma once
// How decoded records are written: JSON Lines objects or CSV rows, each record under the
// rules of the layout that decoded it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/layouts.h"
#include "decoding/line_scanner.h"
#include "decoding/telemetry_record.h"
#include "records/output_buffer.h"

namespace orvens::records {

enum class OutputFormat { Csv, Jsonl };

// The slots of a record decoded from audio whose field holds a doubtful character (numbered
// from 0), and whether its title does.
struct Uncertainty {
    std::vector<int> Slots;
    bool Title = false;
};

// Bytes a writer below may need per code point, and per number.
inline constexpr std::size_t kMaxEscapedCodePoint = 6;  // \u001F
inline constexpr std::size_t kMaxNumber = 32;

// The inside of a JSON string: quotes, backslashes and control characters escaped, and code
// points UTF-8 cannot carry (lone surrogates, anything above U+10FFFF) as U+FFFD. Returns the
// end of what was written.
char* WriteJsonText(char* out, std::u32string_view text);
char* WriteJsonText(char* out, std::string_view utf8);  // for texts already in UTF-8

// A CSV field: quoted, with inner quotes doubled, when it holds a comma, quote, CR or LF.
// With `safe`, a field that a spreadsheet would take for a formula (one that starts with =, +,
// - or @) gets a leading ', and control characters (U+0000..U+001F, U+007F..U+009F) are
// written as \xNN, so that a terminal shows them rather than obeys them.
char* WriteCsvField(char* out, std::u32string_view text, bool safe = false);
char* WriteCsvField(char* out, std::string_view utf8, bool safe = false);

// The shortest text that reads back as exactly `value`. JSON has no infinities or NaN: those
// become null there.
char* WriteNumber(char* out, double value, OutputFormat format);

// Convenience forms for tests and headers.
std::string JsonText(std::u32string_view text);
std::string CsvField(std::string_view utf8, bool safe = false);
std::string NumberText(double value, OutputFormat format);

// Writes records one after the other, straight from the frames the scanner finds. `only`
// limits CSV columns to the captions of that layout; FrameLayout::None (or a layout without a
// table) gives generic slot columns. `csvSafe` writes the texts taken from the log as safe CSV
// fields.
class RecordFormatter {
public:
    // `uncertain` adds the last column and key, `uncertain`, for runs that decode audio.
    RecordFormatter(OutputFormat format, FrameLayout only, bool csvSafe = false,
                    bool uncertain = false);
    ~RecordFormatter() = default;
    RecordFormatter(const RecordFormatter&) = delete;
    RecordFormatter& operator=(const RecordFormatter&) = delete;

    void WriteHeader(OutputBuffer& out) const;  // the CSV header row; nothing for JSON Lines
    // `received` is the record's received time (ISO 8601), empty when unknown.
    void WriteRecord(OutputBuffer& out, std::uint64_t number, const FrameHit& hit,
                     std::string_view received = {});
    // For a writer that numbers records later: the number belongs this many bytes after the
    // record's start.
    std::size_t NumberPosition() const { return format_ == OutputFormat::Jsonl ? 10 : 0; }

    // For writers with their own buffer: Room() bytes at `p` suffice for a record of the
    // layout, and Write() returns the end of what it wrote. `number` may be null. With
    // `receivedAt`, it is set to where the received text starts (a date may be put in front of
    // it later).
    std::size_t Room(const LayoutTable& table);
    char* Write(char* p, const std::uint64_t* number, const FrameHit& hit,
                std::string_view received = {}, char** receivedAt = nullptr);

    // The CSV column names: "record", "layout", "rx_time", "title", "raw_data", then one per
    // slot written, then "received" (and "uncertain").
    std::string HeaderRow() const;

    // What the records written from now on hold as doubtful; null: nothing (a text log's).
    void SetUncertainty(const Uncertainty* uncertainty) { uncertainty_ = uncertainty; }

private:
    struct LayoutTexts;
    const LayoutTexts& TextsOf(const LayoutTable& table);
    std::unique_ptr<LayoutTexts> MakeTexts(const LayoutTable& table) const;
    char* WriteJson(char* p, const std::uint64_t* number, const FrameHit& hit,
                    const LayoutTexts& texts, std::string_view received, char** receivedAt) const;
    char* WriteCsv(char* p, const std::uint64_t* number, const FrameHit& hit,
                   const LayoutTexts& texts, std::string_view received, char** receivedAt) const;

    OutputFormat format_;
    FrameLayout only_;
    bool csvSafe_;
    bool uncertain_;
    const Uncertainty* uncertainty_ = nullptr;
    char* WriteUncertainty(char* p) const;
    // Made on a layout's first record, once for every formatter of the same format and
    // columns, whichever thread asks first.
    std::array<const LayoutTexts*, kLayoutCount> texts_{};  // by the table's place
};

}  // namespace orvens::records
