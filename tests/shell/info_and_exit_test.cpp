// The Info dialog (one modeless instance, its texts) and the ways the program ends.

#include <QPointer>
#include <QTimer>

#include "shell/info_dialog.h"
#include "shell/lasting_settings.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

using InfoAndExit = WindowTest;

int InfoWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->objectName() == QLatin1String("Info") && widget->isVisible();
    return count;
}

QString InfoText(const Info* info, const char* label)
{
    const auto* found = info->findChild<QLabel*>(QLatin1String(label));
    return found ? found->text() : QStringLiteral("<missing %1>").arg(QLatin1String(label));
}

TEST_F(InfoAndExit, InfoOpensOneModelessDialog)
{
    Action("MnuInfo")->trigger();
    QPointer<Info> first = window->InfoDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(first->windowTitle(), "Info");
    EXPECT_EQ(first->size(), QSize(584, 292));
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);

    EXPECT_EQ(InfoText(first, "Label1"), "ORVENS CW Telemetry Decoder");
    EXPECT_EQ(InfoText(first, "Label8"), "QT7XV");
    EXPECT_EQ(InfoText(first, "Label2"), "Version 0.2    (27 Aug 2018)");
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("Label2"))->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(InfoText(first, "Label11").contains("provided \"as is\", without warranty"));
    EXPECT_TRUE(InfoText(first, "Label4").contains("example.org"));
    EXPECT_TRUE(InfoText(first, "Label5").contains("@example.org"));
    const QLabel* picture = first->findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(300, 179));

    // The main window stays usable while the dialog is open.
    Paste(LineA());
    EXPECT_EQ(window->Records().RecordCount(), 1);

    // A second Info brings the same dialog forward.
    Action("MnuInfo")->trigger();
    EXPECT_EQ(window->InfoDialog(), first.data());
    EXPECT_EQ(InfoWindows(), 1);

    // Closed with its close box it is gone; the next Info loads it afresh.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window->InfoDialog(), nullptr);
    Action("MnuInfo")->trigger();
    ASSERT_NE(window->InfoDialog(), nullptr);
    EXPECT_EQ(InfoText(window->InfoDialog(), "Label2"), "Version 0.2    (27 Aug 2018)");
    EXPECT_EQ(InfoWindows(), 1);
}

TEST_F(InfoAndExit, InfoLabelsAreNotClipped)
{
    Action("MnuInfo")->trigger();
    const Info* info = window->InfoDialog();
    ASSERT_NE(info, nullptr);
    for (const QLabel* label : info->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const QSize need = label->wordWrap()
                               ? QSize(label->width(), label->heightForWidth(label->width()))
                               : label->sizeHint();
        EXPECT_LE(need.width(), label->width()) << label->objectName().toStdString();
        EXPECT_LE(need.height(), label->height()) << label->objectName().toStdString();
    }
}

// Runs the event loop until something ends it; a watchdog ends it with 99 after 5 s.
int RunEventLoop()
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    return QApplication::exec();
}

TEST_F(InfoAndExit, ClosingTheMainWindowClosesTheInfoDialogAndEndsTheProgram)
{
    Action("MnuInfo")->trigger();
    QPointer<Info> info = window->InfoDialog();
    ASSERT_NE(info, nullptr);
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_TRUE(info.isNull());
}

// Exit ends the program's event loop at once; the Info dialog goes with the window.
TEST_F(InfoAndExit, ExitEndsTheProgram)
{
    Action("MnuInfo")->trigger();
    QPointer<Info> info = window->InfoDialog();
    QTimer::singleShot(0, window.get(), [this] { Action("MenuFileExit")->trigger(); });
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_TRUE(window->isVisible());
    window.reset();
    EXPECT_TRUE(info.isNull());
}

// Exit with the chart window open keeps its slots, as closing it first would.
TEST_F(InfoAndExit, ExitKeepsTheChartWindowsSlots)
{
    Paste(ManyLinesA(5));
    auto* chart = qobject_cast<ChartWindow*>(window->ShowChartWindow());
    ASSERT_NE(chart, nullptr);
    chart->SetSlots({2, 5});
    QTimer::singleShot(0, window.get(), [this] { Action("MenuFileExit")->trigger(); });
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(LastingSettings().ChartSlots(), (QList<int>{2, 5}));
}

}  // namespace
}  // namespace orvens::testing
