// Text files in UTF-8 or UTF-16: byte-order marks, replacement of invalid bytes, and pieces of
// any size.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/frame_record.h"
#include "decoding/text_encoding.h"

namespace orvens {
namespace {

using namespace std::string_literals;

// `text` (ASCII) as UTF-16 of either byte order, with a mark.
std::string Utf16(std::string_view text, bool littleEndian)
{
    // The mark is FF FE for little-endian and FE FF for big-endian. Each ASCII byte then pairs
    // with a zero byte: 'A' gives 41 00 little-endian and 00 41 big-endian.
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : text) {
        bytes += littleEndian ? c : '\0';
        bytes += littleEndian ? '\0' : c;
    }
    return bytes;
}

// Feeds `bytes` cut at every position in `cuts`, then finishes.
std::string DecodeInPieces(std::string_view bytes, const std::vector<std::size_t>& cuts)
{
    TextDecoder decoder;
    std::string utf8;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        // Cuts must rise and stay within bytes.size(). Two equal cuts feed an empty piece, which
        // the decoder must accept.
        utf8 += decoder.Feed(bytes.substr(from, cut - from));
        from = cut;
    }
    // The rest after the last cut, then Finish, which emits whatever is still held back, such as
    // an odd byte or a lone high surrogate.
    utf8 += decoder.Feed(bytes.substr(from));
    utf8 += decoder.Finish();
    return utf8;
}

// One file: its bytes, the UTF-8 the decoder must give, and the encoding it must report.
struct FileCase {
    const char* name;
    std::string bytes;
    std::string utf8;
    TextEncoding encoding;
};

const std::vector<FileCase>& FileCases()
{
    // The table is built once and shared by both tests. UTF-8 passes byte for byte, invalid bytes
    // included. UTF-16 units that form no character become U+FFFD (EF BF BD). The s suffix keeps
    // zero bytes that would end a plain literal. After a mark FF FE, the units D83D DE00 form
    // U+1F600, which is F0 9F 98 80 in UTF-8.
    static const std::vector<FileCase> cases = {
        {"plain UTF-8 passes through", "10:15 QZ4RA\r\n\xC3\xA4", "10:15 QZ4RA\r\n\xC3\xA4",
         TextEncoding::Utf8},
        {"invalid UTF-8 is left to the reader", "A\xFF\xC3", "A\xFF\xC3", TextEncoding::Utf8},
        {"UTF-8 mark is dropped",
         "\xEF\xBB\xBF"
         "1:5",
         "1:5", TextEncoding::Utf8},
        {"only the first mark is one", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF",
         TextEncoding::Utf8},
        {"a file shorter than a mark", "\xEF\xBB", "\xEF\xBB", TextEncoding::Utf8},
        {"a lone FF byte", "\xFF", "\xFF", TextEncoding::Utf8},
        {"empty file", "", "", TextEncoding::Utf8},
        {"UTF-16 LE", Utf16("10:15 QZ4RA\r\n", true), "10:15 QZ4RA\r\n", TextEncoding::Utf16Le},
        {"UTF-16 BE", Utf16("10:15 QZ4RB\n", false), "10:15 QZ4RB\n", TextEncoding::Utf16Be},
        {"UTF-16 LE mark alone", "\xFF\xFE", "", TextEncoding::Utf16Le},
        {"UTF-16 LE beyond the BMP", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80",
         TextEncoding::Utf16Le},
        {"UTF-16 BE no-break space", "\xFE\xFF\x00\xA0"s, "\xC2\xA0", TextEncoding::Utf16Be},
        {"lone high surrogate before a letter",
         "\xFF\xFE\x3D\xD8"
         "A\0"s,
         "\xEF\xBF\xBD"
         "A",
         TextEncoding::Utf16Le},
        {"lone high surrogate at the end",
         "\xFF\xFE"
         "A\0"s
         "\x3D\xD8",
         "A\xEF\xBF\xBD", TextEncoding::Utf16Le},
        {"lone low surrogate",
         "\xFE\xFF\xDE\x00\x00"
         "A"s,
         "\xEF\xBF\xBD"
         "A",
         TextEncoding::Utf16Be},
        {"two high surrogates, then a pair", "\xFF\xFE\x3D\xD8\x3D\xD8\x00\xDE"s,
         "\xEF\xBF\xBD\xF0\x9F\x98\x80", TextEncoding::Utf16Le},
        {"odd last byte",
         "\xFF\xFE"
         "A\0"s
         "B",
         "A\xEF\xBF\xBD", TextEncoding::Utf16Le},
        {"a second mark is a character", "\xFF\xFE\xFF\xFE", "\xEF\xBB\xBF", TextEncoding::Utf16Le},
    };
    return cases;
}

TEST(TextDecoder, MarksAndInvalidUnits)
{
    // Each file goes through one Feed and Finish. With no mark, as in the empty file, the reported
    // encoding is UTF-8. Utf8FromFileBytes must agree with the streamed result.
    for (const FileCase& c : FileCases()) {
        TextDecoder decoder;
        std::string utf8(decoder.Feed(c.bytes));
        utf8 += decoder.Finish();
        EXPECT_EQ(utf8, c.utf8) << c.name;
        EXPECT_EQ(decoder.Encoding(), c.encoding) << c.name;
        EXPECT_EQ(Utf8FromFileBytes(c.bytes), c.utf8) << c.name;
    }
}

TEST(TextDecoder, PiecesOfAnySizeGiveTheSameText)
{
    for (const FileCase& c : FileCases()) {
        const std::size_t size = c.bytes.size();
        // Every pair of cuts with first <= second, ends included, so empty pieces occur. A file of
        // n bytes gives (n+1)(n+2)/2 splits: 4 bytes give 15. ASSERT stops at the first split that
        // differs.
        for (std::size_t first = 0; first <= size; ++first) {
            for (std::size_t second = first; second <= size; ++second)
                ASSERT_EQ(DecodeInPieces(c.bytes, {first, second}), c.utf8)
                    << c.name << " cut at " << first << " and " << second;
        }
        // Then one byte per Feed, which splits every mark, unit and surrogate pair.
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < size; ++cut)
            everyByte.push_back(cut);
        EXPECT_EQ(DecodeInPieces(c.bytes, everyByte), c.utf8) << c.name << " byte by byte";
    }
}

TEST(TextDecoder, AUtf16LogDecodesAsItsUtf8Form)
{
    // Lower-case letters and a CRLF ending. Decoding the UTF-8 form gives the reference records.
    const std::string line = "10:15:30 qz4ra x abcde 7 1a2b3c4d5e6f7a8b\r\n";
    const std::vector<FrameRecord> fromUtf8 = DecodeBeaconText(line);
    for (const bool littleEndian : {true, false}) {
        // Utf8FromFileBytes finds the mark, so either byte order must give the same single record.
        const std::vector<FrameRecord> fromUtf16 =
            DecodeBeaconText(Utf8FromFileBytes(Utf16(line, littleEndian)));
        EXPECT_EQ(fromUtf16.size(), 1u);
        EXPECT_TRUE(fromUtf16 == fromUtf8);
    }
}

// The window turns a file into UTF-16; it must see what the UTF-8 reader sees.
TEST(Utf16FromUtf8, ReplacesAsTheReaderDoes)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // The expected text shows how many U+FFFD each input gives. A sequence cut short gives one.
    // Each byte that cannot continue at its place gives its own: the overlong pair gives two and
    // the encoded surrogate three.
    const std::vector<Case> cases = {
        {"QZ4RA \xC2\xA0", u"QZ4RA \u00A0"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xE2\x80\xA8", u"\u2028"},
        {"\xFF", u"\uFFFD"},
        {"\xE2\x80"
         "A",
         u"\uFFFD"
         "A"},                                    // one replacement for the broken sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong: two ill-formed parts
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"A\xF0\x9F\x98", u"A\uFFFD"},                      // cut short at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
        // The pass over both forms decodes the same frames.
        const std::string line = "10:15 QZ4RAX" + c.utf8 + "ABCDE71A2B3C4D5E6F7A8B";
        const std::vector<FrameRecord> viaUtf8 = DecodeBeaconText(line);
        const std::vector<FrameRecord> viaUtf16 = DecodeBeaconText(Utf16FromUtf8(line));
        // Without this, two empty results would also pass the equality check.
        ASSERT_FALSE(viaUtf8.empty()) << c.utf8;
        EXPECT_TRUE(viaUtf8 == viaUtf16) << c.utf8;
    }
}

}  // namespace
}  // namespace orvens
