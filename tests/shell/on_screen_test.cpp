// The window on a real display server: what the screen shows must be what a full repaint
// draws. The offscreen platform repaints whole widgets and cannot show stale pixels, so these
// tests run under an X server (Xvfb in CI).

#include <cmath>

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>

#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

class OnScreen : public WindowTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs a display server";
        // Keep the pointer off the chart: hovering shows a value box.
        QCursor::setPos(0, 0);
        WindowTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Pixels off the screen read back black: the screen must hold the whole window.
        const QRect screen = window->screen()->geometry();
        ASSERT_TRUE(screen.contains(window->geometry()))
            << "a larger screen is needed at this scale";
        // At a fractional scale the screen and a widget drawn alone round edges differently by
        // a pixel, which is not a stale one.
        const qreal ratio = window->devicePixelRatioF();
        if (ratio != std::round(ratio))
            GTEST_SKIP() << "compares pixels exactly only at a whole scale";
    }

    // Lets the window finish painting what the last event asked for.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(40);
        }
    }

    // The chart as the display server holds it.
    QImage OnDisplay(QWidget* widget) const
    {
        const QPoint at = widget->mapTo(window.get(), QPoint(0, 0));
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The chart drawn afresh, whole.
    static QImage Repainted(QWidget* widget)
    {
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// Pixels where the two pictures differ, and their bounding box, for the failure message.
std::pair<int, QRect> Difference(const QImage& a, const QImage& b)
{
    int count = 0;
    QRect box;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++count;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return {count, box};
}

TEST_F(OnScreen, ChartLeavesNoMarksOfEarlierSlots)
{
    // Two layout A records (whose slots 19 and 20 have no caption to click), then, past a
    // hundred of them, a chart summed up per pixel column.
    Paste(LineA(QStringLiteral("10:15")) + QStringLiteral("\r\n") + LineA(QStringLiteral("10:16")) +
          QStringLiteral("\r\n") + LineB(QStringLiteral("10:15")));
    Settle();
    // The chart after each selection, and the whole window (value box highlights, frame
    // caption) as well.
    for (int slot : {2, 7, 18, 3, 5, -1, 2, 7, 0}) {
        SCOPED_TRACE(slot);
        if (slot < 0) {
            PasteLines(ManyLinesA(3000));
            continue;
        }
        QTest::mouseClick(Option1(slot), Qt::LeftButton);
        ASSERT_EQ(CheckedSlots(), std::vector<int>{slot});
        Settle();
        for (QWidget* widget : {static_cast<QWidget*>(Chart()), window->InnerArea()}) {
            SCOPED_TRACE(widget->objectName().toStdString());
            const QImage shown = OnDisplay(widget);
            const QImage full = Repainted(widget);
            ASSERT_EQ(shown.size(), full.size());
            const auto [count, box] = Difference(shown, full);
            if (count != 0) {
                const QString name =
                    QDir::tempPath() +
                    QStringLiteral("/%1_%2_%3.png").arg(widget->objectName()).arg(slot);
                shown.save(name.arg(QStringLiteral("shown")));
                full.save(name.arg(QStringLiteral("repainted")));
            }
            EXPECT_EQ(count, 0) << "differing pixels within (" << box.x() << "," << box.y() << ") "
                                << box.width() << "x" << box.height();
        }
    }
}

// Alt pressed and released alone reaches the menu bar, where the platform's own style would
// leave it out; Down then opens the first menu.
TEST_F(OnScreen, AltAloneReachesTheMenuBar)
{
    Text8()->setFocus();
    QTest::keyPress(Text8(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(Text8(), Qt::Key_Alt, Qt::NoModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QMenuBar* bar = window->menuBar();
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->activeAction()->menu()->objectName(), "MnuFile");
    EXPECT_EQ(QApplication::activePopupWidget(), bar->activeAction()->menu());
    if (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
}

}  // namespace
}  // namespace orvens::testing
