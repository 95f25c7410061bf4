#pragma once
// Value axes that start and end on round numbers, shared by the main chart and the chart
// window so that both label a slot alike.

namespace orvens {

// The smallest of ..., 0.1, 0.2, 0.5, 1, 2, 5, ... that is at least `minimum` (> 0).
double NiceInterval(double minimum);

struct AxisRange {
    double Min, Max;
    int Ticks;
};

// A range around low..high that starts and ends on round tick values, about five ticks. A
// flat history still gets a band around it, and values that cannot be negative (counts,
// states, hours) get no axis below zero.
AxisRange NiceRange(double low, double high);

}  // namespace orvens
