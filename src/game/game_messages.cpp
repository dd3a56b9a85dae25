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

constexpr uint32_t kThinkingFlag = 0x2;  // the army's path is being planned

namespace tick_time = payload::tick_time;
namespace end_turn = payload::end_turn;
namespace set_player_data = payload::set_player_data;
namespace set_player_name = payload::set_player_name;
namespace set_leader = payload::set_leader;
namespace set_elevation = payload::set_elevation;
namespace set_terrain = payload::set_terrain;
namespace add_unit = payload::add_unit;
namespace unit_pair = payload::unit_pair;
namespace path_head = payload::path_head;
namespace stop_army = payload::stop_army;
namespace paint_elevation = payload::paint_elevation;
namespace paint_terrain = payload::paint_terrain;

// The mode bits that a FIND_MOVE may carry: estimates and resizes are local requests, whose
// callback and data never travel.
constexpr uint32_t kTravellingModes = 0x002 | 0x004 | 0x008 | 0x010;

bool msg_TickTime(Game& game, MessageView msg) {
    TickTimeMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnTickTime(m.ms);
    return true;
}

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
    if (WorldPart* world = game.world()) world->SetElevation(m.x, m.y, m.elevation);
    return true;
}

bool msg_SetTerrain(Game& game, MessageView msg) {
    SetTerrainMessage m;
    if (!Decode(msg, &m)) return false;
    if (WorldPart* world = game.world()) world->SetTerrain(m.x, m.y, m.type);
    return true;
}

bool msg_AddUnit(Game& game, MessageView msg) {
    AddUnitMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnAddUnit(m.x, m.y, m.player, m.unit_type, m.facing);
    return true;
}

bool msg_UnitPair(Game& game, MessageView msg) {
    UnitPairMessage m;
    if (!Decode(msg, &m)) return false;
    switch (m.type) {
        case SWITCH_UNITS: game.OnSwitchUnits(m.army, m.first, m.second); break;
        case SWITCH_COMMANDERS: game.OnSwitchCommanders(m.army, m.first, m.second); break;
        default: game.OnSetUnitCommander(m.army, m.first, m.second); break;
    }
    return true;
}

void LogRefusedPath(const char* what, const PathRequestHead& h, const char* reason) {
    char line[160];
    std::snprintf(line, sizeof line, "%s refused for army %d: %s\r\n", what, static_cast<int>(h.army), reason);
    platform::DebugOutput(line);
}

// A path message names an army of a player that its sender simulates; anyone else's is
// refused alike on every computer (the sender and the control of players are replicated).
bool SentByItsSimulator(Game& game, MessageView msg, const PathRequestHead& head, const char* what) {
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
    int32_t x, y;
    WorldPart* world = game.world();
    return world && world->LocationCell(location, &x, &y);
}

bool msg_FindMove(Game& game, MessageView msg) {
    FindMoveMessage m;
    if (!Decode(msg, &m)) return false;
    if (!OnTheMap(game, m.head.target)) {
        LogRefusedPath("FIND_MOVE", m.head, "its target is outside the map");
        return true;
    }
    if (SentByItsSimulator(game, msg, m.head, "FIND_MOVE")) game.HandleFindMove(m.head, m.mode & kTravellingModes);
    return true;
}

bool msg_MoveArmy(Game& game, MessageView msg) {
    MoveArmyMessage m;
    if (!Decode(msg, &m)) return false;
    const PathOrder& order = m.order;
    const int32_t count = order.head.step_count;
    if (count < 0 || count > kMoveArmyMaxSteps) {
        LogRefusedPath("MOVE_ARMY", order.head, "step count outside 0..400");
        return true;
    }
    for (int32_t i = 0; i < count; ++i)
        if (order.steps[static_cast<size_t>(i)] > 7) {
            LogRefusedPath("MOVE_ARMY", order.head, "a step is no direction");
            return true;
        }
    if (!OnTheMap(game, order.head.start) || !OnTheMap(game, order.head.target)) {
        LogRefusedPath("MOVE_ARMY", order.head, "its start or destination is outside the map");
        return true;
    }
    if (SentByItsSimulator(game, msg, order.head, "MOVE_ARMY")) {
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

std::span<const MessageHandlerEntry<Game>> GameMessageHandlers() { return kGameMessageHandlers; }

// ---- SET_TERRAIN ----

GameMessage Encode(const SetTerrainMessage& m) {
    GameMessage msg = Built(SET_TERRAIN);
    WriteField(msg, set_terrain::kX, m.x);
    WriteField(msg, set_terrain::kY, m.y);
    WriteField(msg, set_terrain::kType, m.type);
    return msg;
}

bool Decode(MessageView msg, SetTerrainMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_TERRAIN);
    return ReadField(p, set_terrain::kX, &out->x) && ReadField(p, set_terrain::kY, &out->y) &&
           ReadField(p, set_terrain::kType, &out->type);
}

int Game::SendSetTerrain(int32_t x, int32_t y, int32_t type) { return Post(app_, SetTerrainMessage{x, y, type}); }

// ---- ADD_UNIT ----

GameMessage Encode(const AddUnitMessage& m) {
    GameMessage msg = Built(ADD_UNIT);
    WriteField(msg, add_unit::kX, m.x);
    WriteField(msg, add_unit::kY, m.y);
    WriteField(msg, add_unit::kPlayer, m.player);
    WriteField(msg, add_unit::kUnitType, m.unit_type);
    WriteField(msg, add_unit::kFacing, m.facing);
    return msg;
}

bool Decode(MessageView msg, AddUnitMessage* out) {
    const RecordReader p = PayloadOf(msg, ADD_UNIT);
    return ReadField(p, add_unit::kX, &out->x) && ReadField(p, add_unit::kY, &out->y) &&
           ReadField(p, add_unit::kPlayer, &out->player) && ReadField(p, add_unit::kUnitType, &out->unit_type) &&
           ReadField(p, add_unit::kFacing, &out->facing);
}

int Game::SendAddUnit(int32_t x, int32_t y, int32_t unit_type, int32_t player) {
    const int32_t count = parts_.armies ? parts_.armies->UnitTypeCount() : -1;
    if (unit_type < 0 || unit_type >= count) return 0;
    return Post(app_, AddUnitMessage{x, y, player, unit_type, -1});
}

// ---- SWITCH_UNITS, SWITCH_COMMANDERS, SET_UNIT_COMMANDER ----

GameMessage Encode(const UnitPairMessage& m) {
    GameMessage msg = Built(m.type);
    WriteField(msg, unit_pair::kArmy, m.army);
    WriteField(msg, unit_pair::kFirst, m.first);
    WriteField(msg, unit_pair::kSecond, m.second);
    return msg;
}

bool Decode(MessageView msg, UnitPairMessage* out) {
    const int type = msg.type();
    if (type != SWITCH_UNITS && type != SWITCH_COMMANDERS && type != SET_UNIT_COMMANDER) return false;
    const RecordReader p = PayloadReader(msg);
    out->type = type;
    return ReadField(p, unit_pair::kArmy, &out->army) && ReadField(p, unit_pair::kFirst, &out->first) &&
           ReadField(p, unit_pair::kSecond, &out->second);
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

// ---- the path head of FIND_MOVE and MOVE_ARMY ----

namespace {

void WriteHead(GameMessage& msg, const PathRequestHead& h) {
    WriteField(msg, path_head::kArmy, h.army);
    WriteField(msg, path_head::kTargetArmy, h.target_army);
    WriteField(msg, path_head::kUnitMask, h.unit_mask);
    WriteField(msg, path_head::kStepCount, h.step_count);
    WriteField(msg, path_head::kStart, h.start);
    WriteField(msg, path_head::kTarget, h.target);
    WriteField(msg, path_head::kArmyFlags, h.army_flags);
    WriteField(msg, path_head::kEventId, h.event_id);
    WriteField(msg, path_head::kPrisonerMask, h.prisoner_mask);
}

bool ReadUnsigned(const RecordReader& p, PayloadField field, uint32_t* out) {
    int32_t v = 0;
    if (!ReadField(p, field, &v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool ReadHead(const RecordReader& p, PathRequestHead* h) {
    return ReadField(p, path_head::kArmy, &h->army) && ReadField(p, path_head::kTargetArmy, &h->target_army) &&
           ReadUnsigned(p, path_head::kUnitMask, &h->unit_mask) &&
           ReadField(p, path_head::kStepCount, &h->step_count) && ReadField(p, path_head::kStart, &h->start) &&
           ReadField(p, path_head::kTarget, &h->target) && ReadUnsigned(p, path_head::kArmyFlags, &h->army_flags) &&
           ReadField(p, path_head::kEventId, &h->event_id) &&
           ReadUnsigned(p, path_head::kPrisonerMask, &h->prisoner_mask);
}

}  // namespace

// ---- FIND_MOVE ----

GameMessage Encode(const FindMoveMessage& m) {
    GameMessage msg = Built(FIND_MOVE);
    WriteHead(msg, m.head);
    WriteField(msg, payload::find_move::kMode, m.mode);
    return msg;
}

bool Decode(MessageView msg, FindMoveMessage* out) {
    const RecordReader p = PayloadOf(msg, FIND_MOVE);
    return ReadHead(p, &out->head) && ReadUnsigned(p, payload::find_move::kMode, &out->mode);
}

int Game::SendFindMove(const PathRequestHead& head, uint32_t mode) {
    if (!FindArmy(head.army, kFindWriteScope)) return 0;
    return Post(app_, FindMoveMessage{head, mode});
}

// ---- MOVE_ARMY ----

GameMessage Encode(const MoveArmyMessage& m) {
    GameMessage msg = Built(MOVE_ARMY);
    WriteHead(msg, m.order.head);
    std::array<uint8_t, kMoveArmyMaxSteps / 2> packed{};
    const int32_t count = std::clamp(m.order.head.step_count, 0, kMoveArmyMaxSteps);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t d = m.order.steps[static_cast<size_t>(i)] & 0x0f;
        packed[static_cast<size_t>(i / 2)] |= static_cast<uint8_t>(i % 2 == 0 ? d : d << 4);
    }
    WriteField(msg, payload::move_army::kSteps, std::span<const uint8_t>(packed));
    return msg;
}

bool Decode(MessageView msg, MoveArmyMessage* out) {
    const RecordReader p = PayloadOf(msg, MOVE_ARMY);
    std::array<uint8_t, kMoveArmyMaxSteps / 2> packed{};
    if (!ReadHead(p, &out->order.head) || !ReadField(p, payload::move_army::kSteps, std::span<uint8_t>(packed)))
        return false;
    for (size_t i = 0; i < out->order.steps.size(); ++i)
        out->order.steps[i] = static_cast<uint8_t>(i % 2 == 0 ? packed[i / 2] & 0x0f : packed[i / 2] >> 4);
    return true;
}

int Game::SendMoveArmy(const PathOrder& order) { return Post(app_, MoveArmyMessage{order}); }

// ---- STOP_ARMY ----

GameMessage Encode(const StopArmyMessage& m) {
    GameMessage msg = Built(STOP_ARMY);
    WriteField(msg, stop_army::kArmy, m.army);
    WriteField(msg, stop_army::kUnused, m.unused);
    return msg;
}

bool Decode(MessageView msg, StopArmyMessage* out) {
    const RecordReader p = PayloadOf(msg, STOP_ARMY);
    return ReadField(p, stop_army::kArmy, &out->army) && ReadField(p, stop_army::kUnused, &out->unused);
}

int Game::SendStopArmy(int32_t army) { return Post(app_, StopArmyMessage{army, 0}); }

// ---- SET_ELEVATION ----

bool SetElevationMessage::operator==(const SetElevationMessage& o) const {
    return x == o.x && y == o.y && std::bit_cast<uint32_t>(elevation) == std::bit_cast<uint32_t>(o.elevation);
}

GameMessage Encode(const SetElevationMessage& m) {
    GameMessage msg = Built(SET_ELEVATION);
    WriteField(msg, set_elevation::kX, m.x);
    WriteField(msg, set_elevation::kY, m.y);
    WriteField(msg, set_elevation::kElevation, std::bit_cast<uint32_t>(m.elevation));
    return msg;
}

bool Decode(MessageView msg, SetElevationMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_ELEVATION);
    uint32_t bits = 0;
    if (!ReadField(p, set_elevation::kX, &out->x) || !ReadField(p, set_elevation::kY, &out->y) ||
        !ReadUnsigned(p, set_elevation::kElevation, &bits))
        return false;
    out->elevation = std::bit_cast<float>(bits);
    return true;
}

int Game::SendSetElevation(int32_t x, int32_t y, float elevation) {
    return Post(app_, SetElevationMessage{x, y, elevation});
}

// ---- PAINT_ELEVATION ----

bool PaintElevationMessage::operator==(const PaintElevationMessage& o) const {
    return location == o.location && type == o.type && std::bit_cast<uint32_t>(change) == std::bit_cast<uint32_t>(o.change);
}

GameMessage Encode(const PaintElevationMessage& m) {
    GameMessage msg = Built(PAINT_ELEVATION);
    WriteField(msg, paint_elevation::kLocation, m.location);
    WriteField(msg, paint_elevation::kType, m.type);
    WriteField(msg, paint_elevation::kChange, std::bit_cast<uint32_t>(m.change));
    return msg;
}

bool Decode(MessageView msg, PaintElevationMessage* out) {
    const RecordReader p = PayloadOf(msg, PAINT_ELEVATION);
    uint32_t bits = 0;
    if (!ReadField(p, paint_elevation::kLocation, &out->location) || !ReadField(p, paint_elevation::kType, &out->type) ||
        !ReadUnsigned(p, paint_elevation::kChange, &bits))
        return false;
    out->change = std::bit_cast<float>(bits);
    return true;
}

int Game::SendPaintElevation(int32_t location, int32_t type, float change) {
    return Post(app_, PaintElevationMessage{location, type, change});
}

// ---- PAINT_TERRAIN ----

GameMessage Encode(const PaintTerrainMessage& m) {
    GameMessage msg = Built(PAINT_TERRAIN);
    WriteField(msg, paint_terrain::kLocation, m.location);
    WriteField(msg, paint_terrain::kType, m.type);
    return msg;
}

bool Decode(MessageView msg, PaintTerrainMessage* out) {
    const RecordReader p = PayloadOf(msg, PAINT_TERRAIN);
    return ReadField(p, paint_terrain::kLocation, &out->location) && ReadField(p, paint_terrain::kType, &out->type);
}

int Game::SendPaintTerrain(int32_t location, int32_t type) { return Post(app_, PaintTerrainMessage{location, type}); }

// ---- TICK_TIME ----

GameMessage Encode(const TickTimeMessage& m) {
    GameMessage msg = Built(TICK_TIME);
    WriteField(msg, tick_time::kMs, m.ms);
    return msg;
}

bool Decode(MessageView msg, TickTimeMessage* out) {
    const RecordReader p = PayloadOf(msg, TICK_TIME);
    return ReadField(p, tick_time::kMs, &out->ms);
}

void Game::SendTickTime(int32_t ms) {
    App* app = app_;
    if (!app || (app->services.net && app->services.net->LockstepClockStopped())) return;
    Post(app, TickTimeMessage{ms});
}

// ---- END_TURN ----

GameMessage Encode(const EndTurnMessage& m) {
    GameMessage msg = Built(END_TURN);
    WriteField(msg, end_turn::kPlayer, m.player);
    return msg;
}

bool Decode(MessageView msg, EndTurnMessage* out) {
    const RecordReader p = PayloadOf(msg, END_TURN);
    return ReadField(p, end_turn::kPlayer, &out->player);
}

void Game::SendEndTurn(int32_t player) { Post(app_, EndTurnMessage{player}); }

// ---- SET_PLAYER_DATA ----

GameMessage Encode(const SetPlayerDataMessage& m) {
    GameMessage msg = Built(SET_PLAYER_DATA);
    WriteField(msg, set_player_data::kPlayer, m.player);
    WriteField(msg, set_player_data::kKind, m.kind);
    WriteField(msg, set_player_data::kResource, m.resource);
    WriteField(msg, set_player_data::kValue, m.value);
    return msg;
}

bool Decode(MessageView msg, SetPlayerDataMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_PLAYER_DATA);
    return ReadField(p, set_player_data::kPlayer, &out->player) && ReadField(p, set_player_data::kKind, &out->kind) &&
           ReadField(p, set_player_data::kResource, &out->resource) &&
           ReadField(p, set_player_data::kValue, &out->value);
}

void Game::SendSetPlayerData(int32_t player, int32_t kind, int32_t resource, int32_t value) {
    Post(app_, SetPlayerDataMessage{player, kind, resource, value});
}

// ---- SET_PLAYER_NAME ----

GameMessage Encode(const SetPlayerNameMessage& m) {
    GameMessage msg = Built(SET_PLAYER_NAME);
    WriteField(msg, set_player_name::kPlayer, m.player);
    WriteField(msg, set_player_name::kName, m.name);
    return msg;
}

bool Decode(MessageView msg, SetPlayerNameMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_PLAYER_NAME);
    return ReadField(p, set_player_name::kPlayer, &out->player) && ReadField(p, set_player_name::kName, &out->name);
}

void Game::SendPlayerName(int32_t player, std::string_view name) {
    Post(app_, SetPlayerNameMessage{player, std::string(name)});
}

// ---- SET_LEADER ----

GameMessage Encode(const SetLeaderMessage& m) {
    GameMessage msg = Built(SET_LEADER);
    WriteField(msg, set_leader::kSpriteId, m.sprite_id);
    WriteField(msg, set_leader::kUnitIndex, m.unit_index);
    return msg;
}

bool Decode(MessageView msg, SetLeaderMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_LEADER);
    return ReadField(p, set_leader::kSpriteId, &out->sprite_id) && ReadField(p, set_leader::kUnitIndex, &out->unit_index);
}

void Game::SendSetLeader(int32_t sprite_id, int32_t unit_index) { Post(app_, SetLeaderMessage{sprite_id, unit_index}); }

}  // namespace qorse
