// The paste box's text as the pass sees it: exactly the pasted characters, and after every
// change of any kind the records that the pass over the whole text gives.

#include <functional>
#include <random>

#include <QTextBlock>
#include <QTextDocument>

#include "decoding/frame_record.h"
#include "tests/model/random_log_text.h"
#include "tests/model/records_difference.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

using tests::Difference;
using tests::U16;

// The box's lines, joined by LF: the text that the window's pass reads.
QString BoxText(const QPlainTextEdit* box)
{
    QString text;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        text += block.text();
        if (block.next().isValid())
            text += QLatin1Char('\n');
    }
    return text;
}

using PasteBox = WindowTest;

TEST_F(PasteBox, WindowAndCoreDecodeTheSameCharacters)
{
    const QString nbsp(QChar(0x00A0));
    const QString lineSeparator(QChar(0x2028));
    struct Case {
        const char* name;
        QString text;
        int records;
    };
    const Case cases[] = {
        {"no-break space", "10:15 QZ4RA" + nbsp + "XABCDE71A2B3C4D5E6F7A8B", 1},
        {"line separator inside a line",
         "10:15 QZ4RA X ABCDE 7 1A2B" + lineSeparator + "3C4D5E6F7A8B" + lineSeparator + "QZ4RB",
         2},
        {"tabs", "10:15\tQZ4RA\tXABCDE 7 1A2B\r\n\tqz4rb\t\tx abcd 12 1a2b", 2},
        {"lone CR, LF and CR LF", LineA() + "\r" + LineB() + "\n" + LineA() + "\r\n" + LineB(), 4},
        {"empty lines and a last line break", "\r\n" + LineA() + "\n\n\r" + LineB() + "\r\n", 2},
        {"all of them in one text",
         "\t10:15" + nbsp + "qz4ra" + lineSeparator + "x abcde" + nbsp + "7 ff\r" + LineB() + nbsp +
             "\r\n" + lineSeparator + "QZ4RB QZ4RA\n",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window = std::make_unique<Form1>();
        window->show();
        Paste(c.text);
        const std::vector<FrameRecord> core = DecodeBeaconText(U16(c.text));
        EXPECT_EQ(core.size(), std::size_t(c.records));
        std::mt19937 random(1);
        EXPECT_EQ(Difference(window->Records(), core, random), "");
    }

    // The first case as the window shows it.
    window = std::make_unique<Form1>();
    window->show();
    Paste(cases[0].text);
    EXPECT_EQ(Label("Label3"), "QZ4RA" + nbsp + " ( ORVEN E)");
    EXPECT_EQ(Label("Label4"), "71A2B3C4D5E6F7A8");
    EXPECT_EQ(Text1(0)->text(), "2.21");
}

// Random edits of the kinds a user makes, on a box of thousands of lines.
class EditScript {
public:
    EditScript(QPlainTextEdit* box, unsigned seed, double frameShare)
        : box_(box), random_(seed, frameShare, false)
    {
    }

    QString Text(int lines) { return random_.Text(lines); }

    // One edit; returns what it did.
    std::string Step()
    {
        QTextCursor cursor = box_->textCursor();
        const int end = box_->document()->characterCount() - 1;
        cursor.setPosition(Uniform(0, end));
        switch (Uniform(0, 11)) {
        case 0:
        case 1: {  // typing, as key presses or as characters the keyboard has no key for
            box_->setTextCursor(cursor);
            const QString c = Pick(Characters());
            if (c.at(0).unicode() < 0x80 && c.at(0).isPrint())
                QTest::keyClicks(box_, c);
            else
                box_->insertPlainText(c);
            return "type";
        }
        case 2:
            box_->setTextCursor(cursor);
            QTest::keyClick(box_, Uniform(0, 1) ? Qt::Key_Backspace : Qt::Key_Delete);
            return "backspace or delete";
        case 3:
            box_->setTextCursor(cursor);
            QTest::keyClick(box_, Qt::Key_Return);
            return "line break";
        case 4:  // delete a range, up to a few lines long
            cursor.setPosition(std::min(end, cursor.position() + Uniform(1, 300)),
                               QTextCursor::KeepAnchor);
            box_->setTextCursor(cursor);
            QTest::keyClick(box_, Qt::Key_Delete);
            return "delete range";
        case 5: {  // cut whole lines
            cursor.movePosition(QTextCursor::StartOfBlock);
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, Uniform(1, 40));
            box_->setTextCursor(cursor);
            box_->cut();
            return "cut lines";
        }
        case 6:  // insert lines at a line start
            cursor.movePosition(QTextCursor::StartOfBlock);
            cursor.insertText(Text(Uniform(1, 30)) + Separator());
            return "insert lines";
        case 7:  // paste a block of lines over a selection or at the cursor
            if (Uniform(0, 1))
                cursor.setPosition(std::min(end, cursor.position() + Uniform(0, 200)),
                                   QTextCursor::KeepAnchor);
            box_->setTextCursor(cursor);
            QGuiApplication::clipboard()->setText(Text(Uniform(1, 60)));
            box_->paste();
            return "paste";
        case 8:  // type over a selection
            cursor.setPosition(std::min(end, cursor.position() + Uniform(1, 80)),
                               QTextCursor::KeepAnchor);
            box_->setTextCursor(cursor);
            QTest::keyClick(box_, Qt::Key_A);
            return "type over selection";
        case 9:
            if (Uniform(0, 1))
                box_->undo();
            else
                box_->redo();
            return "undo or redo";
        case 10:
            if (Uniform(0, 19) != 0)
                return "nothing";
            if (Uniform(0, 1)) {
                box_->setPlainText(Text(Uniform(0, 2000)));
                return "set the whole text";
            }
            box_->selectAll();
            QGuiApplication::clipboard()->setText(Text(Uniform(1, 2000)));
            box_->paste();
            return "paste over everything";
        default:  // a single line with the marker being finished or broken
            box_->setTextCursor(cursor);
            QTest::keyClicks(box_, Pick(QStringList{"QZ4R", "A", "B", "qz4ra ", ":"}));
            return "marker pieces";
        }
    }

private:
    int Uniform(int low, int high) { return random_.Uniform(low, high); }
    QString Pick(const QStringList& texts) { return random_.Pick(texts); }
    static QStringList Characters() { return tests::RandomLogText::Characters(); }
    QString Separator() { return random_.Separator(); }

    QPlainTextEdit* box_;
    tests::RandomLogText random_;
};

TEST_F(PasteBox, AfterEveryChangeTheRecordsAreTheFramesOfTheText)
{
    struct Script {
        unsigned seed;
        int lines;
        double frameShare;  // of the lines, at the start and in what is pasted
    };
    // The records model meets every kind of edit in tests/model/text_records_test.cpp; here the
    // window's own edits (keys, cut, paste, undo) and the panel that follows them.
    for (const Script script : {Script{1, 2000, 0.9}, Script{3, 4500, 0.3}}) {
        SCOPED_TRACE(script.seed);
        window = std::make_unique<Form1>();
        window->show();
        QPlainTextEdit* box = Text8();
        EditScript edits(box, script.seed, script.frameShare);
        std::mt19937 sampling(script.seed);

        std::string step = "start";
        int passes = 0;
        std::int64_t mostRecords = 0;
        std::string failure;
        // Runs after the window's own handling of the same change.
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [&] {
            ++passes;
            const std::vector<FrameRecord> reference = DecodeBeaconText(U16(BoxText(box)));
            mostRecords = std::max<std::int64_t>(mostRecords, std::int64_t(reference.size()));
            if (!failure.empty())
                return;
            std::string difference = Difference(window->Records(), reference, sampling);
            // The panel shows the record at the navigator, under its own layout.
            const int at = HScroll1()->value();
            if (difference.empty() &&
                Counter() != QStringLiteral("#%1 / %2").arg(at).arg(reference.size()))
                difference = "counter " + Counter().toStdString();
            if (difference.empty() && !reference.empty()) {
                const FrameRecord& shown = reference[std::size_t(at - 1)];
                if (Label("Label3").toStdU32String() != shown.Title.View() ||
                    Label("Label4").toStdU32String() != shown.RawData.View() ||
                    Option1(6)->text().toStdString() != TableOf(shown.Layout)->Slots[6].Caption)
                    difference = "panel of record " + std::to_string(at);
            }
            if (difference.empty() && reference.empty() && !Label("Label3").isEmpty())
                difference = "a title on an empty panel";
            if (!difference.empty())
                failure = step + " (pass " + std::to_string(passes) + "): " + difference;
        });
        box->setPlainText(edits.Text(script.lines));
        for (int i = 0; i < 50 && failure.empty(); ++i) {
            step = edits.Step();
            // The navigator goes somewhere now and then, as a reader's does.
            if (i % 7 == 0)
                HScroll1()->setValue(
                    1 + int(sampling() % std::uint32_t(std::max(1, HScroll1()->maximum()))));
        }
        EXPECT_EQ(failure, "");
        EXPECT_GT(passes, 30);
        EXPECT_GT(mostRecords, 100);
    }
}

}  // namespace
}  // namespace orvens::testing
