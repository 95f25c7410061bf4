#pragma once
// View -> Records beside the main window: made on first use over the same records, its row
// kept on the main window's record, gone with the main window.

#include <cstdint>
#include <functional>

#include <QObject>
#include <QPointer>

#include "model/slot_limits.h"
#include "view/records_window.h"

namespace orvens {

class TextRecords;

class RecordsTableHolder : public QObject {
    Q_OBJECT
public:
    // `shown` tells the record on screen.
    RecordsTableHolder(const TextRecords& records, std::function<std::int64_t()> shown,
                       QWidget* owner);
    ~RecordsTableHolder() override;

    // Opens the table, or raises it when it is open, on the record on screen.
    RecordsWindow* Show(const SlotLimits& limits);
    RecordsWindow* Window() const { return window_; }
    void Select(std::int64_t record);
    void SetLimits(const SlotLimits& limits);

signals:
    void RecordChosen(std::int64_t record);
    void LimitsAsked(FrameLayout layout, int slot);

private:
    const TextRecords& records_;
    std::function<std::int64_t()> shown_;
    QWidget* owner_;
    QPointer<RecordsWindow> window_;
};

}  // namespace orvens
