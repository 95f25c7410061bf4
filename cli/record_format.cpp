/*
 * Turns decoded telemetry records into CSV rows or JSON Lines, written straight into room reserved
 * in an OutputBuffer. Write reserves a fixed room at the buffer's cursor, WriteJson or WriteCsv
 * fill it through raw pointer writes, and Commit takes the record up to the returned pointer. Each
 * slot's texts come from TextsOf: whole numbers 0 to 255 come from a table built once, and other
 * values are cached per layout, slot and raw byte or nibble, then refilled whenever the value's
 * bits differ. FormatSlot writes into per-slot scratch, so the views it hands out last only until
 * that slot is formatted again. The small writers never check bounds; they return the pointer past
 * what they wrote, and the callers size the room.
 */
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

// Encodes `c` in one to four UTF-8 bytes, so no code point takes more than four. For example,
// U+00E9 gives 0xC3 0xA9.
inline char* PutUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Surrogates have no UTF-8 form and become U+FFFD.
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
        // Values past U+10FFFF become U+FFFD too. It takes the three-byte branch, so the recursion
        // is one call deep.
        out = PutUtf8(out, 0xFFFD);
    }
    return out;
}

// Code points from 0x20 up, other than the quote and backslash, pass through as UTF-8. The rest
// get a backslash escape.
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

// A field needs quotes when it holds a comma, a quote, CR or LF. This works on both byte and
// code-point views.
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

// N - 1 leaves out the literal's terminating NUL.
template <std::size_t N>
inline char* Put(char* out, const char (&literal)[N])
{
    return Put(out, std::string_view(literal, N - 1));
}

// 20 characters is the most a uint64 takes: 18446744073709551615.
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

// Bytes from 0x80 up are copied as they are, so multibyte sequences pass unchanged. Only control
// bytes, the quote and the backslash are escaped.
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

// Each quote inside is doubled: a"b becomes "a""b". Quotes go around the field only when
// CsvNeedsQuotes asks for them.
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
    // JSON has no NaN or infinity, so those values become null. CSV gets whatever to_chars writes.
    if (format == OutputFormat::Jsonl && !std::isfinite(value))
        return Put(out, "null");
    // to_chars without a precision gives the shortest text that reads back as the same double.
    return std::to_chars(out, out + kMaxNumber, value).ptr;
}

std::string JsonText(std::u32string_view text)
{
    // The string is sized for every code point at its longest escape, then shrunk to what was
    // written.
    std::string out(text.size() * kMaxEscapedCodePoint, '\0');
    out.resize(static_cast<std::size_t>(WriteJsonText(out.data(), text) - out.data()));
    return out;
}

std::string CsvField(std::string_view utf8)
{
    // Worst case, every byte is a quote that is doubled, plus the two enclosing quotes.
    std::string out(utf8.size() * 2 + 2, '\0');
    out.resize(static_cast<std::size_t>(WriteCsvField(out.data(), utf8) - out.data()));
    return out;
}

std::string NumberText(double value, OutputFormat format)
{
    char buffer[kMaxNumber];
    return std::string(buffer, WriteNumber(buffer, value, format));
}

// The texts of one slot value. A slot sees few distinct values, each made from a byte or a
// nibble of the frame, so each is formatted once and reused, found by that byte or nibble.
struct RecordFormatter::CachedTexts {
    // A display text longer than this is not cached. TextsOf returns it straight from scratch.
    static constexpr std::size_t kDisplayCapacity = 13;

    // Bit pattern of the value the texts were made from. It is compared on lookup, so an entry is
    // used only for that exact value.
    std::uint64_t Bits = 0;
    // False until the first fill. This tells an unused entry apart from one made for a value whose
    // bits are all zero.
    bool Filled = false;
    std::uint8_t NumberSize = 0;
    std::uint8_t DisplaySize = 0;
    char Number[24];  // a shortest double is at most 24 characters
    char Display[kDisplayCapacity];
};

namespace {

// Only upper-case A to F count. A lower-case digit gives -1, which leaves the slot uncached.
int HexDigit(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A' + 10);
    return -1;
}

// One entry per index CacheIndex can return: 256 for two hex digits, 16 for one, and a single
// entry 0 for a field without a source.
std::size_t CacheSize(const Field& field)
{
    switch (field.Kind) {
    case FieldKind::Byte:
    case FieldKind::Count:
        return 256;
    case FieldKind::Nibble:
    case FieldKind::Bit:
        return 16;
    case FieldKind::None:
        break;
    }
    return 1;
}

// Where a slot's texts are kept: the raw byte or nibble its field holds, or -1 when the field
// is not plain hexadecimal digits (a short or garbled frame), which is formatted each time.
int CacheIndex(const Field& field, std::u32string_view raw)
{
    // The field's offset within RawData. For example, a Byte field over "3F" gives index 3 * 16 +
    // 15 = 63.
    const auto at = static_cast<std::size_t>(field.Position - LayoutTable::kDataStart);
    switch (field.Kind) {
    case FieldKind::Byte:
    case FieldKind::Count:
        if (at + 1 < raw.size()) {
            const int high = HexDigit(raw[at]);
            const int low = HexDigit(raw[at + 1]);
            if (high >= 0 && low >= 0)
                return high * 16 + low;
        }
        return -1;
    case FieldKind::Nibble:
    case FieldKind::Bit:
        return at < raw.size() ? HexDigit(raw[at]) : -1;
    case FieldKind::None:
        break;
    }
    return 0;
}

// 1 for layout B and 0 otherwise. This picks which half of cache_ a table uses.
std::size_t LayoutIndex(const LayoutTable& table) { return table.Layout == FrameLayout::B; }

}  // namespace

RecordFormatter::RecordFormatter(OutputFormat format, FrameLayout only)
    : format_(format), only_(only)
{
}

// Defined here, where CachedTexts is complete, so the cache's unique_ptr arrays can delete it.
RecordFormatter::~RecordFormatter() = default;

// Texts of the whole numbers 0 to 255, the values of every flag, nibble and plain byte slot.
struct SmallNumbers {
    std::array<std::array<char, 8>, 256> Whole{};
    std::array<std::array<char, 8>, 256> Fixed{};  // "0.00" with "."
    std::array<std::uint8_t, 256> WholeSize{};
    std::array<std::uint8_t, 256> FixedSize{};
    // Each whole number's bit pattern as a double. TextsOf compares against it to reject values
    // that only truncate to a whole number, and -0.
    std::array<std::uint64_t, 256> Bits{};

    // For i = 42: Whole is "42", Fixed is "42.00", and the sizes are 2 and 5.
    SmallNumbers()
    {
        for (int i = 0; i < 256; ++i) {
            const auto n = static_cast<std::size_t>(i);
            char* end = std::to_chars(Whole[n].data(), Whole[n].data() + 8, i).ptr;
            WholeSize[n] = static_cast<std::uint8_t>(end - Whole[n].data());
            std::memcpy(Fixed[n].data(), Whole[n].data(), WholeSize[n]);
            std::memcpy(Fixed[n].data() + WholeSize[n], ".00", 3);
            FixedSize[n] = static_cast<std::uint8_t>(WholeSize[n] + 3);
            Bits[n] = std::bit_cast<std::uint64_t>(static_cast<double>(i));
        }
    }
};

const SmallNumbers& Small()
{
    // A function-local static, built once on first use; C++ makes that first construction
    // thread-safe.
    static const SmallNumbers numbers;
    return numbers;
}

RecordFormatter::SlotTexts RecordFormatter::TextsOf(const LayoutTable& table, int slot,
                                                    const TelemetryRecord& record)
{
    const auto s = static_cast<std::size_t>(slot);
    const SlotDefinition& def = table.Slots[s];
    const double value = record.Value[s];
    const auto bits = std::bit_cast<std::uint64_t>(value);

    // Whole numbers 0..255 (the bits compare keeps -0 out) need no lookup at all.
    if (value >= 0 && value < 256) {
        // The truncation maps 3.5 to 3. The bits of 3.0 differ from those of 3.5, so 3.5 falls
        // through to the cache.
        const auto n = static_cast<std::size_t>(value);
        const SmallNumbers& small = Small();
        if (small.Bits[n] == bits) {
            const std::string_view number(small.Whole[n].data(), small.WholeSize[n]);
            // CSV uses only the number, so the display text is left empty.
            if (format_ != OutputFormat::Jsonl)
                return {number, {}};
            switch (def.Display.Kind) {
            case DisplayKind::Status:
                // A Status slot shows First for 1 and Second for any other whole number, 0
                // included.
                return {number, n == 1 ? def.Display.First : def.Display.Second};
            case DisplayKind::Number:
                // A Number slot shows two decimals: 7 gives "7.00".
                return {number, {small.Fixed[n].data(), small.FixedSize[n]}};
            case DisplayKind::Whole32:
            case DisplayKind::Whole16:
                return {number, number};
            }
        }
    }

    const int index = CacheIndex(def.Source, record.RawData.View());
    // A field that is not plain hexadecimal is formatted into scratch each time.
    if (index < 0)
        return FormatSlot(def, slot, value);
    // Entries are allocated the first time a layout's slot is cached.
    std::unique_ptr<CachedTexts[]>& texts = cache_[LayoutIndex(table) * kSlotCount + s];
    if (!texts)
        texts.reset(new CachedTexts[CacheSize(def.Source)]);
    CachedTexts& entry = texts[static_cast<std::size_t>(index)];
    // The value is checked too, so that the texts always belong to it.
    if (!entry.Filled || entry.Bits != bits) {
        const SlotTexts made = FormatSlot(def, slot, value);
        // Too long for an entry: the texts are returned from scratch, and the entry keeps what it
        // held.
        if (made.Display.size() > CachedTexts::kDisplayCapacity)
            return made;
        entry.Filled = true;
        entry.Bits = bits;
        std::memcpy(entry.Number, made.Number.data(), made.Number.size());
        entry.NumberSize = static_cast<std::uint8_t>(made.Number.size());
        std::memcpy(entry.Display, made.Display.data(), made.Display.size());
        entry.DisplaySize = static_cast<std::uint8_t>(made.Display.size());
    }
    // The views point into the entry and stay valid until that entry is refilled.
    return {{entry.Number, entry.NumberSize}, {entry.Display, entry.DisplaySize}};
}

RecordFormatter::SlotTexts RecordFormatter::FormatSlot(const SlotDefinition& def, int slot,
                                                       double value)
{
    const auto s = static_cast<std::size_t>(slot);
    // The number goes into this slot's scratch. The display text is made only for JSON Lines.
    char* const first = numberScratch_[s].data();
    const std::string_view number(first, static_cast<std::size_t>(WriteNumber(first, value, format_) - first));
    std::string& display = displayScratch_[s];
    display.clear();
    if (format_ == OutputFormat::Jsonl) {
        // A rule whose conversion fails leaves its box empty.
        if (auto text = DisplayText(def.Display, value, "."))
            display = std::move(*text);
    }
    return {number, display};
}

std::string RecordFormatter::HeaderRow() const
{
    // With no single layout chosen, the slot columns are slot_0, slot_1 and so on. With one
    // layout, they are its captions with units.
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
            // Removes the comma just added, so a slot without a source leaves no column. WriteCsv
            // skips the same slots.
            row.pop_back();
            continue;
        }
        row += CsvField(CaptionWithUnit(def.Caption, def.Unit));
    }
    return row;
}

void RecordFormatter::WriteHeader(OutputBuffer& out) const
{
    // JSON Lines has no header row.
    if (format_ != OutputFormat::Csv)
        return;
    out.Append(HeaderRow());
    out.Append("\n");
}

void RecordFormatter::WriteRecord(OutputBuffer& out, std::uint64_t number,
                                  const LayoutTable& table, const TelemetryRecord& record)
{
    Write(out, &number, table, record);
}

void RecordFormatter::WriteUnnumberedRecord(OutputBuffer& out, const LayoutTable& table,
                                            const TelemetryRecord& record)
{
    // Writes nothing where the record number would go.
    Write(out, nullptr, table, record);
}

void RecordFormatter::Write(OutputBuffer& out, const std::uint64_t* number,
                            const LayoutTable& table, const TelemetryRecord& record)
{
    // Reserves kRecordRoom bytes from the cursor, which is enough for everything except long
    // display texts. Commit then takes the record up to `p`.
    char* p = out.Room(out.Cursor(), kRecordRoom);
    p = format_ == OutputFormat::Jsonl ? WriteJson(out, p, number, table, record)
                                       : WriteCsv(p, number, table, record);
    out.Commit(p);
}

char* RecordFormatter::WriteJson(OutputBuffer& out, char* p, const std::uint64_t* number,
                                 const LayoutTable& table, const TelemetryRecord& record)
{
    p = Put(p, "{\"record\":");
    if (number)
        p = PutCount(p, *number);
    p = Put(p, table.Layout == FrameLayout::A ? std::string_view(",\"layout\":\"A\",\"rx_time\":\"")
                                              : std::string_view(",\"layout\":\"B\",\"rx_time\":\""));
    p = WriteJsonText(p, record.RxTime.View());
    p = Put(p, "\",\"title\":\"");
    p = WriteJsonText(p, record.Title.View());
    p = Put(p, "\",\"raw_data\":\"");
    p = WriteJsonText(p, record.RawData.View());
    p = Put(p, "\",\"values\":[");
    // The numbers and the texts go into separate arrays, so the texts are kept until the numbers
    // are written. Each slot is formatted once per record, so each view stays valid until it is
    // used.
    std::array<std::string_view, kSlotCount> displays;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const SlotTexts texts = TextsOf(table, slot, record);
        displays[static_cast<std::size_t>(slot)] = texts.Display;
        if (slot > 0)
            *p++ = ',';
        p = Put(p, texts.Number);
    }
    p = Put(p, "],\"texts\":[");
    for (const std::string_view display : displays) {
        // Display texts are digits, signs and the layouts' words; only an absurd value makes
        // one longer than the room a record gets.
        p = out.Room(p, display.size() * kMaxEscapedCodePoint + 8);
        *p++ = '"';
        p = WriteJsonText(p, display);
        *p++ = '"';
        *p++ = ',';
    }
    // Steps back over the comma that followed the last text.
    --p;  // no comma after the last
    return Put(p, "]}\n");
}

char* RecordFormatter::WriteCsv(char* p, const std::uint64_t* number, const LayoutTable& table,
                                const TelemetryRecord& record)
{
    if (number)
        p = PutCount(p, *number);
    p = Put(p, table.Layout == FrameLayout::A ? std::string_view(",A,") : std::string_view(",B,"));
    p = WriteCsvField(p, record.RxTime.View());
    *p++ = ',';
    p = WriteCsvField(p, record.Title.View());
    *p++ = ',';
    p = WriteCsvField(p, record.RawData.View());
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // With a chosen layout, slots without a source are skipped to match HeaderRow. With none,
        // every slot is written under its slot_N column.
        if (only_ != FrameLayout::None &&
            table.Slots[static_cast<std::size_t>(slot)].Source.Kind == FieldKind::None)
            continue;
        *p++ = ',';
        p = Put(p, TextsOf(table, slot, record).Number);
    }
    *p++ = '\n';
    return p;
}

}  // namespace orvens::cli
