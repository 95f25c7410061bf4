/*
 * Holds the slot limits, starting from those in the settings. Edit copies them and lets the dialog
 * change one slot's entry. Set then stores the result unless scripted and emits Changed. OfferOn
 * adds context menus that lead to Edit.
 */
#include "shell/slot_limits_keeper.h"

#include <QMenu>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include "shell/lasting_settings.h"
#include "view/slot_limit_dialog.h"
#include "view/slot_panel.h"

namespace orvens {

namespace {

const SlotDefinition* WrittenSlot(FrameLayout layout, int slot)
{
    // A slot counts as written only when its layout has a table, the index lies in range and its
    // source kind is not None.
    const LayoutTable* table = TableOf(layout);
    if (!table || slot < 0 || slot >= kSlotCount ||
        table->Slots[std::size_t(slot)].Source.Kind == FieldKind::None)
        return nullptr;
    return &table->Slots[std::size_t(slot)];
}

}  // namespace

SlotLimitsKeeper::SlotLimitsKeeper(LastingSettings& settings, QWidget* owner)
    : QObject(owner), settings_(settings), owner_(owner), limits_(settings.Limits())
{
}

void SlotLimitsKeeper::Set(const SlotLimits& limits)
{
    limits_ = limits;
    if (!scripted_)
        settings_.SetLimits(limits_);
    emit Changed(limits_);
}

void SlotLimitsKeeper::Edit(FrameLayout layout, int slot)
{
    const LayoutTable* table = TableOf(layout);
    if (!table || slot < 0 || slot >= kSlotCount)
        return;
    SlotLimits limits = limits_;
    // operator[] adds an empty entry when the slot had none. Cancelling returns before Set, so
    // that copy is dropped, and an accepted empty limit is erased so that no empty entries are
    // stored.
    SlotLimit& limit = limits[{layout, slot}];
    if (!EditSlotLimit(owner_, QString::fromUtf8(table->Slots[std::size_t(slot)].Caption), limit))
        return;
    if (limit.IsEmpty())
        limits.erase({layout, slot});
    Set(limits);
}

void SlotLimitsKeeper::OfferOn(const SlotPanel& panel, std::function<FrameLayout()> shown)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (QWidget* widget : {static_cast<QWidget*>(panel.Option1[std::size_t(slot)]),
                                static_cast<QWidget*>(panel.Text1[std::size_t(slot)])}) {
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(widget, &QWidget::customContextMenuRequested, this,
                    [this, widget, slot, shown](const QPoint& at) {
                        // The layout is read when the menu is asked for, not when it is attached,
                        // so the menu follows the layout on screen; None falls back to A.
                        const FrameLayout layout =
                            shown() == FrameLayout::None ? FrameLayout::A : shown();
                        // An unwritten slot shows no menu at all.
                        const SlotDefinition* definition = WrittenSlot(layout, slot);
                        if (!definition)
                            return;
                        QMenu menu(owner_);
                        menu.addAction(QStringLiteral("Limits of %1\u2026")
                                           .arg(QString::fromUtf8(definition->Caption)),
                                       this, [this, layout, slot] { Edit(layout, slot); });
                        menu.exec(widget->mapToGlobal(at));
                    });
        }
    }
}

}  // namespace orvens
