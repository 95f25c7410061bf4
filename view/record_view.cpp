/*
 * Implements RecordView. One record of a text is turned into the slot panel's captions, values,
 * colours and tooltips, and one slot across every record of a layout is turned into the slot
 * chart's rows or its per-pixel summary. ShowRecord sets shownLayout_, which ChartSlot reads to
 * choose which layout to chart. Navigate charts again when the shown layout no longer matches
 * chartedLayout_. The captions are cached through panelLayout_ and panelApplied_, so they are
 * rewritten only when the layout changes. Limits and doubts change how values look, not which
 * values are shown.
 */
#include "view/record_view.h"

#include <algorithm>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>

#include "view/design_units.h"
#include "view/slot_chart.h"

namespace orvens {

namespace {

QString FromCodePoints(std::u32string_view text)
{
    // The size is passed with the data, so the text need not end in a null character.
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A chart label to the second: the time of the record's stamp as written.
QString TimeToTheSecond(const std::optional<FrameRecord>& record)
{
    // Empty both when there is no record and when the record has no stamp.
    return record && record->Stamp ? FromUtf8(record->Stamp->TimeText()) : QString();
}

// Writes only what changed: a value box repaints on every setText, and a pass rewrites all of
// them on each keystroke.
void SetText(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

// A value wider than its box is shown whole in the box's tooltip.
void SetValue(QLineEdit* box, const QString& text)
{
    SetText(box, text);
    // The room is the box's inner width minus its text margins and four more pixels. A wider text
    // becomes its own tooltip; a narrower one clears the tooltip.
    const int room =
        box->contentsRect().width() - box->textMargins().left() - box->textMargins().right() - 4;
    const QString tip = box->fontMetrics().horizontalAdvance(text) > room ? text : QString();
    if (box->toolTip() != tip)
        box->setToolTip(tip);
}

void SetForeground(QLineEdit* box, const QColor& colour)
{
    QPalette palette = box->palette();
    // An unchanged colour is skipped, as SetText skips unchanged text, so a pass does not reset
    // every palette.
    if (palette.color(QPalette::Text) == colour)
        return;
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

// A doubtful value is in italics, its tooltip saying why (before the whole value, when the box
// is too narrow for it).
void SetDoubtful(QWidget* widget, bool doubtful)
{
    QFont font = widget->font();
    if (font.italic() != doubtful) {
        font.setItalic(doubtful);
        widget->setFont(font);
    }
    widget->setProperty("doubtful", doubtful);
    // The prefix relies on the tooltip having just been rewritten: SetValue does this before each
    // box's call, and SetReceivedTips before the title's. Without that rewrite, repeated calls
    // would stack the prefix.
    if (doubtful) {
        const QString tip = widget->toolTip();
        widget->setToolTip(tip.isEmpty() ? RecordView::DoubtfulTip()
                                         : RecordView::DoubtfulTip() + QLatin1Char('\n') + tip);
    }
}

void SetBackground(QLineEdit* box, QRgb colour)
{
    QPalette palette = box->palette();
    if (palette.color(QPalette::Base) == QColor(colour))
        return;
    palette.setColor(QPalette::Base, QColor(colour));
    box->setPalette(palette);
}

// Read from the default QLocale on every call, so value texts follow the locale in effect when
// they are written.
std::string DecimalSeparator() { return QLocale().decimalPoint().toStdString(); }

}  // namespace

RecordView::RecordView(const TextRecords& records, RecordViewControls controls)
    : records_(records), c_(std::move(controls))
{
}

void RecordView::ApplyPanelTexts(FrameLayout layout)
{
    // After the first pass, asking for the same layout again leaves every caption untouched.
    if (panelApplied_ && layout == panelLayout_)
        return;  // a caption repaints on every setText
    const bool placeholder = layout == FrameLayout::None;
    // A layout with no table leaves the panel unchanged and not marked as applied, so the next
    // call tries again.
    const LayoutTable* table = TableOf(placeholder ? FrameLayout::A : layout);
    if (!table)
        return;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const SlotDefinition& definition = table->Slots[std::size_t(slot)];
        QRadioButton* option = c_.Panel.Option1[std::size_t(slot)];
        option->setText(FromUtf8(definition.Caption));
        // A slot the layout never writes has nothing to choose or chart.
        option->setEnabled(definition.Source.Kind != FieldKind::None);
        QLabel* unitLabel = c_.Panel.Label2[std::size_t(slot)];
        // A slot may have no unit label; the loop below also skips a null widget.
        if (unitLabel)
            unitLabel->setText(FromUtf8(definition.Unit));
        for (QWidget* widget : {static_cast<QWidget*>(option), static_cast<QWidget*>(unitLabel)}) {
            if (!widget)
                continue;
            // The frame's text colours are the panel's own, never greyed.
            const QPalette& panel = c_.Panel.Frame2->palette();
            // Placeholder captions take the frame's disabled text colour and real ones its active
            // colour. Both the active and inactive groups are written, so the look does not change
            // with window activation.
            const QColor text = panel.color(placeholder ? QPalette::Disabled : QPalette::Active,
                                            QPalette::WindowText);
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Active, QPalette::WindowText, text);
            palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
            palette.setColor(QPalette::Active, QPalette::ButtonText, text);
            palette.setColor(QPalette::Inactive, QPalette::ButtonText, text);
            widget->setPalette(palette);
        }
    }
    panelLayout_ = layout;
    panelApplied_ = true;
}

void RecordView::ShowRecord(std::int64_t n)
{
    const std::optional<FrameRecord> record = records_.Record(n);
    if (!record) {
        if (records_.RecordCount() != 0)
            return;
        // No frame in the box: nothing of an earlier text stays on screen.
        ApplyPanelTexts(FrameLayout::None);
        for (QLineEdit* box : c_.Panel.Text1) {
            SetValue(box, QString());
            SetDoubtful(box, false);
        }
        c_.Label3->setText(QString());
        c_.Label4->setText(QString());
        SetReceivedTips(QString());
        SetDoubtful(c_.Label3, false);
        // Marking None keeps SetLimits from redrawing an empty panel.
        shownLayout_ = FrameLayout::None;
        return;
    }
    ApplyPanelTexts(record->Layout);
    std::optional<FrameDoubt> doubt;
    // The record's frame is looked up only when there are doubts to check; otherwise doubt stays
    // empty and nothing is italic.
    if (doubts_ && !doubts_->Empty())
        records_.VisitFrame(n, [&](const FrameHit& hit) { doubt = doubts_->Find(hit.Frame); });
    if (const LayoutTable* table = TableOf(record->Layout)) {
        const std::string separator = DecimalSeparator();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const SlotDefinition& definition = table->Slots[std::size_t(slot)];
            QLineEdit* box = c_.Panel.Text1[std::size_t(slot)];
            // A slot this layout never writes is emptied, so no value from a record of another
            // layout lingers there.
            if (definition.Source.Kind == FieldKind::None) {
                SetValue(box, QString());
                SetDoubtful(box, false);
                continue;
            }
            const double value = record->Value[std::size_t(slot)];
            const auto text = DisplayText(definition.Display, value, separator);
            if (text)
                SetValue(box, FromUtf8(*text));
            const auto limit = limits_.find({record->Layout, slot});
            // limits_ is keyed by layout and slot, so limits apply only to records of the layout
            // they were set for. A slot with no entry is never red.
            const bool outside = limit != limits_.end() && limit->second.Outside(value);
            SetForeground(
                box, outside ? QColor(Qt::red) : c_.Panel.Frame2->palette().color(QPalette::Text));
            SetDoubtful(box, doubt && doubt->Slot(slot));
        }
    }
    c_.Label3->setText(FromCodePoints(record->Title.View()));
    c_.Label4->setText(FromCodePoints(record->RawData.View()));
    // Received is asked for only when the record has a stamp; otherwise all three tooltips are
    // cleared.
    SetReceivedTips(record->Stamp ? FromUtf8(records_.Received(n)) : QString());
    SetDoubtful(c_.Label3, doubt && doubt->Title);
    shownLayout_ = record->Layout;
}

QString RecordView::DoubtfulTip()
{
    return QStringLiteral("Doubtful: not every character of this was heard clearly");
}

void RecordView::SetLimits(const SlotLimits& limits)
{
    limits_ = limits;
    // The navigator's value is the number of the record on screen, so that record is redrawn under
    // the new limits.
    if (shownLayout_ != FrameLayout::None)
        ShowRecord(c_.HScroll1->value());
}

void RecordView::SetReceivedTips(const QString& received)
{
    for (QWidget* widget : {static_cast<QWidget*>(c_.Label3), static_cast<QWidget*>(c_.Label4),
                            static_cast<QWidget*>(c_.Text2)}) {
        if (widget)
            widget->setToolTip(received);
    }
}

void RecordView::WriteCounter(int value)
{
    // Example: value 5 with 120 records writes "#5 / 120".
    c_.Text2->setText(QStringLiteral("#%1 / %2").arg(value).arg(records_.RecordCount()));
}

void RecordView::Navigate(int value, bool followChart)
{
    WriteCounter(value);
    // A value of 0 updates only the counter.
    if (value > 0)
        ShowRecord(value);
    // The chart follows the layout of the record on screen.
    if (followChart && chartedSlot_ >= 0 && shownLayout_ != chartedLayout_)
        ChartSlot(std::int16_t(chartedSlot_));
}

void RecordView::SelectSlot(int slot)
{
    // Every box goes back to white before the chosen one turns yellow, so at most one is
    // highlighted. An out-of-range slot such as -1 leaves all of them white, and ChartSlot then
    // returns at once.
    for (QLineEdit* box : c_.Panel.Text1)
        SetBackground(box, kWhite);
    if (slot >= 0 && slot < kSlotCount)
        SetBackground(c_.Panel.Text1[std::size_t(slot)], kLightYellow);
    for (int j = 0; j < kSlotCount; ++j) {
        // The chosen option's own check state is left as it is.
        if (j != slot)
            c_.Panel.Option1[std::size_t(j)]->setChecked(false);
    }
    ChartSlot(std::int16_t(slot));
}

void RecordView::ChartSlot(std::int16_t slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return;  // no controls for it
    // The slot and layout are recorded before any early return, so Navigate compares against this
    // layout even when there was nothing to chart.
    chartedSlot_ = slot;
    chartedLayout_ = shownLayout_;
    const FrameLayout layout = shownLayout_;
    const std::int64_t count = records_.CountOf(layout);
    // With no records of the layout, the chart is emptied and its frame untitled.
    if (count == 0) {
        c_.Frame1->setTitle(QString());
        c_.MSChart1->SetRows({});
        return;
    }

    const LayoutTable* table = TableOf(layout);
    // A layout without a table leaves the chart and the title as they were.
    if (!table)
        return;
    const SlotDefinition& definition = table->Slots[std::size_t(slot)];
    QString title = FromUtf8(CaptionWithUnit(definition.Caption, definition.Unit));
    // A slot means different things in the two layouts: say whose frames are charted.
    if (records_.CountOf(FrameLayout::A) != 0 && records_.CountOf(FrameLayout::B) != 0)
        title += layout == FrameLayout::A ? QStringLiteral(" (layout A frames)")
                                          : QStringLiteral(" (layout B frames)");
    c_.Frame1->setTitle(title);

    // A point's callout: its record, when it was received, and the value as the panel shows it.
    QPointer<const TextRecords> records(&records_);
    // The rule and the unit text are captured by value, so the callout does not refer back to the
    // layout table.
    const DisplayRule rule = definition.Display;
    const QString unitText = FromUtf8(definition.Unit);
    c_.MSChart1->SetPointText([records, layout, rule, unitText](std::int64_t k, double value) {
        if (!records)
            return QString();
        // NumberOf turns a position within the layout into a record number; 0 means there is no
        // such record, and the callout is then empty.
        const std::int64_t n = records->NumberOf(layout, k);
        if (n == 0)
            return QString();
        const auto shown = DisplayText(rule, value, DecimalSeparator());
        QString text = QStringLiteral("#%1").arg(n);
        const std::string received = records->Received(n);
        if (!received.empty())
            text += QStringLiteral("  ") + FromUtf8(received);
        text +=
            QStringLiteral("   ") + (shown ? FromUtf8(*shown) : QLocale().toString(value, 'g', 15));
        if (!unitText.isEmpty())
            text += QLatin1Char(' ') + unitText;
        return text;
    });

    // Example: 80 records of the layout give 80 labelled rows, one per record. With 101 or more,
    // the summary path below is taken.
    if (count <= kPointsPerRecord) {
        // With as many columns as records, each column's Min is used as the value of its record.
        const auto columns = records_.SlotColumns(slot, layout, count);
        std::vector<ChartRow> rows;
        rows.reserve(columns.size());
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::int64_t n = records_.NumberOf(layout, std::int64_t(k) + 1);
            const auto record = records_.Record(n);
            // Each row carries the value, a label from the record's RxTime and a label to the
            // second from its stamp.
            rows.push_back({columns[k].Min,
                            record ? FromCodePoints(record->RxTime.View()) : QString(),
                            TimeToTheSecond(record)});
        }
        c_.MSChart1->SetRows(rows);
        return;
    }

    // One column per pixel of the plot; its least and greatest value in the order they came.
    int width = int(c_.MSChart1->chart()->plotArea().width());
    // Before the chart is laid out, its plot area can have no width. The widget's own width is
    // then used, and at least one column is always requested.
    if (width < 1)
        width = c_.MSChart1->width();
    const auto columns = records_.SlotColumns(slot, layout, std::max(width, 1));
    std::vector<QPointF> points;
    points.reserve(2 * columns.size());
    for (const TextRecords::Column& column : columns) {
        QPointF first(double(column.MinAt), column.Min);
        QPointF second(double(column.MaxAt), column.Max);
        // The swap puts the earlier of the two extremes first. When both lie at the same record,
        // only one point is added. Example: MinAt 40 and MaxAt 37 give (37, Max) and then (40,
        // Min).
        if (column.MaxAt < column.MinAt)
            std::swap(first, second);
        points.push_back(first);
        if (column.MinAt != column.MaxAt)
            points.push_back(second);
    }
    // The summary labels a position to the second when `fine` is set, and with the record's RxTime
    // otherwise.
    c_.MSChart1->SetSummary(count, points, [records, layout](std::int64_t k, bool fine) {
        if (!records)
            return QString();
        const auto record = records->Record(records->NumberOf(layout, k));
        if (fine)
            return TimeToTheSecond(record);
        return record ? FromCodePoints(record->RxTime.View()) : QString();
    });
}

}  // namespace orvens
