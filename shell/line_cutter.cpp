/*
 * Cuts each CR- or LF-ended line of a UTF-8 stream after kLongestLine bytes, keeping the current
 * line's byte count and any character split by a cut from one Feed call to the next. A first pass
 * checks whether any line crosses the limit. Only if one does is the text copied into out_ line by
 * line, without the bytes past the cut.
 */
#include "shell/line_cutter.h"

#include <algorithm>

namespace orvens {

std::string_view LineCutter::Feed(std::string_view utf8)
{
    // Most text has no long line: handed through as it is.
    std::size_t at = 0;
    std::size_t column = column_;
    bool whole = true;
    while (at < utf8.size()) {
        const std::size_t end = std::min(utf8.find_first_of("\r\n", at), utf8.size());
        // A line already past the limit (column_ above kLongestLine) fails this test on its first
        // piece, so the copying pass handles it.
        if (column + (end - at) > kLongestLine) {
            whole = false;
            break;
        }
        column = end < utf8.size() ? 0 : column + (end - at);
        at = end + 1;
    }
    if (whole) {
        column_ = column;
        return utf8;
    }

    out_.clear();
    at = 0;
    while (at < utf8.size()) {
        const std::size_t end = std::min(utf8.find_first_of("\r\n", at), utf8.size());
        std::size_t from = at;
        // A character the cut reached is let through whole, in whatever pieces it comes.
        if (finishing_) {
            while (from < end && (static_cast<unsigned char>(utf8[from]) & 0xC0) == 0x80)
                out_ += utf8[from++];
            finishing_ = from == end && end == utf8.size();
        }
        if (column_ <= kLongestLine) {
            std::size_t keep = std::min(end - from, kLongestLine - column_);
            if (keep < end - from) {
                // The continuation bytes (10xxxxxx) right after the cut are kept, so a character
                // is never split: with column_ at 65534 and utf8[from+2] a continuation byte, keep
                // grows from 2 to 3.
                while (from + keep < end &&
                       (static_cast<unsigned char>(utf8[from + keep]) & 0xC0) == 0x80)
                    ++keep;
                // If the input ends inside the cut character, the next Feed lets its remaining
                // continuation bytes through in the finishing_ step.
                finishing_ = from + keep == utf8.size();
                ++cutLines_;
                // Past the limit: the rest of this line is dropped, in this call and later ones,
                // until a line end.
                column_ = kLongestLine + 1;
            } else {
                column_ += keep;
            }
            out_.append(utf8.substr(from, keep));
        }
        if (end < utf8.size()) {
            out_ += utf8[end];
            column_ = 0;
            finishing_ = false;
        }
        at = end + 1;
    }
    return out_;
}

}  // namespace orvens
