// The computer players' estimate operators: turns to reach a city, sprite or army, the
// strengths of the players of a relationship in a region, army strengths, availability,
// treaty protection and the possible invaders of a region; and the best-ETA requests.
// Where an error names a value, that value is pushed after it, so that the brain sees a
// neutral answer.

#include <span>

#include "ai/computer_players.h"
#include "ai/estimates.h"
#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "world/world.h"

namespace qorse {

namespace {

// Operators pop their operands from the script's stack, last argument first, turn ids into armies,
// sprites or the current AI, and push the answer that the estimate functions give. The lookup
// helpers return null when the world or the computer players are absent, so a caller has a single
// test to make. The two request operators push nothing: they fill an EtaRequest and hand it to the
// best-ETA ring for later work. The table at the end binds the script names to the functions.
Army* FindAnyArmy(Interpreter& in, int32_t id) {
    World* world = WorldOf(in);
    return world ? world->FindArmy(id, kFindReadScope) : nullptr;
}

TurnAI* CurrentAI(Interpreter& in) {
    ComputerPlayers* players = ComputerPlayersOf(in);
    return players ? players->CurrentTurnAI() : nullptr;
}

// A name counts only when it is not literal, since a literal name is plain data and cannot be run.
bool ExecutableProcedure(ScriptObject o) { return o.is_proc() || (o.type() == kName && !o.literal()); }

// The turns, or -1 when the army's movement classes cannot take it there.
void PushTurns(Interpreter& in, Army& army, int32_t location) {
    // CanReach has to be asked first: TurnsToReach measures a line and gives a number even for a
    // place on another continent.
    in.PushInt(CanReach(army, location) ? TurnsToReach(army, location) : -1);
}

// The script pushes the army id, then the city id. A missing army, a missing city and an
// unreachable city all give -1, but only the first two raise an error.
void op_numturnstoreachcity(Interpreter& in) {
    int32_t city_id = 0, army_id = 0;
    if (!in.PopInt(&city_id) || !in.PopInt(&army_id)) return;
    Army* army = FindAnyArmy(in, army_id);
    if (!army) {
        in.RaiseError("army not found");
        in.PushInt(-1);
        return;
    }
    World* world = WorldOf(in);
    const Sprite* city = world ? world->FindSprite(city_id, kSpriteCity) : nullptr;
    if (!city) {
        in.RaiseError("city not found");
        in.PushInt(-1);
        return;
    }
    PushTurns(in, *army, city->location);
}

void op_numturnstoreachsprite(Interpreter& in) {
    int32_t sprite_id = 0;
    if (!in.PopInt(&sprite_id)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    World* world = WorldOf(in);
    const Sprite* sprite = world ? world->map().sprites.GetSprite(sprite_id) : nullptr;
    if (!sprite) {
        in.RaiseError("sprite not found");
        in.PushInt(-1);
        return;
    }
    PushTurns(in, *army, sprite->location);
}

// The count is for the place where the target stands now; its own movement is not foreseen.
void op_numturnstoreacharmy(Interpreter& in) {
    int32_t target_id = 0, army_id = 0;
    if (!in.PopInt(&target_id) || !in.PopInt(&army_id)) return;
    Army* army = FindAnyArmy(in, army_id);
    if (!army) {
        in.RaiseError("army not found");
        in.PushInt(-1);
        return;
    }
    Army* target = FindAnyArmy(in, target_id);
    if (!target) {
        in.RaiseError("target army not found");
        in.PushInt(-1);
        return;
    }
    PushTurns(in, *army, target->location);
}

// Chooses at compile time which field of RegionStrength an operator pushes.
enum class StrengthPart { kTotal, kLand, kWater, kAir };

// One body serves four script operators. Each instance computes the whole RegionStrength and
// pushes the one part that its template argument names, so the four cannot drift apart in how they
// read the mask or the region.
template <StrengthPart Part>
void op_strengthinregion(Interpreter& in) {
    int32_t mask = 0, region = 0;
    if (!in.PopInt(&mask) || !in.PopInt(&region)) return;
    TurnAI* ai = CurrentAI(in);
    if (!ai) {
        in.RaiseError("no AI");
        in.PushInt(0);
        return;
    }
    const RegionStrength s = StrengthInRegion(*ai, region, mask);
    switch (Part) {
        case StrengthPart::kTotal: in.PushInt(s.total); break;
        case StrengthPart::kLand: in.PushInt(s.land); break;
        case StrengthPart::kWater: in.PushInt(s.water); break;
        case StrengthPart::kAir: in.PushInt(s.air); break;
    }
}

void op_armystrength(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushInt(ArmyStrength(*army));
}

// The mask picks the units that are summed. A script's -1 becomes 0xffffffff in the cast, the same
// mask that ArmyStrength passes, and so gives the strength of the whole army.
void op_partialarmystrength(Interpreter& in) {
    int32_t mask = 0, army_id = 0;
    if (!in.PopInt(&mask) || !in.PopInt(&army_id)) return;
    Army* army = FindAnyArmy(in, army_id);
    if (!army) {
        in.RaiseError("army not found");
        return;
    }
    in.PushInt(army->SumAiRatings(static_cast<uint32_t>(mask)));
}

void op_available(Interpreter& in) {
    Army* army = PopArmy(in);
    Game* game = GameOf(in);
    // Pushes nothing unless both the army and the game were found.
    if (army && game) in.PushBool(IsAvailableForAI(*game, *army));
}

void op_iscityundertreaty(Interpreter& in) {
    int32_t city = 0;
    if (!in.PopInt(&city)) return;
    TurnAI* ai = CurrentAI(in);
    if (!ai) {
        in.RaiseError("no AI");
        in.PushInt(0);
        return;
    }
    World* world = WorldOf(in);
    // The city is looked up here as well because IsCityUnderTreaty answers false for an unknown
    // id, which the script could not tell from a city without protection.
    if (!world || !world->FindSprite(city, kSpriteCity)) {
        in.RaiseError("city not found");
        in.PushInt(0);
        return;
    }
    in.PushBool(IsCityUnderTreaty(*ai, city));
}

void op_enuminvaders(Interpreter& in) {
    // The procedure lies on top of the stack and is taken whatever its type; its check comes after
    // the region and the AI have been read.
    const ScriptObject procedure = in.Pop();
    int32_t region = 0;
    if (!in.PopInt(&region)) return;
    TurnAI* ai = CurrentAI(in);
    if (!ai) {
        in.RaiseError("no AI");
        return;
    }
    // Nothing is enumerated after the error: an object pushed in the procedure's place once
    // per army would only fill the operand stack.
    if (!ExecutableProcedure(procedure)) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    EnumInvaders(*ai, in, region, procedure);
}

// ---------------------------------------------------------------- best-ETA requests

void op_addbestetaattackrequest(Interpreter& in) {
    // The script pushes player, target, strength and flags in that order, so they come off in
    // reverse.
    int32_t flags = 0, strength = 0, target = 0, player = 0;
    if (!in.PopInt(&flags) || !in.PopInt(&strength) || !in.PopInt(&target) || !in.PopInt(&player)) return;
    Game* game = GameOf(in);
    if (!game || !game->GetPlayer(player)) {
        in.RaiseError("player not found");
        return;
    }
    ComputerPlayers* players = ComputerPlayersOf(in);
    World* world = WorldOf(in);
    // An unknown player raises an error, but a target that is no longer on the map drops the
    // request silently.
    if (!players || !world || !world->map().sprites.GetSprite(target)) return;
    EtaRequest r;
    r.player = player;
    r.target = target;
    r.required_strength = strength;
    // The low eight bits of the script's flags are cleared and the rest pass through: 0x12ff
    // becomes 0x1200.
    r.flags = flags & ~0xff;
    r.unit_mask = 0xffffffffu;
    players->best_eta().AddRequest(r);  // a full ring drops the request
}

// The operands are army, mask, filter and result, with the result on top. The army is both the
// subject and the source of the owner: its id goes into the target field, and no strength is
// required.
void op_addclosestarmyrequest(Interpreter& in) {
    const ScriptObject result = in.Pop();
    const ScriptObject filter = in.Pop();
    int32_t mask = 0, army_id = -1;
    if (!in.PopInt(&mask)) return;
    Army* army = PopArmy(in, &army_id);
    if (!army) return;
    ComputerPlayers* players = ComputerPlayersOf(in);
    // Both script objects must be present, or the request is dropped without an error.
    if (!players || filter.is_null() || result.is_null()) return;
    EtaRequest r;
    r.player = army->owner;
    r.target = army_id;
    r.required_strength = 0;
    r.flags = kBestEtaClosestArmy;
    // The filter and the result object travel in the request, because they have already left the
    // operand stack when it is worked on.
    r.filter = filter;
    r.result = result;
    r.unit_mask = static_cast<uint32_t>(mask);
    players->best_eta().AddRequest(r);
}

// An operator is known to scripts only through its entry here; the strength operators are told
// apart by their template argument alone.
constexpr OperatorEntry kEstimateOperators[] = {
    {"numturnstoreachcity", op_numturnstoreachcity},
    {"numturnstoreachsprite", op_numturnstoreachsprite},
    {"numturnstoreacharmy", op_numturnstoreacharmy},
    {"strengthinregion", op_strengthinregion<StrengthPart::kTotal>},
    {"landstrengthinregion", op_strengthinregion<StrengthPart::kLand>},
    {"waterstrengthinregion", op_strengthinregion<StrengthPart::kWater>},
    {"airstrengthinregion", op_strengthinregion<StrengthPart::kAir>},
    {"armystrength", op_armystrength},
    {"partialarmystrength", op_partialarmystrength},
    {"available?", op_available},
    {"iscityundertreaty?", op_iscityundertreaty},
    {"enuminvaders", op_enuminvaders},
    {"addbestetaattackrequest", op_addbestetaattackrequest},
    {"addclosestarmyrequest", op_addclosestarmyrequest},
};

}  // namespace

// The table has static storage, so the span stays valid as long as the program runs.
std::span<const OperatorEntry> EstimateOperators() { return kEstimateOperators; }

}  // namespace qorse
