// The main window's event flow, driven through its controls: pasting and typing, the refresh
// after every pass, the navigator, layout switches, slot selection and the slot chart.

#include <QLocale>
#include <QtCharts/QValueAxis>

#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

using Texts = std::array<QString, kSlotCount>;
const std::vector<int> kOnlySlot0{0};

Texts Filled(const QString& text)
{
    Texts texts;
    texts.fill(text);
    return texts;
}

// Record 1 of the worked example (a layout A frame) under each layout's display rules.
const Texts kFrameAUnderA{"0.51", "-1659.95", "24.68", "89.00", "80.50", "37.51", "TRBL",
                          "RESV", "MISS",     "NORM",  "NORM",  "0.00",  "SUN",   "DARK",
                          "SUN",  "DARK",     "DARK",  "NO",    "11",    "",      ""};
const Texts kFrameAUnderB{"0.51", "-1659.95", "24.68", "89.00", "80.50", "37.51", "0.00",
                          "1.00", "OFF",      "RES",   "MIS",   "KILL",  "NOM",   "FAIL",
                          "SUN",  "ECL",      "ECL",   "ECL",   "ECL",   "FAIL",  "0"};
const Texts kFrameBUnderB{"0.51",   "-4103.64", "60.17", "89.00", "80.50", "-56.35", "69.17",
                          "139.00", "OFF",      "NOTH",  "NOM",   "NOM",   "NOM",    "SUC",
                          "ECL",    "ECL",      "ECL",   "ECL",   "ECL",   "FAIL",   "13"};

using MainWindow = WindowTest;

QStringList CaptionsOf(const LayoutTable& table)
{
    QStringList captions;
    for (const SlotDefinition& slot : table.Slots)
        captions << QString::fromUtf8(slot.Caption);
    return captions;
}

bool Greyed(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::WindowText) ==
           widget->palette().color(QPalette::Disabled, QPalette::WindowText);
}

TEST_F(MainWindow, StartsEmptyWithTheNavigatorAtOne)
{
    EXPECT_TRUE(Text8()->toPlainText().isEmpty());
    EXPECT_EQ(Text8()->placeholderText(),
              "Paste CW decoder lines here, or open a log with File \u2192 Open");
    EXPECT_EQ(Counter(), "");
    EXPECT_EQ(Label("Label3"), "");
    EXPECT_EQ(Label("Label4"), "");
    EXPECT_EQ(Frame1Caption(), "");
    EXPECT_EQ(Captions(), CaptionsOf(LayoutA));
    for (int slot = 0; slot < kSlotCount; ++slot)
        EXPECT_TRUE(Greyed(Option1(slot))) << slot;
    EXPECT_EQ(ValueTexts(), Texts{});
    EXPECT_TRUE(CheckedSlots().empty());
    EXPECT_EQ(HScroll1()->minimum(), 1);
    EXPECT_EQ(HScroll1()->maximum(), 1);
    EXPECT_EQ(HScroll1()->value(), 1);
    EXPECT_EQ(Find<QLineEdit>(QStringLiteral("Text7"))->text(), "");
}

// The road of one paste: an A line and a B line into the empty box.
TEST_F(MainWindow, OnePasteOfAnAAndABFrame)
{
    QSignalSpy charted(Chart(), &SlotChart::RowsSet);
    Paste(LineA(QStringLiteral("10:15")) + QStringLiteral("\r\n") + LineB(QStringLiteral("10:16")));

    EXPECT_EQ(window->Records().RecordCount(), 2);
    EXPECT_EQ(window->Records().LayoutOf(1), FrameLayout::A);
    EXPECT_EQ(window->Records().LayoutOf(2), FrameLayout::B);
    EXPECT_EQ(Counter(), "#1 / 2");
    EXPECT_EQ(HScroll1()->minimum(), 1);
    EXPECT_EQ(HScroll1()->maximum(), 2);
    EXPECT_EQ(HScroll1()->value(), 1);

    // Record 1 is shown under its own layout's rules and captions.
    EXPECT_EQ(ValueTexts(), kFrameAUnderA);
    EXPECT_EQ(Label("Label3"), "QZ4RAX ( ORVEN 7)");
    EXPECT_EQ(Label("Label4"), "1A2B3C4D5E6F7A8B");
    EXPECT_EQ(Captions(), CaptionsOf(LayoutA));
    EXPECT_FALSE(Greyed(Option1(0)));
    EXPECT_EQ(Label2(6)->text(), "");
    EXPECT_EQ(Label2(20)->text(), "");

    // The chart holds slot 0 of the layout A records only, and says so.
    EXPECT_EQ(CheckedSlots(), kOnlySlot0);
    EXPECT_EQ(YellowSlots(), kOnlySlot0);
    EXPECT_EQ(Frame1Caption(), "Battery Volt [V] (layout A frames)");
    ASSERT_EQ(Chart()->RowCount(), 1);
    EXPECT_EQ(Chart()->RowLabel(1), "10:15");
    EXPECT_NEAR(Chart()->RowValue(1), 0.5079, 0.00005);
    // Selecting slot 0 charts it, once.
    EXPECT_EQ(charted.count(), 1);

    // Record 2 under layout B, and the chart over the layout B records.
    HScroll1()->setValue(2);
    EXPECT_EQ(ValueTexts(), kFrameBUnderB);
    EXPECT_EQ(Captions(), CaptionsOf(LayoutB));
    EXPECT_EQ(Label2(6)->text(), "C");
    EXPECT_EQ(Label2(20)->text(), "h");
    EXPECT_EQ(Frame1Caption(), "Battery Volt [V] (layout B frames)");
    ASSERT_EQ(Chart()->RowCount(), 1);
    EXPECT_EQ(Chart()->RowLabel(1), "10:16");
    EXPECT_NEAR(Chart()->RowValue(1), 0.5078, 0.00005);
}

TEST_F(MainWindow, EveryChangeLeavesTheFramesOfTheText)
{
    Paste(LineA() + QStringLiteral("\r\n") + LineB());
    ASSERT_EQ(window->Records().RecordCount(), 2);
    QSignalSpy charted(Chart(), &SlotChart::RowsSet);

    QTest::keyClick(Text8(), Qt::Key_X);
    EXPECT_EQ(window->Records().RecordCount(), 2);
    EXPECT_EQ(Counter(), "#1 / 2");
    EXPECT_EQ(HScroll1()->maximum(), 2);
    EXPECT_EQ(Chart()->RowCount(), 1);
    // Slot 0 was on already: only the refresh's own chart step runs.
    EXPECT_EQ(charted.count(), 1);

    QTest::keyClick(Text8(), Qt::Key_Backspace);
    EXPECT_EQ(window->Records().RecordCount(), 2);

    // Emptying the box leaves no records and nothing of them on screen.
    Text8()->selectAll();
    QTest::keyClick(Text8(), Qt::Key_Delete);
    EXPECT_TRUE(Text8()->toPlainText().isEmpty());
    EXPECT_EQ(window->Records().RecordCount(), 0);
    EXPECT_EQ(Counter(), "#1 / 0");
    EXPECT_EQ(ValueTexts(), Texts{});
    EXPECT_EQ(Label("Label3"), "");
    EXPECT_EQ(Label("Label4"), "");
    EXPECT_EQ(Captions(), CaptionsOf(LayoutA));
    EXPECT_TRUE(Greyed(Option1(0)));
    EXPECT_EQ(Frame1Caption(), "");
    EXPECT_EQ(Chart()->RowCount(), 0);
    EXPECT_EQ(charted.count(), 3);
}

TEST_F(MainWindow, ATextWithoutFramesKeepsTheRangeAtOne)
{
    QTest::keyClicks(Text8(), QStringLiteral("hi"));
    EXPECT_EQ(window->Records().RecordCount(), 0);
    EXPECT_EQ(Counter(), "#1 / 0");
    EXPECT_EQ(HScroll1()->minimum(), 1);
    EXPECT_EQ(HScroll1()->maximum(), 1);
    EXPECT_EQ(HScroll1()->value(), 1);
    // Slot 0 is selected and charted: an empty chart without a caption.
    EXPECT_EQ(CheckedSlots(), kOnlySlot0);
    EXPECT_EQ(YellowSlots(), kOnlySlot0);
    EXPECT_EQ(Frame1Caption(), "");
    EXPECT_EQ(Captions(), CaptionsOf(LayoutA));
    EXPECT_EQ(Chart()->RowCount(), 0);
    EXPECT_EQ(ValueTexts(), Texts{});
}

TEST_F(MainWindow, NavigatorShowsTheRecordAtItsValue)
{
    Paste(ManyLinesA(12));
    ASSERT_EQ(window->Records().RecordCount(), 12);
    HScroll1()->setValue(5);
    EXPECT_EQ(Counter(), "#5 / 12");
    EXPECT_EQ(Label("Label3"), "QZ4RAX ( ORVEN 7)");

    struct Case {
        int value;
        QString counter;
        bool shows;  // whether the value boxes and labels are rewritten
    };
    for (const Case& c :
         {Case{0, "#0 / 12", false}, Case{-3, "#-3 / 12", false}, Case{1, "#1 / 12", true},
          Case{5, "#5 / 12", true}, Case{12, "#12 / 12", true}, Case{13, "#13 / 12", false}}) {
        SCOPED_TRACE(c.value);
        for (int slot = 0; slot < kSlotCount; ++slot)
            Text1(slot)->setText(QStringLiteral("old"));
        Find<QLabel>(QStringLiteral("Label3"))->setText(QStringLiteral("old title"));
        Find<QLabel>(QStringLiteral("Label4"))->setText(QStringLiteral("old raw"));

        window->View().Navigate(c.value);
        EXPECT_EQ(Counter(), c.counter);
        EXPECT_EQ(ValueTexts(), c.shows ? kFrameAUnderA : Filled(QStringLiteral("old")));
        EXPECT_EQ(Label("Label3"), c.shows ? "QZ4RAX ( ORVEN 7)" : "old title");
        EXPECT_EQ(Label("Label4"), c.shows ? "1A2B3C4D5E6F7A8B" : "old raw");
    }
}

TEST_F(MainWindow, APassLeavesTheNavigatorWhereItWas)
{
    Paste(ManyLinesA(6));
    HScroll1()->setValue(5);
    PasteLines(LineB());
    EXPECT_EQ(window->Records().RecordCount(), 7);
    EXPECT_EQ(HScroll1()->value(), 5);
    EXPECT_EQ(Counter(), "#5 / 7");
    EXPECT_EQ(ValueTexts(), kFrameAUnderA);
}

TEST_F(MainWindow, NavigatorRunsWhenTheThumbIsReleasedNotWhileDragged)
{
    Paste(ManyLinesA(3) + QStringLiteral("\r\n") + LineB());
    ASSERT_EQ(Counter(), "#1 / 4");
    QScrollBar* bar = HScroll1();
    bar->setSliderDown(true);
    bar->setSliderPosition(4);
    EXPECT_EQ(Counter(), "#1 / 4");
    EXPECT_EQ(Label("Label3"), "QZ4RAX ( ORVEN 7)");
    bar->setSliderDown(false);
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(Counter(), "#4 / 4");
    EXPECT_EQ(Label("Label3"), "QZ4RBX ( ORVEN 12)");
    EXPECT_EQ(ValueTexts(), kFrameBUnderB);

    // An arrow step is a change at once.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Counter(), "#3 / 4");
}

TEST_F(MainWindow, MoreThanAHundredFrames)
{
    Paste(ManyLinesA(99));
    HScroll1()->setValue(99);
    PasteLines(ManyLinesA(21));
    const int count = 99 + 21;
    ASSERT_EQ(window->Records().RecordCount(), count);
    EXPECT_EQ(HScroll1()->maximum(), count);
    EXPECT_EQ(HScroll1()->minimum(), 1);
    EXPECT_EQ(ValueTexts(), kFrameAUnderA);

    // Record 101 is kept and shown.
    Find<QLabel>(QStringLiteral("Label3"))->setText(QStringLiteral("old"));
    HScroll1()->setValue(101);
    EXPECT_EQ(Counter(), QStringLiteral("#101 / %1").arg(count));
    EXPECT_EQ(Label("Label3"), "QZ4RAX ( ORVEN 7)");
    EXPECT_EQ(ValueTexts(), kFrameAUnderA);

    // Past a hundred records the chart is a summary per pixel column, over every record.
    SlotChart* chart = Chart();
    ASSERT_EQ(chart->RowCount(), count);
    EXPECT_TRUE(chart->Summarized());
    EXPECT_FALSE(chart->Series()->pointsVisible());
    EXPECT_EQ(chart->RowLabel(1), "10:00");
    EXPECT_EQ(chart->RowLabel(99), "11:38");
    EXPECT_EQ(chart->RowLabel(100), "10:00");  // the first line of the second paste
    EXPECT_EQ(chart->RowLabel(count), "10:20");
    EXPECT_EQ(chart->ShownLabels().front(), "10:00");
}

TEST_F(MainWindow, LayoutSwitchesRewriteCaptionsUnitsAndRules)
{
    Paste(LineA());
    EXPECT_EQ(ValueTexts(), kFrameAUnderA);
    EXPECT_EQ(Option1(6)->text(), "Share MEM");
    EXPECT_EQ(Label2(6)->text(), "");
    EXPECT_EQ(Option1(19)->text(), "");
    EXPECT_EQ(Label2(20)->text(), "");

    // A B line after it leaves record 1 as it was shown.
    PasteLines(LineB());
    EXPECT_EQ(ValueTexts(), kFrameAUnderA);
    EXPECT_EQ(Option1(6)->text(), "Share MEM");

    // Record 2 brings layout B's captions, units and rules.
    HScroll1()->setValue(2);
    EXPECT_EQ(ValueTexts(), kFrameBUnderB);
    EXPECT_EQ(Option1(6)->text(), "COM2 TRX Temp");
    EXPECT_EQ(Label2(6)->text(), "C");
    EXPECT_EQ(Option1(11)->text(), "Kill Switch Main");
    EXPECT_EQ(Option1(19)->text(), "Ant Depl Retr Stat");
    EXPECT_EQ(Label2(20)->text(), "h");

    // Back to record 1: layout A clears the units only B has.
    HScroll1()->setValue(1);
    EXPECT_EQ(Option1(6)->text(), "Share MEM");
    EXPECT_EQ(Label2(6)->text(), "");
    EXPECT_EQ(Label2(20)->text(), "");
    EXPECT_EQ(Option1(19)->text(), "");
    EXPECT_EQ(ValueTexts(), kFrameAUnderA);
}

TEST_F(MainWindow, ClickingASlotChartsItUntilTheNextPass)
{
    Paste(LineA(QStringLiteral("10:15")) + QStringLiteral("\r\n") + LineB(QStringLiteral("10:16")));
    HScroll1()->setValue(2);
    QSignalSpy charted(Chart(), &SlotChart::RowsSet);

    QTest::mouseClick(Option1(7), Qt::LeftButton);
    EXPECT_EQ(CheckedSlots(), std::vector<int>{7});
    EXPECT_EQ(YellowSlots(), std::vector<int>{7});
    EXPECT_EQ(Frame1Caption(), "MissBoard Temp [C] (layout B frames)");
    ASSERT_EQ(Chart()->RowCount(), 1);
    EXPECT_EQ(Chart()->RowValue(1), 139);
    EXPECT_EQ(charted.count(), 1);

    // The chosen slot follows the record on screen into the other layout.
    HScroll1()->setValue(1);
    EXPECT_EQ(CheckedSlots(), std::vector<int>{7});
    EXPECT_EQ(Frame1Caption(), "Reserve Cmd (layout A frames)");
    ASSERT_EQ(Chart()->RowCount(), 1);
    EXPECT_EQ(Chart()->RowValue(1), 1);  // record 1's slot 7 (a layout A status bit)
    HScroll1()->setValue(2);

    // Slot 11 stands in the panel and can be clicked like any other.
    QTest::mouseClick(Option1(11), Qt::LeftButton);
    EXPECT_EQ(Frame1Caption(), "Kill Switch Main (layout B frames)");
    EXPECT_EQ(YellowSlots(), std::vector<int>{11});

    // Slots without a unit label are charted with the bare caption.
    Option1(17)->click();
    EXPECT_EQ(Frame1Caption(), "Solar Cell -Z (layout B frames)");

    // Any change of the paste box brings the selection and the chart back to slot 0.
    charted.clear();
    PasteLines(LineB(QStringLiteral("10:17")));
    EXPECT_EQ(CheckedSlots(), kOnlySlot0);
    EXPECT_EQ(YellowSlots(), kOnlySlot0);
    EXPECT_EQ(Frame1Caption(), "Battery Volt [V] (layout B frames)");
    EXPECT_EQ(Chart()->RowCount(), 2);
    EXPECT_EQ(charted.count(), 1);
}

TEST_F(MainWindow, ChartKeepsRepeatedAndEmptyReceptionTimes)
{
    Paste(QStringList{LineA(QStringLiteral("10:15")), LineA(QStringLiteral("10:15")),
                      LineA(QString()), LineB(QStringLiteral("10:15")), LineB(QString())}
              .join(QStringLiteral("\r\n")));
    SlotChart* chart = Chart();
    // Record 1 is a layout A frame: the chart holds the three of them.
    ASSERT_EQ(chart->RowCount(), 3);
    EXPECT_EQ(chart->Series()->count(), 3);
    const QStringList labels{"10:15", "10:15", ""};
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(chart->RowLabel(row), labels[row - 1]) << row;
        EXPECT_EQ(chart->Series()->at(row - 1), QPointF(row, chart->RowValue(row)));
    }
    EXPECT_EQ(chart->LabelStep(), 1);
    EXPECT_EQ(chart->ShownLabels(), labels);
    EXPECT_EQ(chart->toolTip(), "graphical value");

    // Hovering a point names its record and time, and shows its value as the panel does.
    QTest::mouseClick(Option1(1), Qt::LeftButton);
    chart->ShowValueOf(2);
    EXPECT_EQ(chart->ValueText(), "#2  10:15:30   -1659.95 mA");
    chart->ShowValueOf(3);
    EXPECT_EQ(chart->ValueText(), "#3   -1659.95 mA");
    chart->ShowValueOf(0);
    EXPECT_EQ(chart->ValueText(), "");
}

// The value axis spans every point; a history without negative values gets no axis below zero.
TEST_F(MainWindow, ValueAxisFitsTheHistory)
{
    Paste(QStringList{LineA(), QStringLiteral("QZ4RA X ABCDE 7 FFFFFFFFFFFFFFFF"), LineB(), LineB()}
              .join(QStringLiteral("\r\n")));
    const auto* axis = qobject_cast<QValueAxis*>(Chart()->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    bool sawNegative = false, sawFlatZero = false;
    for (int shown : {1, 3})
        for (int slot = 0; slot < kSlotCount; ++slot) {
            SCOPED_TRACE(slot);
            HScroll1()->setValue(shown);
            QTest::mouseClick(Option1(slot), Qt::LeftButton);
            ASSERT_EQ(Chart()->RowCount(), 2);
            double low = Chart()->RowValue(1), high = low;
            for (int row = 2; row <= 2; ++row) {
                low = std::min(low, Chart()->RowValue(row));
                high = std::max(high, Chart()->RowValue(row));
            }
            sawNegative |= low < 0;
            sawFlatZero |= low == 0 && high == 0;
            EXPECT_LE(axis->min(), low);
            EXPECT_GE(axis->max(), high);
            EXPECT_LT(axis->min(), axis->max());
            if (low >= 0) {
                EXPECT_GE(axis->min(), 0);
            }
        }
    // The worked example holds both kinds of history that matter here.
    EXPECT_TRUE(sawNegative);
    EXPECT_TRUE(sawFlatZero);
}

TEST_F(MainWindow, CrowdedChartLabelsThinOut)
{
    Paste(ManyLinesA(100));
    SlotChart* chart = Chart();
    ASSERT_EQ(chart->RowCount(), 100);
    EXPECT_EQ(chart->Series()->count(), 100);
    const QStringList shown = chart->ShownLabels();
    EXPECT_GT(chart->LabelStep(), 1);
    EXPECT_EQ(shown.size(), (100 + chart->LabelStep() - 1) / chart->LabelStep());
    EXPECT_EQ(shown.front(), "10:00");
    // Neighbouring labels keep apart.
    const double pitch = chart->chart()->plotArea().width() / 100 * chart->LabelStep();
    EXPECT_GT(pitch, QFontMetricsF(chart->font()).horizontalAdvance(QStringLiteral("10:00")));
}

// Labels to the minute that would read the same side by side are drawn to the second, point
// by point and in a long history's summary alike.
TEST_F(MainWindow, ChartLabelsAreAsFineAsTheirSpacing)
{
    auto lines = [](int count, int firstSecond, int apart) {
        QStringList text;
        for (int i = 0; i < count; ++i) {
            const int second = firstSecond + i * apart;
            text << QStringLiteral("%1:%2:%3 qz4ra x abcde 7 1a2b3c4d5e6f7a8b")
                        .arg(second / 3600, 2, 10, QLatin1Char('0'))
                        .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(second % 60, 2, 10, QLatin1Char('0'));
        }
        return text;
    };
    struct Case {
        const char* name;
        QStringList text;
        bool toTheSecond;
    };
    const int ten = 10 * 3600;
    const Case cases[] = {
        {"a minute apart", lines(4, ten + 930, 60), false},
        {"within a minute", {lines(1, ten + 930, 1)[0], lines(1, ten + 974, 1)[0],
                             lines(1, ten + 996, 1)[0], lines(1, ten + 1040, 1)[0]}, true},
        {"the same second twice", lines(2, ten + 930, 0), false},
        {"a second apart in a summary", lines(400, ten, 1), true},
        {"minutes apart in a summary", lines(400, ten, 60), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text8()->setPlainText(c.text.join(u'\n'));
        const QStringList shown = Chart()->ShownLabels();
        ASSERT_GE(shown.size(), 2);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].count(u':'), c.toTheSecond ? 2 : 1) << shown[i].toStdString();
            if (i > 0 && c.text[0] != c.text[1]) {
                EXPECT_NE(shown[i], shown[i - 1]);
            }
        }
    }
}

TEST_F(MainWindow, NumbersUseTheLocaleDecimalSeparator)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Paste(LineB());
    QLocale::setDefault(saved);
    EXPECT_EQ(Text1(0)->text(), "0,51");
    EXPECT_EQ(Text1(1)->text(), "-4103,64");  // no group separator
    EXPECT_EQ(Text1(20)->text(), "13");
}

}  // namespace
}  // namespace orvens::testing
