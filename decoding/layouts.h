#pragma once
// Frame layouts as data: for every layout its marker, letter, header geometry and frame length,
// and for every slot its caption, unit, field, conversion and display rule. One small
// interpreter turns a frame text into slot values: each field is read as a small integer
// (FieldKey), and a slot's value depends on that integer alone (SlotValue), so callers may keep
// whatever they make of a value by its key.
//
// Everything else that depends on the layouts (the scanner's markers and their order, text
// capacities, the output's caches and letters, the command line's choices) is derived from the
// list of tables, kLayoutTables; adding a layout is adding a table to it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "decoding/conversions.h"
#include "decoding/display.h"

namespace orvens {

inline constexpr int kSlotCount = 21;

// The layout of a frame: the n-th table of kLayoutTables is FrameLayout n; 0 is no layout.
enum class FrameLayout : std::int16_t { None = 0, A = 1, B = 2 };

// Where a slot's raw number comes from in the frame text.
enum class FieldKind {
    None,    // the layout does not write this slot
    Byte,    // HexField(position, 2)
    Nibble,  // HexField(position, 1)
    Bit,     // NibbleBit(position, mask)
    Count,   // CountField(position)
};

struct Field {
    FieldKind Kind = FieldKind::None;
    int Position = 0;
    int Mask = 0;

    // Characters the field reads: 2 for Byte and Count, 1 for Nibble and Bit.
    constexpr int Width() const
    {
        return Kind == FieldKind::None                               ? 0
               : Kind == FieldKind::Byte || Kind == FieldKind::Count ? 2
                                                                     : 1;
    }
};

constexpr Field Byte(int position) { return {FieldKind::Byte, position, 0}; }
constexpr Field Nibble(int position) { return {FieldKind::Nibble, position, 0}; }
constexpr Field Bit(int position, int mask) { return {FieldKind::Bit, position, mask}; }
constexpr Field Count(int position) { return {FieldKind::Count, position, 0}; }
inline constexpr Field NotWritten{};

struct SlotDefinition {
    const char* Caption;
    const char* Unit;  // "" when the layout gives the slot no unit
    Field Source;
    double (*Convert)(double raw);  // nullptr: the raw number is the value
    DisplayRule Display;
};

// A record's title: the frame's first TitleStartLength characters, kTitleMiddle, the
// designation, kTitleEnd.
inline constexpr std::u32string_view kTitleMiddle = U" ( ORVEN ";
inline constexpr std::u32string_view kTitleEnd = U")";

// Positions count the frame text's characters from 1, the marker's first.
struct LayoutTable {
    FrameLayout Layout;
    char Letter;  // names the layout in the output and on the command line
    std::u32string_view Marker;
    int TitleStartLength;     // frame characters that start the title
    int DesignationPosition;  // the designation runs from here ...
    int DesignationEnd;       // ... to here
    int DataStart;            // the data characters run from here ...
    int FrameLength;          // ... to here; characters after it are ignored
    std::array<SlotDefinition, kSlotCount> Slots;

    constexpr int DataLength() const { return FrameLength - DataStart + 1; }
    constexpr int DesignationLength() const { return DesignationEnd - DesignationPosition + 1; }
    constexpr int TitleLength() const
    {
        return TitleStartLength + static_cast<int>(kTitleMiddle.size()) + DesignationLength() +
               static_cast<int>(kTitleEnd.size());
    }
};

}  // namespace orvens

#include "decoding/layout_tables.h"
#ifdef ORVENS_TEST_LAYOUTS
// A test build's own tables, kTestLayoutTables, to prove that a new layout needs nothing but
// its table.
#include ORVENS_TEST_LAYOUTS
#endif

namespace orvens {

namespace detail {

template <std::size_t N, std::size_t M>
constexpr std::array<const LayoutTable*, N + M> Joined(
    const std::array<const LayoutTable*, N>& first, const std::array<const LayoutTable*, M>& second)
{
    std::array<const LayoutTable*, N + M> all{};
    std::copy(first.begin(), first.end(), all.begin());
    std::copy(second.begin(), second.end(), all.begin() + N);
    return all;
}

}  // namespace detail

// The layouts in the order a line's markers are tried: each layout's marker is looked for in
// the line cut at the frame of the layout before it that was found.
#ifdef ORVENS_TEST_LAYOUTS
inline constexpr auto kLayoutTables = detail::Joined(kProductionLayoutTables, kTestLayoutTables);
#else
inline constexpr auto kLayoutTables = kProductionLayoutTables;
#endif
inline constexpr std::size_t kLayoutCount = kLayoutTables.size();

// The table of a layout; nullptr for FrameLayout::None or a layout without a table.
constexpr const LayoutTable* TableOf(FrameLayout layout)
{
    const auto n = static_cast<std::size_t>(layout);
    return n >= 1 && n <= kLayoutCount ? kLayoutTables[n - 1] : nullptr;
}

// The table's place in kLayoutTables, 0 for the first.
constexpr std::size_t IndexOf(const LayoutTable& table)
{
    return static_cast<std::size_t>(table.Layout) - 1;
}

// The longest of a size over all tables.
template <class Size>
constexpr int LongestOf(Size size)
{
    int longest = 0;
    for (const LayoutTable* table : kLayoutTables)
        longest = std::max(longest, size(*table));
    return longest;
}

// The longest frame any layout reads, in characters from the marker, and the longest title and
// data characters of any frame.
inline constexpr int kLongestFrame = LongestOf([](const LayoutTable& t) { return t.FrameLength; });
inline constexpr int kLongestTitle =
    LongestOf([](const LayoutTable& t) { return t.TitleLength(); });
inline constexpr int kLongestData = LongestOf([](const LayoutTable& t) { return t.DataLength(); });

// Why a table cannot work, or nullptr when it can: header and fields inside the frame, one bit
// per mask, captions and status words where the display needs them, a marker the working line
// can hold that no other marker overlaps, and its place in the list.
constexpr const char* ProblemOf(const LayoutTable& table, std::size_t index)
{
    if (table.Layout != static_cast<FrameLayout>(index + 1))
        return "FrameLayout does not match the table's place in the list";
    if (table.Letter < 'A' || table.Letter > 'Z')
        return "the letter is not a capital letter";
    if (table.Marker.empty())
        return "no marker";
    for (const char32_t c : table.Marker) {
        // The working line is upper-cased without spaces; the colon starts reception times.
        if (c <= U' ' || c >= 0x7F || c == U':' || (c >= U'a' && c <= U'z'))
            return "the marker holds a character the working line never holds there";
    }
    if (table.TitleStartLength < 0 || table.TitleStartLength >= table.DataStart)
        return "the title's start is not within the header";
    if (table.DesignationPosition <= static_cast<int>(table.Marker.size()) ||
        table.DesignationEnd < table.DesignationPosition || table.DesignationEnd >= table.DataStart)
        return "the designation is not between the marker and the data";
    if (table.DataStart > table.FrameLength)
        return "no data characters";
    if (table.FrameLength > 255)
        return "the frame is longer than a short text holds";
    bool letterTaken = false;
    bool markerClashes = false;
    for (std::size_t other = 0; other < kLayoutCount; ++other) {
        const LayoutTable& o = *kLayoutTables[other];
        if (other == index)
            continue;
        letterTaken = letterTaken || o.Letter == table.Letter;
        // A marker inside another, or one whose end starts another, would let two frames
        // claim the same characters.
        if (o.Marker.find(table.Marker) != o.Marker.npos ||
            table.Marker.find(o.Marker) != table.Marker.npos)
            markerClashes = true;
        for (std::size_t n = 1; n < table.Marker.size(); ++n) {
            if (o.Marker.starts_with(table.Marker.substr(n)))
                markerClashes = true;
        }
        for (std::size_t n = 1; n < o.Marker.size(); ++n) {
            if (table.Marker.starts_with(o.Marker.substr(n)))
                markerClashes = true;
        }
    }
    if (letterTaken)
        return "another table has the same letter";
    if (markerClashes)
        return "the marker overlaps another table's marker";
    for (const SlotDefinition& slot : table.Slots) {
        if (!slot.Caption || !slot.Unit || !slot.Display.First || !slot.Display.Second)
            return "a slot text is missing";
        const Field& f = slot.Source;
        if (f.Kind == FieldKind::None) {
            if (*slot.Unit != '\0')
                return "a slot the layout does not write has a unit";
            continue;
        }
        if (*slot.Caption == '\0')
            return "a written slot has no caption";
        if (f.Position < table.DataStart || f.Position + f.Width() - 1 > table.FrameLength)
            return "a field lies outside the data characters";
        const bool oneBit = f.Mask == 1 || f.Mask == 2 || f.Mask == 4 || f.Mask == 8;
        if (f.Kind == FieldKind::Bit ? !oneBit : f.Mask != 0)
            return "a mask is not one bit of a bit field";
        if (slot.Display.Kind == DisplayKind::Status) {
            if (*slot.Display.First == '\0' || *slot.Display.Second == '\0')
                return "a status rule lacks a word";
            if (*slot.Unit != '\0')
                return "a status word has a unit";
        }
    }
    return nullptr;
}

constexpr bool AllTablesWork()
{
    for (std::size_t i = 0; i < kLayoutCount; ++i) {
        if (ProblemOf(*kLayoutTables[i], i))
            return false;
    }
    return true;
}
static_assert(kLayoutCount >= 1 && AllTablesWork(),
              "a layout table is broken: the layout table test names the fault");

// The field's hexadecimal reading: 0..255 for Byte and Count, 0..15 for Nibble and Bit, 0 for
// a slot the layout does not write.
inline int FieldKey(const Field& field, FrameText frame)
{
    switch (field.Kind) {
    case FieldKind::Byte:
    case FieldKind::Count: return HexFieldKey(frame, field.Position, 2);
    case FieldKind::Nibble:
    case FieldKind::Bit: return HexFieldKey(frame, field.Position, 1);
    case FieldKind::None: break;
    }
    return 0;
}
inline constexpr int kKeyCount = 256;  // keys are below this

// The slot's value for a key FieldKey gave.
double SlotValue(const SlotDefinition& slot, int key);

// Slot values of one frame; slots the layout does not write are 0.
std::array<double, kSlotCount> DecodeFields(const LayoutTable& table, FrameText frame);

}  // namespace orvens
