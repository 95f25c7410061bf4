#include "view/record_view.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QRadioButton>
#include <QScrollBar>

#include "view/design_units.h"
#include "view/slot_chart.h"

namespace orvens {

namespace {

QString FromCodePoints(std::u32string_view text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Writes only what changed: a value box repaints on every setText, and a pass rewrites all of
// them on each keystroke.
void SetText(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

void SetBackground(QLineEdit* box, QRgb colour)
{
    QPalette palette = box->palette();
    if (palette.color(QPalette::Base) == QColor(colour))
        return;
    palette.setColor(QPalette::Base, QColor(colour));
    box->setPalette(palette);
}

std::string DecimalSeparator()
{
    return QLocale().decimalPoint().toStdString();
}

}  // namespace

RecordView::RecordView(const DecodingState& state, RecordViewControls controls)
    : state_(state), c_(std::move(controls))
{
}

void RecordView::ApplyPanelTexts()
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (const auto caption = PanelCaption(state_, slot))
            c_.Panel.Option1[std::size_t(slot)]->setText(FromUtf8(*caption));
        QLabel* unitLabel = c_.Panel.Label2[std::size_t(slot)];
        if (const auto unit = PanelUnit(state_, slot); unit && unitLabel)
            unitLabel->setText(FromUtf8(*unit));
    }
}

void RecordView::ShowRecord(std::int16_t n)
{
    const TelemetryRecord* record = state_.Store.Record(n);
    if (!record)
        return;
    if (const LayoutTable* table = TableOf(state_.CurrentLayout)) {
        const std::string separator = DecimalSeparator();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const auto text = DisplayText(table->Slots[std::size_t(slot)].Display,
                                          record->Value[std::size_t(slot)], separator);
            if (text)
                SetText(c_.Panel.Text1[std::size_t(slot)], FromUtf8(*text));
        }
    }
    c_.Label3->setText(FromCodePoints(record->Title.View()));
    c_.Label4->setText(FromCodePoints(record->RawData.View()));
}

void RecordView::WriteCounter(int value)
{
    c_.Text2->setText(QStringLiteral("#%1 / %2").arg(value).arg(state_.RecordCount));
}

void RecordView::Navigate(int value)
{
    WriteCounter(value);
    if (value > 0)
        ShowRecord(std::int16_t(std::min<int>(value, std::numeric_limits<std::int16_t>::max())));
}

void RecordView::SelectSlot(int slot)
{
    for (QLineEdit* box : c_.Panel.Text1)
        SetBackground(box, kWhite);
    if (slot >= 0 && slot < kSlotCount)
        SetBackground(c_.Panel.Text1[std::size_t(slot)], kLightYellow);
    for (int j = 0; j < kSlotCount; ++j) {
        if (j != slot)
            c_.Panel.Option1[std::size_t(j)]->setChecked(false);
    }
    ChartSlot(std::int16_t(slot));
}

void RecordView::ChartSlot(std::int16_t slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return;  // no controls for it
    const QString caption = c_.Panel.Option1[std::size_t(slot)]->text();
    const QLabel* unitLabel = c_.Panel.Label2[std::size_t(slot)];
    const QString unit = unitLabel ? unitLabel->text() : QString();
    c_.Frame1->setTitle(FromUtf8(CaptionWithUnit(caption.toStdString(), unit.toStdString())));

    // One point per stored record, however many frames were counted.
    const int filled = std::min<int>(state_.RecordCount, kStoreCapacity);
    std::vector<ChartRow> rows;
    rows.reserve(std::size_t(filled));
    for (int r = 1; r <= filled; ++r) {
        const TelemetryRecord* record = state_.Store.Record(r);
        rows.push_back({record->Value[std::size_t(slot)], FromCodePoints(record->RxTime.View())});
    }
    c_.MSChart1->SetRows(rows);
}

}  // namespace orvens
