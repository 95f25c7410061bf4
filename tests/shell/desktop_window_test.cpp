// The window as a desktop program: the export's dialog asks before it replaces a file, keys
// reach every command, the window grows and shrinks, remembers its place, its folder and its
// recent files, names the open log, and asks before it opens a file that is no text.

#include <functional>
#include <vector>

#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include "configuration/configuration.h"
#include "shell/command_line.h"
#include "shell/lasting_settings.h"
#include "shell/text_check.h"
#include "shell/window_geometry.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

// One recorded message box or question, kept so the test can check its text instead of a box
// blocking the run.
struct Message {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Messages and questions go into the two vectors rather than onto the screen, and `answer` is what
// every question returns, so a test sets it before the step that asks.
class DesktopWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Watched after the base SetUp, which is what makes `window`.
        Watch(*window);
    }
    // Messages and questions of `w` are recorded; questions are answered with `answer`.
    void Watch(Form1& w)
    {
        w.SetMessageBox([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
            messages.push_back({icon, title, text});
        });
        w.SetQuestion([this](const QString& title, const QString& text, const QString&) {
            // The question hook gives no icon, so every recorded question is stored as a Warning;
            // its third argument is ignored.
            questions.push_back({QMessageBox::Warning, title, text});
            return answer;
        });
    }
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as the marker, so a comparison with expected contents
        // fails instead of matching an empty read.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // A new window, shown, as at the next start of the program.
    std::unique_ptr<Form1> Restart()
    {
        // The old window is destroyed before the new one is built, as at a real restart, so the
        // two never exist side by side.
        window.reset();
        auto next = std::make_unique<Form1>();
        Watch(*next);
        next->show();
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros only work in functions
        // that return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(next.get()));
        return next;
    }

    QTemporaryDir folder;
    std::vector<Message> messages;
    std::vector<Message> questions;
    bool answer = false;
};

// Runs `step` once a modal window (a dialog, a message box) other than `shown` is up, with
// that window.
void WhenModal(std::function<void(QWidget*)> step, QWidget* shown = nullptr)
{
    // The timer lives on the heap and polls every 10 ms because the dialog's own event loop blocks
    // the caller; `shown` lets a nested call wait for a box that opens on top of a dialog already
    // up.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, step, shown] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != shown) {
            // Stopped before `step` runs, since the step may open its own event loop and must not
            // be called a second time from it.
            poll->stop();
            poll->deleteLater();
            step(modal);
        }
    });
    poll->start(10);
}

// --- The export's dialog -----------------------------------------------------------------

TEST_F(DesktopWindow, TheExportDialogAsksAboutTheFileItWrites)
{
    // A record in the paste box gives the export something to write, so a replaced file starts
    // with the CSV header.
    Paste(LineA());
    struct Case {
        const char* name;
        QString filter;  // chosen in the dialog; empty: the first, CSV
        QString typed;
        QString existing;  // the file that is there, the one written to
        bool replace;      // the answer to the dialog's question
    };
    // The last case types the extension itself. The folder check after each case filters by the
    // typed name up to its first dot ("keepme4.csv" gives "keepme4"), so a doubled
    // "keepme4.csv.csv" would also show up and fail.
    const Case cases[] = {
        {"CSV, kept", {}, "keepme2", "keepme2.csv", false},
        {"CSV, replaced", {}, "keepme2", "keepme2.csv", true},
        {"JSON Lines, kept", "JSON Lines (*.jsonl)", "keepme3", "keepme3.jsonl", false},
        {"a name with its extension", {}, "keepme4.csv", "keepme4.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target exists before the dialog opens, so confirming the name must bring up the
        // replace question.
        const QString existing = Write(c.existing, "precious\n");
        QString question;
        bool dialogLeft = false;
        // Armed before the trigger, because the export's dialog blocks inside the trigger until it
        // closes.
        WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(folder.path());
            if (!c.filter.isEmpty()) {
                // Chosen as the user does, in the list of types.
                auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(types, nullptr);
                // Down moves one entry at a time until the wanted filter shows or the list ends;
                // the ASSERT then catches a filter that is not in the list.
                while (types->currentText() != c.filter &&
                       types->currentIndex() + 1 < types->count())
                    QTest::keyClick(types, Qt::Key_Down);
                ASSERT_EQ(dialog->selectedNameFilter(), c.filter);
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // The question comes up inside the dialog's handling of Enter.
            WhenModal(
                [&, dialog](QWidget* box) {
                    auto* message = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(message, nullptr);
                    question = message->text();
                    // Yes lets the export go ahead; No returns to the file dialog, which stays
                    // open.
                    message->button(c.replace ? QMessageBox::Yes : QMessageBox::No)->click();
                    if (!c.replace) {
                        // Still in the dialog: leave it.
                        QTimer::singleShot(0, dialog, [&, dialog] {
                            dialogLeft = dialog->isVisible();
                            dialog->reject();
                        });
                    }
                },
                dialog);
            QTest::keyClicks(name, c.typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        // Both queued steps run inside this call, which returns only after the dialog has closed.
        Action("MenuFileExport")->trigger();

        // The question names the full file, with the extension the chosen filter adds: typing
        // "keepme3" under JSON Lines gives "keepme3.jsonl".
        EXPECT_TRUE(question.contains(c.existing)) << question.toStdString();
        if (c.replace) {
            EXPECT_TRUE(Read(existing).startsWith("record,")) << Read(existing).toStdString();
        } else {
            EXPECT_TRUE(dialogLeft);
            EXPECT_EQ(Read(existing), "precious\n");
        }
        // Nothing else was written beside it.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).filter(c.typed.section('.', 0, 0)),
                  QStringList{c.existing});
    }
    // No error message came up in any of the cases.
    EXPECT_TRUE(messages.empty());
}

// --- Keys --------------------------------------------------------------------------------

TEST_F(DesktopWindow, KeysReachEveryCommand)
{
    // Shortcuts are dispatched only to the active window, so the test waits for activation before
    // sending keys.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    std::vector<bool> asked;
    // Each request records whether it is a save; the empty result stands for a cancelled dialog,
    // so nothing is opened or written.
    window->SetFileDialog([&](bool save, const QString&) {
        asked.push_back(save);
        return QString();
    });
    Text8()->setFocus();

    QTest::keySequence(window.get(), QKeySequence::Open);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    // Open asked for a file to read (false), Ctrl+E for one to write (true), in that order.
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));

    QTest::keySequence(window.get(), QKeySequence::HelpContents);
    EXPECT_NE(window->InfoDialog(), nullptr);
    window->InfoDialog()->close();
    // The info dialog took the activation, so the main window gets it back before the next keys.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // The menus keep their captions and show the keys.
    struct Item {
        const char* name;
        QString caption;
        QKeySequence key;
    };
    for (const Item& item :
         {Item{"MenuFileOpen", "Open", QKeySequence(QKeySequence::Open)},
          Item{"MenuFileFollow", "Follow log\u2026", QKeySequence("Ctrl+L")},
          Item{"MenuFileStopFollowing", "Stop following", QKeySequence("Ctrl+Shift+L")},
          Item{"MenuFileExport", "Export records\u2026", QKeySequence("Ctrl+E")},
          Item{"MenuFileExit", "Exit", QKeySequence("Ctrl+Q")},
          Item{"MnuInfo", "Info", QKeySequence(QKeySequence::HelpContents)}}) {
        // Each action keeps its caption and carries its key, so the menu shows it next to the
        // caption.
        EXPECT_EQ(Action(item.name)->text(), item.caption);
        EXPECT_EQ(Action(item.name)->shortcut(), item.key) << item.name;
    }

    // The S button's key, which its tooltip names.
    auto* command1 = Find<QPushButton>(QStringLiteral("Command1"));
    EXPECT_TRUE(command1->toolTip().contains("Ctrl+S")) << command1->toolTip().toStdString();
    QSignalSpy clicks(command1, &QPushButton::clicked);
    // The image path and the built-in converter keep the screenshot that the click makes inside
    // the test's folder.
    window->ScreenshotExport().SetImagePath(folder.path() + "/");
    window->ScreenshotExport().SetConverter(QLatin1String(kBuiltinConverter));
    window->activateWindow();
    Text8()->setFocus();
    QTest::keyClick(Text8(), Qt::Key_S, Qt::ControlModifier);
    // The button shows itself pressed for a moment, then clicks.
    EXPECT_TRUE(clicks.count() == 1 || clicks.wait(2000));
    EXPECT_EQ(clicks.count(), 1);

    // F10 opens the first menu (Alt alone: on screen, on_screen_test).
    QMenuBar* bar = window->menuBar();
    QTest::keyClick(window.get(), Qt::Key_F10);
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->activeAction()->menu()->objectName(), "MnuFile");
    // The first Escape closes the open popup, or reaches the bar when none is up, and the second
    // takes the bar out of menu mode so the focus can return to the paste box.
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                      : static_cast<QWidget*>(bar),
                    Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    Text8()->setFocus();

    // Ctrl+Q ends the program.
    QTimer::singleShot(0, window.get(),
                       [this] { QTest::keyClick(Text8(), Qt::Key_Q, Qt::ControlModifier); });
    // Ctrl+Q is queued so that it reaches the program only once exec is running; if it ends
    // nothing, the watchdog exits with 99 after five seconds and the EXPECT fails instead of the
    // test hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

// --- Size and place ----------------------------------------------------------------------

TEST_F(DesktopWindow, ALargerWindowGivesTheRoomToTheChartAndThePasteBox)
{
    const QStringList names{"Text8",    "Frame2", "Label3", "Label4",   "Frame1",     "MSChart1",
                            "Command1", "Text7",  "Text2",  "HScroll1", "Option1(20)"};
    // Geometries at the design size, the base from which every case's offsets are measured.
    std::map<QString, QRect> design;
    for (const QString& name : names)
        design[name] = Find(name)->geometry();

    struct Case {
        int dw, dh;
    };
    // The height deltas include an odd one: for -103, integer division gives paste -103/4 = -25
    // and chart -78, so the two shares still add up to the whole change.
    for (const Case c : {Case{300, 200}, Case{0, -100}, Case{40, -103}}) {
        SCOPED_TRACE(::testing::Message() << c.dw << " x " << c.dh);
        window->resize(window->DesignSize() + QSize(c.dw, c.dh));
        QApplication::processEvents();
        // The inner area is the design inner size plus the change: for (300, 200) it is 963 x 783.
        ASSERT_EQ(window->InnerArea()->size(), QSize(663 + c.dw, 583 + c.dh));
        // A quarter of the extra height goes to the paste box and the rest to the chart: dh = 200
        // gives 50 and 150.
        const int paste = c.dh / 4, chart = c.dh - paste;
        // adjusted(x, y, x + w, y + h) moves the rectangle by (x, y) and grows it by (w, h).
        const auto expect = [&](const char* name, int x, int y, int w, int h) {
            EXPECT_EQ(Find(QLatin1String(name))->geometry(),
                      design[QLatin1String(name)].adjusted(x, y, x + w, y + h))
                << name;
        };
        // The paste box grows by the full width change and its share of the height; the items
        // under it move down by that share, and the chart's frame takes the remaining height.
        expect("Text8", 0, 0, c.dw, paste);
        expect("Frame2", 0, paste, 0, 0);
        expect("Option1(20)", 0, 0, 0, 0);
        expect("Label3", 0, paste, 0, 0);
        expect("Label4", 0, paste, 0, 0);
        expect("Frame1", 0, paste, c.dw, chart);
        expect("MSChart1", 0, 0, c.dw, chart);
        // The bottom row moves down by the whole height change; the parts on the right also move
        // right by the width change.
        expect("Command1", 0, c.dh, 0, 0);
        expect("Text7", 0, c.dh, c.dw, 0);
        expect("Text2", c.dw, c.dh, 0, 0);
        expect("HScroll1", c.dw, c.dh, 0, 0);
        const auto* scroll = Find<QScrollArea>(QStringLiteral("InnerScroll"));
        // At every one of these sizes the inner area fits the window, so neither scroll bar shows.
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    }
    // Back at the design size, everything is where it was.
    window->resize(window->DesignSize());
    QApplication::processEvents();
    for (const QString& name : names)
        EXPECT_EQ(Find(name)->geometry(), design[name]) << name.toStdString();
}

TEST_F(DesktopWindow, TheSmallestWindowFitsALaptopScreenAndSmallerOnesScroll)
{
    // With a usual title bar and frame the window at its smallest fits 1093 x 580.
    const QSize smallest = window->DesignSize() - QSize(663, 583) + kSmallestInnerArea;
    // The smallest window is the design window with its inner area replaced by kSmallestInnerArea;
    // growing it by the usual frame gives what the screen must hold.
    EXPECT_LE(smallest.grownBy(kUsualFrame).width(), 1093);
    EXPECT_LE(smallest.grownBy(kUsualFrame).height(), 580);

    // Smaller still, as on 1280 x 1024 at twice the scale: scroll bars, and a control that
    // takes the focus is scrolled into sight.
    window->resize(600, 440);
    QApplication::processEvents();
    const auto* scroll = Find<QScrollArea>(QStringLiteral("InnerScroll"));
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    // The inner area stops shrinking at its smallest size, and the scroll area shows only part of
    // it.
    EXPECT_EQ(window->InnerArea()->size(), kSmallestInnerArea);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Text8()->setFocus();
    // Shift+Tab from the paste box lands on the S button, which sits at the bottom left, out of
    // view at this size.
    QTest::keyClick(Text8(), Qt::Key_Tab, Qt::ShiftModifier);  // to the S button, bottom left
    ASSERT_EQ(QApplication::focusWidget(), Find(QStringLiteral("Command1")));
    // The button is mapped into the viewport's coordinates so it can be compared with the visible
    // rectangle.
    const QRect shown = scroll->viewport()->rect();
    const QRect button(Find(QStringLiteral("Command1"))->mapTo(scroll->viewport(), QPoint(0, 0)),
                       Find(QStringLiteral("Command1"))->size());
    EXPECT_TRUE(shown.contains(button));
}

TEST(WindowPlace, FitsTheFrameIntoTheScreen)
{
    struct Case {
        const char* name;
        QRect frame, available, expected;
    };
    // For example, "too low moves up" has its bottom at 500 + 638 = 1138, past 1024, so y becomes
    // 1024 - 638 = 386, and "another screen" is moved to that screen's left edge, 1280, with its
    // height of 638 fitting in 1050.
    const Case cases[] = {
        {"inside stays", {100, 100, 671, 638}, {0, 0, 1280, 1024}, {100, 100, 671, 638}},
        {"too low moves up", {100, 500, 671, 638}, {0, 0, 1280, 1024}, {100, 386, 671, 638}},
        {"above moves down", {100, -20, 671, 638}, {0, 30, 1280, 994}, {100, 30, 671, 638}},
        {"too tall shrinks", {0, 0, 671, 638}, {0, 0, 1093, 580}, {0, 0, 671, 580}},
        {"too wide and tall", {10, 10, 671, 638}, {0, 0, 640, 512}, {0, 0, 640, 512}},
        {"another screen", {-50, 100, 671, 638}, {1280, 0, 1920, 1050}, {1280, 100, 671, 638}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitFrame(c.frame, c.available), c.expected) << c.name;
    // Centred; a screen too small for it gets the size that fits, at its corner.
    EXPECT_EQ(CentredFrame({663, 602}, kUsualFrame, {0, 0, 1280, 1024}), QRect(304, 193, 671, 638));
    EXPECT_EQ(CentredFrame({663, 602}, kUsualFrame, {0, 0, 1093, 580}), QRect(211, 0, 671, 580));
}

// --- What lasts ----------------------------------------------------------------------------

TEST_F(DesktopWindow, PlaceSizeFolderAndRecentFilesLast)
{
    // Kept in the user's configuration folder, away from conf.ini.
    const QString settingsFile = LastingSettings().FileName();
    // The file sits in the generic configuration folder, under a folder of its own.
    EXPECT_EQ(settingsFile,
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  "/orvens-telemetry/state.ini");

    const QRect place(60, 60, 720, 650);
    window->setGeometry(place);
    QApplication::processEvents();
    std::vector<QString> logs;
    // Nine logs, one more than the recent list holds, so the oldest one, pass1, falls off.
    for (int i = 1; i <= 9; ++i)
        logs.push_back(Write(QStringLiteral("pass%1.txt").arg(i), (LineA() + "\n").toUtf8()));
    for (const QString& log : logs)
        ASSERT_TRUE(window->OpenLogAsked(log));
    window->close();

    // The new window must come up with the place and size that were set before the close.
    window = Restart();
    EXPECT_EQ(window->geometry(), place);
    QString offered;
    window->SetFileDialog([&](bool, const QString& start) {
        offered = start;
        return QString();
    });
    // The Open dialog starts in the folder of the last opened log.
    Action("MenuFileOpen")->trigger();
    EXPECT_EQ(offered, folder.path());

    // File -> Recent: the last 8, newest first.
    auto* recent = window->findChild<QMenu*>(QStringLiteral("MenuFileRecent"));
    ASSERT_NE(recent, nullptr);
    // The recent list is read after aboutToShow is emitted by hand, without putting the menu on
    // screen.
    emit recent->aboutToShow();
    QStringList shown;
    for (const QAction* action : recent->actions())
        shown << action->text();
    QStringList expected;
    // Expected order is pass9 down to pass2.
    for (int i = 9; i >= 2; --i)
        expected << QDir::toNativeSeparators(folder.filePath(QStringLiteral("pass%1.txt").arg(i)));
    EXPECT_EQ(shown, expected);

    // One of them opens and comes first; a missing one is taken off the list, with a word.
    Paste(QStringLiteral("old"));
    // Entry 3 is pass6; after it opens, it moves to the front and pass9 becomes second.
    recent->actions().at(3)->trigger();
    EXPECT_EQ(Text8()->toPlainText(), LineA() + "\n");
    EXPECT_TRUE(messages.empty());
    emit recent->aboutToShow();
    EXPECT_EQ(recent->actions().at(0)->text(), expected.at(3));
    EXPECT_EQ(recent->actions().at(1)->text(), expected.at(0));
    // logs[8] is pass9, now entry 1 of the list.
    ASSERT_TRUE(QFile::remove(logs[8]));
    recent->actions().at(1)->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains("pass9.txt")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains("no such file"));
    emit recent->aboutToShow();
    // Eight minus the missing pass9 leaves seven.
    EXPECT_EQ(recent->actions().size(), 7);
    for (const QAction* action : recent->actions())
        EXPECT_FALSE(action->text().contains("pass9.txt"));
}

TEST_F(DesktopWindow, ARememberedPlaceOffTheScreenComesBackOnIt)
{
    window->setGeometry(QRect(120, 90, 700, 640));
    QApplication::processEvents();
    window->close();
    {
        // As if the window had last been on a screen to the right that is gone.
        auto other = std::make_unique<Form1>();
        // A place far beyond any usual screen, stored as the last place the window had.
        other->setGeometry(QRect(4000, 3000, 700, 640));
        LastingSettings().SetWindowGeometry(other->saveGeometry());
    }
    window = Restart();
    QApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    // Restart must move the whole frame, title bar included, onto the available area.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
}

// A geometry as QWidget::saveGeometry writes it (version 3), with the rectangles given.
QByteArray SavedGeometry(const QRect& frame, const QRect& normal, const QRect& inner)
{
    // After the leading marker come version 3.0, the frame and normal rectangles, the screen
    // number, the maximized and full-screen flags, a screen width and the inner rectangle.
    QByteArray saved;
    QDataStream stream(&saved, QIODevice::WriteOnly);
    // Qt 4.0 stream version, so the rectangles are written in the form that restoreGeometry reads.
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << normal << qint32(0)
           << quint8(0) << quint8(0) << qint32(1280) << inner;
    return saved;
}

// An edited state.ini: a size that is no size opens the window at its design size.
TEST_F(DesktopWindow, ARememberedSizeThatIsNoSizeGivesTheDesignSize)
{
    window->close();
    const QByteArray made = window->saveGeometry();
    // A geometry written by the window itself passes the check, so each case below fails for its
    // own defect.
    EXPECT_TRUE(SavedGeometryHasSizes(made));
    const QRect good(100, 100, 700, 640);
    struct Case {
        const char* name;
        QByteArray saved;
    };
    // Each case breaks one thing: a negative or zero size in some rectangle, a width of 1 << 30,
    // bytes cut at 20, or bytes that are no geometry at all.
    const Case cases[] = {
        {"a negative width",
         SavedGeometry(good, QRect(100, 100, -300, 640), QRect(100, 100, -300, 640))},
        {"a negative height everywhere",
         SavedGeometry({100, 100, 700, -5}, {100, 100, 700, -5}, {100, 100, 700, -5})},
        {"no width", SavedGeometry(good, good, QRect(100, 100, 0, 640))},
        {"far too large",
         SavedGeometry(good, QRect(0, 0, 1 << 30, 640), QRect(0, 0, 1 << 30, 640))},
        {"cut short", made.left(20)},
        {"not a geometry", QByteArray("hello")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SavedGeometryHasSizes(c.saved));
        LastingSettings().SetWindowGeometry(c.saved);
        window = Restart();
        // Each rejected geometry falls back to the design size instead of being applied.
        EXPECT_EQ(window->size(), window->DesignSize());
        window->close();
    }
    // The chart window, too.
    LastingSettings().SetChartGeometry(
        SavedGeometry(good, QRect(10, 10, -400, -300), QRect(10, 10, -400, -300)));
    window = Restart();
    QWidget* chart = window->ShowChartWindow();
    // The chart window, given negative sizes, still opens at a usable size above 300 x 200.
    EXPECT_GT(chart->width(), 300);
    EXPECT_GT(chart->height(), 200);
}

// Settings are never written through a link, nor read from a FIFO: state.ini as either is
// left alone, and the status line says that nothing is remembered.
TEST_F(DesktopWindow, AStateFileThatIsALinkOrAFifoIsLeftAlone)
{
    // The window goes first, so no open window holds the state file while it is replaced.
    window.reset();
    const QString state = LastingSettings().FileName();
    QFile::remove(state);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(state).absolutePath()));  // a first run has no folder yet
    const QString target = Write("target.txt", "the user's own text\n");
    // state.ini becomes a symbolic link to a file of the user's.
    ASSERT_TRUE(QFile::link(target, state));
    window = Restart();
    const QString status = Find<QLineEdit>("Text7")->text();
    EXPECT_TRUE(status.contains("state.ini is neither read nor written (it is a symbolic link)"))
        << status.toStdString();
    window->setGeometry(QRect(70, 70, 720, 650));
    // A new place and a newly opened log are both things that would otherwise be remembered.
    ASSERT_TRUE(window->OpenLogAsked(Write("pass.txt", (LineA() + "\n").toUtf8())));
    window->close();
    window.reset();
    // Pending events run, so any deferred write would have happened before the target is read
    // back.
    QCoreApplication::processEvents();
    EXPECT_EQ(Read(target), "the user's own text\n");
    EXPECT_TRUE(QFileInfo(state).isSymLink());

    QFile::remove(state);
    ASSERT_EQ(mkfifo(QFile::encodeName(state).constData(), 0600), 0);
    window = Restart();  // would wait for a writer were the FIFO read
    EXPECT_TRUE(Find<QLineEdit>("Text7")->text().contains("(it is not a regular file)"));
    window->close();
    window.reset();
    // The FIFO is still there, not replaced by a regular file.
    EXPECT_FALSE(QFileInfo(state).isFile());
    QFile::remove(state);
}

TEST_F(DesktopWindow, AScriptedWindowKeepsItsDesignSizeAndTheSettings)
{
    window->close();
    window.reset();
    {
        auto bigger = std::make_unique<Form1>();
        bigger->setGeometry(QRect(50, 50, 900, 700));
        // A larger remembered geometry, which the scripted window must not take on.
        LastingSettings().SetWindowGeometry(bigger->saveGeometry());
    }
    // The file's bytes before the scripted run, to show that nothing in it changes.
    const QByteArray before = Read(LastingSettings().FileName());
    window = std::make_unique<Form1>();
    window->SetScripted(true);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The design inner size, not the one stored above.
    EXPECT_EQ(window->InnerArea()->size(), QSize(663, 583));
    ASSERT_TRUE(window->OpenLog(Write("log.txt", LineA().toUtf8())));
    window->close();
    EXPECT_EQ(Read(LastingSettings().FileName()), before);
}

TEST_F(DesktopWindow, TheTitleNamesTheOpenLog)
{
    ASSERT_TRUE(window->OpenLog(Write("pass 42.log", LineA().toUtf8())));
    // The title is the file's name without its folder, then " - " and the program's name.
    EXPECT_EQ(window->windowTitle(), "pass 42.log - ORVENS CW Telemetry Decoder (QT7XV)");
    ASSERT_TRUE(window->OpenLog(Write("next.txt", LineB().toUtf8())));
    EXPECT_EQ(window->windowTitle(), "next.txt - ORVENS CW Telemetry Decoder (QT7XV)");
}

// --- Files that are no text --------------------------------------------------------------

TEST(TextCheck, TellsTextFromOtherBytes)
{
    // kTextCheckLength - 1 letters, then a two-byte é; cutting the last byte leaves a head of
    // exactly kTextCheckLength bytes that ends in the middle of the é.
    const QByteArray longUtf8 = QByteArray(int(kTextCheckLength) - 1, 'a') + "\xc3\xa9";
    struct Case {
        const char* name;
        QByteArray head;
        bool whole;
        bool text;
    };
    // When `whole` is false the bytes are only the head of a longer file, so a sequence cut at
    // their end is accepted; the same cut at the end of a whole file is rejected. UTF-16 is
    // recognised by its byte-order mark, and is rejected for a NUL unit, a lone surrogate or an
    // odd byte count.
    const Case cases[] = {
        {"ASCII", "10:15:30 QZ4RA X ABCDE 7 1A2B\r\n", true, true},
        {"empty", "", true, true},
        {"UTF-8", "caf\xc3\xa9 \xf0\x9f\x93\xa1", true, true},
        {"UTF-8 with a mark",
         "\xef\xbb\xbf"
         "abc",
         true, true},
        {"Latin-1", "caf\xe9 na\xefve", true, false},
        {"ELF",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01\0\0\0",
                    10),
         true, false},
        {"a NUL", QByteArray("abc\0def", 7), true, false},
        {"overlong", "\xc0\xaf", true, false},
        {"a surrogate in UTF-8", "\xed\xa0\x80", true, false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", true, false},
        {"cut at the end of the whole file", "ab\xe2\x82", true, false},
        {"cut at the end of the head", longUtf8.left(longUtf8.size() - 1), false, true},
        {"UTF-16 LE",
         QByteArray("\xff\xfe"
                    "a\0b\0",
                    6),
         true, true},
        {"UTF-16 BE", QByteArray("\xfe\xff\0a\0b", 6), true, true},
        {"UTF-16 with a NUL",
         QByteArray("\xff\xfe"
                    "a\0\0\0",
                    6),
         true, false},
        {"UTF-16 with a lone surrogate",
         QByteArray("\xff\xfe"
                    "\x00\xd8"
                    "a\0",
                    6),
         true, false},
        {"UTF-16 pair cut by the head",
         QByteArray("\xff\xfe"
                    "a\0\x3d\xd8",
                    6),
         false, true},
        {"UTF-16 with an odd byte",
         QByteArray("\xff\xfe"
                    "a\0b",
                    5),
         true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeText(c.head, c.whole), c.text) << c.name;
}

TEST_F(DesktopWindow, OpenAsksBeforeLoadingAFileThatIsNoText)
{
    const QByteArray elf(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
        16);
    // An ELF header followed by a valid line, so only the header makes the file fail the check.
    const QString binary = Write("a.out", elf + LineA().toUtf8());
    const QString latin1 = Write("latin1.txt", LineA().toLatin1() + " caf\xe9");
    // Only the first 64 KiB are looked at.
    const QString lateNul = Write("late.txt", QByteArray(int(kTextCheckLength), 'a') + '\0');
    Paste(LineB());
    // The spy shows that a declined file leaves the paste box untouched.
    QSignalSpy changes(Text8(), &QPlainTextEdit::textChanged);

    for (const QString& path : {binary, latin1}) {
        SCOPED_TRACE(path.toStdString());
        questions.clear();
        answer = false;
        // With `answer` false the user declines, and OpenLogAsked reports that nothing was opened.
        EXPECT_FALSE(window->OpenLogAsked(path));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].text.contains(path));
        EXPECT_TRUE(questions[0].text.contains("does not look like a text log"));
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(Text8()->toPlainText(), LineB());
    }
    // Opened when the user says so, through the menu as well.
    answer = true;
    // The dialog hands back the Latin-1 file; with `answer` true, the one question is answered yes
    // and the file loads.
    window->SetFileDialog([&](bool, const QString&) { return latin1; });
    questions.clear();
    Action("MenuFileOpen")->trigger();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Text8()->toPlainText().startsWith(LineA()));

    questions.clear();
    EXPECT_TRUE(window->OpenLogAsked(lateNul));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(messages.empty());
}

// --- The command line and the build ------------------------------------------------------

TEST(ShellCommandLine, QtsOwnOptionsAreLeftToQt)
{
    struct Case {
        QStringList arguments;
        QStringList kept;
        bool style;
    };
    // -style and -geometry take the next word as their value, while -reverse takes none. Only the
    // style options set `style`, so -stylesheet does not. Unknown options and "-reverse=1" are
    // kept exactly as given.
    const Case cases[] = {
        {{"p", "-style", "Fusion", "log.txt"}, {"p", "log.txt"}, true},
        {{"p", "--style=Windows", "--screenshot"}, {"p", "--screenshot"}, true},
        {{"p", "-platform", "xcb", "-reverse", "-geometry", "800x600+0+0", "a"}, {"p", "a"}, false},
        {{"p", "-stylesheet", "my.qss", "-qwindowtitle", "T", "--help"}, {"p", "--help"}, false},
        {{"p", "--frobnicate", "-reverse=1", "file"},
         {"p", "--frobnicate", "-reverse=1", "file"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        bool style = false;
        EXPECT_EQ(WithoutQtOptions(c.arguments, &style), c.kept);
        EXPECT_EQ(style, c.style);
    }
    // The Qt options are removed before the program's own ones are read, and a chosen style is
    // still reported through StyleChosen.
    const ShellCommandLine line =
        ParseShellCommandLine({"p", "-style", "Fusion", "-reverse", "--screenshot", "log.txt"});
    EXPECT_EQ(line.Do, ShellCommandLine::Action::Run);
    EXPECT_TRUE(line.Screenshot);
    EXPECT_TRUE(line.StyleChosen);
    EXPECT_EQ(line.File, "log.txt");
    // An option the program does not know is a usage error.
    EXPECT_EQ(ParseShellCommandLine({"p", "--frobnicate"}).Do,
              ShellCommandLine::Action::UsageError);
}

// The build leaves a conf.ini beside its programs that has screenshots written as PNG by the
// program itself; without the file the default is nconvert.
TEST(SourceBuild, ItsConfigurationChoosesTheBuiltinConverter)
{
    const QString folder = QCoreApplication::applicationDirPath();
    // The build is expected to place conf.ini in the folder of the test's own executable.
    ASSERT_TRUE(QFileInfo::exists(folder + "/conf.ini"));
    // Compared in upper case, so the file may spell the converter's name in any case.
    EXPECT_EQ(ReadConfiguration(folder).Converter.toUpper(), kBuiltinConverter);
    QTemporaryDir elsewhere;
    // A folder without conf.ini gives an empty Converter string.
    EXPECT_EQ(ReadConfiguration(elsewhere.path()).Converter, "");
}

}  // namespace
}  // namespace orvens::testing
