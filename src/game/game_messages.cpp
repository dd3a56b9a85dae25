// The game core's messages, each in one place: its sender, its encoding and decoding, and
// the handler the dispatcher runs on every computer. A handler changes replicated state only
// through the Game's rule it calls (Game::On...), and only once the whole payload decoded.

#include "game/game_messages.h"

#include <array>

#include "app/app.h"

namespace qorse {

namespace {

namespace tick_time = payload::tick_time;
namespace end_turn = payload::end_turn;
namespace set_player_data = payload::set_player_data;
namespace set_player_name = payload::set_player_name;
namespace set_leader = payload::set_leader;

// The payload reader of a record of this type; failed for a record of another type.
RecordReader PayloadOf(MessageView msg, int type) {
    return msg.type() == type ? PayloadReader(msg) : RecordReader::Failed();
}

// A record built for posting that carries its type's whole payload (posting trims it).
GameMessage Built(int type) {
    GameMessage msg(type);
    msg.set_used_length(MessageSize(type));
    return msg;
}

template <class Message>
bool Post(App* app, const Message& m) {
    if (!app) return false;
    GameMessage msg = Encode(m);
    return app->PostGameMessage(msg) != 0;
}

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

constexpr std::array<MessageHandlerEntry<Game>, 5> kGameMessageHandlers = {{
    {TICK_TIME, msg_TickTime},
    {END_TURN, msg_EndTurn},
    {SET_PLAYER_DATA, msg_SetPlayerData},
    {SET_PLAYER_NAME, msg_SetPlayerName},
    {SET_LEADER, msg_SetLeader},
}};

}  // namespace

std::span<const MessageHandlerEntry<Game>> GameMessageHandlers() { return kGameMessageHandlers; }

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
