#pragma once
// SelectionBox: up to 32 pictures placed freely on a background, each selected or not, picked
// singly by a click or several at once with a rubber band. The band inverts the items it
// passes over and inverts back those it leaves again; the script reads and writes the choice
// as a bit mask and hears of every change through its procedure.

#include <array>
#include <cstdint>
#include <span>

#include "graphics/graphic_pool.h"
#include "script/object.h"
#include "ui/widget_host.h"

namespace qorse {

class Interpreter;
struct OperatorEntry;

inline constexpr int32_t kSelectionBoxItems = 32;

class SelectionBox final : public PoolWidget {
public:
    struct Item {
        int32_t x = 0;
        int32_t y = 0;
        int32_t graphic = -1;
        int32_t selected = 0;
    };

    int32_t GetWidth(const GraphicPool& pool) const override { return DoodadWidth(pool.GetDoodad(background)); }
    int32_t GetHeight(const GraphicPool& pool) const override { return DoodadHeight(pool.GetDoodad(background)); }
    int32_t GetState(const GraphicPool&) override { return redraw; }
    int Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) override;
    // Always 1.
    int OnMouse(const GraphicPool& pool, Interpreter* in, uint32_t message, int32_t x, int32_t y);
    // The side of an item's square for hit tests.
    int32_t ItemSide(const GraphicPool& pool, const Item& item) const;
    int32_t ItemAt(const GraphicPool& pool, int32_t x, int32_t y) const;
    // Applies the band between the corners and runs the procedure when it changed anything.
    void ApplyBand(const GraphicPool& pool, Interpreter* in, int32_t a, int32_t b, int32_t c, int32_t d);
    // The band's last change at the release, from the mask it held; the band has ended
    // before the procedure runs.
    void ApplyBandEnding(const GraphicPool& pool, Interpreter* in, uint32_t held, int32_t a, int32_t b,
                         int32_t c, int32_t d);
    // Inverts what entered or left the band; true when anything did.
    bool BandChanges(const GraphicPool& pool, int32_t a, int32_t b, int32_t c, int32_t d);
    uint32_t Mask() const;

    int32_t background = 0;
    int32_t selected_mark = 0;
    int32_t unselected_mark = 0;
    std::array<Item, kSelectionBoxItems> items{};
    int32_t count = 0;
    ScriptObject change_proc{};
    int32_t screen_x = 0, screen_y = 0;
    int32_t band_x = 0, band_y = 0;
    uint32_t band_mask = 0;
    int32_t redraw = 1;
    int32_t button_held = 0;
    int32_t mouse_item = -1;
};

std::span<const OperatorEntry> SelectionBoxOperators();

}  // namespace qorse
