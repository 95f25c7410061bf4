/*
 * Keeps a list widget of checkable slot rows in step with a list of chosen slots. FillSlotChoice
 * writes each slot's name and check state without emitting signals, and FollowSlotChoice turns the
 * user's check changes into a new chosen list through the given callbacks.
 */
#include "view/slot_choice.h"

#include <QListWidget>
#include <QSignalBlocker>

#include "model/chart_plot.h"

namespace orvens {

// Drops slots outside [0, kSlotCount) and repeats, keeping first-seen order; {3, -1, 3} gives {3}.
QList<int> ChosenSlots(const QList<int>& wanted)
{
    QList<int> chosen;
    for (const int slot : wanted) {
        if (slot >= 0 && slot < kSlotCount && !chosen.contains(slot))
            chosen.append(slot);
    }
    return chosen;
}

void FillSlotChoice(QListWidget* list, FrameLayout layout, const QList<int>& chosen)
{
    // Without this, setting check states below would fire itemChanged and call back into the
    // handler FollowSlotChoice connects.
    const QSignalBlocker quiet(list);
    // Rows are rebuilt only when the count differs, so row i stays slot i, as item(slot) relies
    // on.
    if (list->count() != kSlotCount) {
        list->clear();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            auto* item = new QListWidgetItem(list);
            item->setData(Qt::UserRole, slot);
        }
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        QListWidgetItem* item = list->item(slot);
        const QString name = QString::fromStdString(SeriesName(layout, slot));
        const bool written = !name.isEmpty();
        item->setText(QStringLiteral("%1  %2").arg(slot, 2).arg(
            written ? name : QStringLiteral("(not written)")));
        // Slots without a name lack ItemIsEnabled, so they are greyed out but still show their
        // check state.
        item->setFlags(written ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                               : Qt::ItemIsUserCheckable);
        item->setCheckState(chosen.contains(slot) ? Qt::Checked : Qt::Unchecked);
    }
}

void FollowSlotChoice(QListWidget* list, const std::function<QList<int>()>& chosen,
                      const std::function<void(const QList<int>&)>& choose)
{
    QObject::connect(list, &QListWidget::itemChanged, list,
                     [chosen, choose](QListWidgetItem* item) {
                         const int slot = item->data(Qt::UserRole).toInt();
                         QList<int> now = chosen();
                         // Unchecking drops the slot. Checking moves it to the end and never adds
                         // it twice.
                         now.removeAll(slot);
                         if (item->checkState() == Qt::Checked)
                             now.append(slot);
                         choose(now);
                     });
}

}  // namespace orvens
