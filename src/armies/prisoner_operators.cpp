// The operators of prisoners, stealthy movement and containers, and the handler table of
// their messages.

#include <array>
#include <cstdio>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/army_prisoners.h"
#include "armies/army_stealth.h"
#include "armies/prisoner_messages.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kNewLocationSlot = 4;

// Finds an army by id among the map's sprites; null without a world, so callers test the result
// before using it.
Army* MapArmyOf(Interpreter& in, int32_t id) {
    World* world = WorldOf(in);
    return world ? world->AsArmy(world->FindSprite(id, kSpriteArmy)) : nullptr;
}

void op_prisonerandescort(Interpreter& in) {
    int32_t prisoner, escort;
    if (!PopInts(in, prisoner, escort)) return;
    // The pair is refused before a message is sent. This operator only asks for the escort; the
    // link itself is made when the message is handled.
    if (prisoner == escort) {
        in.RaiseError("prisoner & escort cannot be same army");
        return;
    }
    if (Game* game = GameOf(in)) SendPrisonerEscort(*game, prisoner, escort);
}

// One body serves each yes-or-no test of the army, with the member function chosen in the operator
// table. When no army can be popped, nothing is pushed.
template <bool (Army::*Test)()>
void op_armytest(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushBool((army->*Test)());
}

void op_isunconscious(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushBool(army->knockout_turns != 0);
}

void op_cantortureorinterrogate(Interpreter& in) {
    // Marks 0 to 2 still allow it; from 3 on the answer is false.
    if (Army* army = PopArmy(in)) in.PushBool(army->prisoner_turn_mark < 3);
}

void op_knockoutprisoners(Interpreter& in) {
    if (Army* army = PopArmy(in)) army->KnockOutPrisoner();
}

void op_executeprisoners(Interpreter& in) {
    int32_t id;
    Army* army = PopArmy(in, &id);
    if (!army || !army->HasPrisonerArmy()) return;
    // The message goes first because it needs the prisoner's id, which the next line wipes. The
    // escort's link is cut here at once, and its movement classes are then worked out again over
    // its whole unit mask.
    SendExePrisoners(*GameOf(in), id, army->prisoner);
    army->prisoner = -1;
    army->movement_classes = army->MovementMaskOfUnits(0xffffffffu);
}

void op_freeprisoners(Interpreter& in) {
    Army* army = PopArmy(in);
    // The message names the prisoner army, not the escort that was popped. The first -1 frees all
    // units and the second names no rescuer. The escort's link is not touched here.
    if (army && army->HasPrisonerArmy()) SendPrisonerEscape(*GameOf(in), army->prisoner, -1, -1, kPrisonerFreedByEscort);
}

void op_freepow(Interpreter& in) {
    int32_t rescuer;
    if (!PopInts(in, rescuer)) return;
    int32_t id;
    Army* army = PopArmy(in, &id);
    // Here the popped army is the prisoner itself, so its own id is sent, unlike in freeprisoners,
    // where the operand is the escort.
    if (army && army->IsPrisonerArmy()) SendPrisonerEscape(*GameOf(in), id, -1, rescuer, kPrisonerRescued);
}

// The outcome of the questioning is the script's; the escort spends the rest of its turn.
void op_interrogateprisoners(Interpreter& in) {
    Army* army = PopArmy(in);
    // Without prisoners, or when CountThieves finds none, the operator does nothing and raises no
    // error.
    if (!army || !army->HasPrisonerArmy() || CountThieves(*army) == 0) return;
    // Every unit of the escort pays, not just the thieves.
    for (int32_t i = 0; i < army->unit_count; ++i) army->units[static_cast<size_t>(i)].movement_points = 0;
}

void op_instantkillprisoner(Interpreter& in) {
    int32_t id;
    Army* army = PopArmy(in, &id);
    if (!army) return;
    Game& game = *GameOf(in);
    App* app = game.app();
    // Whether the local player has this army selected is worked out before the removal, because
    // the army is not read again once its units are gone. Only then, and only if the slot holds a
    // script, does that script run.
    const bool shown = app && army->owner == app->LocalSelection().player && (army->flags & kArmySelected);
    army->RemoveUnits(0xffffffffu);
    if (shown && !app->UserProcTable[kNewLocationSlot].is_null())
        in.ExecuteChecked(app->UserProcTable[kNewLocationSlot], 0);
}

void op_instantfreeprisoner(Interpreter& in) {
    // This changes the army directly, where freeprisoners and freepow send a message.
    if (Army* army = PopArmy(in)) army->RestoreFromPrisoner();
}

// location mask army word destination ->
void op_moveprisoners(Interpreter& in) {
    int32_t location, mask, army_id, word, destination;
    if (!PopInts(in, location, mask, army_id, word, destination)) return;
    Army* army = MapArmyOf(in, army_id);
    // Both armies must be on the map, though the destination is only looked up to prove it exists;
    // the request carries its id.
    if (!army || !MapArmyOf(in, destination)) return;
    PathRequestHead head;
    head.army = army_id;
    head.target_army = destination;
    head.unit_mask = static_cast<uint32_t>(mask);
    // The path starts where the army stands now, and the script's location is its end. Masks are
    // passed bit for bit, so a script's -1 becomes 0xffffffff and selects all units.
    head.start = army->location;
    head.target = location;
    head.army_flags = kArmyLongMove;
    head.event_id = -1;
    head.prisoner_mask = static_cast<uint32_t>(word);
    GameOf(in)->SendFindMove(head, 0);
}

// Mode is the message's mode, 1 to start and 2 to stop, fixed per operator in the table below. The
// id is sent without a lookup, so a missing army is dealt with on the handling side.
template <int32_t Mode>
void op_movingstealthily(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    SendMoveArmyStealthily(*GameOf(in), id, Mode);
}

void op_ismovingstealthily(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Army* army = MapArmyOf(in, id);
    if (!army) {
        in.RaiseError("no army");
        // False is pushed besides the error, so that the operator leaves one result on either
        // path.
        in.PushBool(false);
        return;
    }
    in.PushBool(IsMovingStealthily(*army));
}

// ---- containers ----

void op_enterbuildingcommand(Interpreter& in) {
    int32_t army, container;
    if (!PopInts(in, army, container)) return;
    // The braces fill the message in its field order, army then container. The entry itself
    // happens in msg_EnterBuilding; without an app nothing is sent.
    GameMessage msg = EncodeWire(kEnterBuildingWire, {army, container});
    if (App* app = GameOf(in)->app()) app->PostGameMessage(msg);
}

void op_teleportarmy(Interpreter& in) {
    int32_t cell;
    // The cell lies on top of the stack, above the army, so it must be popped first.
    if (!PopInts(in, cell)) return;
    if (Army* army = PopArmy(in)) army->TeleportTo(cell);
}

// army mask cell -> armyid
void op_teleportunits(Interpreter& in) {
    int32_t mask, cell;
    if (!PopInts(in, mask, cell)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    World* world = WorldOf(in);
    // Units already on the cell stay where they are, and the script gets -1, the same answer as
    // for a failed split.
    if (cell == army->location) {
        in.PushInt(-1);
        return;
    }
    Army* moving = army;
    if (!army->MaskCoversAllUnits(static_cast<uint32_t>(mask))) {
        int32_t new_id = -1;
        // Split is handed the complement of the mask, and the army it makes is the one that moves.
        // For mask 3 in an army of four it gets 0xfffffffc. A mask that covers all units skips the
        // split and moves the army itself.
        moving = army->Split(~static_cast<uint32_t>(mask), &new_id) ? world->AsArmy(world->FindSprite(new_id, kSpriteArmy))
                                                                   : nullptr;
        if (!moving) {
            in.PushInt(-1);
            return;
        }
    }
    // The first unit's unique id is noted before the move and serves to find the units again,
    // since the army that holds them afterwards need not be the one that set out. An army without
    // units gives -1, which skips the search.
    const int32_t unique = moving->unit_count > 0 ? moving->units[0].unique_id : -1;
    moving->TeleportTo(cell);
    int32_t holder = -1;
    // Walks the armies by id until one holds the noted unit. Its id is the result, or -1 when none
    // does.
    for (int32_t id = world->NextArmyId(-1); id >= 0 && holder < 0 && unique >= 0; id = world->NextArmyId(id)) {
        const Army* a = world->FindArmy(id, kFindReadScope | kFindLookOnly);
        for (int32_t i = 0; a && i < a->unit_count; ++i)
            if (a->units[static_cast<size_t>(i)].unique_id == unique) holder = id;
    }
    in.PushInt(holder);
}

void op_splitownership(Interpreter& in) {
    int32_t mask, player;
    if (!PopInts(in, mask, player)) return;
    Army* army = PopArmy(in);
    // A missing army is not reported by this message, only a split that SplitToPlayer turns down.
    if (army && !army->SplitToPlayer(static_cast<uint32_t>(mask), player)) in.RaiseError("failed to split ownership!");
}

void op_isinside(Interpreter& in) {
    // Any one of the container bits is enough, whichever kind of container it stands for.
    if (Army* army = PopArmy(in)) in.PushBool((army->flags & kArmyContainerBits) != 0);
}

// Script names bound to their functions. Torture and interrogation share one function, since both
// only cost the escort its movement here and leave the outcome to the script.
constexpr OperatorEntry kPrisonerOperators[] = {
    {"prisonerandescort", op_prisonerandescort},
    {"hasprisoners?", op_armytest<&Army::HasPrisonerArmy>},
    {"isprisoner?", op_armytest<&Army::IsPrisonerArmy>},
    {"isunconscious?", op_isunconscious},
    {"cantortureorinterrogate?", op_cantortureorinterrogate},
    {"knockoutprisoners", op_knockoutprisoners},
    {"executeprisoners", op_executeprisoners},
    {"freeprisoners", op_freeprisoners},
    {"freepow", op_freepow},
    {"interrogateprisoners", op_interrogateprisoners},
    {"tortureprisoners", op_interrogateprisoners},
    {"instantkillprisoner", op_instantkillprisoner},
    {"instantfreeprisoner", op_instantfreeprisoner},
    {"moveprisoners", op_moveprisoners},
    {"startmovingstealthily", op_movingstealthily<1>},
    {"stopmovingstealthily", op_movingstealthily<2>},
    {"ismovingstealthily?", op_ismovingstealthily},
    {"enterbuildingcommand", op_enterbuildingcommand},
    {"teleportarmy", op_teleportarmy},
    {"teleportunits", op_teleportunits},
    {"splitownership", op_splitownership},
    {"isinside?", op_isinside},
};

// ---- handlers ----

// Only the computer that plays an army's owner gives it orders: a peer's message about
// another player's army is refused alike everywhere, with a debug line. A missing army is
// left to the handler.
bool SentByItsPlayer(Game& game, MessageView msg, int32_t army_id, const char* what) {
    World* world = WorldOf(game);
    Army* a = world ? world->FindArmy(army_id, kFindWriteScope | kFindLookOnly) : nullptr;
    // A missing army counts as allowed, so the handler runs and settles the case itself. Otherwise
    // the sender must be the computer on which the army's owner is simulated.
    if (!a || game.IsSimulatedOn(a->owner, msg.sender())) return true;
    char line[128];
    std::snprintf(line, sizeof line, "%s refused: its sender does not play the army's owner\r\n", what);
    platform::DebugOutput(line);
    return false;
}

bool handle_RemovePrisoners(Game& game, MessageView msg) {
    RemovePrisonersMessage m;
    // False is returned only for a message that does not decode. Once decoded it counts as
    // handled, whatever the called function then finds.
    if (!DecodeWire(kRemovePrisonersWire, msg, &m)) return false;
    msg_RemovePrisoners(game, m.prisoner, m.reason);
    return true;
}

bool handle_ExePrisoners(Game& game, MessageView msg) {
    ExePrisonersMessage m;
    if (!DecodeWire(kExePrisonersWire, msg, &m)) return false;
    msg_ExePrisoners(game, m.escort, m.prisoner);
    return true;
}

bool handle_PrisonerEscort(Game& game, MessageView msg) {
    PrisonerEscortMessage m;
    if (!DecodeWire(kPrisonerEscortWire, msg, &m)) return false;
    msg_PrisonerEscort(game, m.prisoner, m.escort);
    return true;
}

bool handle_MoveArmyStealthily(Game& game, MessageView msg) {
    MoveArmyStealthilyMessage m;
    if (!DecodeWire(kMoveArmyStealthilyWire, msg, &m)) return false;
    // A refused order still returns true: the message was well formed and has been dealt with, and
    // only its effect is withheld.
    if (SentByItsPlayer(game, msg, m.army, "MOVE_ARMY_STEALTHILY")) msg_MoveArmyStealthily(game, m.army, m.mode);
    return true;
}

bool handle_PrisonerEscape(Game& game, MessageView msg) {
    PrisonerEscapeMessage m;
    if (!DecodeWire(kPrisonerEscapeWire, msg, &m)) return false;
    // The mask travels as a signed number; the cast turns its default of -1 into 0xffffffff, which
    // frees all units.
    msg_PrisonerEscape(game, m.prisoner, static_cast<uint32_t>(m.unit_mask), m.rescuer, m.mode);
    return true;
}

bool handle_MaintainPrisoner(Game& game, MessageView msg) {
    MaintainPrisonerMessage m;
    if (!DecodeWire(kMaintainPrisonerWire, msg, &m)) return false;
    msg_MaintainPrisoner(game, m.prisoner);
    return true;
}

bool handle_EnterBuilding(Game& game, MessageView msg) {
    EnterBuildingMessage m;
    if (!DecodeWire(kEnterBuildingWire, msg, &m)) return false;
    if (SentByItsPlayer(game, msg, m.army, "ENTER_BUILDING")) msg_EnterBuilding(game, m.army, m.container);
    return true;
}

bool handle_GetArmyOut(Game& game, MessageView msg) {
    GetArmyOutMessage m;
    if (!DecodeWire(kGetArmyOutWire, msg, &m)) return false;
    if (SentByItsPlayer(game, msg, m.army, "GET_ARMY_OUT")) msg_GetArmyOut(game, m.army);
    return true;
}

// Pairs each message code with the handler that decodes that message's own wire description; a
// code placed beside another handler would be decoded with the wrong fields.
constexpr MessageHandlerEntry<Game> kPrisonerMessageHandlers[] = {
    {REMOVE_PRISONERS, handle_RemovePrisoners},
    {EXE_PRISONERS, handle_ExePrisoners},
    {GET_ARMY_OUT, handle_GetArmyOut},
    {MOVE_ARMY_STEALTHILY, handle_MoveArmyStealthily},
    {PRISONER_ESCAPE, handle_PrisonerEscape},
    {PRISONER_ESCORT, handle_PrisonerEscort},
    {MAINTAIN_PRISONER, handle_MaintainPrisoner},
    {ENTER_BUILDING, handle_EnterBuilding},
};

}  // namespace

// The container by its id as a building, else a city, else a terrain sprite. Whoever owns
// the army, the entry is forced: a peer's message that names an army or a container that is
// gone changes nothing.
void msg_EnterBuilding(Game& game, int32_t army_id, int32_t container_id) {
    World* world = WorldOf(game);
    Army* army = world ? world->FindArmy(army_id, kFindWriteScope) : nullptr;
    Sprite* c = nullptr;
    // The kinds are tried in this order and the first find is kept, so an id known both as a
    // building and as a city means the building.
    for (int32_t type : {kSpriteBuilding, kSpriteCity, kSpriteTree})
        if (!c && world) c = world->FindSprite(container_id, type);
    // Both lookups are judged together, after the search, so one debug line covers a lost army and
    // a lost container.
    if (!army || !c) {
        platform::DebugOutput("ENTER_BUILDING: no such army or container\r\n");
        return;
    }
    army->EnterContainer(*c, true);
}

void msg_GetArmyOut(Game& game, int32_t army_id) {
    World* world = WorldOf(game);
    // An army that is gone is passed over without a debug line.
    if (Army* army = world ? world->FindArmy(army_id, kFindWriteScope) : nullptr) army->LeaveContainer();
}

// Both spans view constant tables that last as long as the program, so callers may keep them.
std::span<const OperatorEntry> PrisonerOperators() { return kPrisonerOperators; }
std::span<const MessageHandlerEntry<Game>> PrisonerMessageHandlers() { return kPrisonerMessageHandlers; }

}  // namespace qorse
