#pragma once
// The paste box lays out each line in one go, in time and memory that grow faster than the
// line: a line of some megabytes holds the window up for seconds, one of a few hundred
// crashes the layout. Text on its way into the box has every line cut at kLongestLine bytes;
// the rest of such a line is dropped, and counted, so that the window can say so.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvens {

class LineCutter {
public:
    // Far beyond any line a CW decoder writes; laid out in a few milliseconds.
    static constexpr std::size_t kLongestLine = std::size_t{64} << 10;

    // The next UTF-8 text, in pieces of any size, with its lines (ended by CR or LF) cut after
    // kLongestLine bytes and the rest of the character they end in. A view valid until the
    // next call.
    std::string_view Feed(std::string_view utf8);

    // Lines cut so far.
    std::int64_t CutLines() const { return cutLines_; }

    // A new text starts: its first line is a new line.
    void StartOver()
    {
        column_ = 0;
        finishing_ = false;
    }

private:
    std::string out_;
    std::size_t column_ = 0;  // bytes of the current line let through, or past the limit
    std::int64_t cutLines_ = 0;
    bool finishing_ = false;  // the cut came inside a character whose rest is still to come
};

}  // namespace orvens
