#pragma once
// Which values of the frames heard from sound are doubtful. Kept by the frame's text as it was
// heard: a frame shows its doubts for as long as it reads so, and loses them once an edit
// changes it (and finds them again when an undo brings it back).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvens {

struct FrameDoubt {
    std::uint32_t Slots = 0;  // bit i: slot i's field holds a doubtful character
    bool Title = false;
    bool Slot(int slot) const { return slot >= 0 && slot < 32 && (Slots >> slot & 1u) != 0; }
    bool operator==(const FrameDoubt&) const = default;
};

class FrameDoubts {
public:
    // `frame`: from its marker's first character to the layout's frame length. A frame heard
    // twice alike keeps the doubts of both.
    void Add(std::u32string_view frame, std::span<const int> slots, bool title);
    // Nothing for a frame heard for sure, or never heard.
    std::optional<FrameDoubt> Find(std::u32string_view frame) const;
    // Adds every doubt `other` holds.
    void Merge(const FrameDoubts& other);
    bool Empty() const { return byFrame_.empty(); }

private:
    std::unordered_map<std::u32string, FrameDoubt> byFrame_;
};

}  // namespace orvens
