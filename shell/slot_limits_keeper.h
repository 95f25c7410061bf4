#pragma once
// The slots' low and high limits: edited from a slot's context menu, kept in the settings,
// and handed to every view that marks values outside them.

#include <functional>

#include <QObject>

#include "decoding/layouts.h"
#include "model/slot_limits.h"

class QWidget;

namespace orvens {

class LastingSettings;
struct SlotPanel;

class SlotLimitsKeeper : public QObject {
    Q_OBJECT
public:
    // Starts with the limits the settings hold; `owner` parents the menus and the editor.
    SlotLimitsKeeper(LastingSettings& settings, QWidget* owner);

    // Whether the settings that last are written.
    void SetScripted(bool scripted) { scripted_ = scripted; }

    const SlotLimits& Limits() const { return limits_; }
    void Set(const SlotLimits& limits);
    // Asks for the limits of `slot` of `layout`; unwritten slots have none.
    void Edit(FrameLayout layout, int slot);
    // "Limits of …" in the context menu of each slot's option and value box, for the layout
    // `shown` tells (None: layout A, whose captions the empty panel shows).
    void OfferOn(const SlotPanel& panel, std::function<FrameLayout()> shown);

signals:
    void Changed(const SlotLimits& limits);

private:
    LastingSettings& settings_;
    QWidget* owner_;
    bool scripted_ = false;
    SlotLimits limits_;
};

}  // namespace orvens
