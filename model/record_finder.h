#pragma once
// Go to a record (Ctrl+G): "#N" or "N" names record N; "HH:MM[:SS]" or "YYYY-MM-DD[ T]HH:MM[:SS]"
// (or a date alone) names the first record received at or after that time.

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "model/text_records.h"

namespace orvens {

// Walks every record's mark in order with when it was received, in seconds from 1970-01-01
// (days counted from the first record when no stamp has a date): a time-only stamp takes the
// day of the stamp before it, the next day when its time is earlier. Nothing for no stamp.
void VisitReceived(const TextRecords& records,
                   const std::function<void(const FrameMark&, std::optional<std::int64_t>)>& visit);

// The record `where` names, or 0 when there is none.
std::int64_t FindRecord(const TextRecords& records, const QString& where);

}  // namespace orvens
