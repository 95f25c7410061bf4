// Logs in and records out through the window: OpenLog, dropped files, the File menu and
// ExportRecords against the command-line decoder's bytes.

#include <vector>

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include "shell/line_cutter.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

// One message box the window asked for, recorded by the fixture instead of being shown.
struct Message {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

class LogFiles : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The window's message box is replaced by a recorder, so no modal box blocks a test and
        // each failure's icon, title and text can be checked.
        window->SetMessageBox(
            [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
                messages.push_back({icon, title, text});
            });
    }

    // The path comes back even when the file could not be opened; EXPECT_TRUE marks the test
    // failed and lets it go on.
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // A byte-order mark first (FE FF for big-endian, FF FE for little-endian), then each UTF-16
    // code unit of the QString in that order. 'a' (0x0061) gives 61 00 when little-endian, and a
    // character past U+FFFF such as U+1F4E1 goes out as its two surrogate units.
    static QByteArray Utf16(const QString& text, bool bigEndian)
    {
        QByteArray bytes = bigEndian ? QByteArray("\xfe\xff", 2) : QByteArray("\xff\xfe", 2);
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
            bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
        }
        return bytes;
    }
    // Drops `data` on `target` at its middle, as the drag-and-drop machinery delivers it.
    static bool Drop(QWidget* target, QMimeData& data)
    {
        const QPointF middle = QRectF(target->rect()).center();
        QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QApplication::processEvents();  // the file opens once the drop has ended
        // Whether the target took the drop; the file it names is read only after the events posted
        // by the drop have run.
        return drop.isAccepted();
    }

    QTemporaryDir folder;
    std::vector<Message> messages;
};

// Ends its lines with \r\n; the box shows them as \n once the log is opened.
const QString kTwoFrames = LineA() + "\r\n" + LineB() + "\r\n";

TEST_F(LogFiles, OpenReplacesTheBoxInOneChange)
{
    Paste(LineB(QStringLiteral("09:00")));
    ASSERT_EQ(window->Records().RecordCount(), 1);
    // Counts the box's text changes, so replacing the text must come as a single change.
    QSignalSpy changes(Text8(), &QPlainTextEdit::textChanged);

    ASSERT_TRUE(window->OpenLog(Write("log.txt", kTwoFrames.toUtf8())));

    EXPECT_EQ(changes.count(), 1);
    // The records are the new text's frames: the old line is gone with its record.
    EXPECT_EQ(window->Records().RecordCount(), 2);
    EXPECT_EQ(Counter(), "#1 / 2");
    EXPECT_EQ(Label("Label3"), "QZ4RAX ( ORVEN 7)");
    EXPECT_EQ(Text8()->toPlainText(), LineA() + "\n" + LineB() + "\n");
    EXPECT_TRUE(messages.empty());
    // One step to undo.
    Text8()->undo();
    EXPECT_EQ(Text8()->toPlainText(), LineB(QStringLiteral("09:00")));
}

TEST_F(LogFiles, OpenReadsEachEncoding)
{
    // A two-byte and a four-byte UTF-8 character and a \r\n that the box holds as \n.
    const QString text = QStringLiteral("10:15:30 qz4ra x \u00e9 7 1a2b\U0001F4E1\r\n") + LineB();
    const QString expected = QStringLiteral("10:15:30 qz4ra x \u00e9 7 1a2b\U0001F4E1\n") + LineB();
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // Each bad sequence becomes one U+FFFD: \xff; \xc3 with the '(' after it kept; \xe2\x82, cut
    // short at the end. In the UTF-16 case, 00 D8 is a high surrogate with no low one after it,
    // and the trailing 'c' byte has no partner, so each gives one U+FFFD.
    const Case cases[] = {
        {"UTF-8", text.toUtf8(), expected},
        {"UTF-8 with a mark", "\xef\xbb\xbf" + text.toUtf8(), expected},
        {"UTF-16 LE", Utf16(text, false), expected},
        {"UTF-16 BE", Utf16(text, true), expected},
        {"bytes that are not UTF-8", QByteArray("qz4ra\xff\xc3(x\xe2\x82"),
         QStringLiteral("qz4ra\ufffd\ufffd(x\ufffd")},
        {"UTF-16 with a lone surrogate and an odd byte",
         QByteArray("\xff\xfe"
                    "a\0\x00\xd8"
                    "b\0c",
                    9),
         QStringLiteral("a\ufffdb\ufffd")},
        {"empty", QByteArray(), QString()},
        // A text starting with what would be a byte-order mark in UTF-16 is still text.
        {"UTF-8 starting with U+FFFE", "\xef\xbf\xbe" + text.toUtf8(), QChar(0xFFFE) + expected},
        {"UTF-16 LE whose first character is U+FEFF", Utf16(QChar(0xFEFF) + text, false),
         QChar(0xFEFF) + expected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text is put in the box first, so each case proves the open replaced it, and the empty
        // file leaves an empty box.
        Paste(QStringLiteral("old"));
        ASSERT_TRUE(window->OpenLog(Write("log.txt", c.bytes)));
        EXPECT_EQ(Text8()->toPlainText(), c.expected);
    }
    EXPECT_TRUE(messages.empty());
}

// One line longer than the box can lay out (in UTF-16 too): cut there with a note in the status
// line, the frame at its start and the lines after it taken as they are.
TEST_F(LogFiles, OpenCutsALongLineAndSaysSo)
{
    // The long line is LineB with three times the limit of 'y' after it, placed between two short
    // lines.
    const QString text = LineA() + "\r\n" + LineB() +
                         QString(int(LineCutter::kLongestLine) * 3, u'y') + "\r\n" +
                         LineA(QStringLiteral("11:00")) + "\r\n";
    for (const QByteArray& bytes : {text.toUtf8(), Utf16(text, false)}) {
        ASSERT_TRUE(window->OpenLog(Write("long.log", bytes)));
        const QStringList lines = Text8()->toPlainText().split(u'\n');
        // The text ends with a line end, so splitting on '\n' gives three lines and an empty
        // fourth part.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], LineA());
        // A character of LineA, LineB and 'y' each takes one QString unit, so the cut line's size
        // is the limit exactly, in UTF-16 bytes as in UTF-8.
        EXPECT_EQ(lines[1].size(), qsizetype(LineCutter::kLongestLine));
        EXPECT_TRUE(lines[1].startsWith(LineB()));
        EXPECT_EQ(lines[2], LineA(QStringLiteral("11:00")));
        // The cut line still holds its frame, so three records come out of three lines.
        EXPECT_EQ(window->Records().RecordCount(), 3);
        EXPECT_EQ(Find<QLineEdit>(QStringLiteral("Text7"))->text(),
                  QStringLiteral("long.log: 1 line longer than %1 characters cut there (the rest "
                                 "of it is not in the box)")
                      .arg(LineCutter::kLongestLine));
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(LogFiles, AFailedOpenSaysWhyAndChangesNothing)
{
    struct Case {
        const char* name;
        QString path;
        QString reason;
    };
    QFile large(folder.filePath("large.txt"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte past the largest log the window opens.
    ASSERT_TRUE(large.resize(Form1::kLargestLog + 1));  // sparse: costs no disk
    large.close();
    // Each failure must name the path and a reason; "Input/output error" and "Permission denied"
    // are the system's own texts for the failed read.
    std::vector<Case> cases = {
        {"missing", folder.filePath("missing.txt"), "no such file"},
        {"a folder", folder.path(), "it is a folder"},
        {"too large", large.fileName(), "it is larger than 200 MB"},
        {"a read error", QStringLiteral("/proc/self/mem"), "Input/output error"},
        // Opening these would block for ever, or read without end.
        {"a FIFO", folder.filePath("fifo"), "it is not a regular file"},
        {"a link to a FIFO", folder.filePath("link"), "it is not a regular file"},
        {"a device", QStringLiteral("/dev/zero"), "it is not a regular file"},
    };
    // The FIFO and its link are made after the list, which holds only their paths; OpenLog looks
    // at them in the loop below.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("fifo")), 0600), 0);
    ASSERT_TRUE(QFile::link(folder.filePath("fifo"), folder.filePath("link")));
    // Root can read a file whatever its permissions, so this case is added only for other users.
    if (::geteuid() != 0) {
        const QString locked = Write("locked.txt", kTwoFrames.toUtf8());
        // Write-only for the owner: the file exists but cannot be read.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        cases.push_back({"unreadable", locked, "Permission denied"});
    }

    Paste(LineA());
    // No failed open may change the box, so no text change is expected over all the cases.
    QSignalSpy changes(Text8(), &QPlainTextEdit::textChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        EXPECT_FALSE(window->OpenLog(c.path));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(messages[0].title, "Error");
        EXPECT_TRUE(messages[0].text.contains(c.path)) << messages[0].text.toStdString();
        EXPECT_TRUE(messages[0].text.contains(c.reason)) << messages[0].text.toStdString();
    }
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(Text8()->toPlainText(), LineA());
    EXPECT_EQ(window->Records().RecordCount(), 1);
}

TEST_F(LogFiles, ADroppedFileOpensAndDroppedTextIsInserted)
{
    const QString first = Write("first.txt", (LineA() + "\r\n").toUtf8());
    const QString second = Write("second.txt", (LineB() + "\r\n").toUtf8());
    // The editor takes drops on its viewport, not on the QPlainTextEdit itself.
    QWidget* box = Text8()->viewport();

    // On the paste box: the first of several files, not their names, and a word that the
    // others were left.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    // With both the addresses and their names offered, the window must open the first file rather
    // than insert the names as text.
    files.setText(first + "\n" + second);  // as file managers also offer
    EXPECT_TRUE(Drop(box, files));
    EXPECT_EQ(Text8()->toPlainText(), LineA() + "\n");
    EXPECT_EQ(window->Records().RecordCount(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages[0].text, "Only the first of the 2 dropped files was opened: " + first);
    messages.clear();

    // Elsewhere on the window, on controls that take drops of their own too.
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(second)});
    one.setText(second);
    QLineEdit* text7 = Find<QLineEdit>(QStringLiteral("Text7"));
    // The whole window and controls that take drops of their own must all open a dropped file.
    const std::pair<const char*, QWidget*> targets[] = {
        {"window", window.get()},
        {"status line", text7},
        {"chart", Chart()->viewport()},
    };
    for (const auto& [name, target] : targets) {
        SCOPED_TRACE(name);
        // The box is emptied before each drop, so its text shows that this drop opened the file.
        Text8()->clear();
        EXPECT_TRUE(Drop(target, one));
        EXPECT_EQ(Text8()->toPlainText(), LineB() + "\n");
        EXPECT_EQ(window->Records().RecordCount(), 1);
    }
    // After the last drop the status line names the opened file and its one record.
    EXPECT_EQ(text7->text(), "Opened second.txt: 1 record");

    // Plain text is the editor's: inserted where it is dropped, and decoded as a change.
    Text8()->clear();
    QMimeData text;
    text.setText(LineA());
    // The result of the drop is not checked; the single record and its label show that the
    // inserted text was decoded.
    Drop(box, text);
    EXPECT_EQ(Text8()->toPlainText(), LineA());
    EXPECT_EQ(window->Records().RecordCount(), 1);
    EXPECT_EQ(Label("Label3"), "QZ4RAX ( ORVEN 7)");

    // A web address is not a file: the editor takes it as text.
    Text8()->clear();
    QMimeData web;
    // An address that is not a local file is left to the editor, which inserts its text.
    web.setUrls({QUrl(QStringLiteral("https://example.org/log.txt"))});
    web.setText(QStringLiteral("https://example.org/log.txt"));
    Drop(box, web);
    EXPECT_EQ(Text8()->toPlainText(), "https://example.org/log.txt");
    EXPECT_TRUE(messages.empty());

    // A dropped FIFO is refused as an opened one is, without waiting for a writer.
    const QString fifo = folder.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo), 0600), 0);
    QMimeData pipe;
    pipe.setUrls({QUrl::fromLocalFile(fifo)});
    // The drop itself is taken; the refusal comes as one message, and the box keeps the text from
    // before.
    EXPECT_TRUE(Drop(window.get(), pipe));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Cannot open " + fifo + ": it is not a regular file");
    EXPECT_EQ(Text8()->toPlainText(), "https://example.org/log.txt");
}

TEST_F(LogFiles, TheFileMenuOpensAndExportsThroughItsDialogs)
{
    // Each call to the dialog is recorded as whether it was for saving and the folder it starts
    // in; `answer` is what the dialog hands back.
    std::vector<std::pair<bool, QString>> asked;  // save?, folder offered
    QString answer;
    window->SetFileDialog([&](bool save, const QString& start) {
        asked.emplace_back(save, start);
        return answer;
    });
    const QString log = Write("log.txt", kTwoFrames.toUtf8());

    // An empty answer stands for a cancelled dialog: nothing opens, but the call is still recorded
    // as asked[0].
    answer = QString();  // cancelled
    Action("MenuFileOpen")->trigger();
    EXPECT_EQ(window->Records().RecordCount(), 0);

    answer = log;
    Action("MenuFileOpen")->trigger();
    EXPECT_EQ(window->Records().RecordCount(), 2);

    answer = folder.filePath("records.jsonl");
    Action("MenuFileExport")->trigger();
    EXPECT_TRUE(QFile::exists(answer));

    // Three dialogs: the cancelled open, the open and the export.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].first, false);
    EXPECT_EQ(asked[2].first, true);
    // The folder of the opened log is offered next.
    EXPECT_EQ(asked[2].second, folder.path());
    EXPECT_TRUE(messages.empty());
}

// What orvens-decode writes for a file holding `utf8`.
QByteArray DecodedByTheCommandLine(const QString& file, const QByteArray& utf8, bool jsonl)
{
    // Writes the bytes to `file`, runs the decoder named by ORVENS_DECODE_PROGRAM on it (its
    // default output unless "--format jsonl" is given), waits up to 30 s and returns what it wrote
    // to standard output.
    QFile input(file);
    EXPECT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(utf8);
    input.close();
    QProcess decode;
    QStringList arguments;
    if (jsonl)
        arguments << "--format"
                  << "jsonl";
    decode.start(QStringLiteral(ORVENS_DECODE_PROGRAM), arguments << file);
    EXPECT_TRUE(decode.waitForFinished(30000));
    EXPECT_EQ(decode.exitCode(), 0);
    return decode.readAllStandardOutput();
}

TEST_F(LogFiles, ExportWritesTheCommandLineDecodersBytes)
{
    struct Case {
        const char* name;
        QString text;
        QByteArray utf8;  // the same text as a file holds it; empty: the text's UTF-8
    };
    const Case cases[] = {
        {"both layouts, two in one line, no end",
         LineA() + "\n" + LineA("") + " " + LineB("") + "\n" + LineB("9"),
         {}},
        {"more records than the window keeps", ManyLinesA(130), {}},
        {"quotes, commas and other scripts",
         QStringLiteral("10:15:30 qz4rb \"x,\u00e9\U0001F4E1\" 12 1a2b3c4d5e6f7a8b9c0d"),
         {}},
        {"a lone surrogate", QStringLiteral("1:2:3 qz4ra ") + QChar(0xD800) + "x 7 1a2b",
         "1:2:3 qz4ra \xef\xbf\xbdx 7 1a2b"},
        {"no frame", QStringLiteral("nothing here"), {}},
        {"a no-break space and a line separator stay characters",
         QStringLiteral("10:15 QZ4RA\u00A0XABCDE71A2B3C4D5E6F7A8B\u2028QZ4RB"),
         "10:15 QZ4RA\xc2\xa0XABCDE71A2B3C4D5E6F7A8B\xe2\x80\xa8QZ4RB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pasted space lets the records be decoded from a change in the box; the same space is
        // added to the expected bytes below.
        Text8()->setPlainText(c.text);
        // Records of earlier passes do not count twice.
        Paste(QStringLiteral(" "));
        const QString text = Text8()->toPlainText();
        // Where the text cannot go through toUtf8 as the file would hold it, as with a lone
        // surrogate, the case gives its own bytes, and the pasted space is added to them.
        const QByteArray utf8 = c.utf8.isEmpty() ? text.toUtf8() : c.utf8 + " ";
        for (const bool jsonl : {false, true}) {
            // The upper-case extension still gets JSON Lines, since its output must equal the
            // decoder's jsonl bytes.
            const QString path = folder.filePath(jsonl ? "records.JSONL" : "records.csv");
            ASSERT_TRUE(window->ExportRecords(path));
            QFile written(path);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(),
                      DecodedByTheCommandLine(folder.filePath("box.txt"), utf8, jsonl))
                << (jsonl ? "jsonl" : "csv");
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(LogFiles, AFailedExportSaysWhyAndLeavesNoFile)
{
    Paste(kTwoFrames);
    // A folder that does not exist, and a path that is a folder, so neither can be written.
    const QString cases[] = {folder.filePath("missing/records.csv"), folder.path()};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        messages.clear();
        EXPECT_FALSE(window->ExportRecords(path));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Error");
        EXPECT_TRUE(messages[0].text.contains(path)) << messages[0].text.toStdString();
    }
    // Nothing half written is left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
}  // namespace orvens::testing
