// The plotted data as CSV, handed over in pieces: every plotted record once, in order, and
// nothing more once the writer refuses.

#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "model/chart_plot.h"
#include "model/log_chart_csv.h"
#include "model/log_records.h"

namespace orvens {
namespace {

// Returns a reader that hands over the whole text as one piece on its first call and reports the
// end (false) on every later call; each call of PiecesOf starts a fresh reader, so a records model
// can open the same text again.
TextPieces PiecesOf(const QString& text)
{
    // Held through a shared pointer so that every copy of the returned callable sees the same flag
    // and a copied reader does not hand the text over again.
    auto done = std::make_shared<bool>(false);
    return [text, done](QString& piece) {
        if (*done)
            return false;
        piece = text;
        *done = true;
        return true;
    };
}

TEST(ChartCsv, PiecesHoldEveryPlottedRecordOnceInOrder)
{
    // Far more rows than one piece holds; frames of the other layout and chatter between.
    QString text;
    // Record i is stamped i seconds into the day, up to 01:39:59 at i = 5999; every third line (i
    // % 3 == 0) is a layout B frame, so 2000 are B and 4000 are A, the count asserted below.
    for (int i = 0; i < 6000; ++i) {
        const QString time = QStringLiteral("2026-12-13 %1:%2:%3 ")
                                 .arg(i / 3600 % 24, 2, 10, QChar('0'))
                                 .arg(i / 60 % 60, 2, 10, QChar('0'))
                                 .arg(i % 60, 2, 10, QChar('0'));
        text += time + (i % 3 == 0 ? "qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d\n"
                                   : "qz4ra x abcde 7 1a2b3c4d5e6f7a8b\n");
        // Chatter lines hold no frame and add no record, so they must not show up as rows.
        if (i % 7 == 0)
            text += "cq cq de dk3xy k\n";
    }
    const LogRecords records([&text] { return PiecesOf(text); });
    const std::vector<int> chosen{0, 14};
    const ChartPlot plot = BuildChartPlot(records, FrameLayout::A, chosen);
    ASSERT_EQ(plot.Size(), 4000u);

    std::vector<std::string> pieces;
    // The writer keeps each piece and accepts it by returning true, so the whole CSV is handed
    // over.
    ASSERT_TRUE(WriteChartCsv(records, plot, [&pieces](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    EXPECT_GT(pieces.size(), 2u) << "the data is handed over in pieces";
    std::string csv;
    for (const std::string& piece : pieces) {
        // Each piece must end on a newline, so no row is split between two pieces.
        EXPECT_TRUE(piece.empty() || piece.back() == '\n') << "a piece ends with its row";
        csv += piece;
    }
    std::vector<std::string> rows;
    // Splits the joined CSV at each '\n'; text after the last newline is dropped, so only rows
    // that end in a newline are counted: one header plus one row per plotted record.
    for (std::size_t start = 0, end; (end = csv.find('\n', start)) != csv.npos; start = end + 1)
        rows.push_back(csv.substr(start, end - start));
    ASSERT_EQ(rows.size(), plot.Size() + 1);
    // rfind with position 0 returns 0 only when the header begins with this prefix.
    EXPECT_EQ(rows[0].rfind("received,record,", 0), 0u);
    for (std::size_t i = 0; i < plot.Size(); ++i) {
        const std::string& row = rows[i + 1];
        // The second field of each row, between its first and second commas, must be the plotted
        // record's number, e.g. data row 1 carries plot.Records[0].
        const std::size_t comma = row.find(',');
        EXPECT_EQ(row.substr(comma + 1, row.find(',', comma + 1) - comma - 1),
                  std::to_string(plot.Records[i]))
            << "row " << i + 1;
    }

    int calls = 0;
    // The comma operator counts the call, then refuses the piece; exactly one call is expected.
    EXPECT_FALSE(
        WriteChartCsv(records, plot, [&calls](std::string_view) { return ++calls, false; }));
    EXPECT_EQ(calls, 1) << "nothing is handed over after a refused piece";
}

// The same data from a log read once: which rows each axis places, stamps without dates that
// roll over midnight, the first frame's layout when none is asked for, and undated, unstamped
// and jumping records among the rest.
TEST(ChartCsv, OnePassOverALogWritesWhatTheRecordsModelWrites)
{
    // a1 and a2 are layout A frames with different data; b1 is a layout B frame.
    const char* a1 = "qz4ra x abcde 7 1a2b3c4d5e6f7a8b\n";
    const char* a2 = "qz4ra x abcde 7 ffee00117766aa55\n";
    const char* b1 = "qz4rb x abcd 12 1a2b3c4d5e6f7a8b9c0d\n";
    struct Case {
        const char* name;
        std::string log;
        FrameLayout wanted;
    };
    const Case cases[] = {
        {"no stamps: record numbers", std::string(a1) + b1 + a2 + "cq de x\n" + a1,
         FrameLayout::None},
        {"times of day rolling over, some unstamped",
         std::string("23:59:50 ") + a1 + "23:59:58 " + b1 + a2 + "00:00:05 " + a2 +
             "12:00:00 " + a1 + "00:10:00 " + a1,
         FrameLayout::A},
        {"dates, undated first, a time that jumps back",
         std::string("10:00:00 ") + a1 + "2026-12-13 10:00:00 " + a2 + "10:05:00 " + a1 +
             "09:00:00 " + a2 + a1 + "2026-12-14 00:00:01 " + b1 + "00:00:02 " + a1,
         FrameLayout::A},
        {"another layout asked for", std::string("2026-12-13 10:00:00 ") + a1 + "10:00:10 " + b1 +
                                         b1 + "10:00:30 " + b1,
         FrameLayout::B},
        {"the first frame's layout", std::string("2026-12-13 10:00:00 ") + b1 + "10:00:10 " + a1 +
                                         "10:00:20 " + b1,
         FrameLayout::None},
        {"no frame of the layout", std::string("2026-12-13 10:00:00 ") + b1, FrameLayout::A},
    };
    const std::vector<int> chosen{0, 3, 14};
    for (const Case& c : cases) {
        const QString text = QString::fromStdString(c.log);
        const LogRecords records([&text] { return PiecesOf(text); });
        // With no layout asked for, the reference plots the layout of record 1, the layout
        // LogChartCsv is expected to choose.
        const FrameLayout layout =
            c.wanted == FrameLayout::None ? records.LayoutOf(1) : c.wanted;
        std::string expected;
        ASSERT_TRUE(WriteChartCsv(records, BuildChartPlot(records, layout, chosen),
                                  [&expected](std::string_view piece) {
                                      expected += piece;
                                      return true;
                                  }));

        // The one-pass reader must give the same layout, the same frame counts and a CSV identical
        // to the one the records model and WriteChartCsv produced.
        LogChartCsv data;
        QString error;
        ASSERT_TRUE(data.Read(PiecesOf(text), c.wanted, chosen, &error)) << c.name;
        EXPECT_EQ(data.Layout(), layout) << c.name;
        EXPECT_EQ(data.Frames(), records.Count()) << c.name;
        EXPECT_EQ(data.FramesOfLayout(), records.CountOf(layout)) << c.name;
        std::string csv;
        ASSERT_TRUE(data.Write([&csv](std::string_view piece) {
            csv += piece;
            return true;
        }));
        EXPECT_EQ(csv, expected) << c.name;
    }
}

}  // namespace
}  // namespace orvens
