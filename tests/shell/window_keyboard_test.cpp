// The window from the keyboard alone: Tab walks the controls as in a dialog, the navigator
// walks the records.

#include <QKeySequence>

#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

class WindowKeyboard : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    static QString Focused()
    {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("(none)");
    }
    // The controls that take the focus in turn, starting with `first`, for `steps` keystrokes.
    QStringList Walk(QWidget* first, Qt::KeyboardModifiers modifiers, int steps) const
    {
        first->setFocus(Qt::TabFocusReason);
        QStringList visited{Focused()};
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            visited << Focused();
        }
        return visited;
    }
};

TEST_F(WindowKeyboard, TabWalksPasteBoxOptionsNavigatorAndButton)
{
    // The options are one stop: the one that is on, or slot 0 before any is.
    struct Case {
        int click;  // slot clicked first, -1 none
        const char* option;
    };
    for (const Case& c : {Case{-1, "Option1(0)"}, Case{7, "Option1(7)"}, Case{20, "Option1(20)"}}) {
        SCOPED_TRACE(c.click);
        if (c.click >= 0) {
            // Layout B writes every slot (A leaves its last two unwritten, not choosable).
            if (window->Records().RecordCount() == 0)
                Paste(LineB());
            QTest::mouseClick(Option1(c.click), Qt::LeftButton);
        }
        const QString text = Text8()->toPlainText();
        const int count = window->Records().RecordCount();
        const QString option = QLatin1String(c.option);

        EXPECT_EQ(Walk(Text8(), Qt::NoModifier, 4),
                  QStringList({"Text8", option, "HScroll1", "Command1", "Text8"}));
        EXPECT_EQ(Walk(Text8(), Qt::ShiftModifier, 4),
                  QStringList({"Text8", "Command1", "HScroll1", option, "Text8"}));
        // Tab leaves the paste box as it was: no tab typed, nothing decoded again.
        EXPECT_EQ(Text8()->toPlainText(), text);
        EXPECT_EQ(window->Records().RecordCount(), count);
    }

    // Ctrl+Tab types a tab where the cursor is, and the box keeps the focus.
    Text8()->setFocus();
    Text8()->moveCursor(QTextCursor::Start);
    const QString text = Text8()->toPlainText();
    QTest::keyClick(Text8(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Focused(), "Text8");
    EXPECT_EQ(Text8()->toPlainText(), QStringLiteral("\t") + text);
}

TEST_F(WindowKeyboard, ArrowKeysMoveAmongTheSlotOptionsAndChartThem)
{
    Paste(LineA());
    QTest::mouseClick(Option1(7), Qt::LeftButton);
    // Slot 7 stands in the middle column, row 2; slot 9 below it, slot 2 to its right.
    QTest::keyClick(Option1(7), Qt::Key_Down);
    EXPECT_EQ(Focused(), "Option1(9)");
    EXPECT_EQ(CheckedSlots(), std::vector<int>{9});
    EXPECT_EQ(YellowSlots(), std::vector<int>{9});
    EXPECT_EQ(Frame1Caption(), Option1(9)->text());
}

TEST_F(WindowKeyboard, NavigatorWalksTheRecordsFromTheKeyboard)
{
    Paste(ManyLinesA(30) + QStringLiteral("\r\n") + LineB());
    const int count = window->Records().RecordCount();
    ASSERT_EQ(count, 31);
    QScrollBar* bar = HScroll1();
    // A click on the bar gives it the focus, as Tab does.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    ASSERT_EQ(Focused(), "HScroll1");
    bar->setValue(1);

    struct Case {
        Qt::Key key;
        int value;
    };
    const Case cases[] = {
        {Qt::Key_Right, 2},     {Qt::Key_Right, 3},
        {Qt::Key_Left, 2},      {Qt::Key_PageDown, 2 + bar->pageStep()},
        {Qt::Key_PageUp, 2},    {Qt::Key_End, count},
        {Qt::Key_Right, count}, {Qt::Key_Home, 1},
        {Qt::Key_Left, 1},      {Qt::Key_Down, 2},
        {Qt::Key_Up, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QTest::keyClick(bar, c.key);
        EXPECT_EQ(bar->value(), c.value);
        EXPECT_EQ(Counter(), QStringLiteral("#%1 / %2").arg(c.value).arg(count));
        EXPECT_EQ(Label("Label3"), c.value == count ? "QZ4RBX ( ORVEN 12)" : "QZ4RAX ( ORVEN 7)");
        EXPECT_EQ(Focused(), "HScroll1");
    }

    // A key runs the navigator as a click on the bar's arrow does, once per step.
    QSignalSpy moved(bar, &QScrollBar::valueChanged);
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved[0][0].toInt(), 2);
    EXPECT_EQ(moved[1][0].toInt(), 3);
    EXPECT_EQ(Counter(), QStringLiteral("#3 / %1").arg(count));
}

}  // namespace
}  // namespace orvens::testing
