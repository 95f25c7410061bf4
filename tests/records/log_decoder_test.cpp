// The streaming reader: records of whole logs in both formats, in any pieces, on one core or two,
// and what it does when writing fails.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "decoding/conversions.h"
#include "decoding/frame_texts.h"
#include "decoding/reception_time.h"
#include "decoding/short_text.h"
#include "decoding/text_encoding.h"
#include "records/log_decoder.h"
#include "records/record_format.h"

namespace orvens::records {
namespace {

const std::string kLineA = "10:15:30 qz4ra x abcde 7 1a2b3c4d5e6f7a8b";
const std::string kLineB = "10:15:30 qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d";

// Decodes `inputs`, each one file, into the text orvens-decode would write. A small buffer
// makes the output flush many times.
std::string DecodeAll(const std::vector<std::string>& inputs, DecodeOptions options = {},
                      std::size_t chunk = 0, std::size_t bufferSize = 1 << 20)
{
    std::string text;
    OutputBuffer out([&text](std::string_view bytes) { return text += bytes, true; }, bufferSize);
    LogDecoder decoder(options, out);
    decoder.WriteHeader();
    for (const std::string& input : inputs) {
        const std::size_t step = chunk ? chunk : std::max<std::size_t>(input.size(), 1);
        for (std::size_t at = 0; at < input.size(); at += step)
            decoder.Feed(std::string_view(input).substr(at, step));
        decoder.EndInput();
    }
    out.Flush();
    return text;
}

// The same through the two-core decoder, cut into pieces of `pieceSize` bytes.
std::string DecodeInPieces(const std::vector<std::string>& inputs, DecodeOptions options,
                           std::size_t pieceSize, std::size_t chunk, HelperThread* helper = nullptr)
{
    std::string text;
    OutputBuffer out([&text](std::string_view bytes) { return text += bytes, true; }, 256);
    ParallelLogDecoder decoder(options, out, pieceSize, helper);
    decoder.WriteHeader();
    for (const std::string& input : inputs) {
        for (std::size_t at = 0; at < input.size(); at += chunk)
            decoder.Feed(std::string_view(input).substr(at, chunk));
        decoder.EndInput();
    }
    out.Flush();
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != text.npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "output does not end with a line end";
    return lines;
}

DecodeOptions Jsonl(FrameLayout only = FrameLayout::None) { return {OutputFormat::Jsonl, only}; }
DecodeOptions Csv(FrameLayout only = FrameLayout::None) { return {OutputFormat::Csv, only}; }

TEST(LogDecoder, JsonLinesOfTheWorkedExamples)
{
    const std::vector<std::string> lines = Lines(DecodeAll({kLineA + "\r\n" + kLineB}, Jsonl()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              R"j({"record":1,"layout":"A","rx_time":"10:15","title":"QZ4RAX ( ORVEN 7)",)j"
              R"j("raw_data":"1A2B3C4D5E6F7A8B","values":[0.5079365079365079,-1659.95115995116,)j"
              R"j(24.680851063829788,89,80.5,37.51063829787234,0,1,1,1,1,0,1,0,1,0,0,0,11,0,0],)j"
              R"j("texts":["0.51","-1659.95","24.68","89.00","80.50","37.51","TRBL","RESV",)j"
              R"j("MISS","NORM","NORM","0.00","SUN","DARK","SUN","DARK","DARK","NO","11","0.00",)j"
              R"j("0.00"],"received":"10:15:30"})j");
    // Each record under its own layout's rules, not under the layout decoded last.
    EXPECT_EQ(lines[1],
              R"j({"record":2,"layout":"B","rx_time":"10:15","title":"QZ4RBX ( ORVEN 12)",)j"
              R"j("raw_data":"1A2B3C4D5E6F7A8B9C0D","values":[0.5078125,-4103.636363636364,)j"
              R"j(60.17391304347826,89,80.5,-56.35018315018315,69.16971916971917,139,1,0,0,1,)j"
              R"j(1,1,0,0,0,0,0,0,13],"texts":["0.51","-4103.64","60.17","89.00","80.50",)j"
              R"j("-56.35","69.17","139.00","OFF","NOTH","NOM","NOM","NOM","SUC","ECL","ECL",)j"
              R"j("ECL","ECL","ECL","FAIL","13"],"received":"10:15:30"})j");
}

TEST(LogDecoder, CsvRowsWithAndWithoutALayout)
{
    const std::string text = kLineA + "\n" + kLineB + "\n";
    std::vector<std::string> lines = Lines(DecodeAll({text}, Csv()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "1,A,10:15,QZ4RAX ( ORVEN 7),1A2B3C4D5E6F7A8B,0.5079365079365079,"
              "-1659.95115995116,24.680851063829788,89,80.5,37.51063829787234,"
              "0,1,1,1,1,0,1,0,1,0,0,0,11,0,0,10:15:30");

    // Only layout B's records, numbered as in the whole pass, with its 21 columns.
    lines = Lines(DecodeAll({text}, Csv(FrameLayout::B)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "2,B,10:15,QZ4RBX ( ORVEN 12),1A2B3C4D5E6F7A8B9C0D,0.5078125,-4103.636363636364,"
              "60.17391304347826,89,80.5,-56.35018315018315,69.16971916971917,139,"
              "1,0,0,1,1,1,0,0,0,0,0,0,13,10:15:30");
    // Layout A's rows stop at its last written slot.
    lines = Lines(DecodeAll({text}, Csv(FrameLayout::A)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "1,A,10:15,QZ4RAX ( ORVEN 7),1A2B3C4D5E6F7A8B,0.5079365079365079,"
              "-1659.95115995116,24.680851063829788,89,80.5,37.51063829787234,"
              "0,1,1,1,1,0,1,0,1,0,0,0,11,10:15:30");
}

TEST(LogDecoder, HeaderTextsThatNeedQuotingOrEscaping)
{
    // Reception times and titles carry whatever the line held: quotes, commas, control
    // characters, and U+FFFD for bytes that are not UTF-8.
    const std::string text =
        "1\":15 qz4ra\x01\x1b\\de7\" ff\n"
        "x\t: qz4rb,bcde\xff"
        "2 ff";
    std::vector<std::string> rows = Lines(DecodeAll({text}, Csv()));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].substr(0, rows[1].find(",FF,") + 4),
              "1,A,\"1\"\":15\",\"QZ4RA\x01 ( ORVEN \"\")\",FF,");
    EXPECT_EQ(rows[2].substr(0, rows[2].find(",FF,") + 4),
              "2,B,X\t:QZ,\"QZ4RB, ( ORVEN \uFFFD"
              "2)\",FF,");

    rows = Lines(DecodeAll({text}, Jsonl()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, rows[0].find("\"values\"")),
              R"j({"record":1,"layout":"A","rx_time":"1\":15","title":"QZ4RA\u0001 ( ORVEN \")",)j"
              R"j("raw_data":"FF",)j");
    EXPECT_EQ(rows[1].substr(0, rows[1].find("\"values\"")),
              R"j({"record":2,"layout":"B","rx_time":"X\t:QZ","title":"QZ4RB, ( ORVEN )j"
              "\uFFFD"
              R"j(2)","raw_data":"FF",)j");
}

TEST(LogDecoder, SafeCsvChangesOnlyTheTextsTakenFromTheLine)
{
    // A reception time that starts a formula, control characters in the title, and raw data
    // that starts with a minus sign; the slot values, negative ones included, stay numbers.
    const std::string text = "=1:23 qz4ra\x1b abcde 7 -a2b3c4d5e6f7a8b\n";
    DecodeOptions safe = Csv();
    safe.CsvSafe = true;
    const std::vector<std::string> exact = Lines(DecodeAll({text}, Csv()));
    const std::vector<std::string> rows = Lines(DecodeAll({text}, safe));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_EQ(rows[0], exact[0]);
    const std::string exactTexts = "1,A,=1:23,QZ4RA\x1b ( ORVEN 7),-A2B3C4D5E6F7A8B,";
    const std::string safeTexts = "1,A,'=1:23,QZ4RA\\x1b ( ORVEN 7),'-A2B3C4D5E6F7A8B,";
    EXPECT_EQ(exact[1].substr(0, exactTexts.size()), exactTexts);
    EXPECT_EQ(rows[1].substr(0, safeTexts.size()), safeTexts);
    EXPECT_EQ(rows[1].substr(safeTexts.size()), exact[1].substr(exactTexts.size()));
    EXPECT_NE(exact[1].find(",-"), exact[1].rfind(",-")) << "a negative slot value";
    // JSON Lines escapes control characters already and has no formulas: the option does
    // nothing there.
    DecodeOptions json = Jsonl();
    json.CsvSafe = true;
    EXPECT_EQ(DecodeAll({text}, json), DecodeAll({text}, Jsonl()));
}

TEST(LogDecoder, FilesEndTheirLastLineAndNumberingGoesOn)
{
    // Joined, the first two inputs would be one line, whose second layout A frame never counts.
    const std::string text = DecodeAll({kLineA, kLineA, "", kLineB + "\r\n"}, Csv());
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(0, 4), "1,A,");
    EXPECT_EQ(lines[2].substr(0, 4), "2,A,");
    EXPECT_EQ(lines[3].substr(0, 4), "3,B,");
}

TEST(LogDecoder, KeepsEveryRecordPastTheWindowsHundred)
{
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += (i % 2 ? kLineB : kLineA) + "\n";
    const std::vector<std::string> lines = Lines(DecodeAll({text}, Jsonl(FrameLayout::A)));
    ASSERT_EQ(lines.size(), 125u);
    EXPECT_EQ(lines.back().substr(0, 27), R"j({"record":249,"layout":"A",)j");
}

TEST(LogDecoder, ChunkAndBufferSizesChangeNothing)
{
    // CR LF pairs and multi-byte characters that a chunk boundary may split.
    const std::string text = kLineA +
                             "\r\n\xC3\xA9:1\xE2\x82\xAC qz4rb\xF0\x9F\x9B\xB0"
                             "abcd12ff\r\r" +
                             kLineB + "\xC3\r\n" + kLineA + "qz4rb 12 01";
    for (const DecodeOptions& options : {Csv(), Jsonl()}) {
        const std::string whole = DecodeAll({text}, options);
        ASSERT_EQ(Lines(whole).size(), options.Format == OutputFormat::Csv ? 6u : 5u);
        for (std::size_t chunk = 1; chunk <= 9; ++chunk)
            EXPECT_EQ(DecodeAll({text}, options, chunk), whole) << "chunk " << chunk;
        EXPECT_EQ(DecodeAll({text}, options, 0, 64), whole) << "64-byte output buffer";
    }
}

// Every text a record holds, formatted the plain way, against the formatter's: each value
// as its shortest round trip, each text by the record's own display rule.
std::string PlainJson(std::uint64_t number, const LayoutTable& table, const TelemetryRecord& r,
                      const std::string& received)
{
    std::string out = "{\"record\":" + std::to_string(number) + ",\"layout\":\"" +
                      (table.Layout == FrameLayout::A ? "A" : "B") + "\",\"rx_time\":\"" +
                      JsonText(r.RxTime.View()) + "\",\"title\":\"" + JsonText(r.Title.View()) +
                      "\",\"raw_data\":\"" + JsonText(r.RawData.View()) + "\",\"values\":[";
    for (int slot = 0; slot < kSlotCount; ++slot) {
        char buffer[32];
        out += std::string(buffer, std::to_chars(buffer, buffer + 32, r.Value[slot]).ptr);
        out += slot + 1 < kSlotCount ? "," : "],\"texts\":[";
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        out += '"' + DisplayText(table.Slots[slot].Display, r.Value[slot], ".").value_or("") + '"';
        out += slot + 1 < kSlotCount ? "," : "],\"received\":" + received + "}\n";
    }
    return out;
}

// Frame data that is not plain digits: tabs, other characters, frames cut short.
const char* const kOddData[] = {
    "\t1\t2\t3",
    "1\t2",
    "G1Z2",
    "\t",
    "12:4x",
    "\xC3\xA9"
    "9",
    "-1+2.3",
    "7",
    "",
    "F\tF\tF\tF\tF\tF\tF\tF\tF\tF\tF",
    "\xF0\x9F\x9B\xB0"
    "AB\tC",
    "\x01\x06&F",
};

TEST(LogDecoder, EveryFieldValueFormatsAsOnItsOwn)
{
    // Every byte in every field of both layouts, so that each slot sees all of its values and
    // reused texts must match the value they were made for; then fields that are not plain
    // digits.
    std::string text;
    const char* hex = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        std::string data;
        for (int field = 0; field < 10; ++field) {
            const int v = (b + field * 37) % 256;
            data += hex[v >> 4];
            data += hex[v & 15];
        }
        text += "12:34 QZ4RA X ABCDE 7 " + data.substr(0, 16) + "\n";
        text += "12:34 QZ4RB X ABCD 12 " + data + "\n";
    }
    for (const char* odd : kOddData) {
        for (const std::string head : {"1A", "1A2B3C4D5E6F7A8B9C", "1A2B3C4D5E6F7A"}) {
            text += "12:34 QZ4RA X ABCDE 7 " + head + odd + "\n";
            text += "12:34 QZ4RB X ABCD 12 " + head + odd + "\n";
        }
    }

    std::string expected;
    std::uint64_t number = 0;
    Utf8LineScanner scanner;
    const auto onFrame = [&](const FrameHit& hit) {
        expected += PlainJson(++number, *hit.Table, BuildRecord(hit), "\"12:34\"");
    };
    scanner.Feed(text, onFrame);
    scanner.Finish(onFrame);
    ASSERT_EQ(number, 512u + std::size(kOddData) * 6);
    EXPECT_EQ(DecodeAll({text}, Jsonl()), expected);
}

TEST(LogDecoder, ALongLineWithoutLineEndsDecodesItsFrames)
{
    std::string text(3'000'000, 'x');
    text += kLineB.substr(9);  // from the marker
    text.append(1'000'000, ' ');
    const std::vector<std::string> lines = Lines(DecodeAll({text}, Csv(), 65536));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 45), "1,B,,QZ4RBX ( ORVEN 12),1A2B3C4D5E6F7A8B9C0D,");
}

TEST(ParallelLogDecoder, WritesWhatTheSequentialDecoderWrites)
{
    // Lines of every break kind, lines longer than a piece (decoded as they stream), a file
    // without a line end, and a file that is one long line.
    std::string log;
    for (int i = 0; i < 40; ++i) {
        log += i % 3 ? kLineA : kLineB;
        log += i % 4 == 0 ? "\r\n" : i % 4 == 1 ? "\n" : i % 4 == 2 ? "\r" : "\n\n";
        if (i % 9 == 0)
            log += std::string(300 + i, 'x') + kLineB + "\xE2\x82" + kLineA + "\n";
    }
    const std::vector<std::string> inputs = {log, kLineB, std::string(500, '7') + kLineA, log};
    // One helper thread lent to decoder after decoder carries nothing from one to the next.
    HelperThread lent;
    for (const DecodeOptions& options : {Csv(), Jsonl(), Jsonl(FrameLayout::B)}) {
        const std::string expected = DecodeAll(inputs, options);
        for (const std::size_t piece : {1, 50, 200, 4096, 1 << 20}) {
            for (const std::size_t chunk : {3, 97, 100000}) {
                EXPECT_EQ(DecodeInPieces(inputs, options, piece, chunk), expected)
                    << "piece " << piece << ", chunk " << chunk;
                EXPECT_EQ(DecodeInPieces(inputs, options, piece, chunk, &lent), expected)
                    << "piece " << piece << ", chunk " << chunk << ", lent helper";
            }
        }
    }
}

// A listener's week: passes across midnight, dates now and then in each form, lines without a
// stamp, noise, and lines longer than a piece, so that pieces start before, after and between
// dates and the date of a time-only stamp depends on pieces decoded ahead of it.
std::string WeekOfPasses()
{
    std::string log;
    int second = 23 * 3600;
    for (int i = 0; i < 400; ++i) {
        second = (second + (i % 7 == 0 ? 6 * 3600 + 1 : 97)) % 86400;
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                      second % 60);
        std::string head = time;
        if (i % 53 == 5)
            head = "2026-12-" + std::to_string(10 + i / 53) + " " + head;
        else if (i % 61 == 7)
            head = "[" + std::to_string(10 + i / 61) + ".12.2026 " + head + "Z]";
        else if (i % 11 == 3)
            head = "no stamp";
        log += head + (i % 2 ? " " + kLineA.substr(9) : " " + kLineB.substr(9));
        log += i % 5 == 0 ? "\r\n" : "\n";
        if (i % 37 == 0)
            log += std::string(150, 'x') + " 12:00 cq cq\n";
    }
    return log;
}

TEST(ParallelLogDecoder, DatesCarriedAcrossPiecesAsInOnePass)
{
    const std::string log = WeekOfPasses();
    const std::vector<std::string> inputs = {log, "10:00 " + kLineA, log};
    DecodeOptions dated = Jsonl();
    dated.FirstDate = *ParseIsoDate("2026-12-01");
    DecodeOptions datedB = Csv(FrameLayout::B);
    datedB.FirstDate = dated.FirstDate;
    for (const DecodeOptions& options : {Csv(), Jsonl(), dated, datedB}) {
        const std::string expected = DecodeAll(inputs, options);
        ASSERT_NE(expected.find("2026-12-1"), std::string::npos);
        for (const std::size_t piece : {1, 40, 333, 4096}) {
            for (const std::size_t chunk : {7, 100000}) {
                EXPECT_EQ(DecodeInPieces(inputs, options, piece, chunk), expected)
                    << "piece " << piece << ", chunk " << chunk;
            }
        }
    }
}

// What the records written tell besides the output, one line each: the frame's characters and
// its received time, with the date a piece decoded ahead learns once it is written.
class NotedRecords : public RecordCollector {
public:
    explicit NotedRecords(std::vector<std::string>& into) : into_(into) {}

    void Start() override { piece_.clear(); }
    void Take(const FrameHit& hit, std::string_view received, const std::uint64_t* days) override
    {
        piece_.push_back({ToUtf8(hit.Frame) + " ", std::string(received), days != nullptr,
                          days ? *days : 0});
    }
    void Written(const DateOf& dateOf) override
    {
        for (Noted& n : piece_) {
            if (n.Later) {
                const auto day = dateOf ? dateOf(n.Days) : std::nullopt;
                char prefix[kLongestDatePrefix];
                if (day)
                    n.Frame.append(prefix, PutDatePrefix(prefix, *day));
            }
            into_.push_back(n.Frame + n.Received);
        }
        piece_.clear();
    }

private:
    struct Noted {
        std::string Frame;
        std::string Received;
        bool Later;
        std::uint64_t Days;
    };
    std::vector<std::string>& into_;
    std::vector<Noted> piece_;
};

TEST(ParallelLogDecoder, CollectorsGetTheRecordsWrittenInOrder)
{
    // Pieces that start before, after and between dates, lines longer than a piece, and
    // layouts left out.
    std::string longLines;
    for (int i = 0; i < 30; ++i) {
        longLines += (i % 3 ? kLineA : kLineB) + "\n";
        if (i % 9 == 0)
            longLines += std::string(300 + i, 'x') + kLineB + "\n";
    }
    const std::vector<std::string> inputs = {WeekOfPasses(), longLines, "10:00 " + kLineA};
    DecodeOptions dated = Jsonl();
    dated.FirstDate = *ParseIsoDate("2026-12-01");
    for (const DecodeOptions& options : {Csv(), dated, Csv(FrameLayout::B)}) {
        std::vector<std::string> expected;
        {
            std::string text;
            OutputBuffer out([&text](std::string_view bytes) { return text += bytes, true; });
            LogDecoder decoder(options, out);
            decoder.ObserveRecords([&expected](const FrameHit& hit, std::string_view received) {
                expected.push_back(ToUtf8(hit.Frame) + " " + std::string(received));
            });
            for (const std::string& input : inputs) {
                decoder.Feed(input);
                decoder.EndInput();
            }
        }
        ASSERT_GT(expected.size(), 100u);
        for (const std::size_t piece : {1, 40, 333, 4096}) {
            for (const std::size_t chunk : {7, 100000}) {
                std::vector<std::string> noted;
                std::string text;
                OutputBuffer out([&text](std::string_view bytes) { return text += bytes, true; });
                ParallelLogDecoder decoder(options, out, piece);
                decoder.CollectRecords([&noted] { return std::make_unique<NotedRecords>(noted); });
                for (const std::string& input : inputs) {
                    for (std::size_t at = 0; at < input.size(); at += chunk)
                        decoder.Feed(std::string_view(input).substr(at, chunk));
                    decoder.EndInput();
                }
                EXPECT_EQ(noted, expected) << "piece " << piece << ", chunk " << chunk;
            }
        }
    }
}

TEST(LogDecoder, ReceivedIsTheLastColumnAndKey)
{
    const std::string text = "2026-12-13 23:59:30 " + kLineA.substr(9) + "\n" + "00:00:30 " +
                             kLineB.substr(9) + "\n" + kLineA.substr(9) + "\n";
    std::vector<std::string> lines = Lines(DecodeAll({text}, Csv()));
    ASSERT_EQ(lines.size(), 4u);
    const auto last = [](const std::string& row) { return row.substr(row.rfind(',') + 1); };
    EXPECT_EQ(last(lines[1]), "2026-12-13T23:59:30");
    EXPECT_EQ(last(lines[2]), "2026-12-14T00:00:30");
    EXPECT_EQ(last(lines[3]), "");
    // With the columns of one layout only, made safe: the same.
    lines = Lines(DecodeAll({text}, {OutputFormat::Csv, FrameLayout::B, true}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(last(lines[1]), "2026-12-14T00:00:30");
    lines = Lines(DecodeAll({text}, Jsonl()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(R"j("texts":[)j"), std::string::npos);
    EXPECT_EQ(lines[0].substr(lines[0].rfind("]")), R"j(],"received":"2026-12-13T23:59:30"})j");
    EXPECT_EQ(lines[2].substr(lines[2].rfind("]")), R"j(],"received":null})j");
}

// `utf8` as the bytes of a UTF-16 file with its byte-order mark.
std::string Utf16File(std::string_view utf8, bool littleEndian)
{
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : Utf16FromUtf8(utf8)) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

TEST(LogDecoder, Utf16LogsDecodeAsTheirUtf8Form)
{
    // Every line break kind, characters outside ASCII and outside the BMP around the frames,
    // and a line longer than a piece.
    const std::string log = kLineA + " \u00e9\r\n\U0001F6F0 " + kLineB + "\r" + kLineA + "\n" +
                            std::string(300, 'x') + "\u00fc" + kLineB + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> utf8;  // what they decode as
    };
    const Case cases[] = {
        {"UTF-16 LE", {Utf16File(log, true)}, {log}},
        {"UTF-16 BE", {Utf16File(log, false)}, {log}},
        {"UTF-8 with its mark", {"\xEF\xBB\xBF" + log}, {log}},
        {"each file has its own mark",
         {Utf16File(log, false), log, Utf16File(log, true)},
         {log, log, log}},
        {"dates carried across files in either byte order",
         {Utf16File("2026-12-13 23:59:30 " + kLineA.substr(9) + "\r\n", true),
          Utf16File("00:00:30 " + kLineB.substr(9), false)},
         {"2026-12-13 23:59:30 " + kLineA.substr(9) + "\r\n", "00:00:30 " + kLineB.substr(9)}},
        // A lone surrogate and an odd last byte: one U+FFFD each.
        {"broken UTF-16",
         {std::string("\xFF\xFE"
                      "1\0:\0"
                      "\x00\xD8"
                      "1\0",
                      10) +
          Utf16File(kLineA, true).substr(2) + "\x41"},
         {"1:\uFFFD"
          "1" +
          kLineA + "\uFFFD"}},
        // Only the start of a file can hold a mark: these bytes inside are not UTF-8.
        {"marks inside a file",
         {log + "\xFF\xFE" + std::string(300, 'y') + kLineA + "\n\xFE\xFF" + kLineB},
         {log + "\uFFFD\uFFFD" + std::string(300, 'y') + kLineA + "\n\uFFFD\uFFFD" + kLineB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DecodeOptions& options : {Csv(), Jsonl()}) {
            const std::string expected = DecodeAll(c.utf8, options);
            ASSERT_NE(expected.find("QZ4RA"), std::string::npos) << "no record found at all";
            for (const std::size_t chunk : {1, 3, 4096}) {
                EXPECT_EQ(DecodeAll(c.files, options, chunk), expected) << "chunk " << chunk;
                EXPECT_EQ(DecodeInPieces(c.files, options, 64, chunk), expected)
                    << "two cores, chunk " << chunk;
            }
        }
    }
}

TEST(OutputBuffer, PiecesLargerThanTheBufferArriveWhole)
{
    std::string sunk;
    OutputBuffer out([&sunk](std::string_view bytes) { return sunk += bytes, true; }, 64);
    const std::string big(1000, 'a');
    out.Append("x");
    out.Append(big);
    char* p = out.Room(out.Cursor(), 500);  // more than the buffer holds
    std::fill(p, p + 500, 'b');
    out.Commit(p + 500);
    out.Append("y");
    out.Pass("z");  // after what the buffer holds, and counted
    out.Append("w");
    EXPECT_EQ(out.Size(), 1504u);
    out.Flush();
    EXPECT_EQ(sunk, "x" + big + std::string(500, 'b') + "yzw");
}

TEST(DecodeFileDescriptor, StopsReadingAtTheFirstFailedWrite)
{
    // Far more input than one read takes: a decoder that went on would read it all.
    std::string log;
    while (log.size() < (std::size_t{8} << 20))
        log += kLineA + "\n";
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(log.data(), 1, log.size(), file), log.size());
    ASSERT_EQ(std::fflush(file), 0);
    const int fd = fileno(file);

    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "two cores" : "sequential");
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        int writes = 0;
        OutputBuffer out([&writes](std::string_view) { return ++writes, false; }, 4096);
        std::string error;
        if (parallel) {
            ParallelLogDecoder decoder(Csv(), out, 1 << 14);
            decoder.WriteHeader();
            EXPECT_TRUE(DecodeFileDescriptor(fd, decoder, error));
        } else {
            LogDecoder decoder(Csv(), out);
            decoder.WriteHeader();
            EXPECT_TRUE(DecodeFileDescriptor(fd, decoder, error));
        }
        out.Flush();
        EXPECT_TRUE(out.Failed());
        EXPECT_EQ(writes, 1) << "nothing is written after a failed write";
        EXPECT_LT(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(log.size() / 4));
    }
    std::fclose(file);
}

}  // namespace
}  // namespace orvens::records
