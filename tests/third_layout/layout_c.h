#pragma once
// A layout no satellite sends, known only to the third-layout tests: its own marker, a longer
// header and a longer frame than any real layout. Anything a layout needed beyond its table
// would show there as a wrong value, a wrong letter or a cut text.

#include <array>

namespace orvens {

namespace testing_sensors {
inline double Quarter(double b) { return b / 4; }
}  // namespace testing_sensors

// clang-format off
inline constexpr LayoutTable LayoutC{
    static_cast<FrameLayout>(3), 'C', U"QZ7KC",
    /*title start*/ 7, /*designation*/ 12, 14, /*data*/ 15, /*frame length*/ 40, {{
    //  caption         unit   field         conversion                display
    {"Bus Volt",       "V",   Byte(15),     testing_sensors::Quarter, Number},
    {"Bus Curr",       "mA",  Byte(17),     nullptr,                  Number},
    {"Panel Temp",     "C",   Count(19),    sensors::BatteryTempB,    Number},
    {"OBC Temp",       "C",   Byte(21),     HalfDegreeByte,           Number},
    {"Heater 1",       "",    Bit(23, 8),   nullptr,                  StatusWord("ON", "OFF")},
    {"Heater 2",       "",    Bit(23, 4),   nullptr,                  StatusWord("ON", "OFF")},
    {"Heater 3",       "",    Bit(23, 2),   nullptr,                  StatusWord("ON", "OFF")},
    {"Heater 4",       "",    Bit(23, 1),   nullptr,                  StatusWord("ON", "OFF")},
    {"Wheel X Stat",   "",    Bit(24, 8),   nullptr,                  StatusWord("OK", "FAULT")},
    {"Wheel Y Stat",   "",    Bit(24, 4),   nullptr,                  StatusWord("OK", "FAULT")},
    {"Wheel Z Stat",   "",    Bit(24, 2),   nullptr,                  StatusWord("OK", "FAULT")},
    {"Magnetometer",   "",    Bit(24, 1),   nullptr,                  StatusWord("OK", "FAULT")},
    {"Wheel X",        "rpm", Byte(25),     nullptr,                  Number},
    {"Wheel Y",        "rpm", Byte(27),     nullptr,                  Number},
    {"Wheel Z",        "rpm", Byte(29),     nullptr,                  Number},
    {"Mag X",          "uT",  Byte(31),     nullptr,                  Number},
    {"Mag Y",          "uT",  Byte(33),     nullptr,                  Number},
    {"Mag Z",          "uT",  Byte(35),     nullptr,                  Number},
    {"Sun Count",      "",    Count(37),    nullptr,                  Number},
    {"Mode",           "",    Nibble(39),   nullptr,                  Whole32},
    {"Resets",         "",    Nibble(40),   nullptr,                  Whole16},
}}};
// clang-format on

inline constexpr std::array<const LayoutTable*, 1> kTestLayoutTables{&LayoutC};

}  // namespace orvens
