/*
 * Turns decoded frames into CSV rows or JSON Lines objects, written straight through raw output
 * cursors. For each layout, every text a slot can show is made once per format and column choice
 * and shared by all formatters. A record then costs its own escaped texts plus one table lookup
 * and a fixed 32-byte copy per slot. WriteRecord reserves the layout's worst-case room in the
 * OutputBuffer before Write fills it, so the writers never check bounds. CSV has an optional safe
 * mode that escapes control characters as \xHH and puts an apostrophe before a leading formula
 * character.
 */
#include "records/record_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "decoding/display.h"
#include "decoding/frame_texts.h"
#include "decoding/short_text.h"

namespace orvens::records {

namespace {

constexpr char kHex[] = "0123456789abcdef";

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

// In a safe field CR and LF are escaped like every control character: only commas and quotes
// call for quotes.
template <class Char>
bool CsvNeedsQuotes(std::basic_string_view<Char> text, bool safe)
{
    for (const Char c : text) {
        if (c == ',' || c == '"' || (!safe && (c == '\r' || c == '\n')))
            return true;
    }
    return false;
}

// The C0 controls, DEL and the C1 range 0x80 to 0x9F.
inline bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Characters that spreadsheets read as the start of a formula; a safe field starting with one gets
// a leading apostrophe.
inline bool StartsFormula(char32_t c) { return c == U'=' || c == U'+' || c == U'-' || c == U'@'; }

// Always four bytes; callers pass only values up to 0xFF, so two hex digits suffice. For example,
// ESC (0x1B) gives \x1b.
inline char* PutEscapedControl(char* out, char32_t c)
{
    *out++ = '\\';
    *out++ = 'x';
    *out++ = kHex[c >> 4];
    *out++ = kHex[c & 0xF];
    return out;
}

// One field made of several texts, as if they were one.
char* WriteCsvPieces(char* out, std::initializer_list<std::u32string_view> pieces, bool safe)
{
    // Quoting is decided over all pieces together, since they form one field.
    bool quoted = false;
    for (const std::u32string_view piece : pieces)
        quoted = quoted || CsvNeedsQuotes(piece, safe);
    if (quoted)
        *out++ = '"';
    // Only the first non-empty piece's first character decides the apostrophe. When the field is
    // quoted, the apostrophe lands inside the quotes.
    if (safe) {
        for (const std::u32string_view piece : pieces) {
            if (piece.empty())
                continue;
            if (StartsFormula(piece.front()))
                *out++ = '\'';
            break;
        }
    }
    for (const std::u32string_view piece : pieces) {
        for (const char32_t c : piece) {
            // An embedded quote is doubled, as CSV requires.
            if (c == U'"')
                *out++ = '"';
            out = safe && IsControl(c) ? PutEscapedControl(out, c) : PutUtf8(out, c);
        }
    }
    if (quoted)
        *out++ = '"';
    return out;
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

// A uint64 has at most 20 decimal digits, so 20 bytes always hold it.
inline char* PutCount(char* out, std::uint64_t n) { return std::to_chars(out, out + 20, n).ptr; }

}  // namespace

char* WriteJsonText(char* out, std::u32string_view text)
{
    for (const char32_t c : text)
        out = PutJsonChar(out, c);
    return out;
}

// Bytes from 0x20 up pass unchanged, so multibyte UTF-8 sequences are copied as they are. Only
// ASCII controls, quote and backslash are escaped.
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

char* WriteCsvField(char* out, std::u32string_view text, bool safe)
{
    return WriteCsvPieces(out, {text}, safe);
}

// The same rules as WriteCsvPieces, applied byte by byte to UTF-8. The formula characters are
// ASCII, so testing the first byte is enough.
char* WriteCsvField(char* out, std::string_view utf8, bool safe)
{
    const bool quoted = CsvNeedsQuotes(utf8, safe);
    if (quoted)
        *out++ = '"';
    if (safe && !utf8.empty() && StartsFormula(static_cast<unsigned char>(utf8.front())))
        *out++ = '\'';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b == '"')
            *out++ = '"';
        if (safe && (b < 0x20 || b == 0x7F)) {
            out = PutEscapedControl(out, b);
            continue;
        }
        // U+0080..U+009F: C2 80..C2 9F.
        if (safe && b == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next <= 0x9F && next >= 0x80) {
                // The second byte of C2 80..C2 9F equals the code point, so U+0085 (C2 85) becomes
                // \x85 and both bytes are consumed.
                out = PutEscapedControl(out, next);
                ++i;
                continue;
            }
        }
        *out++ = static_cast<char>(b);
    }
    if (quoted)
        *out++ = '"';
    return out;
}

char* WriteNumber(char* out, double value, OutputFormat format)
{
    // JSON has no NaN or infinity. CSV gets whatever to_chars writes for them.
    if (format == OutputFormat::Jsonl && !std::isfinite(value))
        return Put(out, "null");
    return std::to_chars(out, out + kMaxNumber, value).ptr;
}

std::string JsonText(std::u32string_view text)
{
    // Sized for the worst case of every code point escaped, then shrunk to what was written.
    std::string out(text.size() * kMaxEscapedCodePoint, '\0');
    out.resize(static_cast<std::size_t>(WriteJsonText(out.data(), text) - out.data()));
    return out;
}

std::string CsvField(std::string_view utf8, bool safe)
{
    // Each byte needs at most four output bytes (\xHH), plus two quotes and an apostrophe.
    std::string out(utf8.size() * 4 + 3, '\0');
    out.resize(static_cast<std::size_t>(WriteCsvField(out.data(), utf8, safe) - out.data()));
    return out;
}

std::string NumberText(double value, OutputFormat format)
{
    char buffer[kMaxNumber];
    return std::string(buffer, WriteNumber(buffer, value, format));
}

namespace {

// The width of the fixed copy in PutText; it equals sizeof(Text).
constexpr std::size_t kCopyWidth = 32;

// How many keys a field's reading can give.
std::size_t KeyCount(const Field& field)
{
    switch (field.Kind) {
    case FieldKind::Byte:
    case FieldKind::Count: return 256;
    case FieldKind::Nibble:
    case FieldKind::Bit: return 16;
    case FieldKind::None: break;
    }
    return 1;
}

}  // namespace

namespace {

// A text of at most 31 bytes held in place, so that looking it up and copying it touch one
// cache line; a longer one (no layout has any) lives in the arena.
struct alignas(32) Text {
    // Marks a text held in Arena: Bytes then holds its offset and length as two uint32 values.
    static constexpr std::uint8_t kInArena = 0xFF;
    char Bytes[31] = {};
    std::uint8_t Size = 0;
};
// The 32-byte copy in PutText thus reads exactly one Text and never runs into the next.
static_assert(sizeof(Text) == kCopyWidth);

// Two texts side by side: a slot's number and display text for one key, or in CSV the
// numbers of two keys.
struct alignas(64) TextPair {
    // Each slot's entries start at an even index, so in JSON Lines a key's number (Half[0]) and
    // display text (Half[1]) share one 64-byte pair.
    Text Half[2];
};

}  // namespace

// Every text a slot can show, made once per layout: a slot's value depends only on the small
// key its field reads, so a record is written by looking its texts up.
struct RecordFormatter::LayoutTexts {
    std::vector<TextPair> Texts;
    std::string Arena;  // texts too long to hold in place
    // Where each slot's texts start, in texts; a key's text is at Start + key * Stride, its
    // display text (JSON Lines) one further. CSV: ",number" (nothing for a column left out);
    // JSON Lines: "number," and "\"display text\",".
    std::array<std::size_t, kSlotCount> Start{};
    std::size_t Stride = 1;
    // The output bytes a record of this layout can need, reserved before writing.
    std::size_t Room = 0;

    const Text& At(std::size_t index) const { return Texts[index / 2].Half[index % 2]; }
    // Texts shorter than 31 bytes, at most 30, are copied in place; longer ones are appended to
    // Arena.
    void Set(std::size_t index, std::string_view text)
    {
        Text& made = Texts[index / 2].Half[index % 2];
        if (text.size() < sizeof made.Bytes) {
            std::memcpy(made.Bytes, text.data(), text.size());
            made.Size = static_cast<std::uint8_t>(text.size());
            return;
        }
        const std::uint32_t where[2] = {static_cast<std::uint32_t>(Arena.size()),
                                        static_cast<std::uint32_t>(text.size())};
        std::memcpy(made.Bytes, where, sizeof where);
        made.Size = Text::kInArena;
        Arena += text;
    }
};

namespace {

inline char* PutText(char* out, const Text& text, const char* arena)
{
    // One fixed-width copy beats a call for these short texts; the room allows the overshoot.
    if (text.Size != Text::kInArena) [[likely]] {
        // The bytes past Size land beyond the returned cursor and are overwritten by what is
        // written next.
        std::memcpy(out, text.Bytes, kCopyWidth);
        return out + text.Size;
    }
    std::uint32_t where[2];
    std::memcpy(where, text.Bytes, sizeof where);
    std::memcpy(out, arena + where[0], where[1]);
    return out + where[1];
}

}  // namespace

// An `only` with no layout table is treated as None, so every slot keeps its column.
RecordFormatter::RecordFormatter(OutputFormat format, FrameLayout only, bool csvSafe,
                                 bool uncertain)
    : format_(format),
      only_(TableOf(only) ? only : FrameLayout::None),
      csvSafe_(csvSafe),
      uncertain_(uncertain)
{
}

std::unique_ptr<RecordFormatter::LayoutTexts> RecordFormatter::MakeTexts(
    const LayoutTable& table) const
{
    auto texts = std::make_unique<LayoutTexts>();
    const bool json = format_ == OutputFormat::Jsonl;
    texts->Stride = json ? 2 : 1;
    std::size_t count = 0;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        texts->Start[slot] = count;
        // Rounded up to even so that the next slot starts a fresh TextPair. Worked example: 256
        // keys in JSON take 256 * 2 + 1 = 513, which becomes 512; a source-less slot in CSV takes
        // 2.
        count += (KeyCount(table.Slots[slot].Source) * texts->Stride + 1) / 2 * 2;
    }
    texts->Texts.resize(count / 2);

    std::size_t room = 0;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const SlotDefinition& def = table.Slots[slot];
        // In CSV limited to one layout, a slot without a source has no column: its text stays
        // empty, matching the comma HeaderRow removes.
        const bool column =
            json || only_ == FrameLayout::None || def.Source.Kind != FieldKind::None;
        std::size_t longestValue = 0;
        std::size_t longestDisplay = 0;
        const std::size_t keys = KeyCount(def.Source);
        for (std::size_t key = 0; key < keys; ++key) {
            const std::size_t index = texts->Start[slot] + key * texts->Stride;
            const double value = SlotValue(def, static_cast<int>(key));
            char number[kMaxNumber + 2];
            char* p = number;
            if (column) {
                if (!json)
                    *p++ = ',';
                p = WriteNumber(p, value, format_);
                if (json)
                    *p++ = ',';
            }
            const std::string_view valueText(number, static_cast<std::size_t>(p - number));
            texts->Set(index, valueText);
            longestValue = std::max(longestValue, valueText.size());
            if (!json)
                continue;
            // A rule whose conversion fails leaves its box empty.
            const std::string display = DisplayText(def.Display, value, ".").value_or("");
            // Worst case of every byte escaped, plus two quotes and a comma.
            std::string quoted(display.size() * kMaxEscapedCodePoint + 3, '\0');
            char* q = quoted.data();
            *q++ = '"';
            q = WriteJsonText(q, display);
            *q++ = '"';
            *q++ = ',';
            quoted.resize(static_cast<std::size_t>(q - quoted.data()));
            texts->Set(index + 1, quoted);
            longestDisplay = std::max(longestDisplay, quoted.size());
        }
        // A record shows one key per slot, so the longest text of each slot is enough.
        room += longestValue + longestDisplay;
    }
    // The record's own texts at their longest escaped, its number and the fixed keys.
    constexpr std::size_t kLongestTexts =
        RxTimeText::kCapacity + TitleText::kCapacity + RawDataText::kCapacity;
    // The kCopyWidth term covers the overshoot of the last fixed-width copy.
    texts->Room = room + kCopyWidth + 128 + kLongestTexts * kMaxEscapedCodePoint + 24 +
                  ReceivedText::kCapacity + kLongestDatePrefix + 16;
    return texts;
}

// Every slot number and "title", with separators.
constexpr std::size_t kUncertaintyRoom = kSlotCount * 4 + 24;

std::size_t RecordFormatter::Room(const LayoutTable& table)
{
    return TextsOf(table).Room + (uncertain_ ? kUncertaintyRoom : 0);
}

// 3;7;title in CSV, ,"uncertain":[3,7,"title"] in JSON.
char* RecordFormatter::WriteUncertainty(char* p) const
{
    const bool json = format_ == OutputFormat::Jsonl;
    p = Put(p, json ? ",\"uncertain\":[" : ",");
    bool first = true;
    // Entries are separated by commas in JSON and by semicolons in CSV, which keeps the CSV column
    // one field.
    const auto separate = [&p, &first, json] {
        if (!first)
            *p++ = json ? ',' : ';';
        first = false;
    };
    // With no uncertainty set, JSON gets an empty list and CSV an empty field.
    if (uncertainty_) {
        int written = 0;
        for (const int slot : uncertainty_->Slots) {
            // Out-of-range slots are skipped before they are counted. The cap keeps repeated
            // entries within kUncertaintyRoom.
            if (slot < 0 || slot >= kSlotCount || ++written > kSlotCount)
                continue;
            separate();
            p = PutCount(p, static_cast<std::uint64_t>(slot));
        }
        if (uncertainty_->Title) {
            separate();
            p = Put(p, json ? "\"title\"" : "title");
        }
    }
    if (json)
        *p++ = ']';
    return p;
}

const RecordFormatter::LayoutTexts& RecordFormatter::TextsOf(const LayoutTable& table)
{
    // Each formatter caches a pointer per layout. On a miss, the table comes from process-wide
    // storage indexed by JSON-or-not, the only_ value and the layout.
    const LayoutTexts*& texts = texts_[IndexOf(table)];
    if (!texts) {
        // They depend only on the format, the columns and the layout.
        static std::once_flag made[2][kLayoutCount + 1][kLayoutCount];
        static std::unique_ptr<LayoutTexts> shared[2][kLayoutCount + 1][kLayoutCount];
        const std::size_t format = format_ == OutputFormat::Jsonl;
        const auto only = static_cast<std::size_t>(only_);
        const std::size_t layout = IndexOf(table);
        // call_once builds each table once even when several decoding threads ask at the same
        // time. The static storage keeps it alive for the process.
        std::call_once(made[format][only][layout],
                       [&] { shared[format][only][layout] = MakeTexts(table); });
        texts = shared[format][only][layout].get();
    }
    return *texts;
}

std::string RecordFormatter::HeaderRow() const
{
    std::string row = "record,layout,rx_time,title,raw_data";
    const LayoutTable* table = TableOf(only_);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        row += ',';
        // Without a chosen layout the slot columns are named slot_0, slot_1, and so on.
        if (!table) {
            row += "slot_";
            row += std::to_string(slot);
            continue;
        }
        const SlotDefinition& def = table->Slots[static_cast<std::size_t>(slot)];
        if (def.Source.Kind == FieldKind::None) {
            // Removes the comma just added, dropping the column, as MakeTexts does for such slots.
            row.pop_back();
            continue;
        }
        row += CsvField(CaptionWithUnit(def.Caption, def.Unit));
    }
    row += ",received";
    if (uncertain_)
        row += ",uncertain";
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

void RecordFormatter::WriteRecord(OutputBuffer& out, std::uint64_t number, const FrameHit& hit,
                                  std::string_view received)
{
    // Room for the worst case of this layout is reserved first, since Write never checks bounds.
    char* p = out.Room(out.Cursor(), Room(*hit.Table));
    out.Commit(Write(p, &number, hit, received));
}

// A null `number` leaves the record number's place empty. A non-null `receivedAt` receives where
// the received text starts in the output.
char* RecordFormatter::Write(char* p, const std::uint64_t* number, const FrameHit& hit,
                             std::string_view received, char** receivedAt)
{
    const LayoutTexts& texts = TextsOf(*hit.Table);
    return format_ == OutputFormat::Jsonl ? WriteJson(p, number, hit, texts, received, receivedAt)
                                          : WriteCsv(p, number, hit, texts, received, receivedAt);
}

char* RecordFormatter::WriteJson(char* p, const std::uint64_t* number, const FrameHit& hit,
                                 const LayoutTexts& texts, std::string_view received,
                                 char** receivedAt) const
{
    const LayoutTable& table = *hit.Table;
    const RecordTexts record = TextsOfFrame(hit);
    p = Put(p, "{\"record\":");
    if (number)
        p = PutCount(p, *number);
    p = Put(p, ",\"layout\":\"");
    *p++ = table.Letter;  // a capital letter: nothing to escape
    p = Put(p, "\",\"rx_time\":\"");
    p = WriteJsonText(p, record.RxTime);
    p = Put(p, "\",\"title\":\"");
    p = WriteJsonText(p, record.TitleStart);
    p = WriteJsonText(p, kTitleMiddle);
    p = WriteJsonText(p, record.Designation);
    p = WriteJsonText(p, kTitleEnd);
    p = Put(p, "\",\"raw_data\":\"");
    p = WriteJsonText(p, record.RawData);
    p = Put(p, "\",\"values\":[");
    // The keys' indices are kept so the display texts can be written in a second pass without
    // reading the fields again.
    std::array<std::size_t, kSlotCount> at;
    const char* arena = texts.Arena.data();
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const auto key = static_cast<std::size_t>(FieldKey(table.Slots[slot].Source, hit.Frame));
        // Stride 2: the number is at the even index, and the display text follows it.
        at[slot] = texts.Start[slot] + key * 2;
        p = PutText(p, texts.At(at[slot]), arena);
    }
    --p;  // no comma after the last
    p = Put(p, "],\"texts\":[");
    for (std::size_t slot = 0; slot < kSlotCount; ++slot)
        p = PutText(p, texts.At(at[slot] + 1), arena);
    // Drops the trailing comma of the last display text.
    --p;
    // Digits, "-", ":", ".", "T" and "Z" only: nothing to escape.
    if (received.empty() && !receivedAt) {
        p = Put(p, "],\"received\":null");
    } else {
        p = Put(p, "],\"received\":\"");
        if (receivedAt)
            *receivedAt = p;
        p = Put(p, received);
        *p++ = '"';
    }
    if (uncertain_)
        p = WriteUncertainty(p);
    return Put(p, "}\n");
}

char* RecordFormatter::WriteCsv(char* p, const std::uint64_t* number, const FrameHit& hit,
                                const LayoutTexts& texts, std::string_view received,
                                char** receivedAt) const
{
    const LayoutTable& table = *hit.Table;
    const RecordTexts record = TextsOfFrame(hit);
    // Without a number the first field is empty.
    if (number)
        p = PutCount(p, *number);
    *p++ = ',';
    *p++ = table.Letter;
    *p++ = ',';
    p = WriteCsvField(p, record.RxTime, csvSafe_);
    *p++ = ',';
    // The title's parts form one field, quoted and guarded as a whole.
    p = WriteCsvPieces(p, {record.TitleStart, kTitleMiddle, record.Designation, kTitleEnd},
                       csvSafe_);
    *p++ = ',';
    p = WriteCsvField(p, record.RawData, csvSafe_);
    const char* arena = texts.Arena.data();
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const auto key = static_cast<std::size_t>(FieldKey(table.Slots[slot].Source, hit.Frame));
        // Stride 1. Each text carries its own leading comma, so a left-out column adds nothing.
        p = PutText(p, texts.At(texts.Start[slot] + key), arena);
    }
    // Never a formula, a quote or a control character: the same in a safe field.
    *p++ = ',';
    if (receivedAt)
        *receivedAt = p;
    p = Put(p, received);
    // WriteUncertainty starts with its own comma.
    if (uncertain_)
        p = WriteUncertainty(p);
    *p++ = '\n';
    return p;
}

}  // namespace orvens::records
