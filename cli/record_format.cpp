#include "cli/record_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "decoding/beacon_pass.h"
#include "decoding/display.h"

namespace orvens::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

inline char* PutUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out = PutUtf8(out, 0xFFFD);
    }
    return out;
}

inline char* PutJsonChar(char* out, char32_t c)
{
    if (c >= 0x20 && c != U'"' && c != U'\\')
        return PutUtf8(out, c);
    *out++ = '\\';
    switch (c) {
    case U'"': *out++ = '"'; break;
    case U'\\': *out++ = '\\'; break;
    case U'\b': *out++ = 'b'; break;
    case U'\f': *out++ = 'f'; break;
    case U'\n': *out++ = 'n'; break;
    case U'\r': *out++ = 'r'; break;
    case U'\t': *out++ = 't'; break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = kHex[c >> 4];
        *out++ = kHex[c & 0xF];
    }
    return out;
}

template <class Char>
bool CsvNeedsQuotes(std::basic_string_view<Char> text)
{
    for (const Char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

inline char* Put(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

template <std::size_t N>
inline char* Put(char* out, const char (&literal)[N])
{
    return Put(out, std::string_view(literal, N - 1));
}

inline char* PutCount(char* out, std::uint64_t n)
{
    return std::to_chars(out, out + 20, n).ptr;
}

// Enough for a record's fixed parts: the header texts at their longest escaped, and every
// value at its longest. Display texts that do not fit a cache entry ask for room themselves.
constexpr std::size_t kRecordRoom =
    128 + (5 + 18 + 20) * kMaxEscapedCodePoint + kSlotCount * (kMaxNumber + 4) * 2;

}  // namespace

char* WriteJsonText(char* out, std::u32string_view text)
{
    for (const char32_t c : text)
        out = PutJsonChar(out, c);
    return out;
}

char* WriteJsonText(char* out, std::string_view utf8)
{
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b != '"' && b != '\\')
            *out++ = ch;
        else
            out = PutJsonChar(out, b);
    }
    return out;
}

char* WriteCsvField(char* out, std::u32string_view text)
{
    const bool quoted = CsvNeedsQuotes(text);
    if (quoted)
        *out++ = '"';
    for (const char32_t c : text) {
        if (c == U'"')
            *out++ = '"';
        out = PutUtf8(out, c);
    }
    if (quoted)
        *out++ = '"';
    return out;
}

char* WriteCsvField(char* out, std::string_view utf8)
{
    const bool quoted = CsvNeedsQuotes(utf8);
    if (quoted)
        *out++ = '"';
    for (const char ch : utf8) {
        if (ch == '"')
            *out++ = '"';
        *out++ = ch;
    }
    if (quoted)
        *out++ = '"';
    return out;
}

char* WriteNumber(char* out, double value, OutputFormat format)
{
    if (format == OutputFormat::Jsonl && !std::isfinite(value))
        return Put(out, "null");
    return std::to_chars(out, out + kMaxNumber, value).ptr;
}

std::string JsonText(std::u32string_view text)
{
    std::string out(text.size() * kMaxEscapedCodePoint, '\0');
    out.resize(static_cast<std::size_t>(WriteJsonText(out.data(), text) - out.data()));
    return out;
}

std::string CsvField(std::string_view utf8)
{
    std::string out(utf8.size() * 2 + 2, '\0');
    out.resize(static_cast<std::size_t>(WriteCsvField(out.data(), utf8) - out.data()));
    return out;
}

std::string NumberText(double value, OutputFormat format)
{
    char buffer[kMaxNumber];
    return std::string(buffer, WriteNumber(buffer, value, format));
}

// The texts of one slot value, kept because a slot sees few distinct values (every one comes
// from a byte or a nibble), so each is formatted once instead of once per record.
struct RecordFormatter::ValueTexts {
    static constexpr std::size_t kDisplayCapacity = 29;

    std::uint64_t Bits = 0;
    bool Filled = false;
    std::uint8_t NumberSize = 0;
    std::uint8_t DisplaySize = 0;  // only for JSON Lines
    bool DisplayTooLong = false;
    char Number[24];
    char Display[kDisplayCapacity];
};

namespace {

constexpr std::size_t kCacheWays = 512;  // per layout and slot

std::size_t LayoutIndex(const LayoutTable& table) { return table.Layout == FrameLayout::B; }

}  // namespace

RecordFormatter::RecordFormatter(OutputFormat format, FrameLayout only)
    : format_(format), only_(only), cache_(new ValueTexts[2 * kSlotCount * kCacheWays])
{
}

RecordFormatter::~RecordFormatter() = default;

const RecordFormatter::ValueTexts& RecordFormatter::TextsOf(const LayoutTable& table, int slot,
                                                            double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::size_t way = (bits * 0x9E3779B97F4A7C15ull) >> 55;  // 9 bits
    ValueTexts& entry =
        cache_[(LayoutIndex(table) * kSlotCount + static_cast<std::size_t>(slot)) * kCacheWays + way];
    if (entry.Filled && entry.Bits == bits)
        return entry;

    entry.Filled = true;
    entry.Bits = bits;
    entry.NumberSize = static_cast<std::uint8_t>(WriteNumber(entry.Number, value, format_) - entry.Number);
    entry.DisplaySize = 0;
    entry.DisplayTooLong = false;
    if (format_ == OutputFormat::Jsonl) {
        // A rule whose conversion fails leaves its box empty.
        const std::string display =
            DisplayText(table.Slots[static_cast<std::size_t>(slot)].Display, value, ".")
                .value_or(std::string());
        if (display.size() <= ValueTexts::kDisplayCapacity) {
            std::memcpy(entry.Display, display.data(), display.size());
            entry.DisplaySize = static_cast<std::uint8_t>(display.size());
        } else {
            entry.DisplayTooLong = true;
        }
    }
    return entry;
}

std::string RecordFormatter::HeaderRow() const
{
    std::string row = "record,layout,rx_time,title,raw_data";
    const LayoutTable* table = TableOf(only_);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        row += ',';
        if (!table) {
            row += "slot_";
            row += std::to_string(slot);
            continue;
        }
        const SlotDefinition& def = table->Slots[static_cast<std::size_t>(slot)];
        if (def.Source.Kind == FieldKind::None) {
            row.pop_back();
            continue;
        }
        row += CsvField(CaptionWithUnit(def.Caption, def.Unit));
    }
    return row;
}

void RecordFormatter::WriteHeader(OutputBuffer& out) const
{
    if (format_ != OutputFormat::Csv)
        return;
    out.Append(HeaderRow());
    out.Append("\n");
}

void RecordFormatter::WriteRecord(OutputBuffer& out, std::uint64_t number,
                                  const LayoutTable& table, const TelemetryRecord& record)
{
    char* p = out.Room(out.Cursor(), kRecordRoom);
    p = format_ == OutputFormat::Jsonl ? WriteJson(out, p, number, table, record)
                                       : WriteCsv(out, p, number, table, record);
    out.Commit(p);
}

char* RecordFormatter::WriteJson(OutputBuffer& out, char* p, std::uint64_t number,
                                 const LayoutTable& table, const TelemetryRecord& record)
{
    p = Put(p, "{\"record\":");
    p = PutCount(p, number);
    p = Put(p, table.Layout == FrameLayout::A ? std::string_view(",\"layout\":\"A\",\"rx_time\":\"")
                                              : std::string_view(",\"layout\":\"B\",\"rx_time\":\""));
    p = WriteJsonText(p, record.RxTime.View());
    p = Put(p, "\",\"title\":\"");
    p = WriteJsonText(p, record.Title.View());
    p = Put(p, "\",\"raw_data\":\"");
    p = WriteJsonText(p, record.RawData.View());
    p = Put(p, "\",\"values\":[");

    const ValueTexts* texts[kSlotCount];
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const ValueTexts& t = TextsOf(table, slot, record.Value[static_cast<std::size_t>(slot)]);
        texts[slot] = &t;
        if (slot > 0)
            *p++ = ',';
        p = Put(p, std::string_view(t.Number, t.NumberSize));
    }
    p = Put(p, "],\"texts\":[");
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const ValueTexts& t = *texts[slot];
        if (slot > 0)
            *p++ = ',';
        *p++ = '"';
        if (t.DisplayTooLong) {
            const double value = record.Value[static_cast<std::size_t>(slot)];
            const std::string display =
                DisplayText(table.Slots[static_cast<std::size_t>(slot)].Display, value, ".")
                    .value_or(std::string());
            p = out.Room(p, display.size() * kMaxEscapedCodePoint + 16);
            p = WriteJsonText(p, display);
        } else {
            p = Put(p, std::string_view(t.Display, t.DisplaySize));
        }
        *p++ = '"';
    }
    return Put(p, "]}\n");
}

char* RecordFormatter::WriteCsv(OutputBuffer&, char* p, std::uint64_t number,
                                const LayoutTable& table, const TelemetryRecord& record)
{
    p = PutCount(p, number);
    p = Put(p, table.Layout == FrameLayout::A ? std::string_view(",A,") : std::string_view(",B,"));
    p = WriteCsvField(p, record.RxTime.View());
    *p++ = ',';
    p = WriteCsvField(p, record.Title.View());
    *p++ = ',';
    p = WriteCsvField(p, record.RawData.View());
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (only_ != FrameLayout::None &&
            table.Slots[static_cast<std::size_t>(slot)].Source.Kind == FieldKind::None)
            continue;
        const ValueTexts& t = TextsOf(table, slot, record.Value[static_cast<std::size_t>(slot)]);
        *p++ = ',';
        p = Put(p, std::string_view(t.Number, t.NumberSize));
    }
    *p++ = '\n';
    return p;
}

}  // namespace orvens::cli
