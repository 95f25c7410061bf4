// The archive's chart (View -> Archive...): over a SQLite archive the window filled itself,
// each pixel column's least and greatest value as the archive computes them, the time ranges,
// zoom and pan with the chart window's keys, and a click that shows the frame in the main
// window.

#include <map>

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QXYSeries>

#include "model/chart_plot.h"
#include "tests/shell/archive_fixture.h"
#include "view/archive_chart_window.h"

namespace orvens::testing {
namespace {

struct Column {
    double Min = 0, Max = 0;
    std::int64_t Count = 0;
    bool operator==(const Column&) const = default;
};

class ArchiveChart : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        // 06:00 on the first day, 08:00 and 10:00 on the next: three passes.
        QStringList lines = ArchivePass(6 * 60, 12);
        lines << ArchivePass(24 * 60 + 8 * 60, 8, 1, 0x90) << ArchivePass(24 * 60 + 10 * 60, 10, 1, 0x20);
        TurnOn();
        ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("three passes.log"), lines)));
        frames = Stored();
        ASSERT_EQ(frames.size(), 30u);
        chart = Archive().ShowChart();
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart));
        ASSERT_TRUE(chart->Settle());
    }

    // The columns of `slot` worked out here from every archived frame.
    std::map<int, Column> Expected(int slot) const
    {
        std::map<int, Column> columns;
        const std::int64_t from = chart->From(), until = chart->Until();
        for (const archive::ArchivedFrame& f : frames) {
            const std::int64_t ms = f.First.ReceivedMs;
            if (ms < from || ms >= until)
                continue;
            const int c = int((ms - from) * chart->ColumnCount() / (until - from));
            const double v = f.First.Values[std::size_t(slot)];
            auto [it, fresh] = columns.try_emplace(c, Column{v, v, 0});
            it->second.Min = std::min(it->second.Min, v);
            it->second.Max = std::max(it->second.Max, v);
            ++it->second.Count;
        }
        return columns;
    }
    std::map<int, Column> Shown(std::size_t series) const
    {
        std::map<int, Column> columns;
        for (const archive::ColumnRange& c : chart->ColumnsOf(series))
            columns[c.Column] = {c.Min, c.Max, c.Count};
        return columns;
    }
    std::int64_t FramesShown() const
    {
        std::int64_t count = 0;
        for (const auto& [c, column] : Shown(0))
            count += column.Count;
        return count;
    }
    QChartView* View() const { return chart->ChartView(); }

    std::vector<archive::ArchivedFrame> frames;
    ArchiveChartWindow* chart = nullptr;
};

TEST_F(ArchiveChart, EachColumnHoldsTheLeastAndGreatestValueOfItsFrames)
{
    EXPECT_EQ(chart->Layout(), FrameLayout::B);
    EXPECT_EQ(chart->Range(), ArchiveRange::All);
    EXPECT_EQ(Action("MenuViewArchive")->isEnabled(), true);
    // The battery byte steps by 7 a minute: columns of several frames have a spread.
    chart->SetSlots({0, 3});
    ASSERT_TRUE(chart->Settle());
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const auto shown = Shown(s);
        EXPECT_EQ(shown, Expected(chart->Slots()[qsizetype(s)]));
        EXPECT_FALSE(shown.empty());
    }
    EXPECT_EQ(FramesShown(), 30);
    // One stroke per column, from its least to its greatest value.
    const auto* line = qobject_cast<QXYSeries*>(View()->chart()->series().front());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->name(), QString::fromStdString(SeriesName(FrameLayout::B, 0)));
    qsizetype strokes = 0;
    for (const auto& [c, column] : Shown(0))
        strokes += column.Min == column.Max ? 1 : 2;
    EXPECT_EQ(line->count(), strokes);
    EXPECT_TRUE(chart->Status().endsWith(QStringLiteral(": 30 frames"))) << chart->Status().toStdString();
}

TEST_F(ArchiveChart, EachRangeEndsWithTheLastFrame)
{
    const struct {
        ArchiveRange Range;
        std::int64_t Frames;
    } cases[] = {
        {ArchiveRange::LastPass, 10}, {ArchiveRange::Day, 18},  {ArchiveRange::Week, 30},
        {ArchiveRange::Month, 30},    {ArchiveRange::Year, 30}, {ArchiveRange::All, 30},
    };
    const std::int64_t last = frames.back().First.ReceivedMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Range));
        chart->SetRange(c.Range);
        ASSERT_TRUE(chart->Settle());
        EXPECT_EQ(FramesShown(), c.Frames);
        EXPECT_EQ(Shown(0), Expected(0));
        EXPECT_GT(chart->Until(), last);
        EXPECT_LT(chart->Until() - last, (chart->Until() - chart->From()) / 20 + 60'000);
    }
}

TEST_F(ArchiveChart, ZoomAndPanAskTheArchiveAgainWithTheChartWindowsKeys)
{
    View()->setFocus();
    const std::int64_t from = chart->From(), until = chart->Until();
    QTest::keyClick(View(), Qt::Key_Plus);  // a fifth less, about the middle
    ASSERT_TRUE(chart->Settle());
    EXPECT_NEAR(double(chart->Until() - chart->From()), (until - from) * 0.8, 2);
    EXPECT_NEAR(double(chart->From() + chart->Until()) / 2, double(from + until) / 2, 2);
    EXPECT_EQ(Shown(0), Expected(0));

    QTest::keyClick(View(), Qt::Key_Right);
    ASSERT_TRUE(chart->Settle());
    EXPECT_EQ(Shown(0), Expected(0));
    // Down to one pass and closer: no closer than a minute across.
    for (int i = 0; i < 80; ++i)
        chart->ZoomBy(0.5);  // each a new question; only the last one's answer is drawn
    ASSERT_TRUE(chart->Settle());
    EXPECT_EQ(chart->Until() - chart->From(), 60'000);
    EXPECT_EQ(Shown(0), Expected(0));

    QTest::keyClick(View(), Qt::Key_Home);
    ASSERT_TRUE(chart->Settle());
    EXPECT_EQ(chart->From(), from);
    EXPECT_EQ(chart->Until(), until);
    EXPECT_EQ(FramesShown(), 30);
}

TEST_F(ArchiveChart, AClickShowsTheFrameInTheMainWindow)
{
    chart->SetRange(ArchiveRange::LastPass);
    ASSERT_TRUE(chart->Settle());
    const auto shown = Shown(0);
    ASSERT_FALSE(shown.empty());
    const int column = shown.rbegin()->first;  // the pass's last frame
    const QPoint at = chart->PositionOfColumn(column);

    // The box holds the log: the record is shown where it is.
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(chart->Settle());
    EXPECT_EQ(window->Records().RecordCount(), 30);
    EXPECT_EQ(HScroll1()->value(), 30);

    // Not in the box any more: it comes back at the end, once, as the archive has it.
    Text8()->setPlainText(ArchivePass(0, 2).join(u'\n'));
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(chart->Settle());
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(chart->Settle());
    ASSERT_EQ(window->Records().RecordCount(), 3);
    EXPECT_EQ(HScroll1()->value(), 3);
    EXPECT_EQ(window->Records().Received(3), frames.back().First.ReceivedText);
    const QStringList lines = Text8()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.back(), QString::fromStdString(frames.back().First.ReceivedText + ' ' +
                                                  frames.back().First.Frame));
    // What the chart added is not stored again.
    EXPECT_EQ(Stored().size(), 30u);
}

}  // namespace
}  // namespace orvens::testing
