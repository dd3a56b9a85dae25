// The armies' messages: their encoding, decoding, senders and handlers. A handler looks its
// army up again when it runs, since the army may have gone between the post and the tick.

#include "armies/army_messages.h"

#include <array>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/artifact_rules.h"
#include "armies/polymorph.h"
#include "armies/thief_operators.h"
#include "platform/debug_output.h"
#include "game/game.h"
#include "world/world.h"

namespace qorse {

namespace {

// User hook slots. Slot 4 runs after units leave the army shown here and after an artifact of a
// locally selected army is wielded or put away; slot 6 runs when a dismissal leaves a locally
// selected army with units.
constexpr int kNewLocationSlot = 4;
constexpr int kArmyChangedSlot = 6;
constexpr int kGenericProcSlot = 11;              // genericproc, of the rule table
constexpr int32_t kGenericTeleportArtifacts = 9;  // GENERIC_PROC_TELEPORT_ARTIFACTS

// Brings the app's answer down to 0 or 1, which the senders below return as their own result. A
// game without an app posts nothing and gives 0.
int Post(Game& game, GameMessage msg) {
    App* app = game.app();
    return app ? app->PostGameMessage(msg) != 0 : 0;
}

// Only numbers travel: anything else a peer or an old message file holds is dropped, as
// the sender would have refused it.
bool IsTravellingValue(ScriptObject v) { return v.is_number(); }

// The lookup asks for kSpriteArmy, and that is what makes the cast below valid. Unlike FindArmy it
// takes no scope flags; the data setters, msg_RemoveUnit and msg_ArmyAnim use it.
Army* MapArmy(Game& game, int32_t id) {
    World* world = WorldOf(game);
    Sprite* s = world ? world->FindSprite(id, kSpriteArmy) : nullptr;
    return s ? static_cast<Army*>(s) : nullptr;
}

// The army of the id in the game's world (World::FindArmy); null without a world.
Army* FindArmy(Game& game, int32_t id, int32_t flags) {
    World* world = WorldOf(game);
    return world ? world->FindArmy(id, flags) : nullptr;
}

// Does nothing without an app, an interpreter or a procedure in the slot, so callers need not test
// for them. The hook gets no arguments and leaves no result to pop.
void RunUserProc(Game& game, int slot) {
    App* app = game.app();
    if (!app || !app->interpreter) return;
    const ScriptObject proc = app->UserProcTable[static_cast<size_t>(slot)];
    if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
}

// The army is the local player's, selected, and the one the local selection shows first.
bool IsShownHere(Game& game, const Army& army, int32_t id) {
    const App* app = game.app();
    if (!app) return false;
    const Selection& sel = app->LocalSelection();
    // The first-slot test makes this narrower than the selected-and-owned test in msg_DismissUnit
    // and msg_WieldArtifact: an army selected further down a group passes theirs but not this one.
    return army.owner == sel.player && (army.flags & kArmySelected) && sel.FirstSlotId() == id;
}

void DropFromLocalSelection(Game& game, int32_t id) {
    App* app = game.app();
    if (!app) return;
    app->LocalSelection().DropSprite(id);
}

// As in the other handlers here, false means only that the message did not decode. One that
// decodes but finds its army gone still counts as handled.
bool handle_SetArmyData(Game& game, MessageView msg) {
    SetArmyDataMessage m;
    if (!Decode(msg, &m)) return false;
    msg_SetArmyData(game, m);
    return true;
}

bool handle_SetUnitData(Game& game, MessageView msg) {
    SetUnitDataMessage m;
    if (!Decode(msg, &m)) return false;
    msg_SetUnitData(game, m);
    return true;
}

bool handle_ArmyUnit(Game& game, MessageView msg) {
    ArmyUnitMessage m;
    if (!Decode(msg, &m)) return false;
    // The argument's meaning hangs on the type: a unit mask for REMOVE_UNIT, a unit index for
    // DISMISS_UNIT and UNPOLYMORPH, an action for ARMY_ANIM and a unit type for TRANSFORM_UNIT.
    switch (m.type) {
        case REMOVE_UNIT: msg_RemoveUnit(game, m.army, static_cast<uint32_t>(m.argument)); break;
        case DISMISS_UNIT: msg_DismissUnit(game, m.army, m.argument); break;
        case UNPOLYMORPH: msg_Unpolymorph(game, m.army, m.argument); break;
        case ARMY_ANIM: msg_ArmyAnim(game, m.army, m.argument); break;
        // Only TRANSFORM_UNIT can arrive here, because Decode fails for types other than the five
        // it lists. A sixth type needs its own case here and in both Encode and Decode.
        default: msg_TransformUnit(game, m.army, m.argument); break;
    }
    return true;
}

bool handle_UnpauseArmy(Game& game, MessageView msg) {
    int32_t army;
    if (!DecodeUnpauseArmy(msg, &army)) return false;
    OnUnpauseArmy(game, army);
    return true;
}

bool handle_UnpauseAllArmies(Game& game, MessageView msg) {
    int32_t player;
    if (!DecodeUnpauseAllArmies(msg, &player)) return false;
    OnUnpauseAllArmies(game, player);
    return true;
}

bool handle_ArmyKillUnit(Game& game, MessageView msg) {
    ArmyKillUnitMessage m;
    if (!Decode(msg, &m)) return false;
    // The message names no unit, only the army, and has the same effect as an ARMY_ANIM message
    // carrying the die action.
    msg_ArmyAnim(game, m.army, kArmyActionDie);
    return true;
}

bool handle_TransferArtifact(Game& game, MessageView msg) {
    TransferArtifactMessage m;
    if (!Decode(msg, &m)) return false;
    // Only the computer that plays an army's owner hands its artifacts away: a peer's
    // transfer out of another player's army is refused alike everywhere.
    const Army* source = FindArmy(game, m.source, kFindWriteScope | kFindLookOnly);
    // The test needs a source army to read an owner from. With none found the message goes on to
    // msg_TransferArtifact, whose 0 is logged below. A refusal still returns true, since the
    // message itself was well formed.
    if (source && !game.IsSimulatedOn(source->owner, msg.sender())) {
        platform::DebugOutput("TRANSFER_ARTIFACT refused: its sender does not play the source army's owner\r\n");
        return true;
    }
    if (!msg_TransferArtifact(game, m))
        platform::DebugOutput("TRANSFER_ARTIFACT names no artifact of the source unit\r\n");
    return true;
}

bool handle_WieldArtifact(Game& game, MessageView msg) {
    WieldArtifactMessage m;
    if (!Decode(msg, &m)) return false;
    // A wield that changes nothing is logged but still handled, so a stale request for a lost unit
    // or artifact is not reported as a malformed message.
    if (!msg_WieldArtifact(game, m)) platform::DebugOutput("WIELD_ARTIFACT names no artifact it can change\r\n");
    return true;
}

bool handle_TeleportArtifacts(Game& game, MessageView msg) {
    TeleportArtifactsMessage m;
    if (!Decode(msg, &m)) return false;
    msg_TeleportArtifacts(game, m);
    return true;
}

// Pairs each message type with its handler; five types share handle_ArmyUnit, which tells them
// apart again by the decoded type. The size is written out: a seventeenth entry will not compile
// until it is raised, and raising it too far leaves empty entries at the end.
constexpr std::array<MessageHandlerEntry<Game>, 16> kArmyMessageHandlers = {{
    {DETECT_THIEF, handle_DetectThief},
    {THIEF_MESSAGE, handle_ThiefMessage},
    {THIEF_STOLEN_RESOURCE, handle_ThiefStolenResource},
    {REMOVE_UNIT, handle_ArmyUnit},
    {UNPOLYMORPH, handle_ArmyUnit},
    {ARMY_ANIM, handle_ArmyUnit},
    {ARMY_KILLUNIT, handle_ArmyKillUnit},
    {TRANSFER_ARTIFACT, handle_TransferArtifact},
    {WIELD_ARTIFACT, handle_WieldArtifact},
    {TELEPORT_ARTIFACTS, handle_TeleportArtifacts},
    {DISMISS_UNIT, handle_ArmyUnit},
    {TRANSFORM_UNIT, handle_ArmyUnit},
    {SET_ARMY_DATA, handle_SetArmyData},
    {SET_UNIT_DATA, handle_SetUnitData},
    {UNPAUSE_ARMY, handle_UnpauseArmy},
    {UNPAUSEALL_ARMY, handle_UnpauseAllArmies},
}};

// Sets the dirty bit along with clearing the pause, so that the army is drawn again in its new
// state. Calling it on an army that is not paused changes no more than that bit.
void Release(Army& a) {
    a.flags &= ~kArmyPaused;
    a.draw_flags |= kDrawDirty;
}

}  // namespace

// The span views a constant table with static storage, so callers may keep it for the whole run.
std::span<const MessageHandlerEntry<Game>> ArmyMessageHandlers() { return kArmyMessageHandlers; }

// ---- encoding ----

GameMessage Encode(const SetArmyDataMessage& m) { return EncodeWire(kSetArmyDataWire, m); }
bool Decode(MessageView msg, SetArmyDataMessage* out) { return DecodeWire(kSetArmyDataWire, msg, out); }

GameMessage Encode(const SetUnitDataMessage& m) { return EncodeWire(kSetUnitDataWire, m); }
bool Decode(MessageView msg, SetUnitDataMessage* out) { return DecodeWire(kSetUnitDataWire, msg, out); }

// The type chooses the wire layout and must be one of the five: whatever the first four cases do
// not name is encoded as a TRANSFORM_UNIT.
GameMessage Encode(const ArmyUnitMessage& m) {
    switch (m.type) {
        case REMOVE_UNIT: return EncodeWire(kRemoveUnitWire, m);
        case DISMISS_UNIT: return EncodeWire(kDismissUnitWire, m);
        case UNPOLYMORPH: return EncodeWire(kUnpolymorphWire, m);
        case ARMY_ANIM: return EncodeWire(kArmyAnimWire, m);
        default: return EncodeWire(kTransformUnitWire, m);
    }
}

bool Decode(MessageView msg, ArmyUnitMessage* out) {
    // Decoding works on a copy, so a failed message leaves the caller's struct untouched. Starting
    // from *out also keeps the caller's value in a field that a layout does not fill.
    ArmyUnitMessage m = *out;
    // The type comes from the message itself and not from its decoded fields; handle_ArmyUnit
    // switches on it afterwards.
    m.type = static_cast<uint8_t>(msg.type());
    bool ok = false;
    switch (msg.type()) {
        case REMOVE_UNIT: ok = DecodeWire(kRemoveUnitWire, msg, &m); break;
        case DISMISS_UNIT: ok = DecodeWire(kDismissUnitWire, msg, &m); break;
        case TRANSFORM_UNIT: ok = DecodeWire(kTransformUnitWire, msg, &m); break;
        case UNPOLYMORPH: ok = DecodeWire(kUnpolymorphWire, msg, &m); break;
        case ARMY_ANIM: ok = DecodeWire(kArmyAnimWire, msg, &m); break;
        default: break;
    }
    if (ok) *out = m;
    return ok;
}

GameMessage Encode(const ArmyKillUnitMessage& m) { return EncodeWire(kArmyKillUnitWire, m); }
bool Decode(MessageView msg, ArmyKillUnitMessage* out) { return DecodeWire(kArmyKillUnitWire, msg, out); }
GameMessage Encode(const TransferArtifactMessage& m) { return EncodeWire(kTransferArtifactWire, m); }
bool Decode(MessageView msg, TransferArtifactMessage* out) { return DecodeWire(kTransferArtifactWire, msg, out); }
GameMessage Encode(const WieldArtifactMessage& m) { return EncodeWire(kWieldArtifactWire, m); }
bool Decode(MessageView msg, WieldArtifactMessage* out) { return DecodeWire(kWieldArtifactWire, msg, out); }
GameMessage Encode(const TeleportArtifactsMessage& m) { return EncodeWire(kTeleportArtifactsWire, m); }
bool Decode(MessageView msg, TeleportArtifactsMessage* out) { return DecodeWire(kTeleportArtifactsWire, msg, out); }

GameMessage EncodeUnpauseArmy(int32_t army) { return EncodeWire(kUnpauseArmyWire, UnpauseArmyMessage{army}); }
GameMessage EncodeUnpauseAllArmies(int32_t player) {
    return EncodeWire(kUnpauseAllArmiesWire, UnpauseAllArmiesMessage{player});
}
bool DecodeUnpauseArmy(MessageView msg, int32_t* army) {
    UnpauseArmyMessage m{*army};
    if (!DecodeWire(kUnpauseArmyWire, msg, &m)) return false;
    *army = m.army;
    return true;
}
bool DecodeUnpauseAllArmies(MessageView msg, int32_t* player) {
    UnpauseAllArmiesMessage m{*player};
    if (!DecodeWire(kUnpauseAllArmiesWire, msg, &m)) return false;
    *player = m.player;
    return true;
}

// ---- senders ----

int SendSetArmyData(Game& game, int32_t army, int32_t data_id, ScriptObject value) {
    // A pointer object holds an address of this process, which would mean nothing to a peer or in
    // a stored message. It is refused before posting, and the caller sees 0 just as for a failed
    // post.
    if (IsPointerObject(value)) return 0;
    return Post(game, Encode(SetArmyDataMessage{army, data_id, value.tag, value.value}));
}

int SendSetUnitData(Game& game, int32_t army, int32_t unit, int32_t data_id, ScriptObject value) {
    // The same refusal as for army data; the tag and the value then travel as two plain fields and
    // are joined again in msg_SetUnitData.
    if (IsPointerObject(value)) return 0;
    return Post(game, Encode(SetUnitDataMessage{army, unit, data_id, value.tag, value.value}));
}

// Takes a mask, so one message can remove several units, where SendDismissUnit names a single unit
// by index. The mask travels in the signed argument field and is cast back to unsigned when it is
// dispatched.
int SendRemoveUnit(Game& game, int32_t army, int32_t unit_mask) {
    return Post(game, Encode(ArmyUnitMessage{REMOVE_UNIT, army, unit_mask}));
}

int SendDismissUnit(Game& game, int32_t army, int32_t unit) {
    return Post(game, Encode(ArmyUnitMessage{DISMISS_UNIT, army, unit}));
}

int SendTransformUnit(Game& game, int32_t army, int32_t unit_type) {
    return Post(game, Encode(ArmyUnitMessage{TRANSFORM_UNIT, army, unit_type}));
}

int SendUnpolymorph(Game& game, int32_t army, int32_t unit) {
    return Post(game, Encode(ArmyUnitMessage{UNPOLYMORPH, army, unit}));
}

int SendArmyAnim(Game& game, int32_t army, int32_t action) {
    return Post(game, Encode(ArmyUnitMessage{ARMY_ANIM, army, action}));
}

int SendArmyKillUnit(Game& game, int32_t army) { return Post(game, Encode(ArmyKillUnitMessage{army})); }

int SendTransferArtifact(Game& game, const TransferArtifactMessage& m) { return Post(game, Encode(m)); }

int SendWieldArtifact(Game& game, const WieldArtifactMessage& m) { return Post(game, Encode(m)); }

int SendTeleportArtifacts(Game& game, int32_t source, int32_t destination) {
    return Post(game, Encode(TeleportArtifactsMessage{source, destination}));
}

int SendUnpauseArmy(Game& game, int32_t army) { return Post(game, EncodeUnpauseArmy(army)); }
int SendUnpauseAllArmies(Game& game, int32_t player) { return Post(game, EncodeUnpauseAllArmies(player)); }

// ---- handlers ----

void OnUnpauseArmy(Game& game, int32_t army) {
    // An id that no longer names an army is passed over in silence.
    if (Army* a = game.FindArmy(army, kFindWriteScope)) Release(*a);
}

void OnUnpauseAllArmies(Game& game, int32_t player) {
    // The walk starts from -1 and ends at the first negative id. Each army is looked up by its id
    // before its owner is compared, and an id that yields no army is skipped.
    WorldPart* world = game.world();
    if (!world) return;
    // The walk takes held armies too: those standing in cities and buildings are released.
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id))
        if (Army* a = game.FindArmy(id, kFindWriteScope); a && a->owner == player) Release(*a);
}

void msg_SetArmyData(Game& game, const SetArmyDataMessage& m) {
    App* app = game.app();
    Army* army = MapArmy(game, m.army);
    const ScriptObject value{m.tag, m.value};
    // All the checks come before the push, so no early return can leave a stray value on the
    // interpreter's stack.
    if (!army || !app || !app->interpreter || !IsTravellingValue(value)) return;
    app->interpreter->Push(value);
    // SetData has no parameter for the value: it is handed over on the interpreter's stack, so the
    // push must come directly before this call.
    Army::SetData(*app->interpreter, army, m.data_id);
}

void msg_SetUnitData(Game& game, const SetUnitDataMessage& m) {
    App* app = game.app();
    Army* army = MapArmy(game, m.army);
    const ScriptObject value{m.tag, m.value};
    if (!army || !app || !app->interpreter || !IsTravellingValue(value)) return;
    // The order is the same as in msg_SetArmyData: check first, then push, then let the setter
    // find the value on the stack.
    app->interpreter->Push(value);
    Army::SetUnitData(*app->interpreter, army, m.unit, m.data_id);
}

void msg_RemoveUnit(Game& game, int32_t id, uint32_t unit_mask) {
    Army* army = MapArmy(game, id);
    if (!army) return;
    // Taken before the removal, which can change what the army and the selection hold. Afterwards
    // only this flag is used, and the army pointer is not touched again.
    const bool shown = army->IsOnStrategicMap() && IsShownHere(game, *army, id);
    army->RemoveUnits(unit_mask);
    if (shown) RunUserProc(game, kNewLocationSlot);
}

void msg_DismissUnit(Game& game, int32_t id, int32_t unit) {
    Army* army = FindArmy(game, id, kFindWriteScope);
    if (!army) return;
    const App* app = game.app();
    // Copied now because the army may be gone by the time the resource notice at the end needs its
    // owner.
    const int32_t owner = army->owner;
    // Holds the army's id if the local player has it selected, otherwise -1, which skips the
    // selection work after the dismissal.
    const int32_t noted =
        app && owner == app->LocalSelection().player && (army->flags & kArmySelected) ? id : -1;
    army->DismissUnit(unit);
    // The hooks the dismissal ran may have removed the army: it is looked up again.
    if (noted >= 0) {
        // An army that still has units gets the army-changed hook; one that is gone or empty is
        // dropped from the local selection instead.
        Army* still = FindArmy(game, noted, kFindWriteScope | kFindLookOnly);
        if (still && still->unit_count > 0)
            RunUserProc(game, kArmyChangedSlot);
        else
            DropFromLocalSelection(game, noted);
    }
    // Sent whether or not the army was selected or survived, but not when no army was found at the
    // start.
    game.NotifyResourcesChanged(owner);
}

void msg_ArmyAnim(Game& game, int32_t id, int32_t action) {
    if (Army* army = MapArmy(game, id)) army->StartAction(action);
}

int msg_TransferArtifact(Game& game, const TransferArtifactMessage& m) {
    // The wield flag picks between a plain transfer and one that also wields the artifact at its
    // destination. The result is passed on, and handle_TransferArtifact logs a 0.
    return m.wield ? TransferAndWieldArtifact(game, m.source, m.source_unit, m.destination, m.destination_unit,
                                              m.unique_id)
                   : TransferArtifact(game, m.source, m.source_unit, m.destination, m.destination_unit, m.unique_id);
}

int msg_WieldArtifact(Game& game, const WieldArtifactMessage& m) {
    Army* army = FindArmy(game, m.army, kFindWriteScope);
    if (!army || !army->UnitAt(m.unit)) return 0;
    if (!WieldArtifact(*army, m.unit, m.unique_id, m.wield)) return 0;
    // Looked up again because the army may not have outlasted the wielding. If it is gone the hook
    // is skipped, but the result stays 1, since the change was made.
    army = FindArmy(game, m.army, kFindWriteScope);
    App* app = game.app();
    if (army && app && (army->flags & kArmySelected) && army->owner == app->LocalSelection().player)
        RunUserProc(game, kNewLocationSlot);
    return 1;
}

int msg_TeleportArtifacts(Game& game, const TeleportArtifactsMessage& m) {
    App* app = game.app();
    // Without an interpreter or a rule procedure there is nothing to run, and the answer is still
    // 1: the result does not tell whether artifacts moved.
    if (!app || !app->interpreter) return 1;
    const ScriptObject proc = app->RuleProcTable[kGenericProcSlot];
    if (proc.is_null()) return 1;
    Interpreter& in = *app->interpreter;
    // The three arguments go on in the order source, destination, operation, which leaves the
    // operation code on top. Their number must match the 3 given to RunHookChecked.
    in.PushInt(m.source);
    in.PushInt(m.destination);
    in.PushInt(kGenericTeleportArtifacts);
    app->RunHookChecked(proc, 3, 1);
    int32_t ignored;
    // The hook is run for one result. Nobody needs it, but it has to be popped or the stack would
    // grow with each teleport.
    in.PopInt(&ignored);
    return 1;
}

void msg_Unpolymorph(Game& game, int32_t id, int32_t unit) {
    Army* army = FindArmy(game, id, kFindWriteScope);
    // A missing army and an index without a unit both end here as null, and nothing happens. The
    // context is made from the army that holds the unit, so the two always belong together.
    if (Unit* u = army ? army->UnitAt(unit) : nullptr)
        UnpolymorphUnit(army->MakeUnitContext(kArmyWrittenVersion), *u);
}

void msg_TransformUnit(Game& game, int32_t id, int32_t unit_type) {
    if (Army* army = FindArmy(game, id, kFindWriteScope)) army->TransformToUniqueUnit(unit_type);
}

}  // namespace qorse
