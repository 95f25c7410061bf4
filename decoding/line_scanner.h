#pragma once
// Finds the beacon frames of one line while its characters stream past, keeping only the few
// characters a record needs, so that a line of any length is decoded in bounded memory.
//
// The working line is the line upper-cased character by character with every space removed;
// positions count its code points from 1. A line yields at most one layout A frame (at the
// first "QZ4RA") and one layout B frame: the first "QZ4RB" after that marker, or, in a line
// without "QZ4RA", the first "QZ4RB" of the line. A frame's reception time is the five
// characters from two before the first ":" of the line; for a layout B frame after a layout A
// frame, the first ":" from the layout A marker on.

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "decoding/layouts.h"
#include "decoding/short_text.h"

namespace orvens {

using FrameCapture = ShortText<kLongestFrame>;

struct FrameHit {
    const LayoutTable* Table;
    std::u32string_view Frame;  // up to kLongestFrame characters from the marker
    std::u32string_view RxTime;
};

// Upper case that never changes the length: one code point in, one out.
char32_t UpperCaseOf(char32_t c);

class LineScanner {
public:
    // Inlined into the line loops: it runs once per character of every pass.
    [[gnu::always_inline]] inline void Feed(char32_t c)
    {
        if (c < 0x80) {
            // Without a branch: log text mixes letters and digits at random.
            c -= static_cast<char32_t>(c - U'a' < 26) << 5;
            if (c == U' ')
                return;
        } else {
            c = UpperCaseOf(c);
            if (c == U' ')
                return;
        }
        ++position_;

        // The character first extends what earlier characters started ...
        if (capturing_ != 0)
            ExtendCaptures(c);

        // ... then may start something itself.
        if (c == U':') {
            StartRxTime(whole_, position_);
            if (a_.found)
                StartRxTime(cut_, position_ - aStart_ + 1);
        }
        if (stemMatched_ != 0 || c == U'Q')
            MatchMarker(c);

        prev2_ = prev1_;
        prev1_ = c;
    }

    // Most of a log is printable ASCII that neither starts a marker nor a reception time (not
    // ':' or 'Q' in either case). While no marker is half matched and at most one frame takes
    // characters, such bytes only move the position and extend that frame: this takes a run
    // of them at once from [p, end) and returns where it stopped.
    template <class Unit>
    const Unit* FeedPlainRun(const Unit* p, const Unit* end)
    {
        Frame* frame = capturing_ == kA       ? &a_
                       : capturing_ == kFirstB ? &firstB_
                       : capturing_ == kCutB   ? &cutB_
                                               : nullptr;
        if (stemMatched_ != 0 || (capturing_ != 0 && !frame))
            return p;
        std::uint64_t position = position_;
        char32_t prev1 = prev1_;
        char32_t prev2 = prev2_;
        for (; p != end; ++p) {
            const auto b = static_cast<std::make_unsigned_t<Unit>>(*p);
            if (b == ' ')
                continue;
            if (b >= 0x80 || !kPlain[b])
                break;
            const bool lower = static_cast<unsigned>(b - 'a') < 26u;
            const char32_t c = char32_t{b} - (static_cast<char32_t>(lower) << 5);
            ++position;
            if (frame && !frame->Extend(c)) {
                frame = nullptr;
                capturing_ = 0;
            }
            prev2 = prev1;
            prev1 = c;
        }
        position_ = position;
        prev1_ = prev1;
        prev2_ = prev2;
        return p;
    }

    // Ends the line and hands its frames to `onFrame` in decoding order: layout A first.
    template <class OnFrame>
    void EndLine(OnFrame&& onFrame)
    {
        if (a_.found) {
            onFrame(FrameHit{&LayoutA, a_.text.View(), whole_.Text()});
            if (cutB_.found)
                onFrame(FrameHit{&LayoutB, cutB_.text.View(), cut_.Text()});
        } else if (firstB_.found) {
            onFrame(FrameHit{&LayoutB, firstB_.text.View(), whole_.Text()});
        }
        Reset();
    }

private:
    struct Frame {
        bool found = false;
        FrameCapture text;

        void Start(const LayoutTable& table)
        {
            found = true;
            text.Append(table.Marker);
        }
        // False once the frame is complete.
        bool Extend(char32_t c)
        {
            text.Append(c);
            return text.Size() < kLongestFrame;
        }
        void Reset()
        {
            found = false;
            text.Clear();
        }
    };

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
            return text.Size() < 5;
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

    void MatchMarker(char32_t c)
    {
        static constexpr std::u32string_view kStem = U"QZ4R";  // shared by both markers
        if (stemMatched_ == kStem.size()) {
            stemMatched_ = 0;
            if (c == U'A') {
                if (!a_.found) {
                    a_.Start(LayoutA);
                    aStart_ = position_ - 4;
                    capturing_ |= kA;
                }
                return;
            }
            if (c == U'B') {
                if (!firstB_.found) {
                    firstB_.Start(LayoutB);
                    capturing_ |= kFirstB;
                }
                if (a_.found && !cutB_.found) {
                    cutB_.Start(LayoutB);
                    capturing_ |= kCutB;
                }
                return;
            }
        }
        if (c == kStem[stemMatched_])
            ++stemMatched_;
        else
            stemMatched_ = c == U'Q' ? 1 : 0;
    }

    static constexpr auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (int b = 0x21; b < 0x7F; ++b)
            plain[static_cast<std::size_t>(b)] = b != ':' && b != 'q' && b != 'Q';
        return plain;
    }();

    // Most characters of a log extend nothing: the texts still taking characters are kept as
    // bits so that those characters cost one test.
    enum : unsigned { kWhole = 1, kCut = 2, kA = 4, kFirstB = 8, kCutB = 16 };

    [[gnu::always_inline]] void ExtendCaptures(char32_t c)
    {
        if ((capturing_ & kWhole) && !whole_.Extend(c))
            capturing_ &= ~kWhole;
        if ((capturing_ & kCut) && !cut_.Extend(c))
            capturing_ &= ~kCut;
        if ((capturing_ & kA) && !a_.Extend(c))
            capturing_ &= ~kA;
        if ((capturing_ & kFirstB) && !firstB_.Extend(c))
            capturing_ &= ~kFirstB;
        if ((capturing_ & kCutB) && !cutB_.Extend(c))
            capturing_ &= ~kCutB;
    }

    void StartRxTime(RxTime& time, std::uint64_t position)
    {
        if (time.Start(position, prev1_, prev2_))
            capturing_ |= &time == &whole_ ? kWhole : kCut;
    }

    // Only what a line's decoding reads; the texts' characters past their sizes do not count.
    void Reset()
    {
        position_ = 0;
        prev1_ = 0;
        prev2_ = 0;
        stemMatched_ = 0;
        aStart_ = 0;
        capturing_ = 0;
        whole_.Reset();
        cut_.Reset();
        a_.Reset();
        firstB_.Reset();
        cutB_.Reset();
    }

    unsigned capturing_ = 0;
    std::uint64_t position_ = 0;
    char32_t prev1_ = 0;
    char32_t prev2_ = 0;
    std::size_t stemMatched_ = 0;
    std::uint64_t aStart_ = 0;
    RxTime whole_;  // first colon of the line
    RxTime cut_;    // first colon from the layout A marker on
    Frame a_;       // first "QZ4RA"
    Frame firstB_;  // first "QZ4RB" of the line
    Frame cutB_;    // first "QZ4RB" after the first "QZ4RA"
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
