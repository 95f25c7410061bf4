// The records model on a bare text document: after every change of any kind, the records that
// the one-pass decoding of the whole text gives; and a log read without a document giving the
// records its lines give in the paste box.

#include <algorithm>
#include <memory>
#include <random>

#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "decoding/frame_record.h"
#include "decoding/layouts.h"
#include "model/log_records.h"
#include "model/text_records.h"
#include "tests/model/random_log_text.h"
#include "tests/model/records_difference.h"

namespace orvens {
namespace {

using tests::Difference;
using tests::U16;

// Random edits of the kinds an editor makes to its document, on thousands of lines.
class EditScript {
public:
    EditScript(QTextDocument* document, unsigned seed, double frameShare)
        : document_(document), random_(seed, frameShare, true)
    {
    }

    QString Text(int lines) { return random_.Text(lines); }

    // One edit; returns what it did.
    std::string Step()
    {
        QTextCursor cursor(document_);
        const int end = document_->characterCount() - 1;
        cursor.setPosition(Uniform(0, end));
        switch (Uniform(0, 9)) {
        case 0:
        case 1: cursor.insertText(Pick(Characters())); return "type";
        case 2:
            if (Uniform(0, 1))
                cursor.deletePreviousChar();
            else
                cursor.deleteChar();
            return "backspace or delete";
        case 3:  // a range, up to a few lines long
            cursor.setPosition(std::min(end, cursor.position() + Uniform(1, 300)),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            return "delete range";
        case 4:  // whole lines
            cursor.movePosition(QTextCursor::StartOfBlock);
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, Uniform(1, 40));
            cursor.removeSelectedText();
            return "cut lines";
        case 5:
            cursor.movePosition(QTextCursor::StartOfBlock);
            cursor.insertText(Text(Uniform(1, 30)) + Separator());
            return "insert lines";
        case 6:  // a block of lines over a selection or at the cursor
            if (Uniform(0, 1))
                cursor.setPosition(std::min(end, cursor.position() + Uniform(0, 200)),
                                   QTextCursor::KeepAnchor);
            cursor.insertText(Text(Uniform(1, 60)));
            return "paste";
        case 7:
            if (Uniform(0, 1))
                document_->undo();
            else
                document_->redo();
            return "undo or redo";
        case 8:
            if (Uniform(0, 19) != 0)
                return "nothing";
            document_->setPlainText(Text(Uniform(0, 2000)));
            return "set the whole text";
        default:  // a marker being finished or broken
            cursor.insertText(Pick(QStringList{"QZ4R", "A", "B", "qz4ra ", ":"}));
            return "marker pieces";
        }
    }

private:
    int Uniform(int low, int high) { return random_.Uniform(low, high); }
    QString Pick(const QStringList& texts) { return random_.Pick(texts); }
    static QStringList Characters() { return tests::RandomLogText::Characters(); }
    QString Separator() { return random_.Separator(); }

    QTextDocument* document_;
    tests::RandomLogText random_;
};

TEST(TextRecords, AfterEveryChangeTheRecordsAreTheFramesOfTheText)
{
    struct Script {
        unsigned seed;
        int lines;
        double frameShare;  // of the lines, at the start and in what is inserted
    };
    // Dense and sparse frames; the model keeps its lines in chunks of a few thousand, and the
    // largest start texts cross several.
    for (const Script script : {Script{1, 2000, 0.9}, Script{2, 1500, 0.01}, Script{3, 4500, 0.3},
                                Script{4, 9000, 0.95}}) {
        SCOPED_TRACE(script.seed);
        QTextDocument document;
        // A document tells its changes once it has a layout, as every editor's has.
        document.documentLayout();
        TextRecords records(&document);
        EditScript edits(&document, script.seed, script.frameShare);
        std::mt19937 sampling(script.seed);
        std::string step = "start";
        int changes = 0;
        std::int64_t mostRecords = 0;
        std::string failure;
        QObject::connect(&records, &TextRecords::RecordsChanged, &records, [&] {
            ++changes;
            const std::vector<FrameRecord> reference =
                DecodeBeaconText(U16(PasteBoxText(document)));
            mostRecords = std::max<std::int64_t>(mostRecords, std::int64_t(reference.size()));
            if (failure.empty()) {
                const std::string difference = Difference(records, reference, sampling);
                if (!difference.empty())
                    failure = step + " (change " + std::to_string(changes) + "): " + difference;
            }
        });
        document.setPlainText(edits.Text(script.lines));
        for (int i = 0; i < 150 && failure.empty(); ++i)
            step = edits.Step();
        EXPECT_EQ(failure, "");
        EXPECT_GT(changes, 100);
        EXPECT_GT(mostRecords, 100);
    }
}

// The marks of every record, for comparing two sources.
std::vector<std::string> Marks(const RecordSource& source)
{
    std::vector<std::string> marks;
    source.VisitMarks([&marks](const FrameMark& mark) {
        std::string text = std::to_string(int(mark.Layout)) + " " + std::to_string(mark.Day) + " " +
                           std::to_string(mark.Second);
        for (const std::uint8_t key : mark.Keys)
            text += " " + std::to_string(key);
        marks.push_back(text);
    });
    return marks;
}

TEST(LogRecords, ALogReadInPiecesHasTheRecordsOfThePasteBox)
{
    const QString nbsp(QChar(0x00A0));
    const QString lineA = "2026-12-13 10:15:30 qz4ra x abcde 7 1a2b3c4d5e6f7a8b";
    const QString lineB = "10:16:00 QZ4RB Y ABCD 12 1A2B3C4D5E6F7A8B9C0D";
    // Every way a line ends, and what is one character inside a line.
    const QString text = lineA + "\r" + lineB + "\n" + lineA + "\r\n" + lineB + "\r\r\n" + lineA +
                         QChar(0x2029) + lineB + QChar(0x2028) + lineA + "\n\n" + nbsp + lineB +
                         "\r" + "23:59:59 QZ4RA 1 ABCDE 2 ff QZ4RB 3 20:45 77";
    QTextDocument document;
    document.documentLayout();
    TextRecords paste(&document);
    QTextCursor(&document).insertText(text);
    const std::vector<std::string> expected = Marks(paste);
    ASSERT_EQ(expected.size(), 9u);

    // Cut into pieces anywhere, a CR and its LF too.
    for (const qsizetype size : {qsizetype{1}, qsizetype{2}, qsizetype{7}, text.size()}) {
        SCOPED_TRACE(size);
        const auto open = [&text, size]() -> TextPieces {
            auto at = std::make_shared<qsizetype>(0);
            return [&text, size, at](QString& piece) {
                if (*at >= text.size())
                    return false;
                piece = text.mid(*at, size);
                *at += size;
                return true;
            };
        };
        const LogRecords log(open);
        EXPECT_EQ(Marks(log), expected);
        for (std::int64_t n = 0; n <= 11; ++n) {
            EXPECT_EQ(log.LayoutOf(n), paste.LayoutOf(n)) << n;
            EXPECT_EQ(log.Received(n), paste.Received(n)) << n;
        }
        for (const LayoutTable* table : kLayoutTables)
            EXPECT_EQ(log.CountOf(table->Layout), paste.CountOf(table->Layout));
        std::vector<std::string> frames, pasted;
        log.VisitFrames([&frames](const FrameHit& hit) { frames.push_back(ToUtf8(hit.Frame)); });
        paste.VisitFrames([&pasted](const FrameHit& hit) { pasted.push_back(ToUtf8(hit.Frame)); });
        EXPECT_EQ(frames, pasted);
    }
}

}  // namespace
}  // namespace orvens

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
