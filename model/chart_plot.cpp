#include "model/chart_plot.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "decoding/frame_texts.h"
#include "decoding/reception_time.h"
#include "model/record_source.h"
#include "records/record_format.h"

namespace orvens {

namespace {

constexpr std::int64_t kDayMs = 86400 * 1000LL;
constexpr std::int32_t kHalfDay = 43200;


// Stamps that jump back and forth (lines pasted out of order, a clock set wrong for a while):
// the lines join the points in time order, each record keeping its number and values, and
// the passes are cut anew along the time.
void PutInTimeOrder(ChartPlot& plot)
{
    std::vector<std::size_t> order(plot.Size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&plot](std::size_t a, std::size_t b) { return plot.X[a] < plot.X[b]; });
    const auto permute = [&order](auto& column) {
        auto sorted = column;
        for (std::size_t i = 0; i < order.size(); ++i)
            sorted[i] = column[order[i]];
        column = std::move(sorted);
    };
    permute(plot.Records);
    permute(plot.X);
    for (auto& values : plot.Values)
        permute(values);
    for (std::size_t i = 0; i < plot.Size(); ++i) {
        const bool gap = i > 0 && plot.X[i] - plot.X[i - 1] > kPassGapMs;
        plot.Passes[i] = (i > 0 ? plot.Passes[i - 1] : 0) + (gap ? 1 : 0);
    }
    plot.Sorted = true;
    plot.InRecordOrder = false;
}

}  // namespace

void TimeKinds::Take(const FrameMark& mark, FrameLayout layout)
{
    if (mark.Day != FrameMark::kNoDay)
        LastDay = mark.Day;
    if (mark.Layout == layout && mark.Second >= 0) {
        AnyStamp = true;
        AnyDate = AnyDate || LastDay != FrameMark::kNoDay;
    }
}

ChartTime TimeKinds::Time() const
{
    return AnyDate ? ChartTime::Date : AnyStamp ? ChartTime::TimeOfDay : ChartTime::Number;
}

void MarkDays::Take(const FrameMark& mark)
{
    if (mark.Second < 0)
        return;
    if (mark.Day != FrameMark::kNoDay) {
        Day = mark.Day;
    } else if (Last >= 0 && Last - mark.Second > kHalfDay) {
        ++LaterDays;
        if (Day != FrameMark::kNoDay) {
            const std::int64_t next = NextDay(Day);
            Day = next == ReceptionStamp::kNoDate ? FrameMark::kNoDay : next;
        }
    }
    Last = mark.Second;
}

std::string ChartCsvHeader(FrameLayout layout, std::span<const int> chosen)
{
    std::string csv = "received,record";
    for (const int slot : chosen)
        csv += "," + records::CsvField(SeriesName(layout, slot));
    csv += "\n";
    return csv;
}

void AppendChartCsvRow(std::string& csv, std::string_view received, std::int64_t number,
                       std::span<const double> values)
{
    csv += records::CsvField(received);
    csv += ',';
    csv += std::to_string(number);
    for (const double value : values) {
        csv += ',';
        csv += records::NumberText(value, records::OutputFormat::Csv);
    }
    csv += '\n';
}

std::ptrdiff_t ChartPlot::IndexOf(std::int64_t record) const
{
    if (!InRecordOrder) {
        const auto it = std::find(Records.begin(), Records.end(), record);
        return it != Records.end() ? it - Records.begin() : -1;
    }
    const auto it = std::lower_bound(Records.begin(), Records.end(), record);
    return it != Records.end() && *it == record ? it - Records.begin() : -1;
}

ChartPlot BuildChartPlot(const RecordSource& records, FrameLayout layout,
                         std::span<const int> chosen, LocalOffset localOffsetMs)
{
    ChartPlot plot;
    BuildChartPlot(records, layout, chosen, localOffsetMs, plot);
    return plot;
}

void BuildChartPlot(const RecordSource& records, FrameLayout layout, std::span<const int> chosen,
                    LocalOffset localOffsetMs, ChartPlot& plot)
{
    // Emptied, not freed: a plot made again after every change reuses its memory.
    plot.Slots.clear();
    plot.Records.clear();
    plot.X.clear();
    plot.Passes.clear();
    plot.Sorted = true;
    plot.InRecordOrder = true;
    plot.Layout = layout;
    const LayoutTable* table = TableOf(layout);
    if (!table) {
        plot.Values.clear();
        return;
    }
    for (const int slot : chosen) {
        if (slot >= 0 && slot < kSlotCount)
            plot.Slots.push_back(slot);
    }

    // Which axis: dates when any record of the layout is dated, times of day when any has a
    // stamp. The clock runs over every record, as the received texts do: a stamp without a
    // date takes the date before it, a day later when the time falls back by over 12 hours.
    TimeKinds kinds;
    records.VisitMarks([&](const FrameMark& mark) { kinds.Take(mark, layout); });
    plot.Time = kinds.Time();

    const std::size_t expected = std::size_t(records.CountOf(layout));
    plot.Records.reserve(expected);
    plot.X.reserve(expected);
    std::vector<SlotValues> values;
    plot.Values.resize(plot.Slots.size());
    for (std::size_t s = 0; s < plot.Slots.size(); ++s) {
        values.emplace_back(layout, plot.Slots[s]);
        plot.Values[s].clear();
        plot.Values[s].reserve(expected);
    }

    std::int64_t number = 0;
    MarkDays days;
    std::int64_t offsetDay = std::numeric_limits<std::int64_t>::min();
    std::int64_t offset = 0;
    records.VisitMarks([&](const FrameMark& mark) {
        ++number;
        days.Take(mark);
        if (mark.Layout != layout)
            return;
        double x = double(number);
        if (plot.Time != ChartTime::Number) {
            const std::int64_t onDay = plot.Time == ChartTime::Date ? days.Day : days.LaterDays;
            if (mark.Second < 0 || onDay == FrameMark::kNoDay)
                return;
            if (localOffsetMs && onDay != offsetDay) {
                offsetDay = onDay;
                offset = localOffsetMs(onDay * kDayMs + kDayMs / 2);
            }
            x = double(onDay * kDayMs + std::int64_t(mark.Second) * 1000 - offset);
        }
        const std::uint32_t passes = plot.Passes.empty() ? 0 : plot.Passes.back();
        const bool gap = plot.Time != ChartTime::Number && !plot.X.empty() &&
                         std::abs(x - plot.X.back()) > kPassGapMs;
        if (!plot.X.empty() && x < plot.X.back())
            plot.Sorted = false;
        plot.Passes.push_back(passes + (gap ? 1 : 0));
        plot.Records.push_back(number);
        plot.X.push_back(x);
        for (std::size_t s = 0; s < plot.Slots.size(); ++s)
            plot.Values[s].push_back(values[s][mark.Keys[std::size_t(plot.Slots[s])]]);
    });
    if (!plot.Sorted)
        PutInTimeOrder(plot);
}

std::vector<PlotPoint> ColumnPoints(const ChartPlot& plot, std::size_t series, double from,
                                    double to, int columns)
{
    std::vector<PlotPoint> points;
    const std::size_t n = plot.Size();
    if (series >= plot.Values.size() || n == 0 || !(to > from) || columns < 1)
        return points;
    const std::vector<double>& x = plot.X;
    const std::vector<double>& y = plot.Values[series];
    auto inside = [&](std::size_t i) { return x[i] >= from && x[i] <= to; };
    // A record is drawn when it or a neighbour lies in the range. In time order, those are
    // one stretch of the records.
    std::size_t begin = 0, end = n;
    if (plot.Sorted) {
        begin = std::size_t(std::lower_bound(x.begin(), x.end(), from) - x.begin());
        end = std::size_t(std::upper_bound(x.begin(), x.end(), to) - x.begin());
        if (begin == end && (begin == 0 || begin == n))
            return points;
        begin = begin > 0 ? begin - 1 : 0;
        end = std::min(end + 1, n);
    }
    auto wanted = [&](std::size_t i) {
        return plot.Sorted || inside(i) || (i > 0 && inside(i - 1)) || (i + 1 < n && inside(i + 1));
    };
    std::size_t count = 0;
    if (plot.Sorted) {
        count = end - begin;
    } else {
        for (std::size_t i = begin; i < end; ++i)
            count += wanted(i) ? 1 : 0;
    }

    auto push = [&](std::size_t i) {
        const bool breaks = !points.empty() && plot.Passes[points.back().Index] != plot.Passes[i];
        points.push_back({x[i], y[i], i, breaks});
    };
    if (count <= std::size_t(columns) * 2) {
        points.reserve(count);
        for (std::size_t i = begin; i < end; ++i) {
            if (wanted(i))
                push(i);
        }
        return points;
    }

    // Per column the least and the greatest value, in record order. A pass that begins
    // within a column is joined to the one before there: less than a pixel apart, the break
    // would not show, and separate points per pass would be as many as the passes.
    const double scale = double(columns) / (to - from);
    std::int64_t groupColumn = -1;
    std::size_t low = 0, high = 0;
    bool open = false;
    auto close = [&] {
        if (!open)
            return;
        push(std::min(low, high));
        if (low != high)
            push(std::max(low, high));
    };
    for (std::size_t i = begin; i < end; ++i) {
        if (!wanted(i))
            continue;
        const std::int64_t column =
            std::clamp<std::int64_t>(std::int64_t((x[i] - from) * scale), -1, columns);
        if (!open || column != groupColumn) {
            close();
            open = true;
            groupColumn = column;
            low = high = i;
            continue;
        }
        if (y[i] < y[low])
            low = i;
        if (y[i] > y[high])
            high = i;
    }
    close();
    return points;
}

bool XRange(const ChartPlot& plot, double* low, double* high)
{
    if (plot.X.empty())
        return false;
    const auto [a, b] = std::minmax_element(plot.X.begin(), plot.X.end());
    *low = *a;
    *high = *b;
    return true;
}

bool ValueRange(const ChartPlot& plot, std::size_t series, double* low, double* high)
{
    if (series >= plot.Values.size() || plot.Values[series].empty())
        return false;
    const auto [a, b] = std::minmax_element(plot.Values[series].begin(), plot.Values[series].end());
    *low = *a;
    *high = *b;
    return true;
}

std::string SeriesName(FrameLayout layout, int slot)
{
    const LayoutTable* table = TableOf(layout);
    if (!table || slot < 0 || slot >= kSlotCount)
        return {};
    const SlotDefinition& definition = table->Slots[std::size_t(slot)];
    return CaptionWithUnit(definition.Caption, definition.Unit);
}

bool WriteChartCsv(const RecordSource& records, const ChartPlot& plot,
                   const std::function<bool(std::string_view)>& write)
{
    constexpr std::size_t kPiece = 1 << 16;
    std::string csv;
    csv.reserve(kPiece + 1024);
    csv += ChartCsvHeader(plot.Layout, plot.Slots);

    // Rows in record order, also where the plot holds its records in time order.
    std::vector<std::size_t> order;
    if (!plot.InRecordOrder) {
        order.resize(plot.Size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&plot](std::size_t a, std::size_t b) {
            return plot.Records[a] < plot.Records[b];
        });
    }
    // The received texts as orvens-decode writes them need every stamp as written, with the
    // clock run over every record before.
    ReceptionClock clock;
    std::int64_t number = 0;
    std::size_t next = 0;
    std::vector<double> values;
    bool written = true;
    records.VisitFrames([&](const FrameHit& hit) {
        ++number;
        const ReceptionClock::Reading reading = clock.Take(hit.Stamp);
        if (!written || next >= plot.Size())
            return;
        const std::size_t row = order.empty() ? next : order[next];
        if (plot.Records[row] != number)
            return;
        values.clear();
        for (const std::vector<double>& column : plot.Values)
            values.push_back(column[row]);
        AppendChartCsvRow(csv, reading.Text.View(), number, values);
        ++next;
        if (csv.size() >= kPiece) {
            written = write(csv);
            csv.clear();
        }
    });
    return written && write(csv);
}

}  // namespace orvens
