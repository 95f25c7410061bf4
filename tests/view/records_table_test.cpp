// The records table over the records model: rows read on demand, following every change of
// the box, sorted as a permutation, copied as the command-line decoder's CSV.

#include <cmath>
#include <limits>
#include <random>

#include <QFile>
#include <QHeaderView>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "decoding/layouts.h"
#include "export/record_export.h"
#include "model/records_table.h"
#include "shell/window_geometry.h"
#include "view/records_window.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

// Layout A and B lines with random data, and now and then a line without a frame.
QString MixedLog(int count, unsigned seed)
{
    std::mt19937 random(seed);
    const auto hex = [&](int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += QString::number(random() % 16, 16);
        return text;
    };
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QString time = QStringLiteral("%1:%2:%3 ")
                                 .arg(10 + i / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        if (random() % 7 == 0)
            lines << QStringLiteral("no frame here");
        if (random() % 3 == 0)
            lines << time + QStringLiteral("qz4rb x abcd 12 ") + hex(20);
        else
            lines << time + QStringLiteral("qz4ra x abcde 7 ") + hex(16);
    }
    return lines.join(u'\n');
}

class RecordsTableTest : public ::testing::Test {
protected:
    RecordsTableTest() { document_.setDocumentLayout(new QPlainTextDocumentLayout(&document_)); }
    void Append(const QString& text)
    {
        QTextCursor cursor(&document_);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(document_.isEmpty() ? text : u'\n' + text);
    }
    QString Cell(int row, int column) const
    {
        return table_.data(table_.index(row, column)).toString();
    }

    QTextDocument document_;
    TextRecords records_{&document_};
    RecordsTable table_{records_};
};

TEST_F(RecordsTableTest, RowsShowEachRecordUnderItsLayoutAndFollowTheBox)
{
    QSignalSpy inserted(&table_, &QAbstractItemModel::rowsInserted);
    Append(LineA() + u'\n' + LineB());
    ASSERT_EQ(table_.rowCount(), 2);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(Cell(0, RecordsTable::Number), "1");
    EXPECT_EQ(Cell(0, RecordsTable::Layout), "A");
    EXPECT_EQ(Cell(1, RecordsTable::Layout), "B");
    EXPECT_EQ(Cell(1, RecordsTable::Title), "QZ4RBX ( ORVEN 12)");
    EXPECT_TRUE(Cell(0, RecordsTable::Received).endsWith("10:15:30")) << Cell(0, 1).toStdString();
    // The slots as the panel shows them, each under the record's own layout.
    EXPECT_EQ(Cell(1, RecordsTable::FirstSlot + 20), "13");
    EXPECT_EQ(Cell(1, RecordsTable::FirstSlot + 13), "SUC");
    EXPECT_EQ(Cell(0, RecordsTable::FirstSlot + 13), "DARK");
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (TableOf(FrameLayout::A)->Slots[std::size_t(slot)].Source.Kind == FieldKind::None) {
            EXPECT_EQ(Cell(0, RecordsTable::FirstSlot + slot), "") << slot;
        }
    }
    // A mixed log's header names both layouts' captions where they differ.
    EXPECT_TRUE(table_.headerData(RecordsTable::FirstSlot + 15, Qt::Horizontal)
                    .toString()
                    .contains("Solar Cell -Z"));

    // An edit, a further line, an emptied box.
    Append(LineA(QStringLiteral("11:00")));
    EXPECT_EQ(table_.rowCount(), 3);
    EXPECT_TRUE(Cell(2, RecordsTable::Received).endsWith("11:00:30"));
    QTextCursor breaking(&document_);
    breaking.setPosition(QStringLiteral("10:15:30 q").size());
    breaking.insertText(QStringLiteral("x"));  // breaks the first frame's marker
    EXPECT_EQ(table_.rowCount(), 2);
    EXPECT_EQ(Cell(0, RecordsTable::Layout), "B");
    document_.setPlainText(QString());
    EXPECT_EQ(table_.rowCount(), 0);
}

// Every column sorts, both ways, as a permutation of the records; an edit keeps the sort.
TEST_F(RecordsTableTest, SortingByAnyColumnOrdersTheRecords)
{
    Append(MixedLog(300, 7));
    const int count = table_.rowCount();
    ASSERT_GT(count, 250);
    for (int column = 0; column < RecordsTable::kColumnCount; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            table_.sort(column, order);
            std::vector<bool> seen(std::size_t(count) + 1);
            // NaN until a value is seen: a blank or an unwritten slot compares with nothing.
            double last = std::numeric_limits<double>::quiet_NaN();
            QString lastText;
            for (int row = 0; row < count; ++row) {
                const std::int64_t n = table_.RecordOfRow(row);
                ASSERT_TRUE(n >= 1 && n <= count && !seen[std::size_t(n)]);
                seen[std::size_t(n)] = true;
                ASSERT_EQ(table_.RowOfRecord(n), row);
                const FrameRecord record = *records_.Record(n);
                if (column == RecordsTable::Title || column == RecordsTable::Layout) {
                    const QString text = Cell(row, column);
                    if (row > 0) {
                        ASSERT_TRUE(order == Qt::AscendingOrder ? lastText <= text
                                                                : lastText >= text)
                            << column << " row " << row;
                    }
                    lastText = text;
                } else if (column == RecordsTable::Number || column == RecordsTable::Received) {
                    // One stamp a second, in record order.
                    if (row > 0) {
                        ASSERT_EQ(n, table_.RecordOfRow(row - 1) +
                                         (order == Qt::AscendingOrder ? 1 : -1));
                    }
                } else {
                    const int slot = column - RecordsTable::FirstSlot;
                    if (TableOf(record.Layout)->Slots[std::size_t(slot)].Source.Kind ==
                        FieldKind::None) {
                        last = std::numeric_limits<double>::quiet_NaN();
                        continue;  // unwritten ones go last
                    }
                    const double value = record.Value[std::size_t(slot)];
                    if (!std::isnan(value) && !std::isnan(last)) {
                        ASSERT_TRUE(order == Qt::AscendingOrder ? last <= value : last >= value)
                            << column << " row " << row;
                    }
                    last = value;
                }
            }
        }
    }
    // Sorted by a slot, a further line is sorted in too.
    table_.sort(RecordsTable::FirstSlot, Qt::DescendingOrder);
    Append(LineA(QStringLiteral("23:59")));
    EXPECT_EQ(table_.rowCount(), count + 1);
    EXPECT_GE(table_.RowOfRecord(count + 1), 0);
}

// Copied rows are the lines orvens-decode writes for those records, in row order.
TEST_F(RecordsTableTest, CopiedRowsAreTheDecodersCsvLines)
{
    Append(MixedLog(40, 3));
    QTemporaryDir folder;
    const QString path = folder.filePath("all.csv");
    ASSERT_TRUE(WriteRecordsFile(path, PasteBoxText(document_)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeFirst();  // the header

    table_.sort(RecordsTable::Number, Qt::DescendingOrder);
    const int count = table_.rowCount();
    QModelIndexList rows{table_.index(0, 0), table_.index(2, 5), table_.index(count - 1, 0)};
    const QString expected = lines[count - 1] + u'\n' + lines[count - 3] + u'\n' + lines[0] + u'\n';
    EXPECT_EQ(table_.CsvLines(rows), expected);
}

TEST_F(RecordsTableTest, ValuesOutsideTheirLimitsAreRed)
{
    Append(MixedLog(60, 5));
    const int column = RecordsTable::FirstSlot;
    SlotLimits limits;
    limits[{FrameLayout::A, 0}] = SlotLimit{std::nullopt, 0.0};  // anything above 0 is out
    table_.SetLimits(limits);
    for (int row = 0; row < table_.rowCount(); ++row) {
        const FrameRecord record = *records_.Record(table_.RecordOfRow(row));
        const bool red = record.Layout == FrameLayout::A && record.Value[0] > 0.0;
        EXPECT_EQ(table_.data(table_.index(row, column), Qt::ForegroundRole).isValid(), red) << row;
    }
}

// The view draws rows of one height from the scroll bar's first row: where a row is drawn is
// where a click finds it, keys move through the whole log, and a range chosen across pages
// holds every row between.
TEST_F(RecordsTableTest, TheViewFindsDrawsAndSelectsRowsAcrossTheWholeLog)
{
    Append(MixedLog(400, 11));
    RecordsWindow view(records_);
    view.resize(700, 300);
    view.show();
    QCoreApplication::processEvents();
    RecordsTable& table = view.Table();
    const int rows = table.rowCount();
    QScrollBar* bar = view.verticalScrollBar();
    const int page = view.viewport()->height() / view.RowHeight();
    ASSERT_GT(rows, 3 * page);
    EXPECT_EQ(bar->maximum(), rows - page);
    EXPECT_FALSE(view.grab().isNull());

    // Each visible row is found where it is drawn, at every scroll position.
    for (const int first : {0, 1, rows / 2, bar->maximum()}) {
        bar->setValue(first);
        for (const int row : {first, first + 1, first + page - 1}) {
            for (const int column : {0, int(RecordsTable::Title), RecordsTable::FirstSlot + 1}) {
                const QModelIndex index = table.index(row, column);
                const QRect rect = view.visualRect(index);
                EXPECT_TRUE(view.viewport()->rect().contains(rect.center())) << first << " " << row;
                EXPECT_EQ(view.indexAt(rect.center()), index) << first << " " << row;
            }
        }
        EXPECT_FALSE(view.indexAt(QPoint(2, view.RowHeight() * (rows - first) + 1)).isValid());
    }

    // Keys: every move lands on the row it should and brings it into sight.
    view.setFocus();
    bar->setValue(0);
    view.selectionModel()->setCurrentIndex(table.index(0, 0), QItemSelectionModel::ClearAndSelect);
    const auto current = [&view] { return view.currentIndex().row(); };
    const auto inSight = [&view] {
        return view.viewport()->rect().contains(view.visualRect(view.currentIndex()));
    };
    struct Move {
        int key;
        Qt::KeyboardModifiers modifiers;
        int row;
    };
    const Move moves[] = {
        {Qt::Key_Down, Qt::NoModifier, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 1 + page},
        {Qt::Key_End, Qt::ControlModifier, rows - 1},
        {Qt::Key_Up, Qt::NoModifier, rows - 2},
        {Qt::Key_PageUp, Qt::NoModifier, rows - 2 - page},
        {Qt::Key_Home, Qt::ControlModifier, 0},
        {Qt::Key_Up, Qt::NoModifier, 0},
    };
    for (const Move& move : moves) {
        QTest::keyClick(&view, Qt::Key(move.key), move.modifiers);
        EXPECT_EQ(current(), move.row) << move.key;
        EXPECT_TRUE(inSight()) << move.key;
    }
    // Shift+Page Down twice from the first row chooses every row down to where it stops,
    // though the first of them has scrolled out of sight.
    QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(current(), 2 * page);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 2 * page + 1);

    // A click chooses one row; a shift-click a page further chooses the rows between.
    bar->setValue(10);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(table.index(12, 2)).center());
    EXPECT_EQ(current(), 12);
    bar->setValue(10 + page);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view.visualRect(table.index(12 + page, 2)).center());
    const QModelIndexList chosen = view.selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), page + 1);
    for (const QModelIndex& index : chosen)
        EXPECT_TRUE(index.row() >= 12 && index.row() <= 12 + page) << index.row();

    // A click on a column's header sorts by it, a second the other way.
    const int column = RecordsTable::FirstSlot;
    const QPoint header(view.horizontalHeader()->sectionViewportPosition(column) + 5, 5);
    QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, header);
    const Qt::SortOrder first = view.horizontalHeader()->sortIndicatorOrder();
    const std::int64_t top = table.RecordOfRow(0);
    QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, header);
    EXPECT_NE(view.horizontalHeader()->sortIndicatorOrder(), first);
    EXPECT_NE(table.RecordOfRow(0), top);
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), column);
}

using RecordsInTheWindow = WindowTest;

// The table follows the window's record, and choosing a row shows that record.
TEST_F(RecordsInTheWindow, TheTableAndTheWindowShowTheSameRecord)
{
    Paste(ManyLinesA(30));
    Action("MenuViewRecords")->trigger();
    auto* table = window->findChild<RecordsWindow*>("RecordsTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(window->ShowRecordsTable(), table);  // one table, raised
    EXPECT_EQ(table->model()->rowCount(), 30);
    const auto selected = [table] {
        return table->Table().RecordOfRow(table->selectionModel()->currentIndex().row());
    };
    EXPECT_EQ(selected(), HScroll1()->value());

    HScroll1()->setValue(7);
    EXPECT_EQ(selected(), 7);
    table->selectionModel()->setCurrentIndex(table->model()->index(19, 0),
                                             QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(HScroll1()->value(), 20);
    // Sorted, the same record stays selected.
    table->sortByColumn(RecordsTable::Number, Qt::DescendingOrder);
    EXPECT_EQ(selected(), 20);
    EXPECT_EQ(table->selectionModel()->currentIndex().row(), 10);

    // Following further lines.
    PasteLines(LineB());
    EXPECT_EQ(table->model()->rowCount(), 31);
}

// The chart window and the table open beside the main window where there is room, else
// centred on it as far as the screen allows; never at the screen's corner over it.
TEST_F(RecordsInTheWindow, SecondWindowsOpenBesideTheMainWindow)
{
    Paste(ManyLinesA(3));
    // Once: a window closed once opens where it was.
    {
        window->move(60, 40);
        for (QWidget* second : {window->ShowChartWindow(), window->ShowRecordsTable()}) {
            SCOPED_TRACE(second->objectName().toStdString());
            const QRect main = window->frameGeometry();
            const QRect place = second->frameGeometry();
            const QRect available = second->screen()->availableGeometry();
            QRect centred(QPoint(0, 0), place.size());
            centred.moveCenter(main.center());
            centred = FitFrame(centred, available);
            const bool beside = !place.intersects(main);
            // Placed before its frame is known: a usual one is assumed.
            const int slack = kUsualFrame.left() + kUsualFrame.top() + 8;
            const bool nearCentre = (place.topLeft() - centred.topLeft()).manhattanLength() < slack;
            EXPECT_TRUE(beside || nearCentre);
            EXPECT_TRUE(available.contains(place));
            second->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(RecordsInTheWindow, GoToANumberOrATime)
{
    Paste(LineA(QString()) + u'\n' + QStringLiteral("2026-03-05T23:59:00Z ") + LineA(QString()) +
          u'\n' + ManyLinesA(5));  // then 10:00, 10:01, ... of the next day
    ASSERT_EQ(window->Records().RecordCount(), 7);
    struct Case {
        QString where;
        int record;  // 0: none
    };
    const Case cases[] = {
        {"#3", 3},
        {"5", 5},
        {" 7 ", 7},
        {"#8", 0},
        {"0", 0},
        {"-1", 0},
        {"10:01", 4},
        {"10:01:30", 4},
        {"10:01:31", 5},
        {"23:59", 2},
        {"23:00", 0},
        {"2026-03-06 10:02", 5},
        {"2026-03-06T10:02:30", 5},
        {"2026-03-05", 2},
        {"2026-03-07", 0},
        {"25:00", 0},
        {"yesterday", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        HScroll1()->setValue(1);
        EXPECT_EQ(window->GoTo(c.where), c.record != 0) << c.where.toStdString();
        EXPECT_EQ(HScroll1()->value(), c.record ? c.record : 1) << c.where.toStdString();
    }
}

}  // namespace
}  // namespace orvens::testing
