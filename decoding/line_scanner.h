#pragma once
// Finds the beacon frames of one line while its characters stream past, keeping only the few
// characters a record needs, so that a line of any length is decoded in bounded memory.
//
// The working line is the line upper-cased character by character with every space removed;
// positions count its code points from 1. The layouts are tried in the order of kLayoutTables,
// each in the line cut at the frame the layout before it found: a layout's frame starts at the
// first occurrence of its marker from that cut on, and the line yields at most one frame per
// layout. A frame's reception time is the five characters from two before the first ":" from
// that cut on (the line's start for the first frame). Beside it, a frame gets the line's first
// date and time stamp when that stands ahead of the frame's marker (reception_time.h).

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "decoding/layouts.h"
#include "decoding/reception_time.h"
#include "decoding/short_text.h"
#include "decoding/telemetry_record.h"

namespace orvens {

using FrameCapture = ShortText<kLongestFrame>;

struct FrameHit {
    const LayoutTable* Table;
    std::u32string_view Frame;  // up to the table's frame length, from the marker
    std::u32string_view RxTime;
    const ReceptionStamp* Stamp = nullptr;  // the line's stamp ahead of the marker, if any
};

// Upper case that never changes the length: one code point in, one out.
char32_t UpperCaseOf(char32_t c);

namespace scanning {

inline constexpr std::size_t kMarkerCharacters = [] {
    std::size_t n = 0;
    for (const LayoutTable* table : kLayoutTables)
        n += table->Marker.size();
    return n;
}();

// What the scanner needs of the markers, worked out from the tables once: an automaton that
// follows every marker at once, one table step per character, and the characters that can
// neither start a marker nor a reception time.
struct Markers {
    static constexpr std::size_t kStates = kMarkerCharacters + 1;  // 0: nothing matched
    static_assert(kStates <= 255, "states are kept in one byte");

    // The class of each ASCII character: 0 for those no marker holds.
    std::array<std::uint8_t, 128> ClassOf{};
    // The state after a character of each class.
    std::array<std::array<std::uint8_t, kMarkerCharacters + 1>, kStates> Next{};
    // 1 + the place of the table whose marker ends in the state; 0 for the others.
    std::array<std::uint8_t, kStates> Found{};
    // Printable ASCII that neither starts a marker nor a reception time, in either case.
    std::array<bool, 256> Plain{};
    // The start all markers share, if any: a cheaper test of where one may begin.
    std::u32string_view Stem;
};

constexpr Markers MakeMarkers()
{
    Markers m;
    std::size_t classes = 1;
    for (const LayoutTable* table : kLayoutTables) {
        for (const char32_t c : table->Marker) {
            if (m.ClassOf[c] == 0)
                m.ClassOf[c] = static_cast<std::uint8_t>(classes++);
        }
    }
    // The markers' trie (0 where there is no branch), then each state's step on a mismatch
    // from the longest marker start that the matched characters end with.
    std::array<std::array<std::uint8_t, kMarkerCharacters + 1>, Markers::kStates> trie{};
    std::size_t states = 1;
    for (std::size_t j = 0; j < kLayoutCount; ++j) {
        std::size_t state = 0;
        for (const char32_t c : kLayoutTables[j]->Marker) {
            std::uint8_t& child = trie[state][m.ClassOf[c]];
            if (child == 0)
                child = static_cast<std::uint8_t>(states++);
            state = child;
        }
        m.Found[state] = static_cast<std::uint8_t>(j + 1);
    }
    std::array<std::uint8_t, Markers::kStates> fallback{};
    std::array<std::uint8_t, Markers::kStates> queue{};
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = 0;
    while (head < tail) {
        const std::size_t state = queue[head++];
        for (std::size_t a = 0; a < classes; ++a) {
            const std::uint8_t child = trie[state][a];
            if (child != 0) {
                fallback[child] = state == 0 ? 0 : m.Next[fallback[state]][a];
                m.Next[state][a] = child;
                queue[tail++] = child;
            } else {
                m.Next[state][a] = state == 0 ? 0 : m.Next[fallback[state]][a];
            }
        }
    }

    for (int b = 0x21; b < 0x7F; ++b)
        m.Plain[static_cast<std::size_t>(b)] = b != ':';
    for (const LayoutTable* table : kLayoutTables) {
        const char32_t first = table->Marker.front();
        m.Plain[first] = false;
        if (first >= U'A' && first <= U'Z')
            m.Plain[first - U'A' + U'a'] = false;
    }
    m.Stem = kLayoutTables[0]->Marker;
    for (const LayoutTable* table : kLayoutTables) {
        std::size_t n = 0;
        while (n < m.Stem.size() && n < table->Marker.size() && m.Stem[n] == table->Marker[n])
            ++n;
        m.Stem = m.Stem.substr(0, n);
    }
    return m;
}

inline constexpr Markers kMarkers = MakeMarkers();

}  // namespace scanning

class LineScanner {
public:
    // Inlined into the line loops: it runs once per character of every pass.
    [[gnu::always_inline]] inline void Feed(char32_t c)
    {
        if (c < 0x80) {
            // Without a branch: log text mixes letters and digits at random.
            c -= static_cast<char32_t>(c - U'a' < 26) << 5;
        } else {
            c = UpperCaseOf(c);
        }
        if (c == U' ') {
            if (stamp_.Active())
                stamp_.Feed(c, position_);
            return;
        }
        ++position_;
        if (stamp_.Active())
            stamp_.Feed(c, position_);

        // The character first extends what earlier characters started ...
        if (capturing_ != 0)
            ExtendCaptures(c);

        // ... then may start something itself.
        if (c == U':')
            StartRxTimes();
        if (marker_ != 0 || MayStartMarker(c))
            MatchMarkers(c);

        prev2_ = prev1_;
        prev1_ = c;
    }

    // Most of a log is printable ASCII that neither starts a marker nor a reception time. While
    // no marker is half matched and at most one frame takes characters, such bytes only move
    // the position and extend that frame: this takes a run of them at once from [p, end) and
    // returns where it stopped.
    template <class Unit>
    const Unit* FeedPlainRun(const Unit* p, const Unit* end)
    {
        if (marker_ != 0 || stamp_.Reading())
            return p;
        Frame* frame = nullptr;
        if (capturing_ != 0) {
            if ((capturing_ & (capturing_ - 1)) != 0 || (capturing_ & kTextBits) == 0)
                return p;
            frame = &frames_[static_cast<std::size_t>(std::countr_zero(capturing_)) - 1];
        }
        // Characters the frame still takes, counted here rather than read back from it.
        std::size_t room = frame ? frame->length - frame->text.Size() : 0;
        std::uint64_t position = position_;
        char32_t prev1 = prev1_;
        char32_t prev2 = prev2_;
        const Unit* const start = p;
        for (; p != end; ++p) {
            const auto b = static_cast<std::make_unsigned_t<Unit>>(*p);
            if (b == ' ')
                continue;
            if (b >= 0x80 || !scanning::kMarkers.Plain[b])
                break;
            const bool lower = static_cast<unsigned>(b - 'a') < 26u;
            const char32_t c = char32_t{b} - (static_cast<char32_t>(lower) << 5);
            ++position;
            if (room != 0) {
                frame->text.Append(c);
                if (--room == 0)
                    capturing_ = 0;
            }
            prev2 = prev1;
            prev1 = c;
        }
        position_ = position;
        prev1_ = prev1;
        prev2_ = prev2;
        stamp_.Passed(start, p);
        return p;
    }

    // Ends the line and hands its frames to `onFrame` in the order of the tables.
    template <class OnFrame>
    void EndLine(OnFrame&& onFrame)
    {
        std::size_t cut = 0;
        if (frameCount_ != 0)
            stamp_.EndLine();
        const ReceptionStamp* const stamp = stamp_.Found();
        for (std::size_t j = 0; frameCount_ != 0 && j < kLayoutCount; ++j) {
            if (!(found_[j] & (1u << cut)))
                continue;
            const std::size_t k = frameAfter_[j][cut];
            const RxTime& time = cut == 0 ? whole_ : frames_[cut - 1].time;
            onFrame(FrameHit{kLayoutTables[j], frames_[k].text.View(), time.Text(),
                             stamp && stamp_.End() < frames_[k].start ? stamp : nullptr});
            cut = k + 1;
        }
        Reset();
    }

private:
    // A frame of a layout, found after one cut or more. Each layout finds at most one frame per
    // cut, and each frame is a cut for the layouts after it: 2^n - 1 frames at most.
    static constexpr std::size_t kMaxFrames = (std::size_t{1} << kLayoutCount) - 1;
    static constexpr std::size_t kCuts = kMaxFrames + 1;  // the line's start, then each frame
    static_assert(kLayoutCount <= 4, "what a line may hold is kept as bits of one word");

    struct RxTime {
        bool found = false;
        bool failed = false;
        RxTimeText text;

        // `position` is the colon's position in the text the search runs over. True when the
        // text goes on taking characters.
        bool Start(std::uint64_t position, char32_t prev1, char32_t prev2)
        {
            if (found)
                return false;  // only the first colon counts
            found = true;
            if (position < 3) {
                failed = true;  // the five characters would start before the line
                return false;
            }
            text.Append(prev2);
            text.Append(prev1);
            text.Append(U':');
            return true;
        }
        // False once the five characters are complete.
        bool Extend(char32_t c)
        {
            text.Append(c);
            return text.Size() < RxTimeText::kCapacity;
        }
        void Reset()
        {
            found = false;
            failed = false;
            text.Clear();
        }
        std::u32string_view Text() const
        {
            return found && !failed ? text.View() : std::u32string_view{};
        }
    };

    struct Frame {
        FrameCapture text;
        std::size_t length = 0;   // the table's frame length
        std::uint64_t start = 0;  // the marker's position
        bool cutsLater = false;   // a later layout is looked for from here
        RxTime time;              // the first colon from the marker on

        // False once the frame is complete.
        bool Extend(char32_t c)
        {
            text.Append(c);
            return text.Size() < length;
        }
    };

    // Most characters of a log extend nothing: the texts still taking characters are kept as
    // bits so that those characters cost one test. Bit 0 is the line's reception time, then
    // one bit per frame's text, then one per frame's reception time.
    static constexpr unsigned kWholeBit = 1;
    static constexpr unsigned TextBit(std::size_t k) { return 2u << k; }
    static constexpr unsigned TimeBit(std::size_t k) { return 2u << (kMaxFrames + k); }
    static constexpr unsigned kTextBits = ((1u << kMaxFrames) - 1) << 1;
    static_assert(1 + 2 * kMaxFrames <= 32);

    static bool MayStartMarker(char32_t c)
    {
        using scanning::kMarkers;
        if constexpr (!kMarkers.Stem.empty())
            return c == kMarkers.Stem.front();
        else
            return c < 0x80 && kMarkers.Next[0][kMarkers.ClassOf[c]] != 0;
    }

    void MatchMarkers(char32_t c)
    {
        using scanning::kMarkers;
        marker_ = kMarkers.Next[marker_][c < 0x80 ? kMarkers.ClassOf[c] : 0];
        if (const std::uint8_t found = kMarkers.Found[marker_])
            FoundMarker(found - 1u);
    }

    // Layout j's marker ends here: its first occurrence after every cut still waiting for one.
    // Once per frame: kept out of the character loop.
    [[gnu::noinline]] void FoundMarker(std::size_t j)
    {
        const unsigned waiting = waiting_[j];
        if (waiting == 0)
            return;
        const std::size_t k = frameCount_++;
        const LayoutTable& table = *kLayoutTables[j];
        Frame& frame = frames_[k];
        frame.text.Clear();
        frame.text.Append(table.Marker);
        frame.length = static_cast<std::size_t>(table.FrameLength);
        frame.start = position_ - table.Marker.size() + 1;
        frame.cutsLater = j + 1 < kLayoutCount;
        frame.time.Reset();
        capturing_ |= TextBit(k);
        for (unsigned cuts = waiting; cuts != 0; cuts &= cuts - 1)
            frameAfter_[j][static_cast<std::size_t>(std::countr_zero(cuts))] =
                static_cast<std::uint8_t>(k);
        found_[j] |= waiting;
        waiting_[j] = 0;
        for (std::size_t later = j + 1; later < kLayoutCount; ++later)
            waiting_[later] |= 1u << (k + 1);
    }

    [[gnu::always_inline]] void ExtendCaptures(char32_t c)
    {
        if ((capturing_ & kWholeBit) && !whole_.Extend(c))
            capturing_ &= ~kWholeBit;
        for (unsigned bits = capturing_ & ~kWholeBit; bits != 0; bits &= bits - 1) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(bits)) - 1;
            if (bit < kMaxFrames) {
                if (!frames_[bit].Extend(c))
                    capturing_ &= ~TextBit(bit);
            } else if (!frames_[bit - kMaxFrames].time.Extend(c)) {
                capturing_ &= ~TimeBit(bit - kMaxFrames);
            }
        }
    }

    [[gnu::noinline]] void StartRxTimes()
    {
        if (whole_.Start(position_, prev1_, prev2_))
            capturing_ |= kWholeBit;
        for (std::size_t k = 0; k < frameCount_; ++k) {
            Frame& frame = frames_[k];
            if (frame.cutsLater && frame.time.Start(position_ - frame.start + 1, prev1_, prev2_))
                capturing_ |= TimeBit(k);
        }
    }

    // Only what a line's decoding reads; the texts' characters past their sizes do not count.
    void Reset()
    {
        position_ = 0;
        prev1_ = 0;
        prev2_ = 0;
        marker_ = 0;
        capturing_ = 0;
        if (frameCount_ != 0) {
            frameCount_ = 0;
            waiting_.fill(1u);  // every layout waits for its marker after the line's start
            found_ = {};
        }
        whole_.Reset();
        stamp_.Reset();
    }

    unsigned capturing_ = 0;
    std::uint8_t marker_ = 0;  // how far the markers are matched: 0 not at all
    std::uint64_t position_ = 0;
    char32_t prev1_ = 0;
    char32_t prev2_ = 0;
    std::size_t frameCount_ = 0;
    // Per layout: the cuts (bit 0 the line's start, bit k + 1 frame k) still waiting for its
    // marker, those that found it, and the frame each found.
    std::array<unsigned, kLayoutCount> waiting_ = [] {
        std::array<unsigned, kLayoutCount> all{};
        all.fill(1u);
        return all;
    }();
    std::array<unsigned, kLayoutCount> found_{};
    std::array<std::array<std::uint8_t, kCuts>, kLayoutCount> frameAfter_{};
    RxTime whole_;  // first colon of the line
    StampSearch stamp_;
    std::array<Frame, kMaxFrames> frames_{};
};

// Splits UTF-16 text into lines (CR LF, a lone CR and a lone LF each end one) and scans each.
// An empty text has no lines. A lone surrogate counts as one character.
template <class OnFrame>
void ScanUtf16(std::u16string_view text, OnFrame&& onFrame)
{
    if (text.empty())
        return;
    LineScanner scanner;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        if (text[i] < 0x80) {
            const char16_t* const run = text.data() + i;
            i += static_cast<std::size_t>(scanner.FeedPlainRun(run, text.data() + size) - run);
            if (i == size)
                break;
        }
        const char16_t unit = text[i++];
        if (unit == u'\r' || unit == u'\n') {
            if (unit == u'\r' && i < size && text[i] == u'\n')
                ++i;
            scanner.EndLine(onFrame);
            continue;
        }
        char32_t c = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i < size && text[i] >= 0xDC00 &&
            text[i] <= 0xDFFF) {
            c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                (static_cast<char32_t>(text[i]) - 0xDC00);
            ++i;
        }
        scanner.Feed(c);
    }
    scanner.EndLine(onFrame);
}

// Decodes UTF-8 one byte at a time. Bytes that are not UTF-8 become U+FFFD, one for each
// maximal ill-formed part.
class Utf8Decoder {
public:
    // Hands each finished code point to `put`.
    template <class Put>
    [[gnu::always_inline]] inline void Feed(unsigned char b, Put&& put)
    {
        if (pending_ > 0) {
            if (b >= low_ && b <= high_) {
                codePoint_ = (codePoint_ << 6) | (b & 0x3Fu);
                low_ = 0x80;
                high_ = 0xBF;
                if (--pending_ == 0)
                    put(codePoint_);
                return;
            }
            pending_ = 0;
            put(char32_t{0xFFFD});  // the broken sequence; the byte starts afresh below
        }
        if (b < 0x80) {
            put(char32_t{b});
            return;
        }
        low_ = 0x80;
        high_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            pending_ = 1;
            codePoint_ = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending_ = 2;
            codePoint_ = b & 0x0Fu;
            if (b == 0xE0)
                low_ = 0xA0;  // no overlong forms
            if (b == 0xED)
                high_ = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            pending_ = 3;
            codePoint_ = b & 0x07u;
            if (b == 0xF0)
                low_ = 0x90;
            if (b == 0xF4)
                high_ = 0x8F;  // nothing above U+10FFFF
        } else {
            put(char32_t{0xFFFD});
        }
    }

    // The end of the input: an unfinished sequence counts as one ill-formed part.
    template <class Put>
    void Finish(Put&& put)
    {
        if (pending_ > 0) {
            pending_ = 0;
            put(char32_t{0xFFFD});
        }
    }

    bool Pending() const { return pending_ > 0; }

private:
    char32_t codePoint_ = 0;
    int pending_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

// Streams UTF-8 bytes, in chunks of any size, into lines with the same rules.
class Utf8LineScanner {
public:
    template <class OnFrame>
    void Feed(std::string_view bytes, OnFrame&& onFrame)
    {
        if (!bytes.empty())
            sawInput_ = true;
        const char* const end = bytes.data() + bytes.size();
        for (const char* p = bytes.data(); p != end;) {
            const auto b = static_cast<unsigned char>(*p);
            // Printable ASCII outside a multi-byte sequence is most of any log.
            if (b >= 0x20 && b < 0x80 && !decoder_.Pending()) {
                afterCr_ = false;
                const char* const next = scanner_.FeedPlainRun(p, end);
                if (next != p) {
                    p = next;
                    continue;
                }
                scanner_.Feed(b);
                ++p;
                continue;
            }
            decoder_.Feed(b, [&](char32_t c) { Put(c, onFrame); });
            ++p;
        }
    }

    // Ends the input; the last line counts even without a line end.
    template <class OnFrame>
    void Finish(OnFrame&& onFrame)
    {
        decoder_.Finish([&](char32_t c) { Put(c, onFrame); });
        if (sawInput_)
            scanner_.EndLine(onFrame);
        *this = Utf8LineScanner{};
    }

private:
    template <class OnFrame>
    [[gnu::always_inline]] inline void Put(char32_t c, OnFrame& onFrame)
    {
        if (c == U'\n' && afterCr_) {
            afterCr_ = false;  // the LF of a CR LF pair
            return;
        }
        afterCr_ = c == U'\r';
        if (c == U'\r' || c == U'\n')
            scanner_.EndLine(onFrame);
        else
            scanner_.Feed(c);
    }

    LineScanner scanner_;
    Utf8Decoder decoder_;
    bool afterCr_ = false;
    bool sawInput_ = false;
};

}  // namespace orvens
