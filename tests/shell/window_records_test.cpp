// The window's records are the frames of its text: each once, under its own layout, all
// reachable. One case for each thing a new user does that once showed wrong data, driven
// through the controls by their design names.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>

#include "decoding/frame_record.h"
#include "decoding/layouts.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

// Frame i of a log: its reception time counts minutes from 10:00, its data characters spell
// i, so that no two frames of a log are alike.
QString FrameLine(int i, FrameLayout layout = FrameLayout::A)
{
    const QString time =
        QStringLiteral("%1:%2:30 ").arg(10 + i / 60 % 12).arg(i % 60, 2, 10, QLatin1Char('0'));
    const QString data = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
    if (layout == FrameLayout::B)
        return time + QStringLiteral("qz4rb x abcd 12 7a") + data + QStringLiteral("1a2b3c4d5e");
    return time + QStringLiteral("qz4ra x abcde 7 7a") + data + QStringLiteral("3c4d5e");
}

QString Log(int frames, int first = 0)
{
    QStringList lines;
    for (int i = first; i < first + frames; ++i)
        lines << FrameLine(i);
    return lines.join(QStringLiteral("\r\n"));
}

class WindowRecords : public WindowTest {
protected:
    // The record the full pass over the box's text gives at n.
    FrameRecord Reference(int n) const
    {
        const auto records = DecodeBeaconText(PasteBoxText(*Text8()->document()).toStdU16String());
        EXPECT_GE(int(records.size()), n);
        return records.at(std::size_t(n - 1));
    }
    QString Shown(std::u32string_view text) const
    {
        return QString::fromUcs4(text.data(), qsizetype(text.size()));
    }
    // The panel shows `record` as its layout reads it.
    void ExpectShown(const FrameRecord& record) const
    {
        EXPECT_EQ(Label("Label3"), Shown(record.Title.View()));
        EXPECT_EQ(Label("Label4"), Shown(record.RawData.View()));
        const LayoutTable& table = *TableOf(record.Layout);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const SlotDefinition& definition = table.Slots[std::size_t(slot)];
            EXPECT_EQ(Option1(slot)->text(), QString::fromUtf8(definition.Caption)) << slot;
            if (definition.Source.Kind == FieldKind::None) {
                EXPECT_EQ(Text1(slot)->text(), "") << slot;  // an unwritten slot shows nothing
            } else if (const auto text =
                           DisplayText(definition.Display, record.Value[std::size_t(slot)])) {
                EXPECT_EQ(Text1(slot)->text(), QString::fromStdString(*text)) << slot;
            }
        }
    }
    QString WriteLog(const QString& name, const QString& text)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(WindowRecords, OneFrameTypedKeyByKeyIsOneRecord)
{
    Text8()->setFocus();
    QTest::keyClicks(Text8(), LineA());
    EXPECT_EQ(window->Records().RecordCount(), 1);
    EXPECT_EQ(Counter(), "#1 / 1");
    ExpectShown(Reference(1));
    EXPECT_EQ(Text1(0)->text(), "0.51");
    EXPECT_EQ(Text1(1)->text(), "-1659.95");
}

TEST_F(WindowRecords, FourFramesTypedByHandAreFourRecords)
{
    Text8()->setFocus();
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            QTest::keyClick(Text8(), Qt::Key_Return);
        QTest::keyClicks(Text8(), FrameLine(i));
    }
    EXPECT_EQ(window->Records().RecordCount(), 4);
    EXPECT_EQ(Counter(), "#1 / 4");
    HScroll1()->setValue(4);
    ExpectShown(Reference(4));
}

TEST_F(WindowRecords, DeletingAndTypingBackChangesNothing)
{
    Text8()->setPlainText(Log(28));
    std::vector<std::optional<FrameRecord>> before;
    for (int n = 1; n <= 28; ++n)
        before.push_back(window->Records().Record(n));

    // The last four characters of line 10, taken away and typed back.
    QTextCursor cursor(Text8()->document()->findBlockByNumber(9));
    cursor.movePosition(QTextCursor::EndOfBlock);
    Text8()->setTextCursor(cursor);
    const QString tail = cursor.block().text().right(4);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(Text8(), Qt::Key_Backspace);
    EXPECT_EQ(window->Records().RecordCount(), 28);
    QTest::keyClicks(Text8(), tail);
    EXPECT_EQ(window->Records().RecordCount(), 28);
    EXPECT_EQ(Counter(), "#1 / 28");
    for (int n = 1; n <= 28; ++n)
        EXPECT_EQ(window->Records().Record(n), before[std::size_t(n - 1)]) << n;
}

TEST_F(WindowRecords, EmptyingTheBoxLeavesNothingOnScreen)
{
    Paste(Log(33));
    HScroll1()->setValue(20);
    ASSERT_EQ(Label("Label4"), Shown(Reference(20).RawData.View()));
    Text8()->selectAll();
    QTest::keyClick(Text8(), Qt::Key_Delete);

    EXPECT_EQ(Counter(), "#1 / 0");
    EXPECT_EQ(HScroll1()->maximum(), 1);
    for (int slot = 0; slot < kSlotCount; ++slot)
        EXPECT_EQ(Text1(slot)->text(), "") << slot;
    EXPECT_EQ(Label("Label3"), "");
    EXPECT_EQ(Label("Label4"), "");
    EXPECT_EQ(Frame1Caption(), "");
    EXPECT_EQ(Chart()->RowCount(), 0);
    EXPECT_EQ(Chart()->Series()->count(), 0);
    EXPECT_EQ(Option1(0)->text(), "Battery Volt");  // layout A's captions, greyed
}

TEST_F(WindowRecords, OneKeyInALargeLogChangesOneLine)
{
    const int frames = 20000;
    ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("large.log"), Log(frames))));
    ASSERT_EQ(window->Records().RecordCount(), frames);
    Text8()->moveCursor(QTextCursor::End);
    QTest::keyClick(Text8(), Qt::Key_X);
    EXPECT_EQ(window->Records().RecordCount(), frames);
    EXPECT_EQ(Counter(), QStringLiteral("#1 / %1").arg(frames));
    // The line that took the key still holds its frame.
    EXPECT_EQ(window->Records().Record(frames)->RawData.View(), Reference(frames).RawData.View());
}

TEST_F(WindowRecords, OpeningASecondLogReplacesTheRecords)
{
    ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("first.log"), Log(11, 15))));
    ASSERT_EQ(Counter(), "#1 / 11");
    const QString second = Log(150, 9);
    ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("second.log"), second)));
    EXPECT_EQ(Counter(), "#1 / 150");
    EXPECT_EQ(window->Records().RecordCount(), DecodeBeaconText(second.toStdU16String()).size());
    ExpectShown(Reference(1));
    // The chart runs over the second log only, in its order.
    EXPECT_EQ(Chart()->RowCount(), 150);
    EXPECT_EQ(Chart()->RowLabel(1), "10:09");
    EXPECT_EQ(Chart()->RowLabel(150), "12:38");
}

// A new file starts at record 1 and the status and title say what is true now.
TEST_F(WindowRecords, ANewFileStartsAtItsFirstRecordAndStatusAndTitleStayTrue)
{
    const auto status = [this] { return Find<QLineEdit>(QStringLiteral("Text7"))->text(); };
    // The chart's value axis shows numbers only while there is a value to read on it.
    const auto numbered = [this] {
        return Chart()->chart()->axes(Qt::Vertical).value(0)->labelsVisible();
    };
    EXPECT_FALSE(numbered());
    ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("first.log"), Log(60, 15))));
    HScroll1()->setValue(41);
    ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("second.log"), Log(50, 9))));
    EXPECT_EQ(Counter(), "#1 / 50");
    ExpectShown(Reference(1));
    EXPECT_EQ(status(), "Opened second.log: 50 records");
    EXPECT_TRUE(window->windowTitle().startsWith("second.log - "));
    // Typed into, the box holds more than the file did: the status tells what it holds now.
    Text8()->moveCursor(QTextCursor::End);
    Text8()->insertPlainText(QStringLiteral("\n") + LineA());
    EXPECT_EQ(Counter(), "#1 / 51");
    EXPECT_EQ(status(), "second.log, edited: 51 records");
    EXPECT_TRUE(window->windowTitle().startsWith("second.log - "));

    EXPECT_TRUE(numbered());
    ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("empty.log"), "no frame at all\n")));
    EXPECT_EQ(status(), "empty.log holds no frame");
    EXPECT_FALSE(numbered());

    // Undoing the open leaves no file named.
    Text8()->undo();
    EXPECT_EQ(Counter(), "#1 / 51");
    EXPECT_FALSE(window->windowTitle().contains("empty.log"))
        << window->windowTitle().toStdString();
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(numbered());
    // Nor does an emptied box.
    ASSERT_TRUE(window->OpenLog(WriteLog(QStringLiteral("third.log"), Log(3, 9))));
    Text8()->selectAll();
    Text8()->textCursor().removeSelectedText();
    EXPECT_EQ(window->windowTitle(), Form1::DesignTitle());
}

TEST_F(WindowRecords, EachNumberShowsItsOwnFrame)
{
    Paste(Log(150));
    for (int n : {150, 1, 77, 100, 101}) {
        SCOPED_TRACE(n);
        HScroll1()->setValue(n);
        EXPECT_EQ(Counter(), QStringLiteral("#%1 / 150").arg(n));
        ExpectShown(Reference(n));
    }
}

TEST_F(WindowRecords, AMixedLogShowsEachFrameUnderItsLayout)
{
    Paste(LineB() + QStringLiteral("\r\n") + LineA());
    ExpectShown(Reference(1));
    HScroll1()->setValue(2);
    ExpectShown(Reference(2));
    // What the command-line decoder writes for this frame.
    EXPECT_EQ(Option1(18)->text(), "hr from Restart");
    EXPECT_EQ(Text1(18)->text(), "11");
    EXPECT_EQ(Option1(15)->text(), "Solar Cell -Z");
    EXPECT_EQ(Text1(15)->text(), "DARK");
}

// A slot the record's layout never writes is empty and cannot be chosen, in either layout.
TEST_F(WindowRecords, UnwrittenSlotsAreEmptyAndNotChoosable)
{
    Paste(LineA() + QStringLiteral("\r\n") + LineB());
    for (int record : {1, 2}) {
        HScroll1()->setValue(record);
        const LayoutTable* table = TableOf(record == 1 ? FrameLayout::A : FrameLayout::B);
        ASSERT_NE(table, nullptr);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const bool written = table->Slots[std::size_t(slot)].Source.Kind != FieldKind::None;
            EXPECT_EQ(Option1(slot)->isEnabled(), written) << record << "/" << slot;
            if (!written)
                EXPECT_EQ(Text1(slot)->text(), "") << record << "/" << slot;
            else
                EXPECT_NE(Text1(slot)->text(), "") << record << "/" << slot;
        }
    }
}

// A value wider than its box is readable whole in the box's tooltip; one that fits has none.
TEST_F(WindowRecords, AValueWiderThanItsBoxIsWholeInItsTooltip)
{
    Paste(LineA() + QStringLiteral("\r\n") + LineA(QStringLiteral("10:20")));
    EXPECT_EQ(Text1(0)->toolTip(), "");
    Text1(0)->resize(6, Text1(0)->height());
    HScroll1()->setValue(2);
    EXPECT_FALSE(Text1(0)->text().isEmpty());
    EXPECT_EQ(Text1(0)->toolTip(), Text1(0)->text());
}

TEST_F(WindowRecords, TheNavigatorReachesEveryRecord)
{
    const int frames = 40000;
    Text8()->setPlainText(Log(frames));
    ASSERT_EQ(window->Records().RecordCount(), frames);
    EXPECT_EQ(HScroll1()->maximum(), frames);
    HScroll1()->setFocus();
    QTest::keyClick(HScroll1(), Qt::Key_End);
    EXPECT_EQ(Counter(), QStringLiteral("#%1 / %1").arg(frames));
    ExpectShown(Reference(frames));
    QTest::keyClick(HScroll1(), Qt::Key_Left);
    EXPECT_EQ(Counter(), QStringLiteral("#%1 / %2").arg(frames - 1).arg(frames));
    ExpectShown(Reference(frames - 1));
}

TEST_F(WindowRecords, TheChartNeverMixesLayouts)
{
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << (i % 2 ? LineB() : LineA());
    Paste(lines.join(QStringLiteral("\r\n")));
    const double voltA = Reference(1).Value[0];
    const double voltB = Reference(2).Value[0];
    ASSERT_NE(voltA, voltB);
    for (int shown : {1, 2}) {
        SCOPED_TRACE(shown);
        HScroll1()->setValue(shown);
        EXPECT_EQ(Frame1Caption(), shown == 1 ? "Battery Volt [V] (layout A frames)"
                                              : "Battery Volt [V] (layout B frames)");
        ASSERT_EQ(Chart()->RowCount(), 10);
        for (int row = 1; row <= 10; ++row)
            EXPECT_EQ(Chart()->RowValue(row), shown == 1 ? voltA : voltB) << row;
    }
}

// A second view follows the records through the model's signal, without the window: by the
// time it comes, the records are those of the changed text.
TEST_F(WindowRecords, ASecondViewFollowsTheRecordsChangedSignal)
{
    const TextRecords& records = window->Records();
    std::vector<std::pair<int, QString>> seen;  // count, and the last record's raw data
    QObject::connect(&records, &TextRecords::RecordsChanged, &records, [&] {
        const auto last = records.Record(records.RecordCount());
        seen.emplace_back(records.RecordCount(), last ? Shown(last->RawData.View()) : QString());
    });
    Paste(Log(3));
    QTest::keyClick(Text8(), Qt::Key_Backspace);
    Text8()->selectAll();
    QTest::keyClick(Text8(), Qt::Key_Delete);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(3, QStringLiteral("7A000000023C4D5E")));
    EXPECT_EQ(seen[1], std::make_pair(3, QStringLiteral("7A000000023C4D5")));
    EXPECT_EQ(seen[2], std::make_pair(0, QString()));
}

// Past a hundred records the chart keeps each pixel column's least and greatest value: a
// single spike among thousands of records stays, and the labels keep apart.
TEST_F(WindowRecords, ALongHistoryKeepsItsSpikes)
{
    QStringList lines;
    const int frames = 5000;
    for (int i = 0; i < frames; ++i) {
        QString line = FrameLine(i);
        if (i == 2345)
            line = QStringLiteral("11:11:30 qz4ra x abcde 7 FF") + QStringLiteral("00").repeated(7);
        lines << line;
    }
    Text8()->setPlainText(lines.join(QLatin1Char('\n')));
    SlotChart* chart = Chart();
    ASSERT_EQ(chart->RowCount(), frames);
    ASSERT_TRUE(chart->Summarized());
    const QList<QPointF> points = chart->Series()->points();
    EXPECT_LE(points.size(), 2 * chart->chart()->plotArea().width() + 2);
    EXPECT_GT(points.size(), 100);
    const auto spike =
        std::max_element(points.begin(), points.end(),
                         [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    EXPECT_EQ(spike->x(), 2346);
    EXPECT_EQ(spike->y(), Reference(2346).Value[0]);
    // Points come in record order.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));

    const QStringList shown = chart->ShownLabels();
    ASSERT_GT(shown.size(), 2);
    EXPECT_EQ(shown.front(), "10:00");
    const double pitch = chart->chart()->plotArea().width() / frames * double(chart->LabelStep());
    EXPECT_GT(pitch, QFontMetricsF(chart->font()).horizontalAdvance(QStringLiteral("10:00")));
}

}  // namespace
}  // namespace orvens::testing
