// The chart window: opened from the View menu and from the main chart, fed by the records of
// the paste box; its series, axes, gaps, zoom, clicks, marker, saves and remembered state.
// Driven as an outside test drives it where it can: through the QWidget* and its slots.

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsPathItem>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include "model/chart_plot.h"
#include "records/record_format.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

// A layout B line received at `when` ("2026-12-13 10:00:00", or a time alone, or nothing),
// whose battery voltage byte is `volt` and whose sun bit (slot 14) is `sun`.
QString Frame(const QString& when, int volt = 0x60, bool sun = true)
{
    return (when.isEmpty() ? QString() : when + QLatin1Char(' ')) +
           QStringLiteral("qz4rb x abcd 12 ") +
           QStringLiteral("%1").arg(volt, 2, 16, QLatin1Char('0')) +
           QStringLiteral("823c3c4d5e6f7a8") + (sun ? QLatin1Char('2') : QLatin1Char('0')) +
           QStringLiteral("0d");
}

// `count` frames a minute apart from `start` (hh:mm) on 2026-12-13.
QStringList Pass(int startMinute, int count, int volt = 0x60)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const int minute = startMinute + i;
        lines << Frame(QStringLiteral("2026-12-13 %1:%2:00")
                           .arg(minute / 60, 2, 10, QLatin1Char('0'))
                           .arg(minute % 60, 2, 10, QLatin1Char('0')),
                       volt);
    }
    return lines;
}

// The time axis's ticks as drawn: each label at a whole step of the local clock (the step being
// the distance between neighbours), inside the view, every label once and reading its own time.
// A view narrower than two steps (whole seconds are the finest) may hold a single tick.
void ExpectRoundTicks(QCategoryAxis* time, qsizetype least = 1)
{
    const QStringList labels = time->categoriesLabels();
    ASSERT_GE(labels.size(), least) << labels.join(u' ').toStdString() << " over "
                                    << time->max() - time->min() << " ms";
    const qint64 step = labels.size() < 2 ? 1000
                                          : qint64(time->endValue(labels[1])) -
                                                qint64(time->endValue(labels[0]));
    ASSERT_GE(step, 1000);
    for (const QString& label : labels) {
        SCOPED_TRACE(label.toStdString());
        const double at = time->endValue(label);
        EXPECT_GE(at, time->min());
        EXPECT_LE(at, time->max());
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(at));
        const qint64 wall = local.time().msecsSinceStartOfDay();
        EXPECT_EQ(wall % std::min<qint64>(step, 86400000), 0);
        const QString clock = local.time().toString(
            step < 60000 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"));
        if (labels.size() >= 2 && step < 86400000) {
            EXPECT_TRUE(label.endsWith(clock)) << clock.toStdString();
        }
        EXPECT_EQ(labels.count(label), 1);
    }
}

class ChartWindowTest : public WindowTest {
protected:
    void SetText(const QStringList& lines) { Text8()->setPlainText(lines.join(u'\n')); }
    // Opens the window as an outside test does, with `wanted` slots chosen.
    QWidget* Open(const QList<int>& wanted)
    {
        QWidget* widget = window->ShowChartWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
        EXPECT_TRUE(QMetaObject::invokeMethod(widget, "SetSlots", Q_ARG(QList<int>, wanted)));
        Chart()->RefreshNow();
        return widget;
    }
    ChartWindow* Chart() const { return window->Chart(); }
    QChart* Plot() const { return Chart()->ChartView()->chart(); }
    QXYSeries* Series(const QString& name) const
    {
        // As an outside test finds them: in the window's chart view.
        for (QAbstractSeries* series : Chart()->findChild<QChartView*>()->chart()->series()) {
            if (series->name() == name)
                return qobject_cast<QXYSeries*>(series);
        }
        return nullptr;
    }
    QStringList SeriesNames() const
    {
        QStringList names;
        for (QAbstractSeries* series : Plot()->series())
            names << series->name();
        return names;
    }
    QImage Picture() const
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("chart.png"));
        EXPECT_TRUE(Chart()->SavePicture(path)) << Chart()->LastError().toStdString();
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(ChartWindowTest, OpensFromTheMenuAndTheChartAsOneWindow)
{
    SetText(Pass(600, 3));
    QAction* menu = Action("MenuViewChart");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(), QStringLiteral("Chart window\u2026"));
    menu->trigger();
    QWidget* opened = window->findChild<QWidget*>(QStringLiteral("ChartWindow"));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(opened->isWindow());
    EXPECT_EQ(window->ShowChartWindow(), opened);

    opened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("ChartWindow")), nullptr);
    QTest::mouseDClick(window->findChild<SlotChart*>(QStringLiteral("MSChart1"))->viewport(),
                       Qt::LeftButton);
    QWidget* again = window->findChild<QWidget*>(QStringLiteral("ChartWindow"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    // It starts with the slot the main chart shows.
    EXPECT_EQ(window->Chart()->Slots(), QList<int>{0});
}

// Both save dialogs add their type's extension to a bare name, as Export does.
TEST_F(ChartWindowTest, TheSaveDialogsAddTheirExtension)
{
    SetText({LineA(), LineA(QStringLiteral("10:20"))});
    Open({0});
    for (const auto& [button, suffix] :
         {std::pair{"ChartSavePicture", "png"}, std::pair{"ChartSaveData", "csv"}}) {
        QString seen = QStringLiteral("no dialog");
        QTimer::singleShot(0, [&seen] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                seen = dialog->defaultSuffix();
                dialog->reject();
            }
        });
        Chart()->findChild<QPushButton*>(button)->click();
        EXPECT_EQ(seen, suffix) << button;
    }
}

// With no frame in the box the window says so and offers nothing to save; a frame brings it back.
TEST_F(ChartWindowTest, WithoutAFrameThereIsNothingToChartOrSave)
{
    SetText({QStringLiteral("no frame here")});
    Open({0});
    EXPECT_EQ(Plot()->title(), "Nothing to chart: the box holds no frame");
    EXPECT_FALSE(Chart()->findChild<QPushButton*>("ChartSavePicture")->isEnabled());
    EXPECT_FALSE(Chart()->findChild<QPushButton*>("ChartSaveData")->isEnabled());
    // No numbers, nor a name, on an axis that has nothing to measure.
    const auto numbered = [this] {
        QStringList shown;
        for (QAbstractAxis* axis : Plot()->axes()) {
            if (axis->labelsVisible() || axis->isTitleVisible())
                shown << axis->titleText();
        }
        return shown;
    };
    ASSERT_FALSE(Plot()->axes().isEmpty());
    EXPECT_EQ(numbered(), QStringList());
    SetText({LineA()});
    Chart()->RefreshNow();
    EXPECT_EQ(Plot()->title(), "");
    EXPECT_TRUE(Chart()->findChild<QPushButton*>("ChartSaveData")->isEnabled());
    EXPECT_EQ(numbered().size(), Plot()->axes().size());
}

TEST_F(ChartWindowTest, OneSeriesPerSlotNamedWithItsUnitHoldingEveryRecord)
{
    QStringList lines = Pass(600, 5);
    lines.insert(2, QStringLiteral("10:01:30 cq cq de dk3xy"));
    SetText(lines);
    Open({0, 1, 14});
    EXPECT_EQ(SeriesNames(),
              (QStringList{QStringLiteral("Battery Volt [V]"), QStringLiteral("Battery Curr [mA]"),
                           QStringLiteral("Solar Cell +X")}));
    for (const int slot : {0, 1, 14}) {
        SCOPED_TRACE(slot);
        QXYSeries* series = Series(QString::fromStdString(SeriesName(FrameLayout::B, slot)));
        ASSERT_NE(series, nullptr);
        ASSERT_EQ(series->count(), 5);
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(series->at(n - 1).y(), window->Records().Record(n)->Value[std::size_t(slot)]);
    }
    // Another choice replaces the series.
    ASSERT_TRUE(QMetaObject::invokeMethod(Chart(), "SetSlots", Q_ARG(QList<int>, QList<int>{20})));
    Chart()->RefreshNow();
    EXPECT_EQ(SeriesNames(), QStringList{QStringLiteral("Time after Reset [h]")});
}

TEST_F(ChartWindowTest, TheTimeAxisShowsDatesTimesOfDayOrRecordNumbers)
{
    struct Case {
        const char* name;
        QStringList lines;
        ChartTime time;
    };
    const Case cases[] = {
        {"dates",
         {Frame(QStringLiteral("2026-12-13 23:58:00")), Frame(QStringLiteral("00:01:00"))},
         ChartTime::Date},
        {"times of day",
         {Frame(QStringLiteral("10:00:00")), Frame(QStringLiteral("10:02:00"))},
         ChartTime::TimeOfDay},
        {"no times", {Frame(QString()), Frame(QString()), Frame(QString())}, ChartTime::Number},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(c.lines);
        Open({0});
        EXPECT_EQ(Chart()->Plot().Time, c.time);
        const QList<QAbstractAxis*> axes = Plot()->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        if (c.time == ChartTime::Number) {
            auto* numbers = qobject_cast<QValueAxis*>(axes.front());
            ASSERT_NE(numbers, nullptr);
            EXPECT_LT(numbers->min(), 1);
            EXPECT_GT(numbers->max(), 3);
            continue;
        }
        auto* time = qobject_cast<QCategoryAxis*>(axes.front());
        ASSERT_NE(time, nullptr);
        QXYSeries* series = Series(QStringLiteral("Battery Volt [V]"));
        ASSERT_EQ(series->count(), 2);
        // The axis reads the log's own times: the second record is on the next day.
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(qint64(series->at(0).x()));
        const QDateTime second = QDateTime::fromMSecsSinceEpoch(qint64(series->at(1).x()));
        if (c.time == ChartTime::Date) {
            EXPECT_EQ(first, QDateTime(QDate(2026, 12, 13), QTime(23, 58)));
            EXPECT_EQ(second, QDateTime(QDate(2026, 12, 14), QTime(0, 1)));
        } else {
            EXPECT_EQ(first.time(), QTime(10, 0));
            EXPECT_EQ(first.secsTo(second), 120);
        }
        EXPECT_LE(time->min(), double(first.toMSecsSinceEpoch()));
        EXPECT_GE(time->max(), double(second.toMSecsSinceEpoch()));
        // Round ticks in the whole view, and at every zoom and pan from there, about a point
        // that is not round.
        ExpectRoundTicks(time, 2);
        const double at = Chart()->ChartView()->chart()->plotArea().left() + 37;
        for (const double factor : {0.6, 0.3, 0.2, 0.5, 0.1, 0.5, 7.0, 40.0, 3000.0}) {
            SCOPED_TRACE(factor);
            Chart()->ZoomBy(factor, at);
            ExpectRoundTicks(time);
            Chart()->PanBy(0.13);
            ExpectRoundTicks(time);
        }
        Chart()->close();
    }
}

// Times without dates over more than a month: the days go on counting past 31, at any zoom.
TEST_F(ChartWindowTest, CountedDaysGoOnPastAMonth)
{
    QStringList lines;
    for (int day = 0; day < 45; ++day)
        lines << Frame(QStringLiteral("22:00:00")) << Frame(QStringLiteral("02:00:00"));
    SetText(lines);
    Open({0});
    ASSERT_EQ(Chart()->Plot().Time, ChartTime::TimeOfDay);
    auto* time = qobject_cast<QCategoryAxis*>(Plot()->axes(Qt::Horizontal).front());
    ASSERT_NE(time, nullptr);
    const auto dayNumbers = [time] {
        std::vector<int> days;
        for (const QString& label : time->categoriesLabels()) {
            if (label.startsWith(QStringLiteral("day ")))
                days.push_back(label.mid(4).section(u',', 0, 0).toInt());
        }
        return days;
    };
    ExpectRoundTicks(time, 2);
    std::vector<int> days = dayNumbers();
    ASSERT_GE(days.size(), 2u);
    EXPECT_TRUE(std::is_sorted(days.begin(), days.end()));
    EXPECT_GT(days.back(), 31);
    // Zoomed in at the right end: the days there are still counted from the first.
    Chart()->ZoomBy(0.05, Chart()->ChartView()->chart()->plotArea().right() - 2);
    ExpectRoundTicks(time);
    EXPECT_TRUE(time->titleText().contains(QStringLiteral("day 4")) ||
                time->titleText().contains(QStringLiteral("(times")))
        << time->titleText().toStdString();
    days = dayNumbers();
    for (const int day : days)
        EXPECT_GT(day, 31);
}

// Times without dates that jump back and forth: the line joins the points in time order, each
// point keeps its record, the axis counts the days from the log's first, and the data file
// keeps record order.
TEST_F(ChartWindowTest, StampsThatJumpBackAreJoinedInTimeOrder)
{
    SetText({Frame(QStringLiteral("10:00:00"), 0x10), Frame(QStringLiteral("10:02:00"), 0x20),
             Frame(QStringLiteral("10:01:00"), 0x30), Frame(QStringLiteral("23:00:00"), 0x40),
             Frame(QStringLiteral("01:00:00"), 0x50), Frame(QStringLiteral("23:30:00"), 0x60)});
    Open({0});
    const ChartPlot& plot = Chart()->Plot();
    ASSERT_EQ(plot.Time, ChartTime::TimeOfDay);
    EXPECT_EQ(plot.Records, (std::vector<std::int64_t>{1, 3, 2, 4, 5, 6}));
    EXPECT_TRUE(std::is_sorted(plot.X.begin(), plot.X.end()));
    EXPECT_GT(plot.Values[0][1], plot.Values[0][2]);  // record 3's value moved with it
    for (std::int64_t record = 1; record <= 6; ++record)
        EXPECT_EQ(plot.Records[std::size_t(plot.IndexOf(record))], record);
    EXPECT_LT(Chart()->PositionOf(0, 4).x(), Chart()->PositionOf(0, 5).x());
    // 01:00 after 23:00 is the next day: over more than a day the axis counts days from the
    // log's first rather than naming days of a month.
    auto* time = qobject_cast<QCategoryAxis*>(Plot()->axes(Qt::Horizontal).front());
    ASSERT_NE(time, nullptr);
    ExpectRoundTicks(time, 2);
    EXPECT_TRUE(time->categoriesLabels().join(u' ').contains("day 2"))
        << time->categoriesLabels().join(u' ').toStdString();
    EXPECT_TRUE(time->titleText().contains("day 1")) << time->titleText().toStdString();
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(qint64(time->min())).date(), QDate(1970, 1, 1));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("data.csv"));
    ASSERT_TRUE(Chart()->SaveData(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList numbers;
    for (const QByteArray& row : file.readAll().split('\n').mid(1)) {
        if (!row.isEmpty())
            numbers << QString::fromLatin1(row.split(',').value(1));
    }
    EXPECT_EQ(numbers, QStringList({"1", "2", "3", "4", "5", "6"}));
}

// A value outside its slot's limits is ringed in red; the main window's limits reach an open
// chart window and one opened later.
TEST_F(ChartWindowTest, ValuesOutsideTheirLimitsAreRingedInRed)
{
    SetText(Pass(600, 4));
    Open({0});
    const auto rings = [this] {
        const QGraphicsPathItem* marks = Chart()->OutsideMarks(0);
        return marks ? marks->path().elementCount() : -1;
    };
    EXPECT_EQ(rings(), 0);
    struct Case {
        std::optional<double> low, high;
        bool ringed;
    };
    for (const Case& c : {Case{std::nullopt, 0.1, true}, Case{5.0, std::nullopt, true},
                          Case{0.0, 5.0, false}, Case{std::nullopt, std::nullopt, false}}) {
        SlotLimits limits;
        if (c.low || c.high)
            limits[{FrameLayout::B, 0}] = SlotLimit{c.low, c.high};
        window->SetLimits(limits);
        if (c.ringed)
            EXPECT_GT(rings(), 0);
        else
            EXPECT_EQ(rings(), 0);
        EXPECT_EQ(Chart()->OutsideMarks(0)->pen().color(), QColor(Qt::red));
    }
    window->SetLimits({{{FrameLayout::B, 0}, SlotLimit{std::nullopt, 0.1}}});
    Chart()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Open({0});
    EXPECT_GT(rings(), 0);
}

// The line between two passes is not drawn: the pixels of the saved picture say so.
TEST_F(ChartWindowTest, AGapOfMoreThanTenMinutesBreaksTheLine)
{
    struct Case {
        int secondPassStart;  // minutes after the first pass's end
        bool drawn;
    };
    for (const Case c : {Case{11, false}, Case{9, true}}) {
        SCOPED_TRACE(c.secondPassStart);
        QStringList lines = Pass(600, 5);
        lines << Pass(604 + c.secondPassStart, 5);
        SetText(lines);
        Open({0});
        EXPECT_EQ(Series(QStringLiteral("Battery Volt [V]"))->count(), 10);
        const QImage picture = Picture();
        const QPoint end = Chart()->PositionOf(0, 5);
        const QPoint start = Chart()->PositionOf(0, 6);
        ASSERT_GT(start.x(), end.x() + 10);
        EXPECT_EQ(end.y(), start.y());
        // The line's colour along the row halfway between the two passes.
        int coloured = 0;
        for (int x = end.x() + 4; x < start.x() - 4; ++x) {
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor pixel = picture.pixelColor(x, end.y() + dy);
                if (pixel.blue() > 120 && pixel.red() < 120)
                    ++coloured;
            }
        }
        if (c.drawn)
            EXPECT_GT(coloured, (start.x() - end.x() - 8) / 2);
        else
            EXPECT_EQ(coloured, 0);
        // Within a pass the line is there.
        const QPoint inside = Chart()->PositionOf(0, 2);
        const QPoint next = Chart()->PositionOf(0, 3);
        const QColor between = picture.pixelColor((inside.x() + next.x()) / 2, inside.y());
        EXPECT_GT(between.blue(), 120);
        Chart()->close();
    }
}

TEST_F(ChartWindowTest, StatusSlotsAreStepsLabelledWithTheirWords)
{
    struct Case {
        QString line;
        int slot;
        QStringList words;
    };
    const Case cases[] = {
        {Frame(QStringLiteral("10:00:00")), 14, {QStringLiteral("ECL"), QStringLiteral("SUN")}},
        {LineA(QStringLiteral("10:00")), 12, {QStringLiteral("DARK"), QStringLiteral("SUN")}},
    };
    for (const Case& c : cases) {
        SetText({c.line, c.line});
        Open({c.slot});
        QCategoryAxis* words = nullptr;
        for (QAbstractAxis* axis : Plot()->axes(Qt::Vertical))
            words = words ? words : qobject_cast<QCategoryAxis*>(axis);
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words->categoriesLabels(), c.words);
        // The words stand at the values the slot takes.
        EXPECT_EQ(words->endValue(c.words[0]), 0);
        EXPECT_EQ(words->endValue(c.words[1]), 1);
        Chart()->close();
    }
}

TEST_F(ChartWindowTest, EachUnitHasItsOwnAxisLeftAndRight)
{
    SetText(Pass(600, 3));
    Open({0, 1, 3, 4});
    auto axisOf = [this](const char* name) {
        const QList<QAbstractAxis*> axes = Series(QLatin1String(name))->attachedAxes();
        for (QAbstractAxis* axis : axes) {
            if (axis->orientation() == Qt::Vertical)
                return axis;
        }
        return static_cast<QAbstractAxis*>(nullptr);
    };
    QAbstractAxis* volts = axisOf("Battery Volt [V]");
    QAbstractAxis* amps = axisOf("Battery Curr [mA]");
    ASSERT_TRUE(volts && amps);
    EXPECT_EQ(volts->alignment(), Qt::AlignLeft);
    EXPECT_EQ(amps->alignment(), Qt::AlignRight);
    EXPECT_EQ(axisOf("OBC Temp [C]"), axisOf("Backplane Temp [C]"));
    EXPECT_EQ(Plot()->axes(Qt::Vertical).size(), 3);
    EXPECT_EQ(volts->titleText(), QStringLiteral("V"));
}

TEST_F(ChartWindowTest, ZoomPanAndHome)
{
    SetText(Pass(600, 60));
    Open({0});
    const double from = Chart()->XFrom(), to = Chart()->XTo();
    QChartView* view = Chart()->ChartView();
    QXYSeries* series = Series(QStringLiteral("Battery Volt [V]"));
    ASSERT_EQ(series->count(), 60);

    // The wheel zooms in about the pointer; fewer records are drawn.
    const QPoint middle = view->chart()->plotArea().center().toPoint();
    QWheelEvent wheel(middle, view->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_NEAR(Chart()->XTo() - Chart()->XFrom(), (to - from) * 0.8, 1);
    Chart()->ZoomBy(0.25);
    EXPECT_LT(series->count(), 30);

    // Arrow keys pan by a tenth of what is shown.
    const double span = Chart()->XTo() - Chart()->XFrom();
    const double before = Chart()->XFrom();
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_NEAR(Chart()->XFrom() - before, span / 10, 1);

    // A rubber band zooms into what it covers.
    const QRectF plot = view->chart()->plotArea();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {},
                      plot.topLeft().toPoint() + QPoint(20, 10));
    QTest::mouseMove(view->viewport(), plot.topLeft().toPoint() + QPoint(120, 100));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                        plot.topLeft().toPoint() + QPoint(120, 100));
    EXPECT_NEAR(Chart()->XTo() - Chart()->XFrom(), span * 100 / plot.width(), span / 50);

    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(Chart()->XFrom(), from);
    EXPECT_EQ(Chart()->XTo(), to);
    EXPECT_EQ(series->count(), 60);
}

TEST_F(ChartWindowTest, ManyRecordsKeepEachColumnsExtremes)
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i) {
        const int second = 36000 + i;
        lines << Frame(QStringLiteral("2026-12-13 %1:%2:%3")
                           .arg(second / 3600, 2, 10, QLatin1Char('0'))
                           .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(second % 60, 2, 10, QLatin1Char('0')),
                       i == 12345 ? 0xf0 : 0x60 + i % 7);
    }
    SetText(lines);
    Open({0});
    QXYSeries* series = Series(QStringLiteral("Battery Volt [V]"));
    const int width = int(Plot()->plotArea().width());
    EXPECT_LE(series->count(), 2 * width + 4);
    double highest = 0;
    for (const QPointF& p : series->points())
        highest = std::max(highest, p.y());
    EXPECT_EQ(highest, window->Records().Record(12346)->Value[0]);
}

TEST_F(ChartWindowTest, HoverShowsTheRecordAndClickShowsItInTheMainWindow)
{
    SetText(Pass(600, 5));
    Open({0});
    const QPoint third = Chart()->PositionOf(0, 3);
    ASSERT_GE(third.x(), 0);
    const QString value = QString::fromStdString(*DisplayText(
        TableOf(FrameLayout::B)->Slots[0].Display, window->Records().Record(3)->Value[0],
        QString(QLocale().decimalPoint()).toStdString()));
    EXPECT_EQ(Chart()->HoverTextAt(third + QPoint(2, 1)),
              QStringLiteral("#3  2026-12-13T10:02:00\nBattery Volt: %1 V").arg(value));
    EXPECT_EQ(Chart()->HoverTextAt(third + QPoint(0, 40)), QString());
    // The pointer over the point, no button pressed, shows it.
    QWidget* viewport = Chart()->ChartView()->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(third + QPoint(1, 1)),
                     viewport->mapToGlobal(QPointF(third)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_EQ(Chart()->HoverShown(), Chart()->HoverTextAt(third));

    QTest::mouseClick(Chart()->ChartView()->viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(HScroll1()->value(), 3);
    EXPECT_EQ(Counter(), QStringLiteral("#3 / 5"));
    EXPECT_EQ(Chart()->MarkedRecord(), 3);
    EXPECT_TRUE(Chart()->MarkerShown());
    EXPECT_NEAR(Chart()->Marker()->line().x1(), third.x(), 2);

    // The main window's navigator moves the marker.
    HScroll1()->setValue(5);
    EXPECT_EQ(Chart()->MarkedRecord(), 5);
    EXPECT_NEAR(Chart()->Marker()->line().x1(), Chart()->PositionOf(0, 5).x(), 2);
}

TEST_F(ChartWindowTest, SavesPictureAndDataWithTheLayoutsRecords)
{
    // Both layouts: the chart is of layout B, and its rows carry their own record numbers.
    SetText({LineA(QStringLiteral("2026-12-13 10:00")), Frame(QStringLiteral("10:01:00"), 0x61),
             LineA(QStringLiteral("10:02")), Frame(QStringLiteral("10:03:30.250Z"), 0x62, false)});
    QWidget* widget = Open({0, 14});
    Chart()->SetLayout(FrameLayout::B);
    Chart()->RefreshNow();
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("data.csv"));
    bool written = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(widget, "SaveData", Q_RETURN_ARG(bool, written),
                                          Q_ARG(QString, csv)));
    ASSERT_TRUE(written);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto number = [](double v) {
        return QString::fromStdString(records::NumberText(v, records::OutputFormat::Csv));
    };
    const double volt2 = window->Records().Record(2)->Value[0];
    const double volt4 = window->Records().Record(4)->Value[0];
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("received,record,Battery Volt [V],Solar Cell +X\n"
                             "2026-12-13T10:01:00,2,%1,1\n"
                             "2026-12-13T10:03:30.250Z,4,%2,0\n")
                  .arg(number(volt2), number(volt4)));

    for (const char* name : {"chart.png", "chart.svg"}) {
        SCOPED_TRACE(name);
        const QString path = folder.filePath(QLatin1String(name));
        ASSERT_TRUE(QMetaObject::invokeMethod(widget, "SavePicture", Q_RETURN_ARG(bool, written),
                                              Q_ARG(QString, path)));
        EXPECT_TRUE(written);
        QFile picture(path);
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
        const QByteArray bytes = picture.readAll();
        if (QByteArray(name).endsWith("png")) {
            QImage image;
            ASSERT_TRUE(image.loadFromData(bytes, "PNG"));
            EXPECT_EQ(image.size(), Chart()->ChartView()->size());
        } else {
            EXPECT_TRUE(bytes.contains("<svg"));
            EXPECT_TRUE(bytes.contains("Battery Volt [V]"));
            EXPECT_TRUE(bytes.contains("SUN"));
        }
    }
    // A picture of another type, and a folder that is not there, write nothing.
    EXPECT_FALSE(Chart()->SavePicture(folder.filePath(QStringLiteral("chart.bmp"))));
    EXPECT_FALSE(Chart()->SaveData(folder.filePath(QStringLiteral("missing/data.csv"))));
    EXPECT_FALSE(Chart()->LastError().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("chart.bmp"))));
}

TEST_F(ChartWindowTest, FollowsTheRecordsAndTheLayoutChoice)
{
    SetText({LineA(QStringLiteral("2026-12-13 10:00")), Frame(QStringLiteral("10:01:00"))});
    HScroll1()->setValue(2);
    Open({0});
    // The layout of the record on screen.
    EXPECT_EQ(Chart()->Layout(), FrameLayout::B);
    EXPECT_EQ(Series(QStringLiteral("Battery Volt [V]"))->count(), 1);
    PasteLines(Frame(QStringLiteral("10:02:00")));
    QTRY_COMPARE(Series(QStringLiteral("Battery Volt [V]"))->count(), 2);
    Chart()->SetLayout(FrameLayout::A);
    Chart()->RefreshNow();
    EXPECT_EQ(Series(QStringLiteral("Battery Volt [V]"))->count(), 1);
    // A slot without a unit: the bare caption.
    ASSERT_TRUE(QMetaObject::invokeMethod(Chart(), "SetSlots", Q_ARG(QList<int>, QList<int>{18})));
    Chart()->RefreshNow();
    EXPECT_EQ(SeriesNames(), QStringList{QStringLiteral("hr from Restart")});
}

TEST_F(ChartWindowTest, RemembersItsPlaceSizeAndSlots)
{
    SetText(Pass(600, 3));
    Open({1, 3});
    Chart()->resize(700, 450);
    Chart()->close();
    window.reset();

    window = std::make_unique<Form1>();
    window->show();
    QWidget* widget = window->ShowChartWindow();
    EXPECT_EQ(window->Chart()->Slots(), (QList<int>{1, 3}));
    EXPECT_EQ(widget->size(), QSize(700, 450));
}

// Below the window: the points of a range, per pixel column least and greatest per pass.
TEST(ChartPlotTest, ColumnPointsKeepExtremesAndBreakBetweenPasses)
{
    ChartPlot plot;
    plot.Slots = {0};
    plot.Values.resize(1);
    for (int i = 0; i < 100; ++i) {
        plot.Records.push_back(i + 1);
        plot.X.push_back(i < 50 ? i * 1000.0 : 10 * kPassGapMs + i * 1000.0);
        plot.Values[0].push_back(i == 17 ? 99 : i == 70 ? -5 : 1);
        plot.Passes.push_back(i < 50 ? 0 : 1);
    }
    // Every record when they are few.
    std::vector<PlotPoint> all = ColumnPoints(plot, 0, plot.X.front(), plot.X.back(), 100);
    EXPECT_EQ(all.size(), 100u);
    EXPECT_TRUE(all[50].BreakBefore);
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(), [](const PlotPoint& p) { return p.BreakBefore; }), 1);

    // Few columns: each keeps its extremes, and the passes, columns apart, stay apart.
    std::vector<PlotPoint> few = ColumnPoints(plot, 0, plot.X.front(), plot.X.back(), 4);
    EXPECT_LE(few.size(), 2u * 4 + 4);
    auto has = [&few](double y) {
        return std::any_of(few.begin(), few.end(), [y](const PlotPoint& p) { return p.Y == y; });
    };
    EXPECT_TRUE(has(99));
    EXPECT_TRUE(has(-5));
    EXPECT_EQ(
        std::count_if(few.begin(), few.end(), [](const PlotPoint& p) { return p.BreakBefore; }), 1);

    // A range inside the first pass: its records and one neighbour each side.
    std::vector<PlotPoint> part = ColumnPoints(plot, 0, 10000, 20000, 100);
    ASSERT_EQ(part.size(), 13u);
    EXPECT_EQ(part.front().Index, 9u);
    EXPECT_EQ(part.back().Index, 21u);
}

}  // namespace
}  // namespace orvens::testing
