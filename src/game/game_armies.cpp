// The game core's rules for armies: path requests through the find-move service, the paths
// that MOVE_ARMY gives, stopping, adding and exchanging units. The army's own changes are the
// armies part's; the Game finds the army, decides and keeps its own counters.

#include <cstdio>

#include "app/app.h"
#include "game/game.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

constexpr uint32_t kThinking = 0x2;
constexpr uint32_t kMoving = 0x10;
constexpr uint32_t kLongMove = 0x40;
constexpr uint32_t kConfused = 0x80;
constexpr int kArmyChangedSlot = 6;

}  // namespace

// ---- path requests ----

void Game::StartFindMoveThread() {
    if (parts_.find_move) parts_.find_move->StartThread();
}

void Game::StopFindMoveThread() {
    if (parts_.find_move) parts_.find_move->StopThread();
}

void Game::FlushFindMove() {
    if (parts_.find_move) parts_.find_move->Flush();
}

int Game::QueueFindMove(const PathRequestHead* head, uint32_t mode) {
    return parts_.find_move ? parts_.find_move->QueueFindMove(head, mode) : 0;
}

int Game::HandleFindMove(const PathRequestHead& head, uint32_t mode) {
    return parts_.find_move ? parts_.find_move->HandleFindMove(head, mode) : 0;
}

void Game::DeliverFindMoveResults() {
    if (parts_.find_move) parts_.find_move->DeliverResults();
}

// ---- MOVE_ARMY and STOP_ARMY ----

int Game::OnMoveArmy(const PathOrder& order) {
    Army* army = FindArmy(order.head.army, kFindWriteScope);
    ArmiesPart* armies = parts_.armies.get();
    if (!army || !armies) return 0;
    ActionThisTick = 1;
    if (!armies->ApplyPathOrder(*this, *army, order)) return 0;
    ActionThisTick = 1;
    // The interface's selection and the centring on the moving army belong to the interface
    // subsystem; the army-changed procedure runs here.
    App* app = app_;
    // A garrison that came out moves under its new id.
    if (app && app->services.ui) app->services.ui->OnArmyMoved(parts_.world ? parts_.world->ArmyIdOf(army) : order.head.army);
    if (app && app->interpreter && armies->OwnerOf(*army) == app->CurrentSelection) {
        const ScriptObject proc = app->UserProcTable[kArmyChangedSlot];
        if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
    }
    return 1;
}

void Game::OnStopArmy(int32_t id) {
    Army* army = FindArmy(id, kFindWriteScope);
    if (!army || !parts_.armies) {
        platform::DebugOutput("msg_StopArmy: no army\r\n");
        return;
    }
    parts_.armies->StopArmy(*army);
}

int Game::MoveArmy(int32_t id, uint32_t unit_mask, int32_t x, int32_t y, int32_t long_move) {
    Army* army = FindArmy(id, kFindSpriteArmy);
    ArmiesPart* armies = parts_.armies.get();
    if (!army || !armies || !parts_.world) return 0;
    const uint32_t flags = armies->FlagsOf(*army);
    if (!armies->IsInCombat(*army) && (flags & (kThinking | kMoving))) return 0;
    armies->SetFlags(*army, flags | kThinking);
    PathOrder order;
    order.head.army = id;
    order.head.target_army = -1;
    order.head.unit_mask = unit_mask;
    order.head.event_id = -1;
    order.head.target = parts_.world->CellLocation(x, y);
    order.head.start = armies->LocationOf(*army);
    if (!parts_.find_move || !parts_.find_move->PlanMove(order, x, y)) {
        platform::DebugOutput("FindMove failed\r\n");
        armies->SetFlags(*army, (armies->FlagsOf(*army) & ~kThinking) | kConfused);
        return 0;
    }
    armies->SetFlags(*army, armies->FlagsOf(*army) & ~kConfused);
    order.head.army_flags = long_move ? kLongMove : 0;
    return SendMoveArmy(order);
}

// ---- units ----

void Game::OnAddUnit(int32_t x, int32_t y, int32_t player, int32_t unit_type, int32_t facing) {
    int32_t army = -1, index = -1;
    AddUnit(x, y, player, unit_type, facing, &army, &index);
}

int Game::AddUnit(int32_t x, int32_t y, int32_t player, int32_t unit_type, int32_t facing, int32_t* army_id,
                  int32_t* unit_index, int32_t roster_slot) {
    *army_id = -1;
    *unit_index = -1;
    ArmiesPart* armies = parts_.armies.get();
    const int32_t count = armies ? armies->UnitTypeCount() : -1;
    if (unit_type < 0 || unit_type >= count) return 0;
    if (!armies->AddUnitOnMap(*this, x, y, player, unit_type, facing, roster_slot, army_id, unit_index)) {
        *army_id = -1;  // a failed add names no army, even one that was already there
        *unit_index = -1;
        return 0;
    }
    if (Player* p = GetPlayer(player)) p->flags |= kPlayerPredictionStale;
    return 1;
}

void Game::OnSwitchUnits(int32_t id, int32_t a, int32_t b) {
    if (Army* army = FindArmy(id, kFindWriteScope); army && parts_.armies) parts_.armies->SwapUnits(*army, a, b);
}

void Game::OnSwitchCommanders(int32_t id, int32_t a, int32_t b) {
    if (Army* army = FindArmy(id, kFindWriteScope); army && parts_.armies) parts_.armies->SwapChampions(*army, a, b);
}

void Game::OnSetUnitCommander(int32_t id, int32_t unit, int32_t champion) {
    if (Army* army = FindArmy(id, kFindWriteScope); army && parts_.armies)
        parts_.armies->MoveUnitToChampion(*army, unit, champion);
}

}  // namespace qorse
