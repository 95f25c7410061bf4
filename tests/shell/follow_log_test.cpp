// Following a log in the window (FollowLog, the File menu's items), and large logs read in
// slices: progress, Cancel, one step to undo.

#include <vector>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/shell/follow_witness.h"
#include "shell/lasting_settings.h"
#include "shell/line_cutter.h"
#include "shell/log_follower.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

class FollowLog : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        window->SetMessageBox(
            [this](QMessageBox::Icon, const QString&, const QString& text) { messages << text; });
    }

    QString Path() const { return folder.filePath(QStringLiteral("pass.log")); }
    void Append(const QString& text) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(text.toUtf8());
    }
    void Rewrite(const QString& text) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Appends and waits for the window to take the records (a generous limit against hangs).
    void AppendAndWait(const QString& text, int records) const
    {
        Append(text);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->Records().RecordCount() == records; }, 10000));
    }
    QString Status() const { return Find<QLineEdit>(QStringLiteral("Text7"))->text(); }

    QTemporaryDir folder;
    QStringList messages;
};

TEST_F(FollowLog, TheBoxTakesTheFileThenEveryCompletedLine)
{
    Append(LineA() + "\r\n" + LineB() + "\r\n" + LineA(QStringLiteral("10:17")));
    ASSERT_TRUE(window->FollowLog(Path()));
    // The unfinished last line waits for its end.
    EXPECT_EQ(Text8()->toPlainText(), LineA() + "\n" + LineB() + "\n");
    EXPECT_EQ(window->Records().RecordCount(), 2);
    EXPECT_EQ(Status(), "Following pass.log: 2 records");
    EXPECT_TRUE(Action("MenuFileStopFollowing")->isEnabled());

    AppendAndWait(QStringLiteral("\r\n") + LineB(QStringLiteral("10:18")) + "\n", 4);
    EXPECT_EQ(Text8()->toPlainText(), LineA() + "\n" + LineB() + "\n" +
                                          LineA(QStringLiteral("10:17")) + "\n" +
                                          LineB(QStringLiteral("10:18")) + "\n");
    EXPECT_EQ(Status(), "Following pass.log: 4 records");
    // Appended lines are not steps to undo.
    EXPECT_FALSE(Text8()->document()->isUndoAvailable());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FollowLog, AppendsLeaveTheNavigatorAndSlotUnlessOnTheLastRecord)
{
    Append(ManyLinesA(3) + "\n");
    ASSERT_TRUE(window->FollowLog(Path()));
    Option1(4)->click();
    ASSERT_EQ(CheckedSlots(), std::vector<int>{4});
    const QString caption = Frame1Caption();

    // On record 2 of 3: it stays there, the counter counts the new one.
    HScroll1()->setValue(2);
    AppendAndWait(LineA(QStringLiteral("11:00")) + "\n", 4);
    EXPECT_EQ(HScroll1()->value(), 2);
    EXPECT_EQ(HScroll1()->maximum(), 4);
    EXPECT_EQ(Counter(), "#2 / 4");
    EXPECT_EQ(CheckedSlots(), std::vector<int>{4});
    EXPECT_EQ(YellowSlots(), std::vector<int>{4});
    EXPECT_EQ(Frame1Caption(), caption);

    // On the last record: it moves on with each new one.
    HScroll1()->setValue(4);
    AppendAndWait(LineA(QStringLiteral("11:01")) + "\n" + LineA(QStringLiteral("11:02")) + "\n", 6);
    EXPECT_EQ(HScroll1()->value(), 6);
    EXPECT_EQ(Counter(), "#6 / 6");
    EXPECT_EQ(Label("Label3"), "QZ4RAX ( ORVEN 7)");
    EXPECT_EQ(CheckedSlots(), std::vector<int>{4});
    EXPECT_EQ(Frame1Caption(), caption);
    EXPECT_EQ(Chart()->RowCount(), 6);

    // The user's own edit refreshes as always: slot 0.
    PasteLines(LineA(QStringLiteral("12:00")));
    EXPECT_EQ(CheckedSlots(), std::vector<int>{0});
}

TEST_F(FollowLog, TypingMeanwhileAndLinesGoToTheEnd)
{
    Append(LineA() + "\n");
    ASSERT_TRUE(window->FollowLog(Path()));
    // An unfinished line typed at the end: the file's line starts a line of its own.
    Text8()->moveCursor(QTextCursor::End);
    QTest::keyClicks(Text8(), "note");
    AppendAndWait(LineB() + "\n", 2);
    EXPECT_EQ(Text8()->toPlainText(), LineA() + "\nnote\n" + LineB() + "\n");
    // The user's cursor stays where the user typed.
    EXPECT_EQ(Text8()->textCursor().block().text(), "note");
}

TEST_F(FollowLog, TruncationReplacementAndStopping)
{
    Append(LineA() + "\n");
    ASSERT_TRUE(window->FollowLog(Path()));
    Rewrite(LineB() + "\n");
    AppendAndWait({}, 2);
    EXPECT_EQ(Text8()->toPlainText(), LineA() + "\n" + LineB() + "\n");
    EXPECT_TRUE(Status().startsWith("Following pass.log: 2 records (the file was truncated"))
        << Status().toStdString();

    Action("MenuFileStopFollowing")->trigger();
    EXPECT_FALSE(window->Following());
    EXPECT_FALSE(Action("MenuFileStopFollowing")->isEnabled());
    EXPECT_EQ(Status(), "Stopped following pass.log: 2 records");
    {
        FollowWitness witness(Path());
        EXPECT_TRUE(witness.AppendTwiceAndWait((LineA(QStringLiteral("10:20")) + "\n").toUtf8(),
                                               (LineA(QStringLiteral("10:21")) + "\n").toUtf8()));
    }
    EXPECT_EQ(window->Records().RecordCount(), 2);

    // Open ends following too.
    ASSERT_TRUE(window->FollowLog(Path()));
    const QString other = folder.filePath(QStringLiteral("other.log"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((LineB() + "\n").toUtf8());
    }
    ASSERT_TRUE(window->OpenLog(other));
    EXPECT_FALSE(window->Following());
}

TEST_F(FollowLog, AMissingFileIsWaitedForAndTheMenuChoosesAFile)
{
    window->SetFileDialog([this](bool save, const QString&) {
        EXPECT_FALSE(save);
        return Path();
    });
    PasteLines(LineB(QStringLiteral("09:00")));
    Action("MenuFileFollow")->trigger();
    ASSERT_TRUE(window->Following());
    EXPECT_TRUE(Status().startsWith("Following pass.log: waiting")) << Status().toStdString();
    // Named in the title at once, among the recent files once it has lines.
    EXPECT_EQ(window->windowTitle(), "pass.log - " + Form1::DesignTitle());
    EXPECT_EQ(LastingSettings().RecentFiles(), QStringList());
    AppendAndWait(LineA() + "\n", 2);
    EXPECT_EQ(Text8()->toPlainText(), LineB(QStringLiteral("09:00")) + "\n" + LineA() + "\n");
    EXPECT_EQ(LastingSettings().RecentFiles(), QStringList{QFileInfo(Path()).absoluteFilePath()});
}

// The dialogs that choose a file say what the file is for.
TEST_F(FollowLog, TheFileDialogsAreTitledByTheirItem)
{
    for (const auto& [item, title] :
         {std::pair{"MenuFileFollow", "Follow log"}, std::pair{"MenuFileOpen", "Open"}}) {
        QString seen;
        QTimer::singleShot(0, [&seen] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                seen = dialog->windowTitle();
                dialog->close();
            }
        });
        Action(item)->trigger();
        EXPECT_EQ(seen, title) << item;
    }
    EXPECT_FALSE(window->Following());
}

TEST_F(FollowLog, ALogTooLargeToOpenIsNotFollowed)
{
    PasteLines(LineB());
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(Form1::kLargestLog + 1));  // sparse: no time or disk
    }
    EXPECT_FALSE(window->FollowLog(Path()));
    EXPECT_FALSE(window->Following());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cannot follow ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(": it is larger than 200 MB")) << messages[0].toStdString();
    EXPECT_EQ(Text8()->toPlainText(), LineB());
}

// A line longer than the box can lay out is cut, with a note; the frame at its start counts.
TEST_F(FollowLog, ALongLineIsCutAndItsFrameCounts)
{
    Append(LineB() + "\n");
    ASSERT_TRUE(window->FollowLog(Path()));
    const int tail = int(LineCutter::kLongestLine) * 5;
    AppendAndWait(LineA() + QString(tail, u'z') + "\n" + LineB() + "\n", 3);
    const QStringList lines = Text8()->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1].size(), qsizetype(LineCutter::kLongestLine));
    EXPECT_TRUE(lines[1].startsWith(LineA()));
    EXPECT_EQ(lines[2], LineB());
    EXPECT_EQ(Status(), QStringLiteral("Following pass.log: 3 records (1 line longer than %1 "
                                       "characters cut there (the rest of it is not in the box))")
                            .arg(LineCutter::kLongestLine));
}

// What following takes in stays within Open's limit, through a replaced file too.
TEST_F(FollowLog, FollowingStopsAtOpensLimit)
{
    window->SetLargestLog(4000);
    Append(LineA() + "\n");
    ASSERT_TRUE(window->FollowLog(Path()));
    // Log rotation: a new, larger file in its place.
    QString big;
    while (big.size() < 5000)
        big += LineB() + "\n";
    {
        QFile next(folder.filePath("next.log"));
        ASSERT_TRUE(next.open(QIODevice::WriteOnly));
        next.write(big.toUtf8());
    }
    ASSERT_TRUE(QFile::remove(Path()));
    ASSERT_TRUE(QFile::rename(folder.filePath("next.log"), Path()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Following(); }, 10000));
    EXPECT_LE(Text8()->document()->characterCount(), 4000);
    EXPECT_TRUE(
        Status().startsWith("Stopped following pass.log: the paste box would hold more than"))
        << Status().toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], Status());
    // Lines that come later are not taken.
    const QString before = Text8()->toPlainText();
    {
        FollowWitness witness(Path());
        EXPECT_TRUE(witness.AppendTwiceAndWait((LineA() + "\n").toUtf8(),
                                               (LineA(QStringLiteral("10:21")) + "\n").toUtf8()));
    }
    EXPECT_EQ(Text8()->toPlainText(), before);

    // A file that grew past the limit since it was looked at is not followed.
    messages.clear();
    EXPECT_FALSE(window->FollowLog(Path()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(": it is larger than 0 MB")) << messages[0].toStdString();
}

TEST_F(FollowLog, KeysTitleAndRecentFiles)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Append(LineA() + "\n");
    window->SetFileDialog([this](bool, const QString&) { return Path(); });
    QTest::keySequence(window.get(), QKeySequence("Ctrl+L"));
    ASSERT_TRUE(window->Following());
    EXPECT_EQ(window->windowTitle(), "pass.log - " + Form1::DesignTitle());
    EXPECT_EQ(LastingSettings().RecentFiles(), QStringList{QFileInfo(Path()).absoluteFilePath()});
    QTest::keySequence(window.get(), QKeySequence("Ctrl+Shift+L"));
    EXPECT_FALSE(window->Following());
}

// A log large enough to be read in many slices.
QString LargeLog() { return ManyLinesA(20000) + "\r\n"; }

// Cancels the read in progress once `slices` slices have gone by.
class CancelAfter {
public:
    CancelAfter(QWidget* window, int slices) : slices_(slices)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, window] {
            auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("LoadProgress"));
            if (progress && ++seen_ >= slices_)
                progress->cancel();
        });
        timer_.start(0);
    }
    int Seen() const { return seen_; }

private:
    QTimer timer_;
    int slices_;
    int seen_ = 0;
};

TEST_F(FollowLog, ACancelledOpenLeavesTheBoxTheRecordsAndTheHistoryAsTheyWere)
{
    for (const int slices : {1, 2, 3}) {  // slices at most double: at least four of them
        SCOPED_TRACE(slices);
        Text8()->clear();
        Text8()->document()->clearUndoRedoStacks();
        Rewrite(LargeLog());
        PasteLines(LineB(QStringLiteral("09:00")));
        Paste("\n" + LineB(QStringLiteral("09:01")));  // a second step to undo
        HScroll1()->setValue(2);
        Option1(3)->click();
        const QString before = Text8()->toPlainText();

        CancelAfter cancel(window.get(), slices);
        EXPECT_FALSE(window->OpenLog(Path()));
        ASSERT_GE(cancel.Seen(), slices) << "read in fewer slices";
        EXPECT_EQ(Text8()->toPlainText(), before);
        EXPECT_EQ(window->Records().RecordCount(), 2);
        EXPECT_EQ(Counter(), "#2 / 2");
        EXPECT_EQ(CheckedSlots(), std::vector<int>{3});
        EXPECT_FALSE(Text8()->document()->isRedoAvailable());
        // What was typed before can still be undone, one step at a time.
        Text8()->undo();
        EXPECT_EQ(Text8()->toPlainText(), LineB(QStringLiteral("09:00")));
        EXPECT_EQ(window->Records().RecordCount(), 1);
    }
}

TEST_F(FollowLog, ALargeOpenIsOneStepToUndoAndToRedo)
{
    Append(LargeLog());
    PasteLines(LineB(QStringLiteral("09:00")) + "\r\n" + LineB(QStringLiteral("09:01")));
    const QString before = Text8()->toPlainText();
    ASSERT_TRUE(window->OpenLog(Path()));
    const QString opened = Text8()->toPlainText();
    ASSERT_EQ(window->Records().RecordCount(), 20000);

    Text8()->undo();
    EXPECT_EQ(Text8()->toPlainText(), before);
    EXPECT_EQ(window->Records().RecordCount(), 2);
    EXPECT_EQ(Counter(), "#1 / 2");
    Text8()->redo();
    EXPECT_EQ(Text8()->toPlainText(), opened);
    EXPECT_EQ(window->Records().RecordCount(), 20000);
    EXPECT_FALSE(Text8()->document()->isRedoAvailable());

    // Typing after the read is a step of its own above it.
    QTest::keyClicks(Text8(), "x");
    Text8()->undo();
    EXPECT_EQ(Text8()->toPlainText(), opened);
    QTest::keySequence(Text8(), QKeySequence::Undo);  // as the user does it
    EXPECT_EQ(Text8()->toPlainText(), before);

    // An edit where the read was undone takes its place in the history.
    QTest::keyClicks(Text8(), "y");
    const QString typed = Text8()->toPlainText();
    Text8()->undo();
    EXPECT_EQ(Text8()->toPlainText(), before);
    Text8()->redo();
    EXPECT_EQ(Text8()->toPlainText(), typed);
    EXPECT_EQ(window->Records().RecordCount(), 2);
}

}  // namespace
}  // namespace orvens::testing
