#pragma once
// The list of a layout's 21 slots that a chart window charts, ticked where chosen: shared by
// the chart window and the archive's chart.

#include <functional>

#include <QList>

#include "decoding/layouts.h"

class QListWidget;

namespace orvens {

// `wanted` without slot numbers out of range or given twice, in the order given.
QList<int> ChosenSlots(const QList<int>& wanted);

// Fills `list` with the slots of `layout` ("(not written)" for those it leaves out, which
// cannot be ticked), ticking `chosen`, without telling of the change.
void FillSlotChoice(QListWidget* list, FrameLayout layout, const QList<int>& chosen);

// Calls `choose` with the chosen slots as they are after each tick or untick in `list`,
// given those before.
void FollowSlotChoice(QListWidget* list, const std::function<QList<int>()>& chosen,
                      const std::function<void(const QList<int>&)>& choose);

}  // namespace orvens
