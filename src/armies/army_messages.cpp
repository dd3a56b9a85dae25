// The armies' messages: their encoding, decoding, senders and handlers. A handler looks its
// army up again when it runs, since the army may have gone between the post and the tick.

#include "armies/army_messages.h"

#include <array>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "game/game.h"
#include "world/world.h"

namespace qorse {

namespace {

namespace set_army_data = payload::set_army_data;
namespace set_unit_data = payload::set_unit_data;
namespace remove_unit = payload::remove_unit;
namespace dismiss_unit = payload::dismiss_unit;
namespace transform_unit = payload::transform_unit;

constexpr int kNewLocationSlot = 4;
constexpr int kArmyChangedSlot = 6;

// The second field of the three army-and-integer messages.
PayloadField ArgumentField(int type) {
    switch (type) {
        case DISMISS_UNIT: return dismiss_unit::kUnit;
        case TRANSFORM_UNIT: return transform_unit::kUnitType;
        default: return remove_unit::kUnitMask;
    }
}

int Post(Game& game, GameMessage msg) {
    App* app = game.app();
    return app ? app->PostGameMessage(msg) != 0 : 0;
}

// Only numbers travel: anything else a peer or an old message file holds is dropped, as
// the sender would have refused it.
bool IsTravellingValue(ScriptObject v) { return v.is_number(); }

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
    return army.owner == sel.player && (army.flags & kArmySelected) && sel.FirstSlotId() == id;
}

void DropFromLocalSelection(Game& game, int32_t id) {
    App* app = game.app();
    if (!app) return;
    app->LocalSelection().DropSprite(id);
}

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
    switch (m.type) {
        case REMOVE_UNIT: msg_RemoveUnit(game, m.army, static_cast<uint32_t>(m.argument)); break;
        case DISMISS_UNIT: msg_DismissUnit(game, m.army, m.argument); break;
        default: msg_TransformUnit(game, m.army, m.argument); break;
    }
    return true;
}

constexpr std::array<MessageHandlerEntry<Game>, 5> kArmyMessageHandlers = {{
    {REMOVE_UNIT, handle_ArmyUnit},
    {DISMISS_UNIT, handle_ArmyUnit},
    {TRANSFORM_UNIT, handle_ArmyUnit},
    {SET_ARMY_DATA, handle_SetArmyData},
    {SET_UNIT_DATA, handle_SetUnitData},
}};

}  // namespace

std::span<const MessageHandlerEntry<Game>> ArmyMessageHandlers() { return kArmyMessageHandlers; }

// ---- encoding ----

GameMessage Encode(const SetArmyDataMessage& m) {
    GameMessage msg = Built(SET_ARMY_DATA);
    WriteField(msg, set_army_data::kArmy, m.army);
    WriteField(msg, set_army_data::kDataId, m.data_id);
    WriteField(msg, set_army_data::kTag, m.tag);
    WriteField(msg, set_army_data::kValue, m.value);
    return msg;
}

bool Decode(MessageView msg, SetArmyDataMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_ARMY_DATA);
    int32_t tag, value;
    if (!ReadField(p, set_army_data::kArmy, &out->army) || !ReadField(p, set_army_data::kDataId, &out->data_id) ||
        !ReadField(p, set_army_data::kTag, &tag) || !ReadField(p, set_army_data::kValue, &value))
        return false;
    out->tag = static_cast<uint32_t>(tag);
    out->value = static_cast<uint32_t>(value);
    return true;
}

GameMessage Encode(const SetUnitDataMessage& m) {
    GameMessage msg = Built(SET_UNIT_DATA);
    WriteField(msg, set_unit_data::kArmy, m.army);
    WriteField(msg, set_unit_data::kUnit, m.unit);
    WriteField(msg, set_unit_data::kDataId, m.data_id);
    WriteField(msg, set_unit_data::kTag, m.tag);
    WriteField(msg, set_unit_data::kValue, m.value);
    return msg;
}

bool Decode(MessageView msg, SetUnitDataMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_UNIT_DATA);
    int32_t tag, value;
    if (!ReadField(p, set_unit_data::kArmy, &out->army) || !ReadField(p, set_unit_data::kUnit, &out->unit) ||
        !ReadField(p, set_unit_data::kDataId, &out->data_id) || !ReadField(p, set_unit_data::kTag, &tag) ||
        !ReadField(p, set_unit_data::kValue, &value))
        return false;
    out->tag = static_cast<uint32_t>(tag);
    out->value = static_cast<uint32_t>(value);
    return true;
}

GameMessage Encode(const ArmyUnitMessage& m) {
    GameMessage msg = Built(m.type);
    WriteField(msg, remove_unit::kArmy, m.army);
    WriteField(msg, ArgumentField(m.type), m.argument);
    return msg;
}

bool Decode(MessageView msg, ArmyUnitMessage* out) {
    const int type = msg.type();
    if (type != REMOVE_UNIT && type != DISMISS_UNIT && type != TRANSFORM_UNIT) return false;
    const RecordReader p = PayloadReader(msg);
    out->type = static_cast<uint8_t>(type);
    return ReadField(p, remove_unit::kArmy, &out->army) && ReadField(p, ArgumentField(type), &out->argument);
}

// ---- senders ----

int SendSetArmyData(Game& game, int32_t army, int32_t data_id, ScriptObject value) {
    if (IsPointerObject(value)) return 0;
    return Post(game, Encode(SetArmyDataMessage{army, data_id, value.tag, value.value}));
}

int SendSetUnitData(Game& game, int32_t army, int32_t unit, int32_t data_id, ScriptObject value) {
    if (IsPointerObject(value)) return 0;
    return Post(game, Encode(SetUnitDataMessage{army, unit, data_id, value.tag, value.value}));
}

int SendRemoveUnit(Game& game, int32_t army, int32_t unit_mask) {
    return Post(game, Encode(ArmyUnitMessage{REMOVE_UNIT, army, unit_mask}));
}

int SendDismissUnit(Game& game, int32_t army, int32_t unit) {
    return Post(game, Encode(ArmyUnitMessage{DISMISS_UNIT, army, unit}));
}

int SendTransformUnit(Game& game, int32_t army, int32_t unit_type) {
    return Post(game, Encode(ArmyUnitMessage{TRANSFORM_UNIT, army, unit_type}));
}

// ---- handlers ----

void msg_SetArmyData(Game& game, const SetArmyDataMessage& m) {
    App* app = game.app();
    Army* army = MapArmy(game, m.army);
    const ScriptObject value{m.tag, m.value};
    if (!army || !app || !app->interpreter || !IsTravellingValue(value)) return;
    app->interpreter->Push(value);
    Army::SetData(*app->interpreter, army, m.data_id);
}

void msg_SetUnitData(Game& game, const SetUnitDataMessage& m) {
    App* app = game.app();
    Army* army = MapArmy(game, m.army);
    const ScriptObject value{m.tag, m.value};
    if (!army || !app || !app->interpreter || !IsTravellingValue(value)) return;
    app->interpreter->Push(value);
    Army::SetUnitData(*app->interpreter, army, m.unit, m.data_id);
}

void msg_RemoveUnit(Game& game, int32_t id, uint32_t unit_mask) {
    Army* army = MapArmy(game, id);
    if (!army) return;
    const bool shown = army->IsOnStrategicMap() && IsShownHere(game, *army, id);
    army->RemoveUnits(unit_mask);
    if (shown) RunUserProc(game, kNewLocationSlot);
}

void msg_DismissUnit(Game& game, int32_t id, int32_t unit) {
    Army* army = FindArmy(game, id, kFindWriteScope);
    if (!army) return;
    const App* app = game.app();
    const int32_t owner = army->owner;
    const int32_t noted =
        app && owner == app->LocalSelection().player && (army->flags & kArmySelected) ? id : -1;
    army->DismissUnit(unit);
    // The hooks the dismissal ran may have removed the army: it is looked up again.
    if (noted >= 0) {
        Army* still = FindArmy(game, noted, kFindWriteScope | kFindLookOnly);
        if (still && still->unit_count > 0)
            RunUserProc(game, kArmyChangedSlot);
        else
            DropFromLocalSelection(game, noted);
    }
    game.NotifyResourcesChanged(owner);
}

void msg_TransformUnit(Game& game, int32_t id, int32_t unit_type) {
    if (Army* army = FindArmy(game, id, kFindWriteScope)) army->TransformToUniqueUnit(unit_type);
}

}  // namespace qorse
