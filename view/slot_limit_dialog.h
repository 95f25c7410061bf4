#pragma once
// The small editor of one slot's low and high limit; an empty box is no limit.

#include "model/records_table.h"

class QWidget;

namespace orvens {

// Asks for `limit` of the slot named `caption`; false when cancelled, `limit` untouched.
bool EditSlotLimit(QWidget* parent, const QString& caption, SlotLimit& limit);

}  // namespace orvens
