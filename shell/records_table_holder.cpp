/*
 * Keeps at most one records window beside the owner, made lazily by Show and reached through the
 * QPointer window_, which turns null once the window closes and deletes itself. Select and
 * SetLimits do nothing while no window is open. Show always reselects the record that shown_
 * reports.
 */
#include "shell/records_table_holder.h"

#include <QTimer>

#include "model/text_records.h"
#include "shell/window_geometry.h"

namespace orvens {

RecordsTableHolder::RecordsTableHolder(const TextRecords& records,
                                       std::function<std::int64_t()> shown, QWidget* owner)
    : QObject(owner), records_(records), shown_(std::move(shown)), owner_(owner)
{
}

RecordsTableHolder::~RecordsTableHolder()
{
    // It reads the records, which go before the main window's children.
    delete window_;
}

RecordsWindow* RecordsTableHolder::Show(const SlotLimits& limits)
{
    if (!window_) {
        window_ = new RecordsWindow(records_, owner_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->Table().SetLimits(limits);
        PlaceBeside(window_, owner_);
        connect(window_, &RecordsWindow::LimitsAsked, this, &RecordsTableHolder::LimitsAsked);
        connect(window_, &RecordsWindow::RecordChosen, this, &RecordsTableHolder::RecordChosen);
        // After the records change the navigator may stay put: the row follows it anyway.
        connect(&records_, &TextRecords::RecordsChanged, window_, [this] {
            // The reselect is queued with a zero timer so that it runs after the change has been
            // handled, and with window_ as context it is dropped if the window goes first.
            QTimer::singleShot(0, window_, [this] { window_->SelectRecord(shown_()); });
        });
    }
    window_->SelectRecord(shown_());
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_;
}

void RecordsTableHolder::Select(std::int64_t record)
{
    if (window_)
        window_->SelectRecord(record);
}

void RecordsTableHolder::SetLimits(const SlotLimits& limits)
{
    if (window_)
        window_->Table().SetLimits(limits);
}

}  // namespace orvens
