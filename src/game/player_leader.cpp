// The player's leader and heirs: finding the leader among the armies, taking over the
// leader's type, the SET_LEADER message that moves the leader mark on every computer, an
// heir raised to leader, and the walk over the heirs; and a computer player's play of a
// battle started again.
//
// Armies and units are reached by sprite id through the world part, and looked up again
// after anything that may have changed them: a script procedure run for an heir may move,
// merge or remove armies.

#include "app/app.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

constexpr int32_t kArmySpriteType = 0;
constexpr int32_t kCitySpriteType = 3;

}  // namespace

void FindLeader(Game& game, Player& p, int32_t* army_id, int32_t* unit_index) {
    *army_id = -1;
    *unit_index = -1;
    WorldPart* world = game.world();
    if (!world) return;
    auto take_leader_of = [&](int32_t army) {
        ArmyFacts f;
        if (!world->GetArmyFacts(army, &f) || f.owner != p.index) return false;
        for (int32_t u = 0; u < f.unit_count; ++u) {
            UnitFacts unit;
            if (!world->GetUnitFacts(army, u, &unit) || !unit.leader) continue;
            *army_id = army;
            *unit_index = u;
            p.leader_type = unit.champion_type;
            p.leader_unit_type = unit.type;
            return true;
        }
        return false;
    };
    // The army it was last found in is the likely place; the walk finds a leader that moved.
    if (take_leader_of(p.leader_army)) return;
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) {
        if (take_leader_of(id)) {
            p.leader_army = id;
            return;
        }
    }
}

int SetLeaderUnitType(Game& game, Player& p, int32_t unit_type, bool network_game) {
    if (unit_type < 0) {
        if (!network_game) return 0;
        p.leader_unit_type = unit_type;
        return 1;
    }
    // A type is known only through the table: without one, no type is.
    ArmiesPart* armies = game.armies();
    const int32_t count = armies ? armies->UnitTypeCount() : -1;
    UnitTypeFacts t;
    if (count < 0 || unit_type >= count || !armies->GetUnitType(unit_type, &t)) return 0;
    p.leader_unit_type = unit_type;
    p.leader_type = t.special;
    p.faith = t.faith;
    p.race = t.race;
    return 1;
}

void SetLeaderFromUnit(Game& game, Player& p, int32_t army_id, int32_t unit_index) {
    WorldPart* world = game.world();
    UnitFacts unit;
    if (!world || !world->GetUnitFacts(army_id, unit_index, &unit)) return;
    p.leader_type = unit.champion_type;
    p.leader_unit_type = unit.type;
    ArmiesPart* armies = game.armies();
    UnitTypeFacts t;
    if (armies && unit.type >= 0 && armies->GetUnitType(unit.type, &t)) {
        p.race = t.race;
        p.faith = t.faith;
    } else {
        platform::DebugOutput("Unknown leader type\r\n");
    }
}

int SetHeirAsLeader(Game& game, Player& p, int32_t army_id, int32_t unit_index) {
    WorldPart* world = game.world();
    ArmyFacts f;
    UnitFacts unit;
    if (!world || !world->GetArmyFacts(army_id, &f) || unit_index < 0 || unit_index >= f.unit_count ||
        !world->GetUnitFacts(army_id, unit_index, &unit) || !unit.heir)
        return 0;
    int32_t leader_army_id, leader_unit;
    FindLeader(game, p, &leader_army_id, &leader_unit);
    if (leader_army_id >= 0) {
        world->SetUnitLeader(leader_army_id, leader_unit, false);
        world->SetUnitHeir(leader_army_id, leader_unit, true);
    }
    world->SetUnitHeir(army_id, unit_index, false);
    world->SetUnitLeader(army_id, unit_index, true);
    return 1;
}

void EnumHeirs(Game& game, Player& p, Interpreter& in, ScriptObject proc) {
    WorldPart* world = game.world();
    if (!world) return;
    for (int32_t army = world->NextArmyId(-1); army >= 0; army = world->NextArmyId(army)) {
        for (int32_t u = 0;; ++u) {
            // Read again before every unit: the last call may have changed the army's units,
            // its owner, or removed it.
            ArmyFacts f;
            if (!world->GetArmyFacts(army, &f) || f.owner != p.index || f.prisoner || u >= f.unit_count) break;
            UnitFacts unit;
            if (!world->GetUnitFacts(army, u, &unit) || !unit.heir) continue;
            in.PushInt(army);
            in.PushInt(u);
            in.Execute(proc);
            if (in.LoopShouldEnd() || in.stop_flag) return;
        }
    }
}

void Game::OnSetLeader(int32_t sprite_id, int32_t unit_index) {
    WorldPart* world = parts_.world.get();
    if (!world) return;
    const bool is_army = FindSprite(sprite_id, kArmySpriteType) != nullptr;
    if (!is_army && !FindSprite(sprite_id, kCitySpriteType)) return;
    int32_t owner = -1;
    int32_t new_leader = unit_index;
    ArmyFacts army;
    if (is_army) {
        if (!world->GetArmyFacts(sprite_id, &army) || unit_index < 0 || unit_index >= army.unit_count) return;
        owner = army.owner;
    } else {
        CityFacts city;
        if (!world->GetCityFacts(sprite_id, &city)) return;
        owner = city.owner;
        // A city's leader is its army's current unit; a city without one has none to mark,
        // and then the old leader keeps its mark.
        if (!world->GetArmyFacts(sprite_id, &army) || army.current_unit < 0) return;
        new_leader = army.current_unit;
    }
    Player* p = GetPlayer(owner);
    if (!p) return;
    // The old mark goes from the unit the search found, wherever its army is held, so that
    // the player is never left with two leaders.
    int32_t old_army, old_unit;
    FindLeader(*this, *p, &old_army, &old_unit);
    if (old_army >= 0) world->SetUnitLeader(old_army, old_unit, false);
    if (!world->SetUnitLeader(sprite_id, new_leader, true)) return;
    SetLeaderFromUnit(*this, *p, sprite_id, new_leader);
}


}  // namespace qorse
