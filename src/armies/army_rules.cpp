// What MOVE_ARMY and ADD_UNIT do to armies, in the least form the game-core messages need
// until splitting off moving units, leaving containers and the combat screen's sides come.
// The step in progress is left to finish: a new path continues from where the army stands.

#include <algorithm>
#include <span>
#include <memory>

#include "armies/army_kinds.h"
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
    // Leaving a city, building or terrain sprite and splitting off the units outside the
    // mask come with the armies subsystem; until then only an army on the map moves.
    if (!map || (army.flags & kArmyContainerBits) || map->sprites.GetSprite(army.id) != &army) {
        platform::DebugOutput("MOVE_ARMY: only an army standing on the map can move yet\r\n");
        return 0;
    }
    if (army.location != head.start && map->ValidLocation(head.start)) map->MoveSprite(&army, army.location, head.start);
    if (!army.SetPath(std::span<const uint8_t>(order.steps.data(), static_cast<size_t>(count)))) return 0;
    army.attack_countdown = 0;
    army.flags |= kArmyMoving;
    army.PlanFlightAltitude();
    return 1;
}

int FixedArmies::AddUnitOnMap(Game& game, int32_t x, int32_t y, int32_t player, int32_t unit_type, int32_t facing,
                              int32_t* army_id, int32_t* unit_index) {
    World* world = WorldOf(game);
    Map* map = world ? &world->map() : nullptr;
    if (!map || map->LocationCount() <= 0 || !game.GetPlayer(player)) return 0;
    int32_t location = map->LocationIndex(x, y);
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
    unit.unique_id = game.WorldUnitSerial;
    game.WorldUnitSerial = static_cast<int32_t>(static_cast<uint32_t>(game.WorldUnitSerial) + 1u);
    // A champion type of several figures gives a unit the army cannot take: it is freed.
    if (!unit.InitFromType(army->MakeUnitContext(kArmyWrittenVersion), unit_type, kUnitRatingStale)) {
        unit.Destroy();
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
    for (int32_t i = 0; i < army->unit_count; ++i)
        if (army->units[static_cast<size_t>(i)].unique_id == serial) *unit_index = i;
    return 1;
}

}  // namespace qorse
