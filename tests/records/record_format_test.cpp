// Record texts: escaping for JSON and CSV, shortest numbers, and the CSV header of a layout.

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/conversions.h"
#include "decoding/frame_texts.h"
#include "records/record_format.h"

namespace orvens::records {
namespace {

TEST(JsonText, EscapesWhatJsonForbidsAndKeepsTheRest)
{
    struct Case {
        std::u32string text;
        std::string json;
    };
    const Case cases[] = {
        {U"QZ4RAX ( ORVEN 7)", "QZ4RAX ( ORVEN 7)"},
        {U"a\"b\\c/", "a\\\"b\\\\c/"},
        {U"\t\n\r\b\f", "\\t\\n\\r\\b\\f"},
        {std::u32string(U"\0\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
        {U"\x7f", "\x7f"},  // DEL is allowed in JSON strings
        {U"\u00e9\u20ac\U0001F6F0\uFFFD", "\u00e9\u20ac\U0001F6F0\uFFFD"},
        // Code points UTF-8 cannot carry.
        {U"\xD800x\xDFFF", "\uFFFDx\uFFFD"},
        {std::u32string(1, char32_t{0x110000}), "\uFFFD"},
    };
    // Surrogates and anything above U+10FFFF have no UTF-8 form, so each becomes one U+FFFD; for
    // example, D800 'x' DFFF turns into three characters.
    for (const Case& c : cases)
        EXPECT_EQ(JsonText(c.text), c.json) << c.json;
}

// A field is quoted only if it holds a comma, a quote, CR or LF, and each inner quote is doubled:
// say "hi" becomes "say ""hi""". Tabs and non-ASCII text stay bare.
TEST(CsvField, QuotesOnlyWhenAFieldNeedsIt)
{
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"", ""},
        {"QZ4RAX ( ORVEN 7)", "QZ4RAX ( ORVEN 7)"},
        {"Battery Volt [V]", "Battery Volt [V]"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\r", "\"cr\r\""},
        {"tab\tand \u00e9", "tab\tand \u00e9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;

    // The code-point form agrees, and writes U+FFFD for what UTF-8 cannot carry.
    char buffer[64];
    // The comma and quote force quoting, the quote is doubled, and the lone surrogate D800 is
    // written as U+FFFD inside the quotes.
    const std::u32string_view text = U"x,\"\xD800";
    EXPECT_EQ(std::string(buffer, WriteCsvField(buffer, text)), "\"x,\"\"\uFFFD\"");
}

// In safe mode, a leading =, +, - or @ gets an apostrophe, and only the first character counts, so
// a=b-c is kept. Every C0 control, DEL and C1 control becomes a \xNN text. The quoting rules still
// apply after the prefix is added, so =a,b comes out as "'=a,b".
TEST(CsvField, SafeFieldsNeitherComputeInASpreadsheetNorSteerATerminal)
{
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"", ""},
        {"QZ4RAX ( ORVEN 7)", "QZ4RAX ( ORVEN 7)"},
        {"=1+2", "'=1+2"},
        {"+41 22", "'+41 22"},
        {"-3", "'-3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"a=b-c", "a=b-c"},
        {"'=quoted", "'=quoted"},
        {"=HYPERLINK(\"x\",1)", "\"'=HYPERLINK(\"\"x\"\",1)\""},
        {"=a,b", "\"'=a,b\""},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"\t=tab first", "\\x09=tab first"},
        {"del\x7f", "del\\x7f"},
        {"c1 \u009b2J", "c1 \\x9b2J"},
        {"\u00e9t\u00e9 \U0001F600", "\u00e9t\u00e9 \U0001F600"},
    };
    for (const Case& c : cases) {
        // The same input without the flag must equal the default form, so safe mode is never on
        // unless it is asked for.
        EXPECT_EQ(CsvField(c.text, /*safe=*/true), c.field) << c.text;
        // By default the data stays exact.
        EXPECT_EQ(CsvField(c.text), CsvField(c.text, false)) << c.text;
    }
    // Without safe mode, a leading = and a raw ESC both pass as they are.
    EXPECT_EQ(CsvField("=1\x1b"), "=1\x1b");

    // The code-point form agrees.
    char buffer[64];
    // Traced: '-' gets the apostrophe, ESC becomes \x1b, the comma forces quotes, U+009B becomes
    // \x9b, and the lone surrogate becomes U+FFFD.
    const std::u32string_view text = U"-\x1b,\x9b\xD800";
    EXPECT_EQ(std::string(buffer, WriteCsvField(buffer, text, /*safe=*/true)),
              "\"'-\\x1b,\\x9b\uFFFD\"");
}

// Finite values get the same text in both formats: the shortest digits that from_chars reads back
// to the identical double, with exponent form such as 1e+300 and 5e-324 where it is shorter.
TEST(NumberText, ShortestTextThatReadsBackExactly)
{
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {0, "0"},
        {89, "89"},
        {-2500, "-2500"},
        {80.5, "80.5"},
        {2.5 * 16 * 0x1A / 4095 * 2, "0.5079365079365079"},
        {(2.5 * 16 * 0x2B / 4095 * 1000 - 1250) * 2, "-1659.95115995116"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const Case& c : cases) {
        // Both formats agree for every finite value in the table.
        EXPECT_EQ(NumberText(c.value, OutputFormat::Csv), c.text);
        EXPECT_EQ(NumberText(c.value, OutputFormat::Jsonl), c.text);
        double back = 0;
        // Reading the text back and comparing for exact equality proves that no digit was dropped.
        std::from_chars(c.text.data(), c.text.data() + c.text.size(), back);
        EXPECT_EQ(back, c.value) << c.text;
    }
    // JSON has no infinities or NaN.
    EXPECT_EQ(NumberText(std::numeric_limits<double>::infinity(), OutputFormat::Jsonl), "null");
    // JSON has no literal for NaN or the infinities, so they become null; CSV instead spells them
    // out, as -inf shows.
    EXPECT_EQ(NumberText(std::nan(""), OutputFormat::Jsonl), "null");
    EXPECT_EQ(NumberText(-std::numeric_limits<double>::infinity(), OutputFormat::Csv), "-inf");
}

// Every header starts with five fixed columns and ends with received. With no layout chosen, the
// 21 slots are named slot_0 to slot_20.
TEST(RecordFormatter, CsvHeaderNamesTheColumnsOfTheChosenLayout)
{
    const std::string fixed = "record,layout,rx_time,title,raw_data,";
    EXPECT_EQ(RecordFormatter(OutputFormat::Csv, FrameLayout::None).HeaderRow(),
              fixed +
                  "slot_0,slot_1,slot_2,slot_3,slot_4,slot_5,slot_6,slot_7,slot_8,slot_9,"
                  "slot_10,slot_11,slot_12,slot_13,slot_14,slot_15,slot_16,slot_17,slot_18,"
                  "slot_19,slot_20,received");
    // Layout A writes no value into its last two slots: no columns for them.
    EXPECT_EQ(RecordFormatter(OutputFormat::Csv, FrameLayout::A).HeaderRow(),
              fixed +
                  "Battery Volt [V],Battery Curr [mA],Battery Temp [C],OBC Temp [C],"
                  "Backplane Temp [C],TRX Temp [C],Share MEM,Reserve Cmd,Operation Mode,"
                  "Kill Sw Main,Kill Sw COM,Reserved,Solar Cell +X,Solar Cell -X,"
                  "Solar Cell -Y,Solar Cell -Z,Solar Cell +Z,Ant deployed,hr from Restart,"
                  "received");
    // Layout B names all 21 slots, so its rows have 27 columns in all; layout A names 19.
    EXPECT_EQ(RecordFormatter(OutputFormat::Csv, FrameLayout::B).HeaderRow(),
              fixed +
                  "Battery Volt [V],Battery Curr [mA],Battery Temp [C],OBC Temp [C],"
                  "Backplane Temp [C],COM96 TRX Temp [C],COM2 TRX Temp [C],"
                  "MissBoard Temp [C],Battery Heater,Reserv Command,Operation Mode,"
                  "Kill Switch Main,Kill Switch COM,Ant Depl Retr Stat,Solar Cell +X,"
                  "Solar Cell -X,Solar Cell -Y,Solar Cell -Z,Solar Cell +Z,"
                  "Ant Depl Retr Stat,Time after Reset [h],received");
}

}  // namespace
}  // namespace orvens::records
