// The game core's messages, each in one place: its sender, its encoding and decoding, and
// the handler the dispatcher runs on every computer. A handler changes replicated state only
// through the Game's rule it calls (Game::On...), and only once the whole payload decoded.

#include "game/game_messages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "app/app.h"
#include "game/game_settings.h"
#include "game/network_start.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

// Carries commands between computers as records: a Send method fills a message struct and hands it
// to Post, and a handler later decodes the record and applies it to the Game or its WorldPart. The
// Send methods change no game state themselves, so a caller can't count on the effect when they
// return. Encode and Decode of a type share one wire description, which keeps the field order the
// same on both sides. The handlers defined here return false only when decoding fails; an order
// refused for its content is logged and still returns true. Path orders alone are checked for
// range and sender before the Game sees them.
constexpr uint32_t kThinkingFlag = 0x2;  // the army's path is being planned

// The mode bits that a FIND_MOVE may carry: estimates and resizes are local requests, whose
// callback and data never travel.
constexpr uint32_t kTravellingModes = 0x002 | 0x004 | 0x008 | 0x010;

bool msg_TickTime(Game& game, MessageView msg) {
    TickTimeMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnTickTime(m.ms);
    return true;
}

// Decoding goes into a local struct, so a record that fails to decode returns before the Game is
// called; the other handlers here follow the same pattern.
bool msg_EndTurn(Game& game, MessageView msg) {
    EndTurnMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnEndTurn(m.player);
    return true;
}

bool msg_SetPlayerData(Game& game, MessageView msg) {
    SetPlayerDataMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnSetPlayerData(m.player, m.kind, m.resource, m.value);
    return true;
}

bool msg_SetPlayerName(Game& game, MessageView msg) {
    SetPlayerNameMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnSetPlayerName(m.player, m.name);
    return true;
}

bool msg_SetLeader(Game& game, MessageView msg) {
    SetLeaderMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnSetLeader(m.sprite_id, m.unit_index);
    return true;
}

bool msg_SetElevation(Game& game, MessageView msg) {
    SetElevationMessage m;
    if (!Decode(msg, &m)) return false;
    // Without a world the edit is dropped, yet the handler still returns true, because the record
    // itself was well formed.
    if (WorldPart* world = game.world()) world->SetElevation(m.x, m.y, m.elevation);
    return true;
}

bool msg_SetTerrain(Game& game, MessageView msg) {
    SetTerrainMessage m;
    if (!Decode(msg, &m)) return false;
    if (WorldPart* world = game.world()) world->SetTerrain(m.x, m.y, m.type);
    return true;
}

// The arguments go on in wire order, player before unit type, which is the reverse of the
// parameter order of SendAddUnit.
bool msg_AddUnit(Game& game, MessageView msg) {
    AddUnitMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnAddUnit(m.x, m.y, m.player, m.unit_type, m.facing);
    return true;
}

// Serves three rows of the handler table. The type that Decode copies from the record picks the
// rule, since the three payloads have the same shape: an army and two indexes.
bool msg_UnitPair(Game& game, MessageView msg) {
    UnitPairMessage m;
    if (!Decode(msg, &m)) return false;
    switch (m.type) {
        case SWITCH_UNITS: game.OnSwitchUnits(m.army, m.first, m.second); break;
        case SWITCH_COMMANDERS: game.OnSwitchCommanders(m.army, m.first, m.second); break;
        // Only SET_UNIT_COMMANDER gets here, because Decode rejects every type but the three. Here
        // `first` is a unit index and `second` a champion index, whereas in the two switches both
        // are indexes of the same sort.
        default: game.OnSetUnitCommander(m.army, m.first, m.second); break;
    }
    return true;
}

void LogRefusedPath(const char* what, const PathRequestHead& h, const char* reason) {
    // snprintf cuts the text to the buffer and ends it with a zero, so a longer reason would lose
    // its tail and the line end rather than overrun.
    char line[160];
    std::snprintf(line, sizeof line, "%s refused for army %d: %s\r\n", what, static_cast<int>(h.army), reason);
    platform::DebugOutput(line);
}

// A path message names an army of a player that its sender simulates; anyone else's is
// refused alike on every computer (the sender and the control of players are replicated).
bool SentByItsSimulator(Game& game, MessageView msg, const PathRequestHead& head, const char* what) {
    // Returns true when the sender may order this army, or when the army or the armies part can't
    // be found. True therefore doesn't promise that the army exists, and the rule called next must
    // cope with that.
    Army* army = game.FindArmy(head.army, kFindWriteScope | kFindLookOnly);
    ArmiesPart* armies = game.armies();
    if (!army || !armies) return true;  // the rule itself reports a missing army
    if (game.IsSimulatedOn(armies->OwnerOf(*army), msg.sender())) return true;
    LogRefusedPath(what, head, "its sender does not play its owner");
    return false;
}

// Locations a message names must lie on the map (the start of a FIND_MOVE is replaced by the
// army's own location).
bool OnTheMap(Game& game, int32_t location) {
    // The cell coordinates are thrown away; only the success of the conversion counts. With no
    // world every location is off the map, so path messages are refused then.
    int32_t x, y;
    WorldPart* world = game.world();
    return world && world->LocationCell(location, &x, &y);
}

bool msg_FindMove(Game& game, MessageView msg) {
    FindMoveMessage m;
    if (!Decode(msg, &m)) return false;
    // The target is tested before the sender, so a bad location is logged as such whoever sent it.
    // A refusal returns true, as the record was decoded and needs no other handling.
    if (!OnTheMap(game, m.head.target)) {
        LogRefusedPath("FIND_MOVE", m.head, "its target is outside the map");
        return true;
    }
    // The sender posts its mode unmasked, so the local-only bits are removed here: a mode of 0x23
    // masked with 0x1e leaves 0x02.
    if (SentByItsSimulator(game, msg, m.head, "FIND_MOVE")) game.HandleFindMove(m.head, m.mode & kTravellingModes);
    return true;
}

bool msg_MoveArmy(Game& game, MessageView msg) {
    MoveArmyMessage m;
    if (!Decode(msg, &m)) return false;
    const PathOrder& order = m.order;
    const int32_t count = order.head.step_count;
    // This must come before the loop below, which uses the count to index the steps. Decode
    // unpacks the steps without looking at the count, so a value such as 401 or -1 gets this far.
    if (count < 0 || count > kMoveArmyMaxSteps) {
        LogRefusedPath("MOVE_ARMY", order.head, "step count outside 0..400");
        return true;
    }
    // A step travels in four bits and can arrive as anything from 0 to 15, so 8 to 15 have to be
    // refused here. Only steps before the count are checked; those behind it are not part of the
    // path.
    for (int32_t i = 0; i < count; ++i)
        if (order.steps[static_cast<size_t>(i)] > 7) {
            LogRefusedPath("MOVE_ARMY", order.head, "a step is no direction");
            return true;
        }
    // Unlike FIND_MOVE, the start is checked too, because the order is passed to OnMoveArmy as it
    // was received.
    if (!OnTheMap(game, order.head.start) || !OnTheMap(game, order.head.target)) {
        LogRefusedPath("MOVE_ARMY", order.head, "its start or destination is outside the map");
        return true;
    }
    if (SentByItsSimulator(game, msg, order.head, "MOVE_ARMY")) {
        // Reached only with a count in range, steps of 0 to 7, both ends on the map and a sender
        // that passed the check.
        game.OnMoveArmy(order);
    } else if (msg.sender() == game.ThisComputer()) {
        // The sender marked the army thinking when it planned the path, and only the record
        // that runs would clear it: the army stays free to move here, and its record the
        // same on every computer.
        if (Army* army = game.FindArmy(order.head.army, kFindWriteScope | kFindLookOnly))
            if (ArmiesPart* armies = game.armies()) armies->SetFlags(*army, armies->FlagsOf(*army) & ~kThinkingFlag);
    }
    return true;
}

bool msg_StopArmy(Game& game, MessageView msg) {
    StopArmyMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnStopArmy(m.army);
    return true;
}

// The field named `type` is passed on as the second argument of PaintElevation, in the place where
// the `npaintelevation` operator supplies its scale. Sender and handler keep the same position, so
// the value arrives unchanged.
bool msg_PaintElevation(Game& game, MessageView msg) {
    PaintElevationMessage m;
    if (!Decode(msg, &m)) return false;
    if (WorldPart* world = game.world()) world->PaintElevation(m.location, m.type, m.change);
    return true;
}

bool msg_PaintTerrain(Game& game, MessageView msg) {
    PaintTerrainMessage m;
    if (!Decode(msg, &m)) return false;
    if (WorldPart* world = game.world()) world->PaintTerrain(m.location, m.type);
    return true;
}

// The size is spelled out, so it has to grow with each added row: too many rows fail to compile,
// while too few would leave empty entries at the end. The three unit-pair types share one handler,
// which tells them apart by the record's type.
constexpr std::array<MessageHandlerEntry<Game>, 28> kGameMessageHandlers = {{
    {SET_ELEVATION, msg_SetElevation},
    {SET_TERRAIN, msg_SetTerrain},
    {ADD_UNIT, msg_AddUnit},
    {SWITCH_UNITS, msg_UnitPair},
    {SWITCH_COMMANDERS, msg_UnitPair},
    {SET_UNIT_COMMANDER, msg_UnitPair},
    {MOVE_ARMY, msg_MoveArmy},
    {FIND_MOVE, msg_FindMove},
    {STOP_ARMY, msg_StopArmy},
    {PAINT_ELEVATION, msg_PaintElevation},
    {PAINT_TERRAIN, msg_PaintTerrain},
    {TICK_TIME, msg_TickTime},
    {END_TURN, msg_EndTurn},
    {SET_PLAYER_DATA, msg_SetPlayerData},
    {SET_PLAYER_NAME, msg_SetPlayerName},
    {SET_LEADER, msg_SetLeader},
    {REENTER, msg_Reenter},
    {NETMERGE, msg_NetMerge},
    {REQUEST_START_GAME, msg_RequestStartGame},
    {REQUEST_SCENARIO, msg_RequestScenario},
    {START_GAME, msg_StartGame},
    {COMPUTERS_ASSIGNED, msg_ComputersAssigned},
    {GAME_STARTED, msg_GameStarted},
    {REQUEST_GAME, msg_RequestGame},
    {SET_PLAYER, msg_SetPlayer},
    {XFER, msg_Xfer},
    {XFER_PROGRESS, msg_XferProgress},
    {AUTOPLAY, msg_Autoplay},
}};

}  // namespace

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const MessageHandlerEntry<Game>> GameMessageHandlers() { return kGameMessageHandlers; }

// ---- SET_TERRAIN ----

GameMessage Encode(const SetTerrainMessage& m) { return EncodeWire(kSetTerrainWire, m); }
bool Decode(MessageView msg, SetTerrainMessage* out) { return DecodeWire(kSetTerrainWire, msg, out); }

int Game::SendSetTerrain(int32_t x, int32_t y, int32_t type) { return Post(app_, SetTerrainMessage{x, y, type}); }

// ---- ADD_UNIT ----

GameMessage Encode(const AddUnitMessage& m) { return EncodeWire(kAddUnitWire, m); }
bool Decode(MessageView msg, AddUnitMessage* out) { return DecodeWire(kAddUnitWire, msg, out); }

// Returns 0 without posting when the unit type is not a known one. If there is no armies part the
// count is -1, and then every type is refused: type 0 fails because 0 >= -1.
int Game::SendAddUnit(int32_t x, int32_t y, int32_t unit_type, int32_t player) {
    const int32_t count = parts_.armies ? parts_.armies->UnitTypeCount() : -1;
    if (unit_type < 0 || unit_type >= count) return 0;
    // The struct holds the player before the unit type, so the two parameters swap places here.
    // The final -1 is the facing, which leaves the army's own.
    return Post(app_, AddUnitMessage{x, y, player, unit_type, -1});
}

// ---- SWITCH_UNITS, SWITCH_COMMANDERS, SET_UNIT_COMMANDER ----

GameMessage Encode(const UnitPairMessage& m) {
    // The type selects the wire and is not a payload field itself. Any value other than the two
    // switches is encoded as SET_UNIT_COMMANDER, so `type` must be set correctly beforehand.
    switch (m.type) {
        case SWITCH_UNITS: return EncodeWire(kSwitchUnitsWire, m);
        case SWITCH_COMMANDERS: return EncodeWire(kSwitchCommandersWire, m);
        default: return EncodeWire(kSetUnitCommanderWire, m);
    }
}

bool Decode(MessageView msg, UnitPairMessage* out) {
    // Works on a copy and writes it back only on success, so a failed decode leaves the caller's
    // struct untouched, its type included.
    UnitPairMessage m = *out;
    // The wires list only the army and the two indexes, so the type has to be taken from the
    // record; msg_UnitPair depends on it to choose the rule.
    m.type = msg.type();
    bool ok = false;
    switch (m.type) {
        case SWITCH_UNITS: ok = DecodeWire(kSwitchUnitsWire, msg, &m); break;
        case SWITCH_COMMANDERS: ok = DecodeWire(kSwitchCommandersWire, msg, &m); break;
        case SET_UNIT_COMMANDER: ok = DecodeWire(kSetUnitCommanderWire, msg, &m); break;
        default: return false;
    }
    if (ok) *out = m;
    return ok;
}

int Game::SendSwitchUnits(int32_t army, int32_t a, int32_t b) {
    return Post(app_, UnitPairMessage{SWITCH_UNITS, army, a, b});
}
int Game::SendSwitchCommanders(int32_t army, int32_t a, int32_t b) {
    return Post(app_, UnitPairMessage{SWITCH_COMMANDERS, army, a, b});
}
int Game::SendSetUnitCommander(int32_t army, int32_t unit, int32_t champion) {
    return Post(app_, UnitPairMessage{SET_UNIT_COMMANDER, army, unit, champion});
}

// ---- FIND_MOVE ----

GameMessage Encode(const FindMoveMessage& m) { return EncodeWire(kFindMoveWire, m); }
bool Decode(MessageView msg, FindMoveMessage* out) { return DecodeWire(kFindMoveWire, msg, out); }

// Returns 0 and posts nothing if the army can't be found on this computer. The mode goes out
// whole; msg_FindMove strips the bits that must not take effect.
int Game::SendFindMove(const PathRequestHead& head, uint32_t mode) {
    if (!FindArmy(head.army, kFindWriteScope)) return 0;
    return Post(app_, FindMoveMessage{head, mode});
}

// ---- MOVE_ARMY ----

void PutMoveArmySteps(const MoveArmyMessage& m, RecordWriter& w) {
    // The array has to start as zeros, because the steps are ORed into it and the halves behind
    // the count are never written.
    std::array<uint8_t, kMoveArmyMaxSteps / 2> packed{};
    // Clamping keeps the loop inside the arrays. The count field is written separately and
    // unclamped, so an order with 401 steps packs 400 but still announces 401, and msg_MoveArmy
    // refuses it.
    const int32_t count = std::clamp(m.order.head.step_count, 0, kMoveArmyMaxSteps);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t d = m.order.steps[static_cast<size_t>(i)] & 0x0f;
        // Steps 3, 5, 1 give the bytes 0x53 and 0x01: step 0 fills the low half of the first byte,
        // step 1 its high half, and step 2 starts the next byte.
        packed[static_cast<size_t>(i / 2)] |= static_cast<uint8_t>(i % 2 == 0 ? d : d << 4);
    }
    // The full array is written whatever the count, since the wire reserves a fixed width for the
    // steps.
    w.WriteBytes(packed);
}

// Reverses PutMoveArmySteps: byte 0x53 becomes steps 3 and 5. It fills every slot, not just those
// before the count, so slots behind the count come out as 0 from a record packed above. The values
// are not checked here; msg_MoveArmy does that.
bool GetMoveArmySteps(RecordReader& r, MoveArmyMessage& m) {
    std::array<uint8_t, kMoveArmyMaxSteps / 2> packed{};
    if (!r.ReadBytes(packed.data(), packed.size())) return false;
    for (size_t i = 0; i < m.order.steps.size(); ++i)
        m.order.steps[i] = static_cast<uint8_t>(i % 2 == 0 ? packed[i / 2] & 0x0f : packed[i / 2] >> 4);
    return true;
}

GameMessage Encode(const MoveArmyMessage& m) { return EncodeWire(kMoveArmyWire, m); }
bool Decode(MessageView msg, MoveArmyMessage* out) { return DecodeWire(kMoveArmyWire, msg, out); }

int Game::SendMoveArmy(const PathOrder& order) { return Post(app_, MoveArmyMessage{order}); }

// ---- STOP_ARMY ----

GameMessage Encode(const StopArmyMessage& m) { return EncodeWire(kStopArmyWire, m); }
bool Decode(MessageView msg, StopArmyMessage* out) { return DecodeWire(kStopArmyWire, msg, out); }

// The 0 fills the payload's second field, which is still needed to give the record its full
// length.
int Game::SendStopArmy(int32_t army) { return Post(app_, StopArmyMessage{army, 0}); }

// ---- SET_ELEVATION ----

bool SetElevationMessage::operator==(const SetElevationMessage& o) const {
    // Comparing bits also means that 0.0 and -0.0 count as different, although a float comparison
    // would call them equal.
    return x == o.x && y == o.y && std::bit_cast<uint32_t>(elevation) == std::bit_cast<uint32_t>(o.elevation);
}

GameMessage Encode(const SetElevationMessage& m) { return EncodeWire(kSetElevationWire, m); }
bool Decode(MessageView msg, SetElevationMessage* out) { return DecodeWire(kSetElevationWire, msg, out); }

int Game::SendSetElevation(int32_t x, int32_t y, float elevation) {
    return Post(app_, SetElevationMessage{x, y, elevation});
}

// ---- PAINT_ELEVATION ----

bool PaintElevationMessage::operator==(const PaintElevationMessage& o) const {
    // As with SetElevationMessage, the float is compared by its bits, so equality here means the
    // same encoded payload.
    return location == o.location && type == o.type && std::bit_cast<uint32_t>(change) == std::bit_cast<uint32_t>(o.change);
}

GameMessage Encode(const PaintElevationMessage& m) { return EncodeWire(kPaintElevationWire, m); }
bool Decode(MessageView msg, PaintElevationMessage* out) { return DecodeWire(kPaintElevationWire, msg, out); }

int Game::SendPaintElevation(int32_t location, int32_t type, float change) {
    return Post(app_, PaintElevationMessage{location, type, change});
}

// ---- PAINT_TERRAIN ----

GameMessage Encode(const PaintTerrainMessage& m) { return EncodeWire(kPaintTerrainWire, m); }
bool Decode(MessageView msg, PaintTerrainMessage* out) { return DecodeWire(kPaintTerrainWire, msg, out); }

int Game::SendPaintTerrain(int32_t location, int32_t type) { return Post(app_, PaintTerrainMessage{location, type}); }

// ---- TICK_TIME ----

GameMessage Encode(const TickTimeMessage& m) { return EncodeWire(kTickTimeWire, m); }
bool Decode(MessageView msg, TickTimeMessage* out) { return DecodeWire(kTickTimeWire, msg, out); }

// Posts nothing without an app, or while the network service reports the lockstep clock stopped.
// With no network service the message is still posted. The caller isn't told which happened, as
// there is no result.
void Game::SendTickTime(int32_t ms) {
    App* app = app_;
    if (!app || (app->services.net && app->services.net->LockstepClockStopped())) return;
    Post(app, TickTimeMessage{ms});
}

// ---- END_TURN ----

GameMessage Encode(const EndTurnMessage& m) { return EncodeWire(kEndTurnWire, m); }
bool Decode(MessageView msg, EndTurnMessage* out) { return DecodeWire(kEndTurnWire, msg, out); }

void Game::SendEndTurn(int32_t player) { Post(app_, EndTurnMessage{player}); }

// ---- SET_PLAYER_DATA ----

GameMessage Encode(const SetPlayerDataMessage& m) { return EncodeWire(kSetPlayerDataWire, m); }
bool Decode(MessageView msg, SetPlayerDataMessage* out) { return DecodeWire(kSetPlayerDataWire, msg, out); }

void Game::SendSetPlayerData(int32_t player, int32_t kind, int32_t resource, int32_t value) {
    Post(app_, SetPlayerDataMessage{player, kind, resource, value});
}

// ---- SET_PLAYER_NAME ----

GameMessage Encode(const SetPlayerNameMessage& m) { return EncodeWire(kSetPlayerNameWire, m); }
bool Decode(MessageView msg, SetPlayerNameMessage* out) { return DecodeWire(kSetPlayerNameWire, msg, out); }

void Game::SendPlayerName(int32_t player, std::string_view name) {
    // The view is copied into the message's own string, so the caller's buffer need not outlive
    // the call. The copy is whole; a name over 31 characters is shortened only when it is encoded.
    Post(app_, SetPlayerNameMessage{player, std::string(name)});
}

// ---- SET_LEADER ----

GameMessage Encode(const SetLeaderMessage& m) { return EncodeWire(kSetLeaderWire, m); }
bool Decode(MessageView msg, SetLeaderMessage* out) { return DecodeWire(kSetLeaderWire, msg, out); }

// The id may name an army or a city, and no check is made here that it exists; it is passed
// through to OnSetLeader as given.
void Game::SendSetLeader(int32_t sprite_id, int32_t unit_index) { Post(app_, SetLeaderMessage{sprite_id, unit_index}); }

}  // namespace qorse
