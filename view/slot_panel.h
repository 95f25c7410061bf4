#pragma once
// The slot panel: for every slot an option button, a value box and (most slots) a unit label,
// in three columns of seven rows inside the "Telemetry" frame.

#include <array>

#include <QRect>

#include "decoding/telemetry_record.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace orvens {

struct SlotPlace {
    QRect Option;  // pixels within the frame
    QRect Value;
    QRect Unit;  // empty: the slot has no unit label
};

// Where slot `slot` stands inside the frame.
SlotPlace PlaceOfSlot(int slot);

struct SlotPanel {
    QGroupBox* Frame2 = nullptr;
    std::array<QRadioButton*, kSlotCount> Option1{};
    std::array<QLineEdit*, kSlotCount> Text1{};
    std::array<QLabel*, kSlotCount> Label2{};  // nullptr for the slots without a unit label
};

// Builds the frame and its controls on `parent`, at their design places, in their start state.
SlotPanel BuildSlotPanel(QWidget* parent);

}  // namespace orvens
