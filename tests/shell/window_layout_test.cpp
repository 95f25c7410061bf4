// The window's design: places and sizes of the controls, the fixed window, and that no text
// the window can show is clipped with the fonts this machine has.

#include <limits>

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "tests/shell/window_fixture.h"

namespace orvens::testing {
namespace {

using WindowLayout = WindowTest;

TEST_F(WindowLayout, ControlsStandAtTheirDesignPlaces)
{
    struct Case {
        const char* name;
        QRect place;  // pixels within the parent
    };
    const Case cases[] = {
        {"Text8", {8, 0, 649, 89}},
        {"Frame2", {8, 96, 649, 153}},
        {"Label3", {256, 256, 209, 17}},
        {"Label4", {480, 256, 177, 17}},
        {"Frame1", {8, 272, 649, 273}},
        {"Command1", {8, 552, 33, 17}},
        {"Text7", {48, 552, 329, 17}},
        {"Text2", {384, 552, 193, 19}},
        {"HScroll1", {584, 552, 73, 25}},
        // Column 1, row 1; column 2, row 1 (a narrow button); column 3, rows 1 and 3.
        {"Option1(8)", {8, 24, 113, 17}},
        {"Text1(8)", {128, 24, 49, 19}},
        {"Label2(8)", {184, 24, 25, 17}},
        {"Option1(6)", {224, 24, 105, 17}},
        {"Option1(0)", {440, 24, 121, 17}},
        {"Option1(2)", {440, 56, 113, 17}},
        {"Option1(20)", {224, 120, 113, 17}},
        {"Text1(20)", {344, 120, 49, 19}},
        // Slot 11 in the empty cell: column 3, row 7.
        {"Option1(11)", {440, 120, 121, 17}},
        {"Text1(11)", {560, 120, 49, 19}},
        {"Label2(11)", {616, 120, 25, 17}},
    };
    for (const Case& c : cases) {
        const QWidget* widget = Find(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.place) << c.name;
        EXPECT_TRUE(widget->isVisible()) << c.name;
    }
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Label2(17)")), nullptr);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Label2(18)")), nullptr);

    // Every slot's controls lie inside the slot panel.
    const QRect panel = Find(QStringLiteral("Frame2"))->rect();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_TRUE(panel.contains(Option1(slot)->geometry())) << slot;
        EXPECT_TRUE(panel.contains(Text1(slot)->geometry())) << slot;
    }
    // The chart stays inside its frame.
    EXPECT_TRUE(Find(QStringLiteral("Frame1"))->rect().contains(Chart()->geometry()));
}

TEST_F(WindowLayout, WindowOpensAtItsDesignSizeAndCanBeResized)
{
    EXPECT_EQ(window->windowTitle(), "ORVENS CW Telemetry Decoder (QT7XV)");
    EXPECT_EQ(window->InnerArea()->size(), QSize(663, 583));
    EXPECT_EQ(window->size(), window->DesignSize());
    EXPECT_LT(window->minimumSize().height(), window->size().height());
    EXPECT_GT(window->maximumSize().width(), window->size().width());
    EXPECT_FALSE(window->windowIcon().isNull());
}

// The width a line edit gives its text.
int TextRoom(const QLineEdit* box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    room = room.marginsRemoved(box->textMargins());
    return room.width() - 2 * 2;  // the line edit's own margin on each side
}

// The width an option button gives its caption, beside its indicator.
int TextRoom(const QRadioButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
}

void ExpectFits(const QWidget* widget, const QString& text)
{
    const QFontMetrics metrics(widget->font());
    if (auto* button = qobject_cast<const QRadioButton*>(widget)) {
        EXPECT_LE(metrics.horizontalAdvance(text), TextRoom(button))
            << widget->objectName().toStdString() << " '" << text.toStdString() << "'";
    } else if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        const int frame = button->style()->pixelMetric(QStyle::PM_ButtonMargin);
        EXPECT_LE(metrics.horizontalAdvance(text) + frame, button->width());
    } else if (auto* box = qobject_cast<const QLineEdit*>(widget)) {
        EXPECT_LE(metrics.horizontalAdvance(text), TextRoom(box))
            << widget->objectName().toStdString() << " '" << text.toStdString() << "'";
        EXPECT_LE(metrics.height(), box->height()) << widget->objectName().toStdString();
    } else {
        EXPECT_LE(widget->sizeHint().width(), widget->width())
            << widget->objectName().toStdString() << " '" << text.toStdString() << "'";
        EXPECT_LE(metrics.height(), widget->height()) << widget->objectName().toStdString();
    }
}

TEST_F(WindowLayout, NoCaptionValueOrLabelIsClipped)
{
    // Worked examples and the extreme frames of each layout, in one mixed log, so that both
    // layouts' captions, units and widest values are shown, and the chart's caption names
    // the layout.
    const QStringList lines{
        LineA(),
        QStringLiteral("QZ4RA X ABCDE 7 0000000000000000"),
        QStringLiteral("QZ4RA X ABCDE 7 FFFFFFFFFFFFFFFF"),
        QStringLiteral("QZ4RA X ABCDE 7 80808080808080F8"),
        LineB(),
        QStringLiteral("QZ4RB X ABCD 12 00000000000000000000"),
        QStringLiteral("QZ4RB X ABCD 12 FFFFFFFFFFFFFFFFFFFF"),
        QStringLiteral("QZ4RB X ABCD 12 8080808080808080808F"),
    };
    Text8()->setPlainText(lines.join(QLatin1Char('\n')));
    ASSERT_EQ(window->Records().RecordCount(), lines.size());
    for (int row = 1; row <= window->Records().RecordCount(); ++row) {
        SCOPED_TRACE(lines[row - 1].toStdString());
        HScroll1()->setValue(row);
        for (int slot = 0; slot < kSlotCount; ++slot)
            ExpectFits(Text1(slot), Text1(slot)->text());
        ExpectFits(Find(QStringLiteral("Label3")), Label("Label3"));
        ExpectFits(Find(QStringLiteral("Label4")), Label("Label4"));
        for (int slot = 0; slot < kSlotCount; ++slot) {
            ExpectFits(Option1(slot), Option1(slot)->text());
            if (slot != 17 && slot != 18)
                ExpectFits(Label2(slot), Label2(slot)->text());
            Option1(slot)->click();
            const auto* frame = Find<QGroupBox>(QStringLiteral("Frame1"));
            EXPECT_TRUE(
                frame->title().endsWith(row <= 4 ? "(layout A frames)" : "(layout B frames)"))
                << frame->title().toStdString();
            EXPECT_LE(QFontMetrics(frame->font()).horizontalAdvance(frame->title()),
                      frame->width());
        }
    }
    // The counter at its widest.
    window->View().WriteCounter(std::numeric_limits<std::int32_t>::max());
    ExpectFits(Find(QStringLiteral("Text2")), QStringLiteral("#2147483647 / 2147483647"));
    ExpectFits(Find(QStringLiteral("Command1")), QStringLiteral("S"));
}

}  // namespace
}  // namespace orvens::testing
