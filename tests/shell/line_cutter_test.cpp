// Lines cut on their way into the paste box: at the limit, never inside a character, wherever
// the pieces of the text end.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/line_cutter.h"

namespace orvens {
namespace {

constexpr std::size_t kLimit = LineCutter::kLongestLine;

// Feeds `text` to one cutter in slices of `piece` bytes and joins what each Feed returns, so a
// line, a line end or a character can be split across calls. The last slice may be shorter: 10
// bytes in pieces of 4 are fed as 4, 4 and 2. The count of cut lines is read only after the whole
// text has gone through.
std::string Cut(const std::string& text, std::size_t piece, std::int64_t* cut = nullptr)
{
    LineCutter cutter;
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += piece)
        out += cutter.Feed(std::string_view(text).substr(at, piece));
    if (cut)
        *cut = cutter.CutLines();
    return out;
}

TEST(LineCutter, CutsEachLongLineAtTheLimit)
{
    const std::string frame = "10:15:30 qz4ra x abcde 7 1a2b3c4d5e6f7a8b";
    const std::string euro = "\xe2\x82\xac";  // three bytes
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
        std::int64_t cut;
    };
    // The limit counts characters, not bytes: in "never inside a character", kLimit - 1 letters
    // plus the three-byte euro make kLimit characters, so the euro stays whole and only the 'b' is
    // dropped. A cut line keeps its start and its own line end, and \r\n, \r and \n each end a
    // line.
    const Case cases[] = {
        {"short lines pass", frame + "\r\n" + frame + "\r" + frame + "\n",
         frame + "\r\n" + frame + "\r" + frame + "\n", 0},
        {"a line of exactly the limit", std::string(kLimit, 'z') + "\n",
         std::string(kLimit, 'z') + "\n", 0},
        {"one byte more", std::string(kLimit + 1, 'z') + "\n" + frame,
         std::string(kLimit, 'z') + "\n" + frame, 1},
        {"a frame ahead of a long tail keeps its line's start",
         frame + std::string(3 * kLimit, 'y') + "\r\n" + frame + "\n",
         frame + std::string(kLimit - frame.size(), 'y') + "\r\n" + frame + "\n", 1},
        {"never inside a character", std::string(kLimit - 1, 'a') + euro + "b\n",
         std::string(kLimit - 1, 'a') + euro + "\n", 1},
        {"a last line without its end", frame + "\n" + std::string(2 * kLimit, 'x'),
         frame + "\n" + std::string(kLimit, 'x'), 1},
        {"two long lines",
         std::string(kLimit + 5, 'p') + "\r" + std::string(kLimit + 5, 'q') + "\r",
         std::string(kLimit, 'p') + "\r" + std::string(kLimit, 'q') + "\r", 2},
    };
    for (const Case& c : cases) {
        // 1 << 20 bytes is more than any case holds, so the text goes in with one Feed; 4096 and 7
        // split it, and 7 can part a \r\n pair or the euro's three bytes.
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            std::int64_t cut = 0;
            const std::string out = Cut(c.text, piece, &cut);
            // The sizes give a readable difference; the contents are then compared as one bool, so
            // a failure does not print strings of kLimit bytes and more.
            EXPECT_EQ(out.size(), c.expected.size());
            EXPECT_TRUE(out == c.expected);
            EXPECT_EQ(cut, c.cut);
        }
    }
}

// Without StartOver, the kLimit - 2 letters still open and the kLimit letters after them would be
// one line of 2 * kLimit - 2 characters, and it would be cut.
TEST(LineCutter, ANewTextStartsANewLine)
{
    LineCutter cutter;
    EXPECT_EQ(cutter.Feed(std::string(kLimit - 2, 'a')).size(), kLimit - 2);
    cutter.StartOver();
    EXPECT_EQ(cutter.Feed(std::string(kLimit, 'b')).size(), kLimit);
    EXPECT_EQ(cutter.CutLines(), 0);
}

}  // namespace
}  // namespace orvens
