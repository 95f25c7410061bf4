/*
 * Keeps doubts per heard frame text in a map, where Add and Merge OR the slot bits together and
 * keep a title doubt once set, so an entry's doubts only ever grow, and Find returns a copy of the
 * entry.
 */
#include "model/frame_doubts.h"

namespace orvens {

void FrameDoubts::Add(std::u32string_view frame, std::span<const int> slots, bool title)
{
    if (slots.empty() && !title)
        return;  // only doubts are kept: a sure frame costs nothing
    FrameDoubt& doubt = byFrame_[std::u32string(frame)];
    for (const int slot : slots) {
        // Slots outside 0..31 have no bit in the 32-bit mask and are dropped; slot 3, for example,
        // sets bit 0b1000.
        if (slot >= 0 && slot < 32)
            doubt.Slots |= 1u << slot;
    }
    doubt.Title = doubt.Title || title;
}

std::optional<FrameDoubt> FrameDoubts::Find(std::u32string_view frame) const
{
    if (byFrame_.empty())
        return std::nullopt;
    const auto found = byFrame_.find(std::u32string(frame));
    if (found == byFrame_.end())
        return std::nullopt;
    return found->second;
}

void FrameDoubts::Merge(const FrameDoubts& other)
{
    for (const auto& [frame, doubt] : other.byFrame_) {
        FrameDoubt& mine = byFrame_[frame];
        mine.Slots |= doubt.Slots;
        mine.Title = mine.Title || doubt.Title;
    }
}

}  // namespace orvens
