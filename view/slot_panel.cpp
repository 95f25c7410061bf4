/*
 * Lays out the slots of the telemetry frame in twips and builds their controls. PlaceOfSlot finds
 * a slot in the three-column table and derives its rectangles from the column's left edges and the
 * slot's row. BuildSlotPanel passes each slot through PlaceOfSlot and creates a radio button, a
 * read-only value box and, where the place has a unit rectangle, a label. Each control is named
 * with its slot in brackets and stored by slot in the SlotPanel arrays.
 */
#include "view/slot_panel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRadioButton>

#include "view/design_units.h"

namespace orvens {

namespace {

// The left edges of a column's three controls, and which slot each of its seven rows holds.
struct Column {
    int OptionLeft, ValueLeft, UnitLeft;
    std::array<int, 7> SlotOfRow;  // -1: empty cell
};

// Slot 11 fills the one empty cell, so that every slot can be seen and clicked.
constexpr std::array<Column, 3> kColumns{{
    {120, 1920, 2760, {8, 15, 12, 13, 14, 16, 19}},
    {3360, 5160, 6000, {6, 7, 9, 10, 17, 18, 20}},
    {6600, 8400, 9240, {0, 1, 2, 3, 4, 5, 11}},
}};

// For example, slot 6 or 16 is 1575 wide in any column, slot 0 in the third column is 1815, and
// slot 2 there or slot 8 in the first column is 1695.
constexpr int OptionWidth(int column, int slot)
{
    if (slot == 6 || slot == 16)
        return 1575;
    if (column == 2 && slot != 2)
        return 1815;
    return 1695;
}

// Slots 17 and 18 keep an empty Unit rect, so BuildSlotPanel leaves their Label2 null.
constexpr bool HasUnitLabel(int slot) { return slot != 17 && slot != 18; }

// The longest captions fill their buttons to the pixel with the fallback fonts; a slightly
// narrower gap between indicator and caption keeps them whole.
class OptionButtonStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        // Caps the spacing at 3 pixels, and smaller values from the base style pass unchanged.
        return metric == PM_RadioButtonLabelSpacing ? std::min(value, 3) : value;
    }
};

}  // namespace

SlotPlace PlaceOfSlot(int slot)
{
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const Column& column = kColumns[c];
        for (std::size_t r = 0; r < column.SlotOfRow.size(); ++r) {
            if (column.SlotOfRow[r] != slot)
                continue;
            // Rows are 240 apart from 360. For example, slot 12 is row 2 of the first column: top
            // 840, option at 120 and 1695 wide, value at 1920, unit at 2760.
            const int top = 360 + 240 * int(r);
            SlotPlace place;
            place.Option = TwipsRect(column.OptionLeft, top, OptionWidth(int(c), slot), 255);
            place.Value = TwipsRect(column.ValueLeft, top, 735, 285);
            if (HasUnitLabel(slot))
                place.Unit = TwipsRect(column.UnitLeft, top, 375, 255);
            return place;
        }
    }
    // A slot not in the table gets empty rects everywhere, so it has no unit label either.
    return {};
}

SlotPanel BuildSlotPanel(QWidget* parent)
{
    SlotPanel panel;
    panel.Frame2 = new QGroupBox(QStringLiteral("Telemetry"), parent);
    panel.Frame2->setObjectName(QStringLiteral("Frame2"));
    panel.Frame2->setGeometry(TwipsRect(120, 1440, 9735, 2295));
    panel.Frame2->setFont(DesignFont(Typeface::SansSerif, 11, true));

    const QFont slotFont = DesignFont(Typeface::SansSerif, 11);
    auto* optionStyle = new OptionButtonStyle;
    // One style serves every button; parenting it to the frame makes it live as long as the
    // buttons that use it.
    optionStyle->setParent(panel.Frame2);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const SlotPlace place = PlaceOfSlot(slot);
        const QString index = QStringLiteral("(%1)").arg(slot);

        auto* option = new QRadioButton(QStringLiteral("Option1"), panel.Frame2);
        option->setObjectName(QStringLiteral("Option1") + index);
        option->setGeometry(place.Option);
        option->setFont(slotFont);
        option->setStyle(optionStyle);
        panel.Option1[std::size_t(slot)] = option;

        auto* value = new QLineEdit(panel.Frame2);
        value->setObjectName(QStringLiteral("Text1") + index);
        value->setGeometry(place.Value);
        value->setFont(slotFont);
        value->setReadOnly(true);
        // Taken out of tab order, but a click still focuses it so its text can be selected.
        value->setFocusPolicy(Qt::ClickFocus);
        value->setTextMargins(0, 0, 0, 0);
        // Rows are closer than the boxes are high: the next box hides this one's lowest
        // pixels, so the text sits in the part that shows.
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        value->setAutoFillBackground(true);
        panel.Text1[std::size_t(slot)] = value;

        if (!place.Unit.isEmpty()) {
            auto* unit = new QLabel(panel.Frame2);
            unit->setObjectName(QStringLiteral("Label2") + index);
            unit->setGeometry(place.Unit);
            unit->setFont(slotFont);
            panel.Label2[std::size_t(slot)] = unit;
        }
    }
    return panel;
}

}  // namespace orvens
