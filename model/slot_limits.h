#pragma once
// Per slot of a layout, the limits a listener sets on its values.

#include <map>
#include <optional>
#include <utility>

#include "decoding/layouts.h"

namespace orvens {

// A slot's optional low and high limit, per layout; a value outside is shown in red.
struct SlotLimit {
    std::optional<double> Low, High;
    bool Outside(double value) const { return (Low && value < *Low) || (High && value > *High); }
    bool IsEmpty() const { return !Low && !High; }
};
using SlotLimits = std::map<std::pair<FrameLayout, int>, SlotLimit>;

}  // namespace orvens
