#pragma once
// A log's chart data (WriteChartCsv over the log's records and BuildChartPlot) from one
// reading of the log and no records kept: for --chart, whose log may be larger than memory.
// Which records the time axis places is known only at the log's end, so each row of the
// layout waits in a temporary file with what its time holds.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <QString>
#include <QTemporaryFile>

#include "decoding/layouts.h"
#include "model/chart_plot.h"
#include "model/log_records.h"

namespace orvens {

class LogChartCsv {
public:
    // Reads every frame of `pieces`. `wanted` None: the layout of the log's first frame. False
    // when the rows cannot be kept (`error` says why).
    bool Read(const TextPieces& pieces, FrameLayout wanted, std::span<const int> chosen,
              QString* error);

    FrameLayout Layout() const { return layout_; }
    std::int64_t Frames() const { return frames_; }
    std::int64_t FramesOfLayout() const { return ofLayout_; }

    // The header and the rows the axis places, in record order, in pieces of about 64 KiB;
    // stops at the first piece `write` refuses, and says whether all were taken.
    bool Write(const std::function<bool(std::string_view)>& write);

private:
    FrameLayout layout_ = FrameLayout::None;
    std::vector<int> slots_;
    std::int64_t frames_ = 0;
    std::int64_t ofLayout_ = 0;
    ChartTime time_ = ChartTime::Number;
    QTemporaryFile spool_;
};

}  // namespace orvens
