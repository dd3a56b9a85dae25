/*
 * Stamps a faith's skull onto a picture at nine fixed places, copying it from a strip lower down
 * on the same picture. A script can ask for one faith directly, or have the end-of-turn callback
 * choose the picture slot and then get the skulls of the players who qualify. Both ways end in the
 * same drawing routine, which ignores faiths and slots it cannot use.
 */
#include "graphics/faith_skulls.h"

#include <array>

#include "app/app.h"
#include "graphics/graphic_page.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

constexpr int32_t kSkullSide = 18;
constexpr int32_t kSkullRow = 274;
constexpr int kFaiths = 8;
// These three tables are indexed by faith: the skull's left edge in the strip, then its position
// within the first place. Faith 3 is cut from (124, 274) and lands first at (69, 38), then 94 to
// the right at (163, 38).
constexpr std::array<int32_t, kFaiths> kSkullX = {88, 160, 196, 124, 214, 142, 106, 178};
constexpr std::array<int32_t, kFaiths> kBaseX = {37, 37, 5, 69, 15, 60, 60, 15};
constexpr std::array<int32_t, kFaiths> kBaseY = {6, 70, 38, 38, 15, 60, 15, 60};
struct Offset {
    int32_t dx, dy;
};
// Two rows of four places, 94 apart across and 108 down, and a ninth under the last column.
constexpr std::array<Offset, 9> kPlaces = {{
    {0, 0}, {94, 0}, {188, 0}, {282, 0}, {0, 108}, {94, 108}, {188, 108}, {282, 108}, {282, 216},
}};
constexpr int kResetEndOfTurnSlot = 1;  // `reset_eoturn_callback`

void op_showskull(Interpreter& in) {
    int32_t faith, slot;
    if (!PopInts(in, faith, slot)) return;
    if (GraphicPool* pool = PoolOrNull(in)) DrawFaithSkulls(*pool, faith, slot);
}

// The picture's skulls again: the procedure names the picture slot, and every player who
// is neither active nor sworn to another shows his faith's skull there.
void op_reseteoturn(Interpreter& in) {
    App* app = HostOf(in);
    if (!app) return;
    // The callback must leave the slot number on the stack for the pop below; without it nothing
    // is drawn and the dialogs are not refreshed.
    in.ExecuteChecked(app->game.CallbackSlots[kResetEndOfTurnSlot], 1);
    int32_t slot;
    if (!in.PopInt(&slot)) return;
    if (GraphicPool* pool = PoolOrNull(in)) {
        for (const Player& p : app->game.Players)
            if (!(p.flags & (kPlayerActive | kPlayerSwornFealty))) DrawFaithSkulls(*pool, p.faith, slot);
    }
    if (app->services.display) app->services.display->RedrawDialogs(true);
}

constexpr OperatorEntry kFaithSkullOperators[] = {
    {"showskull", op_showskull},
    {"reseteoturn", op_reseteoturn},
};

}  // namespace

void DrawFaithSkulls(GraphicPool& pool, int32_t faith, int32_t slot) {
    // Players without a faith carry -1; there is no skull for them.
    if (faith < 0 || faith >= kFaiths) return;
    GraphicPage* page = pool.GetPage(slot);
    if (!page) return;
    const size_t f = static_cast<size_t>(faith);
    // Source and target are the same page. The strip covers x 88 to 231 from y 274 down, while the
    // ninth place starts at x 287 and the others end above y 196, so drawing leaves the strip
    // intact for later calls.
    const Doodad skull(page, kSkullX[f], kSkullRow, kSkullSide, kSkullSide);
    for (const Offset& at : kPlaces) page->DrawDoodadTransparent(skull, kBaseX[f] + at.dx, kBaseY[f] + at.dy, 0);
}

std::span<const OperatorEntry> FaithSkullOperators() { return kFaithSkullOperators; }

}  // namespace qorse
