#pragma once
// The chart window's lifetime beside the main window: made on first use over the same records,
// opened on the layout and slot on screen or the slots of the last run, remembered (place,
// size, slots) when it closes, and gone with the main window.

#include <cstdint>

#include <QObject>
#include <QPointer>

#include "decoding/layouts.h"
#include "view/chart_window.h"

namespace orvens {

class LastingSettings;
class TextRecords;

class ChartWindowHolder : public QObject {
    Q_OBJECT
public:
    ChartWindowHolder(const TextRecords& records, LastingSettings& settings, QWidget* owner);
    ~ChartWindowHolder() override;

    // Whether the settings that last are read and written.
    void SetScripted(bool scripted) { scripted_ = scripted; }

    // Opens the chart window, or raises it when it is open, marking `record`. A new one
    // charts the records of `shown` (None: the first record's) and the slots of the last run,
    // or `charted` alone.
    ChartWindow* Show(FrameLayout shown, int charted, std::int64_t record);
    ChartWindow* Window() const { return chart_; }
    void Mark(std::int64_t record);
    void Close();
    void SetLimits(const SlotLimits& limits);
    // Keeps the open chart window's place, size and slots in the settings.
    void Remember() const;

signals:
    // A point was clicked in the chart window.
    void RecordChosen(std::int64_t record);

private:
    const TextRecords& records_;
    LastingSettings& settings_;
    QWidget* owner_;
    bool scripted_ = false;
    SlotLimits limits_;
    QPointer<ChartWindow> chart_;
};

}  // namespace orvens
