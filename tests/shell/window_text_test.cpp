// What the window shows of pasted text and of its own messages: text as it was pasted, never
// read as markup, and long messages shortened inside their file path, not in their words.

#include <QToolTip>

#include "view/elided_label.h"
#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

using WindowText = WindowTest;

TEST_F(WindowText, PastedMarkupIsShownAsText)
{
    struct Case {
        QString line;
        QString title;
        QString raw;
    };
    const Case cases[] = {
        {"10:15:30 qz4ra x abcde 7 <B>1a2b3c4d5e6f7", "QZ4RAX ( ORVEN 7)", "<B>1A2B3C4D5E6F7"},
        {"10:15:30 qz4ra x abcde 7 <i>&amp;<br>2b3c4", "QZ4RAX ( ORVEN 7)", "<I>&AMP;<BR>2B3C"},
        {"qz4ra<i> x abcde 7 1a2b3c4d5e6f7a8b", "QZ4RA< ( ORVEN C)", "DE71A2B3C4D5E6F7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        Text8()->clear();
        PasteLines(c.line);
        HScroll1()->setValue(HScroll1()->maximum());
        const auto* label3 = Find<QLabel>(QStringLiteral("Label3"));
        const auto* label4 = Find<QLabel>(QStringLiteral("Label4"));
        EXPECT_EQ(label3->text(), c.title);
        EXPECT_EQ(label4->text(), c.raw);
        EXPECT_EQ(ReadAs(label3->text(), label3->textFormat()), c.title);
        EXPECT_EQ(ReadAs(label4->text(), label4->textFormat()), c.raw);
    }
}

TEST_F(WindowText, LongMessagesAreShortenedInTheirPath)
{
    auto* label3 = Find<ElidedLabel>(QStringLiteral("Label3"));
    const QString longFolder = QStringLiteral("/home/listener/ground station/<b>tools</b>/shots/");
    struct Case {
        QString text;
        QString before;  // the words that stay whole around the path
        QString after;
    };
    const Case cases[] = {
        {"Conversion to " + longFolder + "orvens_13122026.png failed", "Conversion to ", " failed"},
        {longFolder + "orvens_13122026.png converted and saved", "", " converted and saved"},
        {"C:\\Program Files\\ORVENS Ground\\images\\orvens_13122026.png converted and saved", "",
         " converted and saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        label3->setText(c.text);
        const QString shown = label3->ShownText();
        EXPECT_NE(shown, c.text);
        EXPECT_TRUE(shown.startsWith(c.before + c.text.mid(c.before.size(), 1)))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(".png" + c.after)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(label3->fontMetrics().horizontalAdvance(shown), label3->contentsRect().width());

        // The whole text is the tool tip, as text; a record's received time, the label's own
        // tip, does not hide it.
        for (const QString& own : {QString(), QStringLiteral("2026-12-13T10:00:00")}) {
            label3->setToolTip(own);
            QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label3->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(label3, &help);
            EXPECT_EQ(ReadAs(QToolTip::text(), Qt::AutoText),
                      own.isEmpty() ? c.text : c.text + u'\n' + own);
            QToolTip::hideText();
        }
        label3->setToolTip(QString());
    }

    // A text that fits is shown whole and has no tool tip of its own; one without a path and
    // too long loses its end.
    label3->setText(QStringLiteral("QZ4RAX ( ORVEN 7)"));
    EXPECT_EQ(label3->ShownText(), "QZ4RAX ( ORVEN 7)");
    const QString words = QStringLiteral("QZ4RAX ( ORVEN 7) ").repeated(4);
    EXPECT_TRUE(ElidedLabel::Shorten(words, label3->fontMetrics(), 120).startsWith("QZ4RAX ( ORV"));
    // Words too wide on their own: the end goes, the start stays.
    const QString shown =
        ElidedLabel::Shorten("Conversion to /a/b.png failed", label3->fontMetrics(), 60);
    EXPECT_TRUE(shown.startsWith("Conv")) << shown.toStdString();
    EXPECT_LE(label3->fontMetrics().horizontalAdvance(shown), 60);
}

}  // namespace
}  // namespace orvens::testing
