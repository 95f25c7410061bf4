// Pasting on a real X server with a window manager, from a clipboard whose owner has gone:
// Qt's own paste crashes then, so every way to paste must pass through the window's guard.

#include <QContextMenuEvent>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

#include "tests/shell/window_fixture.h"
#include "tests/shell/window_manager.h"

namespace orvens::testing {
namespace {

class OwnerlessClipboard : public WindowTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        if (QStandardPaths::findExecutable("xclip").isEmpty())
            GTEST_SKIP() << "needs xclip";
        StartWindowManager(windowManager_);
        WindowTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        StopOwner();
        StopWindowManager(windowManager_);
    }

    // xclip owns `selection` ("clipboard" or "primary") with `text` until StopOwner.
    void Own(const char* selection, const QByteArray& text)
    {
        StopOwner();
        owner_.start("xclip", {"-quiet", "-selection", selection, "-i"});
        ASSERT_TRUE(owner_.waitForStarted());
        owner_.write(text);
        owner_.closeWriteChannel();
        QTest::qWait(300);
    }
    // The owner dies: the selection is left without one.
    void StopOwner()
    {
        if (owner_.state() == QProcess::NotRunning)
            return;
        owner_.kill();
        owner_.waitForFinished();
        QTest::qWait(200);
    }

    // Every way to paste: the keys, the middle button, the context menu's Paste.
    void PasteEveryWay()
    {
        QPlainTextEdit* box = Text8();
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keySequence(box, QKeySequence(Qt::CTRL | Qt::Key_V));
        QTest::keySequence(box, QKeySequence(Qt::SHIFT | Qt::Key_Insert));
        QTest::mouseClick(box->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    box->viewport()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(box->viewport(), &menuEvent);
        QTest::qWait(100);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* paste = menu->findChild<QAction*>("edit-paste");
        ASSERT_NE(paste, nullptr);
        paste->trigger();
        menu->close();
        QTest::qWait(100);
    }

    QProcess windowManager_;
    QProcess owner_;
};

TEST_F(OwnerlessClipboard, PastesNothingAndTheTextStays)
{
    Text8()->setPlainText("kept");
    for (const char* selection : {"clipboard", "primary"}) {
        Own(selection, "gone");
        StopOwner();
    }
    PasteEveryWay();
    EXPECT_EQ(Text8()->toPlainText(), "kept");

    // With an owner, each way pastes: four from the clipboard's three and the selection's one.
    Text8()->setPlainText("");
    Own("clipboard", "c");
    QProcess primary;
    primary.start("xclip", {"-quiet", "-selection", "primary", "-i"});
    ASSERT_TRUE(primary.waitForStarted());
    primary.write("p");
    primary.closeWriteChannel();
    QTest::qWait(300);
    PasteEveryWay();
    primary.kill();
    primary.waitForFinished();
    QString pasted = Text8()->toPlainText();
    std::sort(pasted.begin(), pasted.end());
    EXPECT_EQ(pasted, "cccp");
}

}  // namespace
}  // namespace orvens::testing
