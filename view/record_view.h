#pragma once
// The record view's procedures over the slot panel, the navigator and the slot chart:
// ShowRecord, the navigator's change handling, SelectSlot and ChartSlot. Widgets only forward
// their events here; every procedure writes controls and reads the decoding state.

#include <cstdint>

#include "decoding/beacon_pass.h"
#include "view/slot_panel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace orvens {

class SlotChart;

struct RecordViewControls {
    SlotPanel Panel;
    QLabel* Label3 = nullptr;  // record title
    QLabel* Label4 = nullptr;  // raw data
    QLineEdit* Text2 = nullptr;  // counter
    QScrollBar* HScroll1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    SlotChart* MSChart1 = nullptr;
};

class RecordView {
public:
    RecordView(const DecodingState& state, RecordViewControls controls);

    // Writes the slot captions and unit texts that the last pass left; nothing before the
    // first decoded frame.
    void ApplyPanelTexts();

    // Fills the value boxes under the current layout's display rules and the title and
    // raw-data labels from record n. A number that names no record changes nothing.
    void ShowRecord(std::int16_t n);

    // The navigator's change handling: counter first, then the record when value > 0.
    void Navigate(int value);

    // The counter text "#value / RecordCount".
    void WriteCounter(int value);

    // Highlights slot i's value box, turns every other option button off and charts slot i.
    void SelectSlot(int slot);

    // Frame caption of slot i, then one chart row per stored record.
    void ChartSlot(std::int16_t slot);

    const RecordViewControls& Controls() const { return c_; }

private:
    const DecodingState& state_;
    RecordViewControls c_;
};

}  // namespace orvens
