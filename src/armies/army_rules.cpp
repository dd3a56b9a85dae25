// What MOVE_ARMY and ADD_UNIT do to armies: a garrison comes out of its container, the units
// outside the move's mask stay behind (back in the container they came from), a prisoner
// goes with the part that keeps it, and the moving army takes the path. The step in progress
// is left to finish: a new path continues from where the army stands.

#include <algorithm>
#include <span>
#include <memory>

#include "app/app.h"
#include "armies/army_kinds.h"
#include "armies/army_prisoners.h"
#include "armies/army_stealth.h"
#include "armies/unit_type.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// The army of an army sprite standing on the location; null when none.
Army* MapArmyAt(Map& map, int32_t location) {
    Sprite* s = map.SpriteAt(location, kSpriteArmy);
    return s ? static_cast<Army*>(s) : nullptr;
}

bool Suits(Map& map, int32_t location, int32_t player, int32_t unit_type) {
    Army* a = MapArmyAt(map, location);
    return !a || (a->owner == player && a->CanAcceptUnitType(unit_type));
}

// The nearest cell, ring by ring around the location and in a fixed order, whose army (if
// any) is the player's and can take the unit; the location itself when there is none.
int32_t NearestCellToAddUnit(Map& map, int32_t location, int32_t player, int32_t unit_type) {
    const int32_t w = map.Width(), h = map.Height();
    const int32_t x0 = location % w, y0 = location / w;
    const int32_t rings = std::max(w, h) / 2 + 1;
    for (int32_t r = 1; r <= rings; ++r)
        for (int32_t dy = -r; dy <= r; ++dy)
            for (int32_t dx = -r; dx <= r; ++dx) {
                if (std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) != r) continue;
                const int32_t l = map.LocationIndex(x0 + dx, y0 + dy);
                if (Suits(map, l, player, unit_type)) return l;
            }
    return location;
}

}  // namespace

int FixedArmies::ApplyPathOrder(Game& game, Army& army, const PathOrder& order) {
    const PathRequestHead& head = order.head;
    army.flags = (army.flags & ~kArmyMoveTakenOver) | (head.army_flags & kArmyMoveTakenOver);
    army.flags &= ~kArmyMoveCleared;
    army.ReleasePath();
    army.destination = head.target;
    army.destination_army = head.prisoner_mask != 0 ? -1 : head.target_army;
    // A new order of the computer player replaces the one the army carried, and a move that
    // found no way cancels its own.
    ComputerPlayersPart* ai = game.computer_players();
    const int32_t old_event = army.destination_event;
    army.destination_event = head.event_id;
    if (ai && old_event >= 0 && old_event != head.event_id) ai->NotifyOrderCancelled(army, old_event);
    const int32_t count = std::clamp(head.step_count, 0, kMoveArmyMaxSteps);
    if (count == 0) {
        if (ai && head.event_id >= 0) ai->NotifyOrderCancelled(army, head.event_id);
        return 0;
    }
    World* world = WorldOf(game);
    Map* map = world ? &world->map() : nullptr;
    if (!map) return 0;
    const std::span<const uint8_t> steps(order.steps.data(), static_cast<size_t>(count));
    const int32_t old_id = army.id;

    // A garrison comes out onto its container's cell under a new id; the units that stay
    // go back in below.
    const int32_t container_id = (army.flags & kArmyContainerBits) ? army.id : -1;
    if (container_id >= 0 && !army.LeaveContainer(army.location)) return 0;
    if (map->sprites.GetSprite(army.id) != &army) {
        platform::DebugOutput("MOVE_ARMY: the army is on no map\r\n");
        return 0;
    }
    const bool escorting = army.HasPrisonerArmy();
    Army* left = nullptr;
    if (army.CanMoveUnitsTo(head.unit_mask, steps)) {
        int32_t left_id = -1;
        if (army.Split(head.unit_mask, &left_id)) left = world->AsArmy(world->FindSprite(left_id, kSpriteArmy));
    }
    if (left) {
        army.ArrangeUnits();
        left->ArrangeUnits();
        if (!CanMoveStealthily(game, army))
            for (Army* a : {&army, left}) {
                a->flags &= ~kArmyMovingStealthily;
                a->hidden_from = 0;
            }
        if (container_id >= 0) left->ReturnInto(container_id);
    } else {
        army.UpdateGraphics();
    }
    if (army.location != head.start && map->ValidLocation(head.start)) map->MoveSprite(&army, army.location, head.start);
    if (!army.SetPath(steps)) return 0;
    army.attack_countdown = 0;
    army.flags |= kArmyMoving;
    army.PlanFlightAltitude();

    if (head.prisoner_mask != 0) {
        // The target's units of the mask are taken prisoner by this army.
        if (Army* target = game.FindArmy(head.target_army, kFindWriteScope)) {
            int32_t rest = -1;
            if (target->MaskCoversAllUnits(head.prisoner_mask) || target->Split(head.prisoner_mask, &rest))
                SendPrisonerEscort(game, target->id, army.id);
        }
    } else if (escorting && left) {
        // The prisoner walks with the part that stays unless that part holds a ship.
        const int32_t prisoner_id = army.prisoner;
        army.FreePrisoner();
        left->prisoner = -1;
        Army* keeper = left->CountShips() > 0 ? &army : left;
        if (Army* p = world->AsArmy(world->FindSprite(prisoner_id, kSpriteArmy))) {
            p->BecomePrisonerOf(keeper);
            if (ComputerPlayersPart* brains = game.computer_players()) brains->RemoveChampionBrains(*p, ~0u);
            keeper->prisoner = prisoner_id;
        }
        for (Army* a : {&army, left}) a->movement_classes = a->MovementMaskOfUnits(0xffffffffu);
    }
    // An army that was to merge with this one at its destination follows its new id.
    if (army.id != old_id && head.target_army >= 0)
        if (Army* t = game.FindArmy(head.target_army, kFindWriteScope | kFindLookOnly);
            t && (t->flags & kArmyMergeAtDestination) && t->destination_army == old_id)
            t->destination_army = army.id;
    army.repeat_countdown = 0;
    return 1;
}

bool Army::CanMoveUnitsTo(uint32_t mask, std::span<const uint8_t> steps) const {
    const UnitTypeTable* t = Types();
    Map* map = GetMap();
    if (CountShips() == 0 || steps.size() <= 1 || !map || !t) return true;
    const int32_t cell = map->Neighbour(location, steps[0]);
    if (!map->ValidLocation(cell)) return true;
    const uint32_t classes = map->MovementClasses(cell);
    bool ship = false, all_water = true, all_air = true, any_land = false;
    for (int32_t i = 0; i < unit_count && i < 32; ++i) {
        if (!(mask & (1u << i))) continue;
        const Unit& u = units[static_cast<size_t>(i)];
        ship = ship || u.IsShip(t);
        all_water = all_water && u.IsWaterUnit(t);
        all_air = all_air && u.IsAirUnit(t);
        any_land = any_land || u.IsLandUnit(t);
    }
    // Onto open water a part without a ship must swim or fly; a part with one carries its
    // land units.
    if ((classes & kMoveWater) && !(classes & kMoveLand)) return ship || all_water || all_air || !any_land;
    if ((classes & kMoveLand) && !(classes & kMoveWater)) return !ship;
    return true;
}

namespace {

constexpr int kSelectArmySlot = 1;
constexpr int32_t kMostChampionsInBattle = 3;
constexpr int32_t kMostTroopsInBattle = 9;

bool InCombatView(const Game& game) {
    const App* app = game.app();
    return app && app->LocalSelection().view_mode == kCombatScreen;
}

// A unit made from the type for the army, with the serial number of the view (the battle's in
// a battle); both counters advance only for a unit made. False, nothing kept, otherwise.
bool MakeUnit(Game& game, const Army& army, int32_t unit_type, Unit* unit) {
    const bool combat = InCombatView(game);
    unit->unique_id = combat ? game.CombatUnitSerial : game.WorldUnitSerial;
    if (!unit->InitFromType(army.MakeUnitContext(kArmyWrittenVersion), unit_type, kUnitRatingStale)) {
        unit->Destroy();
        return false;
    }
    game.WorldUnitSerial = static_cast<int32_t>(static_cast<uint32_t>(game.WorldUnitSerial) + 1u);
    if (combat) game.CombatUnitSerial = static_cast<int32_t>(static_cast<uint32_t>(game.CombatUnitSerial) + 1u);
    return true;
}

// The index of the unit of the serial number, -1 when the army holds none.
int32_t IndexOfSerial(const Army& army, int32_t serial) {
    for (int32_t i = 0; i < army.unit_count; ++i)
        if (army.units[static_cast<size_t>(i)].unique_id == serial) return i;
    return -1;
}

// Whether the side's roster takes one more unit of the type: a ship that may only sail
// never joins a battle under way, at most three champions and nine other troops, fifteen
// in all.
bool SideHasRoomFor(const Army& side, int32_t unit_type, const UnitTypeTable* t) {
    Unit probe;
    probe.type = unit_type;
    const UnitType* type = probe.GetType(t);
    if (!type) return false;
    const bool sails_only =
        type->HasFlag(kUnitTypeWater) && !type->HasFlag(kUnitTypeLand) && !type->HasFlag(kUnitTypeAir);
    if (sails_only && type->carrying_capacity > 0) return false;
    if (side.unit_count >= kMaxUnits) return false;
    int32_t champions = 0, troops = 0;
    for (int32_t i = 0; i < side.unit_count; ++i) {
        const Unit& u = side.units[static_cast<size_t>(i)];
        if (u.GetTypeChampionType(t) >= 0)
            ++champions;
        else if (!u.IsShip(t))
            ++troops;
    }
    return probe.GetTypeChampionType(t) >= 0 ? champions < kMostChampionsInBattle : troops < kMostTroopsInBattle;
}

}  // namespace

int FixedArmies::AddCombatFigure(Game& game, Map& map, int32_t location, int32_t player, int32_t unit_type,
                                 int32_t facing, int32_t roster_slot, int32_t* army_id, int32_t* unit_index) {
    Army* side = nullptr;
    for (int s = 0; s < 2 && !side; ++s)
        if (armies_[static_cast<size_t>(s)].owner == player) side = &armies_[static_cast<size_t>(s)];
    if (!side) return 0;
    if (roster_slot >= kMaxUnits) return 0;
    if (roster_slot < 0 && !SideHasRoomFor(*side, unit_type, &unit_types)) return 0;
    auto figure = std::make_unique<Army>(player);
    figure->list = &map.sprites;
    Unit unit;
    if (!MakeUnit(game, *figure, unit_type, &unit)) return 0;
    if (figure->AddUnit(unit) < 0) {
        unit.Destroy();
        return 0;
    }
    figure->drawn_unit = 0;
    figure->movement_classes = figure->MovementMaskOfUnits(0xffffffffu);
    const int32_t free_cell = map.FindNearestFreeCell(location, figure->movement_classes);
    if (free_cell >= 0) location = free_cell;
    figure->location = location;
    figure->destination = location;
    Army* placed = figure.get();
    const int32_t id = map.AddSprite(placed, location);
    if (id < 0) {
        platform::DebugOutput("AddSprite failed (army)\r\n");
        return 0;  // the figure and its unit go with it
    }
    static_cast<void>(figure.release());  // the sprite list holds it now
    *army_id = id;
    *unit_index = 0;
    if (facing >= 0 && facing <= 7) placed->SetArmyFacing(facing);
    // The side's record reads its figures by their slots: a new one is appended to it.
    if (roster_slot < 0) {
        roster_slot = side->unit_count;
        side->units[static_cast<size_t>(roster_slot)] = placed->units[0].PlainCopy();
        ++side->unit_count;
    }
    placed->combat_slot = static_cast<uint8_t>(roster_slot);
    App* app = game.app();
    if (app && side->owner == app->LocalSelection().player) {
        app->Rules().Clear(*app, app->LocalSelection());
        const ScriptObject proc = app->UserProcTable[kSelectArmySlot];
        if (!proc.is_null() && app->interpreter) app->interpreter->Execute(proc);
    }
    return 1;
}

int FixedArmies::AddUnitOnMap(Game& game, int32_t x, int32_t y, int32_t player, int32_t unit_type, int32_t facing,
                              int32_t roster_slot, int32_t* army_id, int32_t* unit_index) {
    World* world = WorldOf(game);
    Map* map = world ? &world->map() : nullptr;
    if (!map || map->LocationCount() <= 0 || !game.GetPlayer(player)) return 0;
    int32_t location = map->LocationIndex(x, y);
    if (InCombatView(game))
        return AddCombatFigure(game, *map, location, player, unit_type, facing, roster_slot, army_id, unit_index);
    if (!Suits(*map, location, player, unit_type)) location = NearestCellToAddUnit(*map, location, player, unit_type);
    Army* army = MapArmyAt(*map, location);
    const bool made_here = !army;
    if (!army) {
        auto made = std::make_unique<Army>(player);
        const int32_t id = map->AddSprite(made.get(), location);
        if (id < 0) {
            platform::DebugOutput("AddSprite failed (army)\r\n");
            return 0;
        }
        army = made.release();
        army->destination = location;
        *army_id = id;
    } else {
        *army_id = army->id;
    }
    Unit unit;
    // A champion type of several figures gives a unit the army cannot take: it is freed.
    if (!MakeUnit(game, *army, unit_type, &unit)) {
        // The army made for the unit would stand on the map without any.
        if (made_here) DeleteArmy(game, army->id);
        return 0;
    }
    const int32_t serial = unit.unique_id;
    if (army->AddUnit(unit) < 0) {
        unit.Destroy();
        return 0;
    }
    if (facing >= 0 && facing <= 7) army->SetArmyFacing(facing);
    // The units take their group order; the index given back follows the new unit.
    army->ArrangeUnits();
    *unit_index = IndexOfSerial(*army, serial);
    return 1;
}

int FixedArmies::AddSpriteUnit(Game& game, Army& army, int32_t unit_type, int32_t* unit_index) {
    *unit_index = -1;
    if (!army.CanAcceptUnitType(unit_type)) return 0;
    Unit unit;
    if (!MakeUnit(game, army, unit_type, &unit)) return 0;
    const int32_t serial = unit.unique_id;
    if (army.AddUnit(unit) < 0) {
        unit.Destroy();
        return 0;
    }
    army.UpdateGraphics();
    army.ArrangeUnits();
    *unit_index = IndexOfSerial(army, serial);
    return 1;
}

}  // namespace qorse
