// The archive's chart (View -> Archive...): over a SQLite archive the window filled itself,
// each pixel column's least and greatest value as the archive computes them, the time ranges,
// zoom and pan with the chart window's keys, and a click that shows the frame in the main
// window.

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include <libpq-fe.h>

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QXYSeries>

#include "archive/postgres_archive.h"
#include "model/chart_plot.h"
#include "tests/archive/throwaway_postgres.h"
#include "tests/shell/archive_fixture.h"
#include "view/archive_chart_window.h"

namespace orvens::testing {
namespace {

struct Column {
    double Min = 0, Max = 0;
    std::int64_t Count = 0;
    bool operator==(const Column&) const = default;
};

// What the chart shows, and what it should show worked out here from every archived frame.
class ArchiveChartChecks : public ArchiveWindowTest {
protected:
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
            const double v = f.First.Values()[std::size_t(slot)];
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

class ArchiveChart : public ArchiveChartChecks {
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

// The chart over a shared archive, on a PostgreSQL server of the test binary's own (started
// once for all its tests), a fresh database per test.
class ArchiveChartOnPostgres : public ArchiveChartChecks {
protected:
    static void TearDownTestSuite()
    {
        delete server_;
        delete serverFolder_;
        server_ = nullptr;
        serverFolder_ = nullptr;
    }

    void SetUp() override
    {
        if (archive::testing::ThrowawayPostgres::BinFolder().empty())
            GTEST_SKIP() << "PostgreSQL's server programs are not installed";
        ArchiveWindowTest::SetUp();
        if (!server_) {
            serverFolder_ = new archive::testing::TempFolder;
            server_ = new archive::testing::ThrowawayPostgres(*serverFolder_);
        }
        ASSERT_TRUE(server_->Available()) << "the server did not start";
        static int count = 0;
        const std::string database = "chart" + std::to_string(++count);
        ASSERT_EQ(
            archive::testing::RunSql(server_->Url("postgres"), "CREATE DATABASE " + database), "");
        url_ = server_->Url(database);
        ASSERT_TRUE(Archive().SetSetup({true, QStringLiteral("DL1ABC"), QString::fromStdString(url_)}))
            << Status().toStdString();
    }

    std::vector<archive::ArchivedFrame> StoredOnServer() const
    {
        Archive().Settle();
        archive::PostgresArchive store(url_);
        std::vector<archive::ArchivedFrame> held;
        store.ForEach({}, [&held](const archive::ArchivedFrame& f) { held.push_back(f); });
        return held;
    }

    static archive::testing::TempFolder* serverFolder_;
    static archive::testing::ThrowawayPostgres* server_;
    std::string url_;
};

archive::testing::TempFolder* ArchiveChartOnPostgres::serverFolder_ = nullptr;
archive::testing::ThrowawayPostgres* ArchiveChartOnPostgres::server_ = nullptr;

TEST_F(ArchiveChartOnPostgres, ASlowServerDoesNotHoldUpTheWindowAndTheLastQuestionWins)
{
    // The middle pass stays in sight as the keys zoom in.
    QStringList lines = ArchivePass(6 * 60, 12);
    lines << ArchivePass(20 * 60, 6, 1, 0x20) << ArchivePass(24 * 60 + 8 * 60, 8, 1, 0x90);
    ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("three passes.log"), lines)));
    frames = StoredOnServer();
    ASSERT_EQ(frames.size(), 26u);
    chart = Archive().ShowChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart));
    ASSERT_TRUE(chart->Settle());
    EXPECT_EQ(Shown(0), Expected(0));
    EXPECT_EQ(FramesShown(), 26);

    // Another session holds the tables: the chart's questions wait on the server until it lets
    // go, which it does on its own after a while should the window be stuck waiting.
    std::promise<void> letGo;
    std::promise<std::string> locked;
    std::thread holder([&, url = url_] {
        PGconn* c = PQconnectdb(url.c_str());
        PGresult* r = PQexec(c, "BEGIN; LOCK TABLE frames, hours IN ACCESS EXCLUSIVE MODE");
        locked.set_value(PQresultStatus(r) == PGRES_COMMAND_OK ? "" : PQresultErrorMessage(r));
        PQclear(r);
        letGo.get_future().wait_for(std::chrono::seconds(20));
        PQclear(PQexec(c, "COMMIT"));
        PQfinish(c);
    });
    ASSERT_EQ(locked.get_future().get(), "");
    View()->setFocus();
    const std::int64_t from = chart->From(), until = chart->Until();
    QTest::keyClick(View(), Qt::Key_Plus);
    QTest::keyClick(View(), Qt::Key_Plus);
    QTest::keyClick(View(), Qt::Key_Right);
    // Every key was taken at once, though the archive has not answered yet.
    const bool asking = chart->Asking();
    const double shownSpan = double(chart->Until() - chart->From());
    letGo.set_value();
    holder.join();
    EXPECT_TRUE(asking);
    EXPECT_NEAR(shownSpan, (until - from) * 0.64, 4);
    // What is drawn at last is the answer for what is shown now.
    ASSERT_TRUE(chart->Settle());
    EXPECT_EQ(Shown(0), Expected(0));
    EXPECT_FALSE(Shown(0).empty());
    EXPECT_TRUE(chart->Status().endsWith(QStringLiteral(" frames"))) << chart->Status().toStdString();

    // A click asks the server too, and shows the frame it names.
    chart->SetRange(ArchiveRange::LastPass);
    ASSERT_TRUE(chart->Settle());
    ASSERT_FALSE(Shown(0).empty());
    Text8()->clear();
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {},
                      chart->PositionOfColumn(Shown(0).rbegin()->first));
    ASSERT_TRUE(chart->Settle());
    ASSERT_EQ(window->Records().RecordCount(), 1);
    EXPECT_EQ(window->Records().Received(1), frames.back().First.ReceivedText);
}

}  // namespace
}  // namespace orvens::testing
