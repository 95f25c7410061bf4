#include "model/archive_series.h"

#include <algorithm>

#include "model/chart_plot.h"

namespace orvens {

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;
// The last pass is looked for in minutes over this much before the last frame.
constexpr std::int64_t kPassSearch = 12 * 60 * kMinute;

// A slot that every frame of the layout writes.
int WrittenSlot(FrameLayout layout)
{
    int slot = 0;
    while (slot + 1 < kSlotCount && SeriesName(layout, slot).empty())
        ++slot;
    return slot;
}

}  // namespace

ArchiveSeries::ArchiveSeries(std::unique_ptr<archive::ArchiveStore> store)
    : store_(std::move(store))
{
}

ArchiveSeries::~ArchiveSeries() = default;

// An archive that fails (a server gone, a file locked) leaves the chart empty and says why,
// rather than ending the window.
template <class Ask>
auto ArchiveSeries::Asked(Ask&& ask) -> decltype(ask())
{
    try {
        auto answer = ask();
        error_.clear();
        return answer;
    } catch (const std::exception& e) {
        error_ = e.what();
        return {};
    }
}

std::vector<std::pair<FrameLayout, std::pair<std::int64_t, std::int64_t>>> ArchiveSeries::Layouts()
{
    std::vector<std::pair<FrameLayout, std::pair<std::int64_t, std::int64_t>>> held;
    for (const LayoutTable* table : kLayoutTables) {
        if (const auto span = Asked([&] { return store_->Span(table->Layout); }))
            held.emplace_back(table->Layout, *span);
    }
    return held;
}

std::optional<std::pair<std::int64_t, std::int64_t>> ArchiveSeries::RangeOf(FrameLayout layout,
                                                                            ArchiveRange range)
{
    const auto span = Asked([&] { return store_->Span(layout); });
    if (!span)
        return std::nullopt;
    const auto [first, last] = *span;
    const std::int64_t until = last + 1;
    std::int64_t from = first;
    switch (range) {
    case ArchiveRange::Day: from = until - kDay; break;
    case ArchiveRange::Week: from = until - 7 * kDay; break;
    case ArchiveRange::Month: from = until - 30 * kDay; break;
    case ArchiveRange::Year: from = until - 365 * kDay; break;
    case ArchiveRange::All: break;
    case ArchiveRange::LastPass: {
        // Minute columns back from the last frame, until a pause as long as a pass gap.
        const std::int64_t searchFrom = std::max(first, until - kPassSearch);
        const int minutes = int((until - searchFrom + kMinute - 1) / kMinute);
        const auto columns = Columns(layout, WrittenSlot(layout), until - std::int64_t(minutes) * kMinute, until,
                                     minutes);
        const int gapColumns = int(kPassGapMs / kMinute);
        from = searchFrom;
        int next = minutes;  // the column of the frame after the pause looked at
        for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
            if (next - it->Column > gapColumns)
                break;
            next = it->Column;
        }
        from = std::max(searchFrom, until - std::int64_t(minutes - next) * kMinute);
        break;
    }
    }
    return std::pair{std::max(from, first), until};
}

std::vector<archive::ColumnRange> ArchiveSeries::Columns(FrameLayout layout, int slot,
                                                         std::int64_t fromMs,
                                                         std::int64_t untilMs, int columns)
{
    if (columns <= 0 || untilMs <= fromMs)
        return {};
    return Asked([&] { return store_->SlotColumns(layout, slot, fromMs, untilMs, columns); });
}

std::optional<archive::ArchivedFrame> ArchiveSeries::FrameNear(FrameLayout layout,
                                                               std::int64_t ms)
{
    return Asked([&] { return store_->FrameNear(layout, ms); });
}

std::string LogLineOf(const archive::ArchivedFrame& frame)
{
    return frame.First.ReceivedText + ' ' + frame.First.Frame;
}

}  // namespace orvens
