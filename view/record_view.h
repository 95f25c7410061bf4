#pragma once
// The record view's procedures over the slot panel, the navigator and the slot chart:
// ShowRecord, the navigator's change handling, SelectSlot and ChartSlot. Widgets only forward
// their events here; every procedure writes controls and reads the records of the text.

#include <cstdint>

#include <QString>

#include "decoding/frame_record.h"
#include "model/frame_doubts.h"
#include "model/records_table.h"
#include "model/text_records.h"
#include "view/slot_panel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace orvens {

class SlotChart;

struct RecordViewControls {
    SlotPanel Panel;
    QLabel* Label3 = nullptr;    // record title
    QLabel* Label4 = nullptr;    // raw data
    QLineEdit* Text2 = nullptr;  // counter
    QScrollBar* HScroll1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    SlotChart* MSChart1 = nullptr;
};

class RecordView {
public:
    RecordView(const TextRecords& records, RecordViewControls controls);

    // Writes the slot captions and unit texts of `layout`. With None, before any frame and
    // after the box is emptied, the panel shows layout A's captions and units greyed: what
    // a frame will fill, without claiming a value.
    void ApplyPanelTexts(FrameLayout layout);

    // Fills the panel from record n under its own layout: captions, units, the value boxes by
    // its display rules, title and raw data. With no records at all the panel is cleared; a
    // number that names no record otherwise changes nothing.
    void ShowRecord(std::int64_t n);

    // The navigator's change handling: counter first, then the record when value > 0. When
    // that record's layout differs from the charted one, the chosen slot is charted again
    // over the records of its layout, unless `followChart` is false (a refresh charts slot 0
    // after it anyway).
    void Navigate(int value, bool followChart = true);

    // The counter text "#value / RecordCount".
    void WriteCounter(int value);

    // Highlights slot i's value box, turns every other option button off and charts slot i.
    void SelectSlot(int slot);

    // Frame caption of slot i, then the slot over the records of the layout of the record on
    // screen: one point per record up to a hundred, beyond that each pixel column's least and
    // greatest value.
    void ChartSlot(std::int16_t slot);

    // The slot last charted; -1 before any.
    int ChartedSlot() const { return chartedSlot_; }

    // The layout of the record on screen; None when no record is shown.
    FrameLayout ShownLayout() const { return shownLayout_; }

    const RecordViewControls& Controls() const { return c_; }

    // Values outside their slot's limits are shown in red; the record on screen is shown anew.
    void SetLimits(const SlotLimits& limits);

    // The frames heard from sound with doubtful characters: their values are shown in italics,
    // and their tooltips say so. Null: none; it must outlive the view.
    void SetDoubts(const FrameDoubts* doubts) { doubts_ = doubts; }

    // Tooltip of a value box (and of the title) whose characters were not all heard clearly.
    static QString DoubtfulTip();

    // Up to this many records of a layout, the chart has one labelled point per record.
    static constexpr std::int64_t kPointsPerRecord = 100;

private:
    // The full reception time of the record on screen, as the tooltip of the counter, the
    // title and the raw data.
    void SetReceivedTips(const QString& received);

    const TextRecords& records_;
    RecordViewControls c_;
    SlotLimits limits_;
    const FrameDoubts* doubts_ = nullptr;
    FrameLayout panelLayout_ = FrameLayout::None;
    bool panelApplied_ = false;
    FrameLayout shownLayout_ = FrameLayout::None;
    FrameLayout chartedLayout_ = FrameLayout::None;
    int chartedSlot_ = -1;
};

}  // namespace orvens
