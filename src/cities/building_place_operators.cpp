// The operators that place buildings and walk their hierarchy: adding buildings, children
// and satellites, destroying, parents and capitols, control, the child offsets, and armies
// entering and leaving.

#include "cities/building_operators.h"

#include <algorithm>
#include <array>

#include "cities/building_messages.h"
#include "cities/building_operator_support.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"

namespace qorse {

namespace {

using namespace building_operators;

// x y owner race faith type level ->
void op_addbuilding(Interpreter& in) {
    // The operands are popped into these names in the order of the stack comment above, so `level`
    // is the one on top of the stack. If the pop fails, nothing is sent.
    int32_t x, y, owner, race, faith, type_, level;
    if (!PopInts(in, x, y, owner, race, faith, type_, level)) return;
    // The Building exists only to fill in a block: it gets no rules and -1 for both capitols and
    // the parent, and only `made.block` goes on to SendAddBuilding.
    const Building made(nullptr, owner, race, faith, type_, level, -1, -1, -1);
    SendAddBuilding(HostOf(in), x, y, made.block);
}

// parent type x y ->
void op_addchildbuilding(Interpreter& in) {
    int32_t parent, type_, x, y;
    if (!PopInts(in, parent, type_, x, y)) return;
    BuildingBlock b;
    // A city is looked for first and a building second, so the child can hang from either. It
    // takes the owner, race and faith of whichever is found; with neither, the operator ends
    // without adding anything.
    if (City* c = SpriteCity(in, parent)) {
        b.owner = c->owner;
        b.race = static_cast<int16_t>(c->race);
        b.faith = static_cast<int16_t>(c->faith);
    } else if (Building* p = SpriteBuilding(in, parent)) {
        b.owner = p->block.owner;
        b.race = p->block.race;
        b.faith = p->block.faith;
    } else {
        return;
    }
    b.type = type_;
    b.level = 1;
    // The parent also stands in as both capitols, even when it is a building and not a city.
    // City::ChangeOwner finds a city's children through `parent`.
    b.capitol1 = b.capitol2 = b.parent = parent;
    SendAddBuilding(HostOf(in), x, y, b);
}

// Which capitol's faith a new satellite at the location takes.
int32_t ChooseSatelliteFaith(World& world, City& c1, City& c2, int32_t location) {
    // s1 and s2 count the huts of each capitol that share its faith, o1 and o2 those that do not.
    // The tests below go from one pair to the next only on a tie.
    int32_t s1 = 0, o1 = 0, s2 = 0, o2 = 0;
    Map* map = &world.map();
    SpriteList& list = map->sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteBuilding); id >= 0; id = list.NextIdOfType(id, kSpriteBuilding)) {
        Building* b = world.FindBuilding(id, kFindSprite);
        if (!b || b->block.type != kBuildingHut) continue;
        // A hut tied to both capitols is counted once for each of them, and may be "same" for one
        // and "other" for the other. With capitols of faith 1 and 2, a shared hut of faith 1 adds
        // to s1 and o2.
        auto count = [&](City& c, int32_t* same, int32_t* other) {
            if (b->block.capitol1 != c.id && b->block.capitol2 != c.id) return;
            ++*(b->block.faith == c.faith ? same : other);
        };
        count(c1, &s1, &o1);
        count(c2, &s2, &o2);
    }
    // The capitol with fewer huts of its own faith wins: with s1 = 3 and s2 = 1 the new hut takes
    // c2's faith. If those are equal, the capitol with more huts of another faith wins.
    if (s2 < s1) return c2.faith;
    if (s1 < s2) return c1.faith;
    if (o1 < o2) return c2.faith;
    if (o2 < o1) return c1.faith;
    // Next the capitol farther from the new hut wins: at distances 3 and 5 the second city gives
    // its faith. If that ties too, the larger faith number decides, so the result does not depend
    // on the order in which the cities were given.
    const int32_t d1 = map->Distance(c1.location, location), d2 = map->Distance(c2.location, location);
    if (d1 < d2) return c2.faith;
    if (d2 < d1) return c1.faith;
    return std::max(c1.faith, c2.faith);
}

// x y city1 city2 ->
void op_addsatellite(Interpreter& in) {
    int32_t x, y, id1, id2;
    if (!PopInts(in, x, y, id1, id2)) return;
    // Each city is checked before the next step, so the script error names the operand that failed
    // and no hut is added.
    City* c1 = FoundOrRaise(in, SpriteCity(in, id1), "city_1 doesn't exist");
    if (!c1) return;
    City* c2 = FoundOrRaise(in, SpriteCity(in, id2), "city_2 doesn't exist");
    if (!c2) return;
    World& world = *WorldOf(in);
    // The faith is chosen before the hut is added, so the new hut does not take part in the count.
    const int32_t faith = ChooseSatelliteFaith(world, *c1, *c2, world.map().LocationIndex(x, y));
    BuildingBlock b;
    // The race field gets the chosen faith's number as well; neither city's own race is used.
    b.race = b.faith = static_cast<int16_t>(faith);
    b.type = kBuildingHut;
    b.level = 1;
    b.capitol1 = id1;
    b.capitol2 = id2;
    // The hut goes straight into the world here, while the two operators above hand their block to
    // SendAddBuilding.
    AddBuilding(world, x, y, b);
}

// building ->
void op_destroybuilding(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    if (Building* b = FoundOrRaise(in, FindAny(in, id), "building in destroy building doesn't exist")) b->Destroy();
}

// Shared by getbuildingparent, satellitegetstrongholdlevel and exitbuilding, so a script error
// with this text can come from any of the three.
constexpr const char* kNoUpgradeBuilding = "building in upgradebuilding doesn't exist";

// building -> id
void op_getbuildingparent(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    if (Building* b = FoundOrRaise(in, FindAny(in, id), kNoUpgradeBuilding)) in.PushInt(b->block.parent);
}

// building -> bool
void op_issatellite(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    // A missing building answers false here without a script error, unlike getbuildingparent.
    Building* b = FindAny(in, id);
    in.PushBool(b && b->block.type == kBuildingHut);
}

// building -> level
void op_satellitegetstrongholdlevel(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FoundOrRaise(in, FindAny(in, id), kNoUpgradeBuilding);
    // A value is pushed even when the building is missing, so -1 lands on the stack in addition to
    // the error.
    in.PushInt(b ? HeldKeepLevel(*b) : -1);
}

// building -> faith1 faith2
void op_getcapitolfaiths(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FindAny(in, id);
    // Both results are pushed in every case once the id is popped, with -1 for a capitol that is
    // not there. The second capitol's faith ends up on top.
    City* c1 = b ? b->GetCapitol1() : nullptr;
    City* c2 = b ? b->GetCapitol2() : nullptr;
    in.PushInt(c1 ? c1->faith : -1);
    in.PushInt(c2 ? c2->faith : -1);
}

// id proc ->
void op_enumchildren(Interpreter& in) {
    // The procedure lies above the id, so it is popped first. Its type is checked only after the
    // id is popped too, so a wrong operand still leaves both off the stack.
    const ScriptObject proc = in.Pop();
    int32_t id;
    if (!PopInts(in, id)) return;
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    int32_t parent = -1;
    if (CityOrBuildingId(in, id, "No building or city", &parent)) RunForChildren(in, *WorldOf(in), parent, proc);
}

// building -> bool
void op_iscontrolledbuilding(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FindAny(in, id);
    in.PushBool(b && b->IsControlled());
}

// id -> bool
void op_canstayinside(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    City* city = nullptr;
    // The id may name a building, which answers through its owning city, or a city itself. The
    // building lookup comes first; the city lookup runs only when it finds nothing.
    if (Building* b = FindAny(in, id)) {
        city = b->GetOwningCity();
    } else {
        city = CityOf(in, id);
    }
    if (!city) {
        platform::DebugOutput("This building has no capital-something wrong with placing building\r\n");
        in.PushBool(false);
        return;
    }
    // A keep of level 0 means no shelter, so the answer is true from level 1 up.
    in.PushBool(KeepLevel(*city) > 0);
}

// Gives null when there is no world or no such army. Callers must test the result, as
// enterbuilding does, or pass it through FoundOrRaise, as kickarmyout does.
Army* ArmyOf(Interpreter& in, int32_t id) {
    World* world = WorldOf(in);
    return world ? world->FindArmy(id, kFindWriteScope) : nullptr;
}

// building army ->
void op_enterbuilding(Interpreter& in) {
    int32_t building, army_id;
    if (!PopInts(in, building, army_id)) return;
    Army* army = ArmyOf(in, army_id);
    if (!army) {
        platform::DebugOutput("SF_enterbuilding - no army\r\n");
        return;
    }
    Building* b = FindAny(in, building);
    const ArmyKind* armies = ArmiesOf(in);
    if (!b || !armies) return;
    // A foreign army entering a selected building of the local player: the building leaves
    // the local selection.
    App* app = HostOf(in);
    if (app && b->block.owner == app->LocalSelection().player && army->owner != b->block.owner &&
        (b->flags & kSpriteFlagHidden)) {
        app->LocalSelection().DropSprite(b->id);
    }
    armies->EnterContainer(*army, *b);
}

// target army ->
void op_entersprite(Interpreter& in) {
    int32_t target, army_id;
    if (!PopInts(in, target, army_id)) return;
    Army* army = ArmyOf(in, army_id);
    if (!army) {
        platform::DebugOutput("SF_enterbuilding - no army\r\n");
        return;
    }
    World* world = WorldOf(in);
    Sprite* container = FindAny(in, target);
    // The target is tried as a building, then as a city, then as a tree. The tree lookup is the
    // only one made directly on the world here, hence its own tests for a null world and a
    // negative id.
    if (!container) container = CityOf(in, target);
    if (!container && world && target >= 0) container = world->FindSprite(target, kSpriteTree);
    const ArmyKind* armies = ArmiesOf(in);
    if (container && armies) armies->EnterContainer(*army, *container);
}

// building mask ->
void op_exitbuilding(Interpreter& in) {
    int32_t id, mask;
    if (!PopInts(in, id, mask)) return;
    Building* b = FoundOrRaise(in, FindAny(in, id), kNoUpgradeBuilding);
    // The mask is reinterpreted as 32 separate bits, so a script's -1 becomes 0xffffffff, with
    // every bit set. A building without a garrison is left alone.
    if (b && b->garrison) b->ExitUnits(static_cast<uint32_t>(mask));
}

// army ->
void op_kickarmyout(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Army* army = FoundOrRaise(in, ArmyOf(in, id), "no army");
    Map* map = MapOf(in);
    if (!army || !map) return;
    // Off the cell backwards, onto the nearest cell the army may stand on; the move request
    // keeps the army's own rules (only the turn player's armies move on the world map).
    const int32_t behind = map->Neighbour(army->location, (army->facing - 4) & 7);
    army->RequestMove(army->FindFreeCellNear(behind >= 0 ? behind : army->location), 0, 0xffffffffu, -1, -1, 0);
}

// dx9 dy9 dx10 dy10 dx12 dy12 ->
template <std::array<ChildOffset, 3> BuildingRules::*Table>
void SetChildOffsets(Interpreter& in) {
    BuildingRules* rules = RulesOf(in);
    // The last pair is on top of the stack, so the table fills from the end: operands 1 2 3 4 5 6
    // give entry 2 {5, 6}, entry 1 {3, 4} and entry 0 {1, 2}. The pairs are popped even without
    // rules, which keeps the stack balanced.
    for (size_t i = 3; i-- > 0;) {
        int32_t dx, dy;
        if (!PopInts(in, dx, dy)) return;
        if (rules) (rules->*Table)[i] = {dx, dy};
    }
}

// The member pointer is a template argument, so each instance is a plain function with the
// signature the operator table needs, and one body serves the library, watch tower and special
// building offsets.
template <ChildOffset BuildingRules::*Offset>
void SetOffset(Interpreter& in) {
    int32_t dx, dy;
    if (!PopInts(in, dx, dy)) return;
    if (BuildingRules* rules = RulesOf(in)) rules->*Offset = {dx, dy};
}

// r0 r1 r2 r3 ->
void op_setwatchtowersightradius(Interpreter& in) {
    std::array<int32_t, 4> r;
    // The radii are popped into a local array first, so a failed pop leaves the rules' table as it
    // was.
    if (!PopInts(in, std::span<int32_t>(r))) return;
    if (BuildingRules* rules = RulesOf(in)) rules->watch_tower_radius = r;
}

// The strings are the names scripts use, including the "?" on some of them, so renaming one breaks
// the scripts that call it.
constexpr OperatorEntry kBuildingPlaceOperators[] = {
    {"addbuilding", op_addbuilding},
    {"addchildbuilding", op_addchildbuilding},
    {"addsatellite", op_addsatellite},
    {"destroybuilding", op_destroybuilding},
    {"getbuildingparent", op_getbuildingparent},
    {"issatellite", op_issatellite},
    {"satellitegetstrongholdlevel", op_satellitegetstrongholdlevel},
    {"getcapitolfaiths", op_getcapitolfaiths},
    {"enumchildren", op_enumchildren},
    {"iscontrolledbuilding?", op_iscontrolledbuilding},
    {"canstayinside?", op_canstayinside},
    {"enterbuilding", op_enterbuilding},
    {"entersprite", op_entersprite},
    {"exitbuilding", op_exitbuilding},
    {"kickarmyout", op_kickarmyout},
    {"setcitychildoffsets", SetChildOffsets<&BuildingRules::city_children>},
    {"setsatellitechildoffsets", SetChildOffsets<&BuildingRules::satellite_children>},
    {"setlibraryoffset", SetOffset<&BuildingRules::library>},
    {"setwatchtoweroffset", SetOffset<&BuildingRules::watch_tower>},
    {"setspecialbuildingoffset", SetOffset<&BuildingRules::special>},
    {"setwatchtowersightradius", op_setwatchtowersightradius},
};

}  // namespace

// The span points at a constant table with static storage, so callers may keep it for the life of
// the program.
std::span<const OperatorEntry> BuildingPlaceOperators() { return kBuildingPlaceOperators; }

}  // namespace qorse
