// The window on a small screen, or a large one at a high scale: run by CTest under Xvfb with a
// window manager, at QT_SCALE_FACTOR=2 on 1280x1024 and at 1.25 on 1366x768. Whatever the
// screen, every control can be scrolled into view and is then whole and on the screen.

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>

#include <tuple>

#include "tests/shell/window_fixture.h"
#include "tests/shell/window_manager.h"

namespace orvens::testing {
namespace {

class SmallScreen : public WindowTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        // A real frame and a real work area, as a desktop has them.
        StartWindowManager(windowManager_);
        WindowTest::SetUp();
        // Once framed, the window is fitted onto the screen; if it never is, the checks below
        // say what is out of reach.
        static_cast<void>(QTest::qWaitFor([this] { return window->frameGeometry().top() < window->geometry().top(); },
                                          5000));
        QTest::qWait(300);
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        StopWindowManager(windowManager_);
    }

    QProcess windowManager_;
};

TEST_F(SmallScreen, EveryControlScrollsIntoViewWholeAndOnTheScreen)
{
    Paste(ManyLinesA(40));
    ASSERT_EQ(window->Records().RecordCount(), 40);
    const QRect available = window->screen()->availableGeometry();
    SCOPED_TRACE(QStringLiteral("screen %1x%2 at scale %3")
                     .arg(available.width())
                     .arg(available.height())
                     .arg(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")))
                     .toStdString());
    // The window itself, title bar and all, lies on the screen.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " in "
        << available.x() << "," << available.y() << " " << available.width() << "x"
        << available.height();

    auto* scroll = Find<QScrollArea>(QStringLiteral("InnerScroll"));
    QWidget* viewport = scroll->viewport();
    const QRect onScreen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    EXPECT_TRUE(available.contains(onScreen));

    std::vector<QWidget*> controls{
        Find(QStringLiteral("Text2")),    HScroll1(),
        Find(QStringLiteral("Command1")), Find(QStringLiteral("Text7")),
        Find(QStringLiteral("Label3")),   Find(QStringLiteral("Label4"))};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        controls.push_back(Option1(slot));
        controls.push_back(Text1(slot));
        if (QWidget* unit = window->findChild<QLabel*>(Slot("Label2", slot)))
            controls.push_back(unit);
    }
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // As a user would with the scroll bars (ensureWidgetVisible would show a line edit's
        // caret only).
        const QRect inInner(control->mapTo(window->InnerArea(), QPoint(0, 0)), control->size());
        for (auto [bar, low, high, room] :
             {std::tuple{scroll->horizontalScrollBar(), inInner.left(), inInner.right() + 1,
                         viewport->width()},
              std::tuple{scroll->verticalScrollBar(), inInner.top(), inInner.bottom() + 1,
                         viewport->height()}}) {
            if (high - bar->value() > room)
                bar->setValue(high - room);
            if (low < bar->value())
                bar->setValue(low);
        }
        QCoreApplication::processEvents();
        const QRect place(control->mapTo(viewport, QPoint(0, 0)), control->size());
        EXPECT_TRUE(viewport->rect().contains(place))
            << place.x() << "," << place.y() << " " << place.width() << "x" << place.height()
            << " in " << viewport->width() << "x" << viewport->height();
    }
    // The scroll bars reach every edge: fully scrolled, the inner area's far corner shows.
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QPoint corner = window->InnerArea()->mapTo(
        viewport, QPoint(window->InnerArea()->width(), window->InnerArea()->height()));
    EXPECT_LE(corner.x(), viewport->width());
    EXPECT_LE(corner.y(), viewport->height());
}

}  // namespace
}  // namespace orvens::testing
