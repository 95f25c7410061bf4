// A third layout, known only to this test build, through everything a layout reaches: the
// pass, the order in which a line's markers are tried, both output formats, --layout and the
// pass put together from line summaries.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "decoding/frame_record.h"
#include "decoding/frame_texts.h"
#include "records/log_decoder.h"

namespace orvens {
namespace {

using records::DecodeOptions;
using records::OutputFormat;

constexpr FrameLayout kLayoutC = static_cast<FrameLayout>(3);

const std::string kLineA = "10:15:30 qz4ra x abcde 7 1a2b3c4d5e6f7a8b";
const std::string kLineB = "10:15:30 qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d";
// Every data character of the longer frame, then two characters past its end.
const std::string kFrameC = "qz7kc xy abcd 123 1a2b3c4d5e6f7a8b9c0d1e2f3a ff";
const std::string kLineC = "10:15:30 " + kFrameC;

const std::vector<double> kValuesC = {
    6.5, 43, 60.17391304347826, 89, 0, 1, 0, 1, 1, 1, 1, 0, 111, 122, 139, 156, 13, 30, 752, 3, 10};
const std::vector<std::string> kTextsC = {
    "6.50",  "43.00",  "60.17",  "89.00",  "OFF",    "ON",    "OFF",   "ON",     "OK", "OK", "OK",
    "FAULT", "111.00", "122.00", "139.00", "156.00", "13.00", "30.00", "752.00", "3",  "10"};

std::string Utf8(std::u32string_view text) { return ToUtf8(text); }

TEST(ThirdLayout, DecodesItsLongerFrameWhole)
{
    const std::vector<FrameRecord> records = DecodeBeaconText(kLineC);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Layout, kLayoutC);
    const FrameRecord& record = records[0];
    EXPECT_EQ(Utf8(record.RxTime.View()), "10:15");
    EXPECT_EQ(Utf8(record.Title.View()), "QZ7KCXY ( ORVEN 123)");
    EXPECT_EQ(Utf8(record.RawData.View()), "1A2B3C4D5E6F7A8B9C0D1E2F3A");
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(record.Value[slot], kValuesC[slot]) << "slot " << slot;
        EXPECT_EQ(DisplayText(LayoutC.Slots[slot].Display, record.Value[slot]), kTextsC[slot])
            << "slot " << slot;
    }
    EXPECT_STREQ(LayoutC.Slots[0].Caption, "Bus Volt");
    EXPECT_STREQ(LayoutC.Slots[12].Unit, "rpm");

    // The same through the UTF-16 entry point the window uses.
    const std::u16string utf16(kLineC.begin(), kLineC.end());
    const std::vector<FrameRecord> viaUtf16 = DecodeBeaconText(utf16);
    ASSERT_EQ(viaUtf16.size(), 1u);
    EXPECT_TRUE(viaUtf16[0] == record);
}

// The layouts are tried in the order of the list, each in the line cut at the frame found
// before it; the reception time comes from the first colon of the cut line.
TEST(ThirdLayout, MarkersAreTriedInTheOrderOfTheTables)
{
    struct Case {
        std::string line;
        std::vector<std::pair<char, std::string>> records;  // letter, reception time
    };
    const std::string a = "qz4ra x abcde 7 1a2b3c4d5e6f7a8b ";
    const std::string b = "qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d ";
    const std::string c = kFrameC + " ";
    const std::vector<Case> cases = {
        {"09:00:00 " + c, {{'C', "09:00"}}},
        {"10:15:30 " + a + "11:22:33 " + c, {{'A', "10:15"}, {'C', "11:22"}}},
        {"10:15:30 " + a + b + "11:22:33 " + c, {{'A', "10:15"}, {'B', "11:22"}, {'C', "11:22"}}},
        {"10:15:30 " + c + a + b, {{'A', "10:15"}, {'B', ""}}},
        {"10:15:30 " + a + c + b, {{'A', "10:15"}, {'B', ""}}},
        {"10:15:30 " + b + a + c, {{'A', "10:15"}, {'C', ""}}},
        {"10:15:30 " + b + "11:22:33 " + c, {{'B', "10:15"}, {'C', "11:22"}}},
        {"10:15:30 " + c + c + a, {{'A', "10:15"}}},
    };
    for (const Case& test : cases) {
        std::vector<std::pair<char, std::string>> found;
        Utf8LineScanner scanner;
        const auto onFrame = [&found](const FrameHit& hit) {
            found.emplace_back(hit.Table->Letter, Utf8(BuildRecord(hit).RxTime.View()));
        };
        scanner.Feed(test.line, onFrame);
        scanner.Finish(onFrame);
        EXPECT_EQ(found, test.records) << test.line;
    }
}

std::string Decode(const std::string& text, DecodeOptions options, bool parallel = false)
{
    std::string output;
    records::OutputBuffer out([&output](std::string_view bytes) { return output += bytes, true; },
                              256);
    if (parallel) {
        records::ParallelLogDecoder decoder(options, out, 64);
        decoder.WriteHeader();
        decoder.Feed(text);
        decoder.EndInput();
    } else {
        records::LogDecoder decoder(options, out);
        decoder.WriteHeader();
        decoder.Feed(text);
        decoder.EndInput();
    }
    out.Flush();
    return output;
}

TEST(ThirdLayout, BothOutputFormatsNameItAndShowItsValues)
{
    const std::string text = kLineA + "\n" + kLineC + "\n" + kLineB + "\n";
    const std::string json = Decode(text, {OutputFormat::Jsonl});
    EXPECT_NE(
        json.find(R"j({"record":2,"layout":"C","rx_time":"10:15",)j"
                  R"j("title":"QZ7KCXY ( ORVEN 123)","raw_data":"1A2B3C4D5E6F7A8B9C0D1E2F3A",)j"
                  R"j("values":[6.5,43,60.17391304347826,89,0,1,0,1,1,1,1,0,111,122,139,)j"
                  R"j(156,13,30,752,3,10],"texts":["6.50","43.00","60.17","89.00","OFF",)j"
                  R"j("ON","OFF","ON","OK","OK","OK","FAULT","111.00","122.00","139.00",)j"
                  R"j("156.00","13.00","30.00","752.00","3","10"],"received":"10:15:30"})j"
                  "\n"),
        json.npos)
        << json;
    // Layouts A and B keep their own letters and values around it.
    EXPECT_NE(json.find(R"({"record":1,"layout":"A",)"), json.npos);
    EXPECT_NE(json.find(R"({"record":3,"layout":"B",)"), json.npos);

    const std::string csv = Decode(text, {OutputFormat::Csv});
    EXPECT_NE(
        csv.find("\n2,C,10:15,QZ7KCXY ( ORVEN 123),1A2B3C4D5E6F7A8B9C0D1E2F3A,6.5,43,"
                 "60.17391304347826,89,0,1,0,1,1,1,1,0,111,122,139,156,13,30,752,3,10,10:15:30\n"),
        csv.npos)
        << csv;

    // The two-core decoder, in pieces smaller than a line, writes the same.
    for (const OutputFormat format : {OutputFormat::Csv, OutputFormat::Jsonl}) {
        std::string many;
        for (int i = 0; i < 40; ++i)
            many += text;
        EXPECT_EQ(Decode(many, {format}, true), Decode(many, {format}));
    }
}

TEST(ThirdLayout, LayoutOptionTakesItsLetter)
{
    for (const char* letter : {"C", "c"}) {
        const char* argv[] = {"orvens-decode", "--layout", letter};
        const cli::CommandLine line = cli::ParseCommandLine(3, argv);
        ASSERT_EQ(line.Do, cli::CommandLine::Action::Decode);
        EXPECT_EQ(line.Options.Only, kLayoutC);
    }
    const char* argv[] = {"orvens-decode", "--layout=D"};
    const cli::CommandLine wrong = cli::ParseCommandLine(2, argv);
    EXPECT_EQ(wrong.Do, cli::CommandLine::Action::UsageError);
    EXPECT_EQ(wrong.Error, "unknown layout 'D' (use A, B or C)");
    EXPECT_NE(cli::HelpText().find("\n  --layout A|B|C      only the records of that layout"),
              std::string::npos);

    // Only its records, numbered as in the whole pass, under columns named by its captions.
    const std::string text = kLineA + "\n" + kLineC + "\n" + kLineB + "\n";
    EXPECT_EQ(Decode(text, {OutputFormat::Csv, kLayoutC}),
              "record,layout,rx_time,title,raw_data,Bus Volt [V],Bus Curr [mA],Panel Temp [C],"
              "OBC Temp [C],Heater 1,Heater 2,Heater 3,Heater 4,Wheel X Stat,Wheel Y Stat,"
              "Wheel Z Stat,Magnetometer,Wheel X [rpm],Wheel Y [rpm],Wheel Z [rpm],Mag X [uT],"
              "Mag Y [uT],Mag Z [uT],Sun Count,Mode,Resets,received\n"
              "2,C,10:15,QZ7KCXY ( ORVEN 123),1A2B3C4D5E6F7A8B9C0D1E2F3A,6.5,43,"
              "60.17391304347826,89,0,1,0,1,1,1,1,0,111,122,139,156,13,30,752,3,10,10:15:30\n");
}

}  // namespace
}  // namespace orvens
