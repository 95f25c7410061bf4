#pragma once
// What the archive chart reads of an archive: one slot of one layout as the least and greatest
// value of each pixel column, computed by the archive itself, the frame nearest a time, and the
// time ranges a user picks from (the last pass, a day, ... all).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_store.h"

namespace orvens {

enum class ArchiveRange { LastPass, Day, Week, Month, Year, All };

class ArchiveSeries {
public:
    explicit ArchiveSeries(std::unique_ptr<archive::ArchiveStore> store);
    ~ArchiveSeries();

    std::string Name() const { return store_->Name(); }

    // The layouts that have frames, each with its first and last received time.
    std::vector<std::pair<FrameLayout, std::pair<std::int64_t, std::int64_t>>> Layouts();

    // [from, until) in milliseconds of `range` ending with the layout's last frame; nothing
    // for a layout without frames. The last pass is the frames before the last that follow one
    // another with pauses shorter than the chart's pass gap.
    std::optional<std::pair<std::int64_t, std::int64_t>> RangeOf(FrameLayout layout,
                                                                 ArchiveRange range);

    // One slot over [from, until) in `columns` equal spans; spans without frames are left out.
    std::vector<archive::ColumnRange> Columns(FrameLayout layout, int slot, std::int64_t fromMs,
                                              std::int64_t untilMs, int columns);

    std::optional<archive::ArchivedFrame> FrameNear(FrameLayout layout, std::int64_t ms);

    // Why the last question found nothing: the archive's error, or empty.
    const std::string& Error() const { return error_; }

private:
    template <class Ask>
    auto Asked(Ask&& ask) -> decltype(ask());

    std::unique_ptr<archive::ArchiveStore> store_;
    std::string error_;
};

// The frame as a line of a log ("YYYY-MM-DDTHH:MM:SSZ FRAME"): in the paste box it decodes to
// the same record, received at the same time.
std::string LogLineOf(const archive::ArchivedFrame& frame);

}  // namespace orvens
