/*
 * Holds the production layouts as constexpr tables, together with the conversion formulas their
 * slots name. Each slot row pairs a caption and unit with a field of the frame text, an optional
 * conversion that SlotValue applies to the raw reading, and a display rule. ProblemOf checks every
 * table at compile time. kProductionLayoutTables puts A before B, so B's marker is looked for
 * after A's frame. LayoutA's last two slots are NotWritten and always decode to 0.
 */
#pragma once
// The frame layouts of the ORVENS satellites, one table each. Included by layouts.h only.

#include <array>

namespace orvens {

namespace sensors {

// Sensor formulas, written exactly as the satellite's sheet gives them: the evaluation order
// is part of the result.
inline double BatteryVoltA(double b) { return 2.5 * 16 * b / 4095 * 2; }
// Key 128: 2.5*16*128 = 5120, /4095 ≈ 1.2503, *1000 ≈ 1250.31, -1250 ≈ 0.31, *2 ≈ 0.61 mA.
inline double BatteryCurrA(double b) { return (2.5 * 16 * b / 4095 * 1000 - 1250) * 2; }
// Count fields arrive here as key * 16, so the curve sees multiples of 16 from 0 to 4080.
inline double BatteryTempA(double count) { return ThermistorCurve(count, BatteryCurveA); }
// Uses the same Count scaling as BatteryTempA, but through TrxCurveA.
inline double TrxTempA(double count) { return ThermistorCurve(count, TrxCurveA); }

// Differs from BatteryVoltA only in dividing by 4096: key 128 gives 5120 / 4096 = 1.25, times 2 =
// 2.5 V.
inline double BatteryVoltB(double b) { return 2.5 * 16 * b / 4096 * 2; }
// Key 128: 2048 * 0.78 = 1597.44, -1620 = -22.56, /0.264 ≈ -85.45 mA. Every key up to 129 gives a
// negative current.
inline double BatteryCurrB(double b) { return (b * 16 * 0.78 - 1620) / 0.264; }
// The Count reading, already times 16, goes through BatteryCurveB.
inline double BatteryTempB(double count) { return ThermistorCurve(count, BatteryCurveB); }
// Key 128: 2048 * 2500 / 4095 ≈ 1250.31, -1366 ≈ -115.69, /5 ≈ -23.14.
inline double Com96TrxTempB(double b) { return (b * 16 * 2500 / 4095 - 1366) / 5; }
// Uses Com96TrxTempB's scaling with another offset and divisor: key 128 gives (1250.31 - 500) / 10
// ≈ 75.03.
inline double Com2TrxTempB(double b) { return (b * 16 * 2500 / 4095 - 500) / 10; }

// A null conversion makes SlotValue return the raw reading itself: 0 or 1 for Bit fields, and the
// key for Byte and Nibble fields.
inline constexpr auto Unchanged = nullptr;

}  // namespace sensors

// clang-format off
inline constexpr LayoutTable LayoutA{
    FrameLayout::A, 'A', U"QZ4RA",
    /*title start*/ 6, /*designation*/ 12, 12, /*data*/ 13, /*frame length*/ 28, {{
    //  caption             unit   field         conversion               display
    {"Battery Volt",       "V",   Byte(13),     sensors::BatteryVoltA,   Number},
    {"Battery Curr",       "mA",  Byte(15),     sensors::BatteryCurrA,   Number},
    {"Battery Temp",       "C",   Count(17),    sensors::BatteryTempA,   Number},
    {"OBC Temp",           "C",   Byte(19),     HalfDegreeByte,          Number},
    {"Backplane Temp",     "C",   Byte(21),     HalfDegreeByte,          Number},
    {"TRX Temp",           "C",   Count(23),    sensors::TrxTempA,       Number},
    {"Share MEM",          "",    Bit(25, 8),   sensors::Unchanged,      StatusWord("NORM", "TRBL")},
    {"Reserve Cmd",        "",    Bit(25, 4),   sensors::Unchanged,      StatusWord("RESV", "NOTH")},
    {"Operation Mode",     "",    Bit(25, 2),   sensors::Unchanged,      StatusWord("MISS", "NOM")},
    {"Kill Sw Main",       "",    Bit(25, 1),   sensors::Unchanged,      StatusWord("NORM", "KILL")},
    {"Kill Sw COM",        "",    Bit(26, 8),   sensors::Unchanged,      StatusWord("NORM", "KILL")},
    {"Reserved",           "",    Bit(26, 4),   sensors::Unchanged,      Number},
    {"Solar Cell +X",      "",    Bit(26, 2),   sensors::Unchanged,      StatusWord("SUN", "DARK")},
    {"Solar Cell -X",      "",    Bit(26, 1),   sensors::Unchanged,      StatusWord("SUN", "DARK")},
    {"Solar Cell -Y",      "",    Bit(27, 8),   sensors::Unchanged,      StatusWord("SUN", "DARK")},
    {"Solar Cell -Z",      "",    Bit(27, 4),   sensors::Unchanged,      StatusWord("SUN", "DARK")},
    {"Solar Cell +Z",      "",    Bit(27, 2),   sensors::Unchanged,      StatusWord("SUN", "DARK")},
    {"Ant deployed",       "",    Bit(27, 1),   sensors::Unchanged,      StatusWord("YES", "NO")},
    {"hr from Restart",    "",    Nibble(28),   sensors::Unchanged,      Whole32},
    {"",                   "",    NotWritten,   sensors::Unchanged,      Number},
    {"",                   "",    NotWritten,   sensors::Unchanged,      Number},
}}};

inline constexpr LayoutTable LayoutB{
    FrameLayout::B, 'B', U"QZ4RB",
    /*title start*/ 6, /*designation*/ 11, 12, /*data*/ 13, /*frame length*/ 32, {{
    //  caption             unit   field         conversion               display
    {"Battery Volt",       "V",   Byte(13),     sensors::BatteryVoltB,   Number},
    {"Battery Curr",       "mA",  Byte(15),     sensors::BatteryCurrB,   Number},
    {"Battery Temp",       "C",   Count(17),    sensors::BatteryTempB,   Number},
    {"OBC Temp",           "C",   Byte(19),     HalfDegreeByte,          Number},
    {"Backplane Temp",     "C",   Byte(21),     HalfDegreeByte,          Number},
    {"COM96 TRX Temp",     "C",   Byte(23),     sensors::Com96TrxTempB,  Number},
    {"COM2 TRX Temp",      "C",   Byte(25),     sensors::Com2TrxTempB,   Number},
    {"MissBoard Temp",     "C",   Byte(27),     sensors::Unchanged,      Number},
    {"Battery Heater",     "",    Bit(29, 8),   sensors::Unchanged,      StatusWord("OFF", "ON")},
    {"Reserv Command",     "",    Bit(29, 4),   sensors::Unchanged,      StatusWord("RES", "NOTH")},
    {"Operation Mode",     "",    Bit(29, 2),   sensors::Unchanged,      StatusWord("MIS", "NOM")},
    {"Kill Switch Main",   "",    Bit(29, 1),   sensors::Unchanged,      StatusWord("NOM", "KILL")},
    {"Kill Switch COM",    "",    Bit(30, 8),   sensors::Unchanged,      StatusWord("NOM", "KILL")},
    {"Ant Depl Retr Stat", "",    Bit(30, 4),   sensors::Unchanged,      StatusWord("SUC", "FAIL")},
    {"Solar Cell +X",      "",    Bit(30, 2),   sensors::Unchanged,      StatusWord("SUN", "ECL")},
    {"Solar Cell -X",      "",    Bit(30, 1),   sensors::Unchanged,      StatusWord("SUN", "ECL")},
    {"Solar Cell -Y",      "",    Bit(31, 8),   sensors::Unchanged,      StatusWord("SUN", "ECL")},
    {"Solar Cell -Z",      "",    Bit(31, 4),   sensors::Unchanged,      StatusWord("SUN", "ECL")},
    {"Solar Cell +Z",      "",    Bit(31, 2),   sensors::Unchanged,      StatusWord("SUN", "ECL")},
    {"Ant Depl Retr Stat", "",    Bit(31, 1),   sensors::Unchanged,      StatusWord("SUC", "FAIL")},
    {"Time after Reset",   "h",   Nibble(32),   sensors::Unchanged,      Whole16},
}}};
// clang-format on

// In the order a line's markers are tried.
inline constexpr std::array<const LayoutTable*, 2> kProductionLayoutTables{&LayoutA, &LayoutB};

}  // namespace orvens
