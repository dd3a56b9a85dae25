#pragma once
// Slider: a bar cut into one to six segments by up to five thumbs that the player drags.
// Each segment has a value and the values always add up to the same total: a thumb moves
// value from the segments on one side of it to those on the other, pushing its neighbours
// when the segment between them runs out. The script hears of every press, drag step and
// release through its change procedure (message, 1 thumb / 0 segment, index).
//
// The layout is kept in screen positions along the bar (the boundaries) and is computed
// again whenever the slider is drawn somewhere else on the screen.

#include <array>
#include <cstdint>
#include <span>

#include "graphics/graphic_pool.h"
#include "script/object.h"

namespace qorse {

class Interpreter;
struct OperatorEntry;

inline constexpr int32_t kSliderMaxThumbs = 5;
inline constexpr int32_t kSliderSegments = 6;
inline constexpr uint32_t kSliderVertical = 1;

class Slider final : public PoolWidget {
public:
    int32_t GetWidth(const GraphicPool& pool) const override;
    int32_t GetHeight(const GraphicPool& pool) const override;
    int32_t GetState(const GraphicPool&) override { return 0; }
    int Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) override;

    void Layout(const GraphicPool& pool, int32_t ox, int32_t oy);
    // Thumb and segment under a screen point; -1 none.
    int32_t ThumbAt(const GraphicPool& pool, int32_t x, int32_t y) const;
    int32_t SegmentAt(const GraphicPool& pool, int32_t x, int32_t y) const;
    // Moves the dragged thumb toward the point; false when it cannot move.
    bool MoveThumb(const GraphicPool& pool, int32_t x, int32_t y);
    // Always 1: the item is redrawn after every message.
    int OnMouse(const GraphicPool& pool, Interpreter* in, uint32_t message, int32_t x, int32_t y);
    void PlaceThumbs(const GraphicPool& pool);

    int32_t thumbs = 0;
    XYWH bar;
    std::array<int32_t, kSliderSegments> values{100, 100, 100, 100, 100, 100};
    int32_t background = -1;
    int32_t thumb = -1;
    std::array<int32_t, kSliderSegments> fills{-1, -1, -1, -1, -1, -1};
    std::array<int32_t, kSliderSegments> markers{-1, -1, -1, -1, -1, -1};
    ScriptObject change_proc{};
    double scale = 0;
    std::array<int32_t, kSliderSegments> marker_along{};
    std::array<int32_t, kSliderSegments> marker_cross{};
    int32_t thumb_along = 0;
    int32_t thumb_cross = 0;
    std::array<int32_t, kSliderSegments + 1> boundaries{};
    int32_t total = 0;
    int32_t dragged = -1;
    uint32_t flags = 0;
    std::array<PoolRect, kSliderSegments> segment_rects{};
    std::array<int32_t, kSliderSegments> marker_positions{};
    int32_t origin_x = 0, origin_y = 0;
    bool laid_out = false;

private:
    bool vertical() const { return (flags & kSliderVertical) != 0; }
    void Notify(Interpreter* in, int32_t message, int32_t kind, int32_t index);
};

std::span<const OperatorEntry> SliderOperators();

}  // namespace qorse
