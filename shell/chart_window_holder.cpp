/*
 * Keeps at most one ChartWindow over the main window's records, through a QPointer that the
 * window's Closed signal clears. Show makes the window on first use and otherwise only marks and
 * raises it; Mark and SetLimits pass on to an open window, and SetLimits also keeps the limits for
 * the next one made. Remember copies the window's geometry and slots into LastingSettings unless
 * the run is scripted.
 */
#include "shell/chart_window_holder.h"

#include <algorithm>

#include "model/text_records.h"
#include "shell/lasting_settings.h"
#include "shell/window_geometry.h"

namespace orvens {

ChartWindowHolder::ChartWindowHolder(const TextRecords& records, LastingSettings& settings,
                                     QWidget* owner)
    : QObject(owner), records_(records), settings_(settings), owner_(owner)
{
}

ChartWindowHolder::~ChartWindowHolder()
{
    // It reads the records, which go before the main window's children.
    delete chart_;
}

ChartWindow* ChartWindowHolder::Show(FrameLayout shown, int charted, std::int64_t record)
{
    if (!chart_) {
        chart_ = new ChartWindow(records_, owner_);
        chart_->setAttribute(Qt::WA_DeleteOnClose);
        if (shown != FrameLayout::None)
            chart_->SetLayout(shown);
        // A scripted run ignores what earlier runs stored, so it opens the same way each time;
        // with no stored slots, `charted` alone is charted, 0 when negative.
        QList<int> chosen = scripted_ ? QList<int>() : settings_.ChartSlots();
        if (chosen.isEmpty())
            chosen = {std::max(charted, 0)};
        chart_->SetSlots(chosen);
        chart_->SetLimits(limits_);
        const QByteArray place = scripted_ ? QByteArray() : settings_.ChartGeometry();
        // Stored geometry is used only when it holds sizes and restores; otherwise the window is
        // placed beside the owner.
        if (!SavedGeometryHasSizes(place) || !chart_->restoreGeometry(place))
            PlaceBeside(chart_, owner_);
        connect(chart_, &ChartWindow::RecordChosen, this, &ChartWindowHolder::RecordChosen);
        connect(chart_, &ChartWindow::Closed, this, [this] {
            // Remember runs while chart_ still points at the closing window, so its geometry and
            // slots are saved before the pointer is dropped.
            Remember();
            chart_ = nullptr;  // deleted once it has closed
        });
    }
    chart_->MarkRecord(record);
    chart_->show();
    chart_->raise();
    chart_->activateWindow();
    return chart_;
}

void ChartWindowHolder::Mark(std::int64_t record)
{
    if (chart_)
        chart_->MarkRecord(record);
}

void ChartWindowHolder::SetLimits(const SlotLimits& limits)
{
    // Kept even with no window open, so the next window Show makes starts with these limits.
    limits_ = limits;
    if (chart_)
        chart_->SetLimits(limits_);
}

void ChartWindowHolder::Close()
{
    if (chart_)
        chart_->close();
}

void ChartWindowHolder::Remember() const
{
    if (scripted_ || !chart_)
        return;
    settings_.SetChartGeometry(chart_->saveGeometry());
    settings_.SetChartSlots(chart_->Slots());
}

}  // namespace orvens
