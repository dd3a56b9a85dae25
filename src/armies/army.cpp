#include "armies/army.h"

#include <utility>

#include "app/app.h"
#include "game/game.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kLocationScreen = 4;

Game* GameOfArmy(const Army& army) {
    Map* map = army.GetMap();
    World* world = map ? map->world() : nullptr;
    return world ? &world->game() : nullptr;
}

}  // namespace

int Army::Save(RecordWriter& out) {
    SaveBase(out);
    out.WriteI32(owner);
    return 1;
}

int Army::Load(RecordReader& in) {
    if (!LoadBase(in)) return 0;
    int32_t o;
    if (!in.ReadI32(&o)) return 0;
    // An owner that names no player would index the player table later.
    if (o < -1 || o > 15) return 0;
    owner = o;
    return 1;
}

int32_t Army::AddUnit(const Unit& unit) {
    if (unit_count >= kMaxUnits) return -1;
    units[static_cast<size_t>(unit_count)] = unit;
    return unit_count++;
}

void Army::DetachUnits(int32_t) {
    unit_count = 0;
    path_position = -1;
    path.clear();
    prisoner_id = -1;
}

void Army::Stop() {
    destination = -1;
    merge_target = -1;
    pending_event = -1;
    path.clear();
    path_position = -1;
    step_progress = 0;
    flags &= ~(kArmyMoving | kArmyThinking);
}

int Army::IsInCombat() const {
    if (owner < 0 || owner > 15) return 1;
    Game* game = GameOfArmy(*this);
    if (!game) return 0;
    const App* app = game->app();
    if (app && app->LocalSelection().view_mode == kLocationScreen) return 1;
    const Player* p = game->GetPlayer(owner);
    return p && (p->flags & (kPlayerAttackingSide | kPlayerDefendingSide)) ? 1 : 0;
}

int Army::CanEnterCellAt(int32_t location) const {
    if (!IsInCombat()) return 1;
    const Map* map = GetMap();
    const Army* there = map ? map->ArmyAt(location) : nullptr;
    return there && there != this ? 0 : 1;
}

void Army::CopyUnitsTo(Army& other, uint32_t mask) const {
    other.type = type;
    other.location = location;
    other.id = id;
    other.flags = flags;
    other.repeat_countdown = repeat_countdown;
    other.pending_action = pending_action;
    other.owner = owner;
    other.facing = facing;
    // The movement mask is recomputed from the units by the armies subsystem; until it
    // exists the copy moves as its original does.
    other.movement_mask = movement_mask;
    other.path_position = -1;
    other.path.clear();
    other.step_progress = 0;
    other.destination = destination;
    other.merge_target = merge_target;
    other.order_id = order_id;
    other.pending_event = pending_event;
    other.prisoner_id = prisoner_id;
    other.escort_id = escort_id;
    other.units.fill(Unit{});
    other.unit_count = 0;
    for (int32_t i = 0; i < unit_count; ++i)
        if (mask & (1u << i)) other.units[static_cast<size_t>(other.unit_count++)] = units[static_cast<size_t>(i)];
    other.current_unit = current_unit < other.unit_count ? current_unit : 0;
    other.next = nullptr;
    other.list = nullptr;
}

int Army::SwapUnits(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= unit_count || b >= unit_count) return 0;
    std::swap(units[static_cast<size_t>(a)], units[static_cast<size_t>(b)]);
    return 1;
}

int Army::SwapChampions(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= unit_count || b >= unit_count) return 0;
    if (!units[static_cast<size_t>(a)].HasChampionRecord() || !units[static_cast<size_t>(b)].HasChampionRecord())
        return 0;
    std::swap(units[static_cast<size_t>(a)], units[static_cast<size_t>(b)]);
    return 1;
}

int Army::MoveUnitToChampion(int32_t unit, int32_t champion) {
    if (unit < 0 || champion < 0 || unit >= unit_count || champion >= unit_count) return 0;
    return units[static_cast<size_t>(champion)].HasChampionRecord() ? 1 : 0;
}

void Army::RemoveUnits(uint32_t mask) {
    int32_t kept = 0;
    for (int32_t i = 0; i < unit_count; ++i) {
        if (i < 32 && (mask & (1u << i))) continue;
        units[static_cast<size_t>(kept++)] = units[static_cast<size_t>(i)];
    }
    for (int32_t i = kept; i < unit_count; ++i) units[static_cast<size_t>(i)] = Unit{};
    unit_count = kept;
}

void Army::Clear() {
    units.fill(Unit{});
    unit_count = 0;
}

}  // namespace qorse
