#include "decoding/layouts.h"

namespace orvens {

namespace {

// Sensor formulas, written exactly as the satellite's sheet gives them: the evaluation order
// is part of the result.
double BatteryVoltA(double b) { return 2.5 * 16 * b / 4095 * 2; }
double BatteryCurrA(double b) { return (2.5 * 16 * b / 4095 * 1000 - 1250) * 2; }
double BatteryTempA(double count) { return ThermistorCurve(count, BatteryCurveA); }
double TrxTempA(double count) { return ThermistorCurve(count, TrxCurveA); }

double BatteryVoltB(double b) { return 2.5 * 16 * b / 4096 * 2; }
double BatteryCurrB(double b) { return (b * 16 * 0.78 - 1620) / 0.264; }
double BatteryTempB(double count) { return ThermistorCurve(count, BatteryCurveB); }
double Com96TrxTempB(double b) { return (b * 16 * 2500 / 4095 - 1366) / 5; }
double Com2TrxTempB(double b) { return (b * 16 * 2500 / 4095 - 500) / 10; }

constexpr auto Unchanged = nullptr;

}  // namespace

// clang-format off
const LayoutTable LayoutA{
    FrameLayout::A, U"QZ4RA", /*designation*/ 12, /*data characters*/ 16, {{
    //  caption             unit   field         conversion      display
    {"Battery Volt",       "V",   Byte(13),     BatteryVoltA,   Number},
    {"Battery Curr",       "mA",  Byte(15),     BatteryCurrA,   Number},
    {"Battery Temp",       "C",   Count(17),    BatteryTempA,   Number},
    {"OBC Temp",           "C",   Byte(19),     HalfDegreeByte, Number},
    {"Backplane Temp",     "C",   Byte(21),     HalfDegreeByte, Number},
    {"TRX Temp",           "C",   Count(23),    TrxTempA,       Number},
    {"Share MEM",          "",    Bit(25, 8),   Unchanged,      StatusWord("NORM", "TRBL")},
    {"Reserve Cmd",        "",    Bit(25, 4),   Unchanged,      StatusWord("RESV", "NOTH")},
    {"Operation Mode",     "",    Bit(25, 2),   Unchanged,      StatusWord("MISS", "NOM")},
    {"Kill Sw Main",       "",    Bit(25, 1),   Unchanged,      StatusWord("NORM", "KILL")},
    {"Kill Sw COM",        "",    Bit(26, 8),   Unchanged,      StatusWord("NORM", "KILL")},
    {"Reserved",           "",    Bit(26, 4),   Unchanged,      Number},
    {"Solar Cell +X",      "",    Bit(26, 2),   Unchanged,      StatusWord("SUN", "DARK")},
    {"Solar Cell -X",      "",    Bit(26, 1),   Unchanged,      StatusWord("SUN", "DARK")},
    {"Solar Cell -Y",      "",    Bit(27, 8),   Unchanged,      StatusWord("SUN", "DARK")},
    {"Solar Cell -Z",      "",    Bit(27, 4),   Unchanged,      StatusWord("SUN", "DARK")},
    {"Solar Cell +Z",      "",    Bit(27, 2),   Unchanged,      StatusWord("SUN", "DARK")},
    {"Ant deployed",       "",    Bit(27, 1),   Unchanged,      StatusWord("YES", "NO")},
    {"hr from Restart",    "",    Nibble(28),   Unchanged,      Whole32},
    {"",                   "",    NotWritten,   Unchanged,      Number},
    {"",                   "",    NotWritten,   Unchanged,      Number},
}}};

const LayoutTable LayoutB{
    FrameLayout::B, U"QZ4RB", /*designation*/ 11, /*data characters*/ 20, {{
    //  caption             unit   field         conversion      display
    {"Battery Volt",       "V",   Byte(13),     BatteryVoltB,   Number},
    {"Battery Curr",       "mA",  Byte(15),     BatteryCurrB,   Number},
    {"Battery Temp",       "C",   Count(17),    BatteryTempB,   Number},
    {"OBC Temp",           "C",   Byte(19),     HalfDegreeByte, Number},
    {"Backplane Temp",     "C",   Byte(21),     HalfDegreeByte, Number},
    {"COM96 TRX Temp",     "C",   Byte(23),     Com96TrxTempB,  Number},
    {"COM2 TRX Temp",      "C",   Byte(25),     Com2TrxTempB,   Number},
    {"MissBoard Temp",     "C",   Byte(27),     Unchanged,      Number},
    {"Battery Heater",     "",    Bit(29, 8),   Unchanged,      StatusWord("OFF", "ON")},
    {"Reserv Command",     "",    Bit(29, 4),   Unchanged,      StatusWord("RES", "NOTH")},
    {"Operation Mode",     "",    Bit(29, 2),   Unchanged,      StatusWord("MIS", "NOM")},
    {"Kill Switch Main",   "",    Bit(29, 1),   Unchanged,      StatusWord("NOM", "KILL")},
    {"Kill Switch COM",    "",    Bit(30, 8),   Unchanged,      StatusWord("NOM", "KILL")},
    {"Ant Depl Retr Stat", "",    Bit(30, 4),   Unchanged,      StatusWord("SUC", "FAIL")},
    {"Solar Cell +X",      "",    Bit(30, 2),   Unchanged,      StatusWord("SUN", "ECL")},
    {"Solar Cell -X",      "",    Bit(30, 1),   Unchanged,      StatusWord("SUN", "ECL")},
    {"Solar Cell -Y",      "",    Bit(31, 8),   Unchanged,      StatusWord("SUN", "ECL")},
    {"Solar Cell -Z",      "",    Bit(31, 4),   Unchanged,      StatusWord("SUN", "ECL")},
    {"Solar Cell +Z",      "",    Bit(31, 2),   Unchanged,      StatusWord("SUN", "ECL")},
    {"Ant Depl Retr Stat", "",    Bit(31, 1),   Unchanged,      StatusWord("SUC", "FAIL")},
    {"Time after Reset",   "h",   Nibble(32),   Unchanged,      Whole16},
}}};
// clang-format on

const LayoutTable* TableOf(FrameLayout layout)
{
    switch (layout) {
    case FrameLayout::A:
        return &LayoutA;
    case FrameLayout::B:
        return &LayoutB;
    case FrameLayout::None:
        break;
    }
    return nullptr;
}

double SlotValue(const SlotDefinition& slot, int key)
{
    double raw = 0;
    switch (slot.Source.Kind) {
    case FieldKind::Byte:
    case FieldKind::Nibble:
        raw = key;
        break;
    case FieldKind::Bit:
        // As NibbleBit reads it: 0 or 1.
        raw = slot.Source.Mask > 0 ? (key & slot.Source.Mask) / slot.Source.Mask : 0;
        break;
    case FieldKind::Count:
        raw = static_cast<double>(key) * 16;
        break;
    case FieldKind::None:
        return 0;
    }
    return slot.Convert ? slot.Convert(raw) : raw;
}

std::array<double, kSlotCount> DecodeFields(const LayoutTable& table, FrameText frame)
{
    std::array<double, kSlotCount> values{};
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
        const SlotDefinition& def = table.Slots[slot];
        values[slot] = SlotValue(def, FieldKey(def.Source, frame));
    }
    return values;
}

}  // namespace orvens
