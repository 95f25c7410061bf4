#pragma once
// What the chart window plots, below its widgets: the records of one layout with where each
// stands on the time axis, the values of the chosen slots, the gaps between passes, the few
// points per pixel column that draw a range of it, and the plotted data as CSV.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/frame_record.h"
#include "decoding/layouts.h"

namespace orvens {

class RecordSource;

// What the horizontal axis counts.
enum class ChartTime {
    Date,       // milliseconds since 1970-01-01 of the received date and time, read as written
    TimeOfDay,  // milliseconds of the received time of day, a day more at each midnight passed
    Number,     // the record number: no frame carries a time
};

// A pause longer than this between two records starts another pass: the line breaks there.
inline constexpr double kPassGapMs = 10 * 60 * 1000.0;

struct ChartPlot {
    FrameLayout Layout = FrameLayout::None;
    std::vector<int> Slots;
    ChartTime Time = ChartTime::Number;
    // One entry per plotted record, in time order (record order among equal times, and on a
    // record-number axis): a record whose time the axis cannot place (no stamp, or no date on
    // a date axis) is left out.
    std::vector<std::int64_t> Records;
    std::vector<double> X;
    std::vector<std::vector<double>> Values;  // per chosen slot, per plotted record
    // How many pass gaps lie before each plotted record (from the first): a line breaks
    // between two records whose counts differ.
    std::vector<std::uint32_t> Passes;
    // X never falls from one plotted record to the next: a range is found by bisection.
    bool Sorted = true;
    // Records rises from one plotted record to the next: false once stamps that jumped back
    // were put in time order.
    bool InRecordOrder = true;

    std::size_t Size() const { return Records.size(); }
    // Where a record is among the plotted ones; -1 when it is not plotted.
    std::ptrdiff_t IndexOf(std::int64_t record) const;
};

// Reads only what the model keeps per frame, never the lines. `localOffsetMs` gives the
// system's offset from UTC at a UTC time, so that a date axis that draws local time shows the
// times as the log writes them; nullptr: none.
using LocalOffset = std::int64_t (*)(std::int64_t utcMs);
ChartPlot BuildChartPlot(const RecordSource& records, FrameLayout layout,
                         std::span<const int> chosen, LocalOffset localOffsetMs = nullptr);
// The same into `plot`, keeping the memory it holds.
void BuildChartPlot(const RecordSource& records, FrameLayout layout, std::span<const int> chosen,
                    LocalOffset localOffsetMs, ChartPlot& plot);

// A point to draw: plotted record `Index`, and whether the line breaks before it.
struct PlotPoint {
    double X = 0, Y = 0;
    std::size_t Index = 0;
    bool BreakBefore = false;
};

// The points that draw series `series` over the x range from..to on `columns` pixel columns:
// every record in the range when they are few, otherwise each column's least and greatest
// value, in record order (at most two points a column). The records just outside the range are kept, so that the
// line reaches the edges.
std::vector<PlotPoint> ColumnPoints(const ChartPlot& plot, std::size_t series, double from,
                                    double to, int columns);

// The least and greatest x, and of one series' values; false when the plot is empty.
bool XRange(const ChartPlot& plot, double* low, double* high);
bool ValueRange(const ChartPlot& plot, std::size_t series, double* low, double* high);

// Which axis: dates when any record of the layout is dated, times of day when any has a
// stamp.
struct TimeKinds {
    std::int32_t LastDay = FrameMark::kNoDay;
    bool AnyStamp = false, AnyDate = false;
    void Take(const FrameMark& mark, FrameLayout layout);
    ChartTime Time() const;
};

// The clock run over every record, as the received texts run it: a stamp without a date takes
// the date before it, a day later when the time falls back by over 12 hours.
struct MarkDays {
    std::int64_t Day = FrameMark::kNoDay;  // the date the clock has reached
    std::int64_t LaterDays = 0;            // midnights passed, for a log without dates
    std::int32_t Last = -1;
    void Take(const FrameMark& mark);
};

// "Caption [unit]", or the bare caption for a slot without unit.
std::string SeriesName(FrameLayout layout, int slot);

// The plotted data as CSV: "received,record" and one column per slot named SeriesName, then
// a row per plotted record: its received time as orvens-decode writes it, its number and its
// values, numbers as orvens-decode writes them. Reads every line once.
// Handed to `write` in pieces of about 64 KiB, as data of a million records is too large to
// hold; stops at the first piece `write` refuses, and says whether all were taken.
bool WriteChartCsv(const RecordSource& records, const ChartPlot& plot,
                   const std::function<bool(std::string_view)>& write);
// Its header line, and one row.
std::string ChartCsvHeader(FrameLayout layout, std::span<const int> chosen);
void AppendChartCsvRow(std::string& csv, std::string_view received, std::int64_t number,
                       std::span<const double> values);

}  // namespace orvens
