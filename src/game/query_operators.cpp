#include "game/query_operators.h"

#include "app/app.h"
#include "game/game.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// Sprite type codes the questions name.
constexpr int32_t kArmyType = 0;
constexpr int32_t kTreeType = 1;
constexpr int32_t kBuildingType = 2;
constexpr int32_t kCityType = 3;
constexpr int32_t kSpellEffectType = 4;
constexpr int32_t kFleeMarkType = 10;

// The army lookup kinds of `hasorisarmy?` and `hasarmy?`: every map kind, and the
// containers' armies without the sprite army itself.
constexpr int32_t kAnyMapArmy = 47;
constexpr int32_t kContainerArmy = 46;

WorldPart* WorldOf(Interpreter& in) {
    Game* game = GameOf(in);
    return game ? game->world() : nullptr;
}

bool FactsOf(Interpreter& in, int32_t id, SpriteFacts* facts) {
    WorldPart* world = WorldOf(in);
    return world && world->GetSpriteFacts(id, facts);
}

Army* FindArmy(Interpreter& in, int32_t id, int32_t kind) {
    Game* game = GameOf(in);
    return game ? game->FindArmy(id, kind) : nullptr;
}

int32_t ArmyId(Interpreter& in, Army* army) {
    Game* game = GameOf(in);
    return game && army ? game->GetSpriteId(army) : -1;
}

// id -> bool: the sprite exists and is of the type.
template <int32_t Type>
void op_istype(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    SpriteFacts f;
    in.PushBool(FactsOf(in, id, &f) && f.type == Type);
}

void op_isanything(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    SpriteFacts f;
    in.PushBool(FactsOf(in, id, &f) && !f.scenery);
}

void op_anythingowner(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    SpriteFacts f;
    if (!FactsOf(in, id, &f)) {
        in.RaiseError("no sprite");
        in.PushInt(-1);
        return;
    }
    in.PushInt(f.owner);
}

void op_anythinglocation(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    SpriteFacts f;
    if (!FactsOf(in, id, &f)) {
        in.RaiseError("no sprite");
        in.PushInt(-1);
        return;
    }
    in.PushInt(f.location);
}

void op_getspritelocation(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    SpriteFacts f;
    if (!FactsOf(in, id, &f)) {
        in.RaiseError("no sprite");
        return;
    }
    in.PushInt(f.location);
}

void op_anythingat(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    WorldPart* world = WorldOf(in);
    int32_t id = -1;
    for (int32_t type : {kBuildingType, kCityType, kTreeType, kArmyType}) {
        if (id >= 0 || !world) break;
        id = world->SpriteIdAtCell(x, y, type);
    }
    in.PushInt(id);
}

void op_buildingat(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    WorldPart* world = WorldOf(in);
    in.PushInt(world ? world->SpriteIdAtCell(x, y, kBuildingType) : -1);
}

template <int32_t Kind>
void op_findsarmy(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    in.PushBool(FindArmy(in, id, Kind) != nullptr);
}

void op_getarmyid(Interpreter& in) {
    int32_t id, kind;
    if (!PopInts(in, id, kind)) return;
    in.PushInt(ArmyId(in, FindArmy(in, id, kind)));
}

void op_isrealarmy(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    const bool found = FindArmy(in, id, kFindReadScope) != nullptr;
    if (!found) in.RaiseError("no army");
    in.PushBool(found);
}

void op_getrealarmyid(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Army* army = FoundOrRaise(in, FindArmy(in, id, kFindReadScope), "no army");
    if (army) in.PushInt(ArmyId(in, army));
}

// player proc ->: the proc runs with each of the player's sprites of the type; the next id is
// taken before each run, so the proc may remove the one it was given.
template <int32_t Type>
void op_enumplayersprites(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t player;
    if (!PopInts(in, player)) return;
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    WorldPart* world = WorldOf(in);
    if (!world) return;
    auto next = [world](int32_t after) {
        return Type == kBuildingType ? world->NextBuildingId(after) : world->NextCityId(after);
    };
    for (int32_t id = next(-1); id >= 0;) {
        const int32_t following = next(id);
        SpriteFacts f;
        if (world->GetSpriteFacts(id, &f) && f.owner == player) {
            in.PushInt(id);
            in.Execute(proc);
            if (in.LoopShouldEnd() || in.stop_flag) return;
        }
        id = following;
    }
}

constexpr OperatorEntry kSpriteQueryOperators[] = {
    {"isarmy?", op_istype<kArmyType>},
    {"isterrainsprite?", op_istype<kTreeType>},
    {"isbuilding?", op_istype<kBuildingType>},
    {"iscity?", op_istype<kCityType>},
    {"isspelleffect?", op_istype<kSpellEffectType>},
    {"isfleemark?", op_istype<kFleeMarkType>},
    {"isanything?", op_isanything},
    {"anythingowner", op_anythingowner},
    {"anythinglocation", op_anythinglocation},
    {"getspritelocation", op_getspritelocation},
    {"anythingat", op_anythingat},
    {"buildingat", op_buildingat},
    {"hasorisarmy?", op_findsarmy<kAnyMapArmy>},
    {"hasarmy?", op_findsarmy<kContainerArmy>},
    {"getarmyid", op_getarmyid},
    {"isrealarmy?", op_isrealarmy},
    {"getrealarmyid", op_getrealarmyid},
    {"enumplayerbuildings", op_enumplayersprites<kBuildingType>},
    {"enumplayercities", op_enumplayersprites<kCityType>},
};

}  // namespace

std::span<const OperatorEntry> SpriteQueryOperators() { return kSpriteQueryOperators; }

}  // namespace qorse
