#pragma once
// BarGraph: an amount against a maximum, cut into equal segments drawn as separate bars side
// by side inside a frame picture. The amount is the script's number, or what an amount
// procedure answers each time the graph is asked; a procedure that fails once is replaced by
// the last amount for good, after a message box says so.

#include <cstdint>
#include <span>

#include "graphics/graphic_pool.h"
#include "script/object.h"

namespace qorse {

class Interpreter;
struct OperatorEntry;

inline constexpr int32_t kBarGraphHidden = -99;
inline constexpr uint32_t kBarGraphVertical = 1;

class BarGraph final : public PoolWidget {
public:
    int32_t GetWidth(const GraphicPool& pool) const override { return DoodadSize(pool, true); }
    int32_t GetHeight(const GraphicPool& pool) const override { return DoodadSize(pool, false); }
    // `BarGraph::UpdateAmount`: 1 when the procedure's amount differs from the last drawn.
    int32_t GetState(const GraphicPool& pool) override;
    int Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) override;
    // The given amount becomes the graph's, and is drawn without asking the procedure.
    int DrawShowing(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y, int32_t shown) override {
        amount = shown;
        DrawAmount(pool, page, x, y);
        return 1;
    }
    // Draws the bars for this amount, without asking the procedure.
    void DrawAmount(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y);

    int32_t frame = -1;
    int32_t border = 0;
    int32_t bar = -1;
    int32_t spare = -1;
    int32_t amount = 0;
    int32_t maximum = 0;
    uint32_t flags = 0;
    int32_t segments = 1;
    ScriptObject amount_proc{};
    int32_t last_amount = 0;

private:
    int32_t DoodadSize(const GraphicPool& pool, bool width) const;
};

// The program's bar-graph updating switch (`updatebargraphs`, kept by the interface): while
// it is off no amount procedure runs. On without an interface.
bool BarGraphsUpdating(const GraphicPool& pool);

std::span<const OperatorEntry> BarGraphOperators();

}  // namespace qorse
