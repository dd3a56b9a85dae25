#pragma once
// The messages of the network game start and of a computer joining a running game: the
// scenario check, the seed, the computers' starts, the late joiner's player, the file
// transfer's chunks and progress, and AUTOPLAY. Each is encoded by its sender, decoded from
// a received record and handled by the Game in network_start.cpp; the game core's handler
// table holds their rows.

#include <array>
#include <cstdint>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"

namespace qorse {

class Game;

struct RequestStartGameMessage {
    int32_t length = 0;
    int32_t sum = 0;
    bool operator==(const RequestStartGameMessage&) const = default;
};

struct RequestScenarioMessage {
    int32_t computer = 0;
    int32_t length = 0;
    int32_t sum = 0;
    bool operator==(const RequestScenarioMessage&) const = default;
};

// START_GAME and COMPUTERS_ASSIGNED.
struct SeedMessage {
    int type = START_GAME;
    int32_t seed = 0;
    bool operator==(const SeedMessage&) const = default;
};

// GAME_STARTED and REQUEST_GAME.
struct ComputerMessage {
    int type = GAME_STARTED;
    int32_t computer = 0;
    bool operator==(const ComputerMessage&) const = default;
};

// A current player of kHandedOverPlayer says that the player is handed to the computer
// after its own left the game: it turns computer-controlled and the turn's player stays.
inline constexpr int32_t kHandedOverPlayer = -1;

struct SetPlayerMessage {
    int32_t computer = 0;
    int32_t player = 0;
    int32_t current_player = 0;
    bool operator==(const SetPlayerMessage&) const = default;
};

struct XferProgressMessage {
    int32_t percent = 0;  // 0..255 travel
    bool operator==(const XferProgressMessage&) const = default;
};

struct AutoplayMessage {
    int32_t on = 1;
    bool operator==(const AutoplayMessage&) const = default;
};

// The messages' fields, in payload order.
inline constexpr auto kRequestStartGameWire = Wire<RequestStartGameMessage>(
    REQUEST_START_GAME, Int32<&RequestStartGameMessage::length>("scenario file length"),  // the host's
    Int32<&RequestStartGameMessage::sum>("byte sum"));
inline constexpr auto kRequestScenarioWire = Wire<RequestScenarioMessage>(
    REQUEST_SCENARIO, Int32<&RequestScenarioMessage::computer>("computer"),
    Int32<&RequestScenarioMessage::length>("scenario file length"), Int32<&RequestScenarioMessage::sum>("byte sum"));
// The seed every computer's generator starts from.
inline constexpr auto kStartGameWire = Wire<SeedMessage>(START_GAME, Int32<&SeedMessage::seed>("random seed"));
inline constexpr auto kComputersAssignedWire =
    Wire<SeedMessage>(COMPUTERS_ASSIGNED, Int32<&SeedMessage::seed>("random seed"));
// The sending computer.
inline constexpr auto kGameStartedWire =
    Wire<ComputerMessage>(GAME_STARTED, Int32<&ComputerMessage::computer>("computer"));
inline constexpr auto kRequestGameWire =
    Wire<ComputerMessage>(REQUEST_GAME, Int32<&ComputerMessage::computer>("computer"));
inline constexpr auto kSetPlayerWire = Wire<SetPlayerMessage>(
    SET_PLAYER, Int32<&SetPlayerMessage::computer>("computer"), Int32<&SetPlayerMessage::player>("player"),
    Int32<&SetPlayerMessage::current_player>("current player"));
inline constexpr auto kXferProgressWire = Wire<XferProgressMessage>(
    XFER_PROGRESS, Unread<XferProgressMessage, FieldKind::kBytes, 2>("head"),
    Byte<&XferProgressMessage::percent>("progress"));
inline constexpr auto kAutoplayWire = Wire<AutoplayMessage>(AUTOPLAY, Int32<&AutoplayMessage::on>("on"));

GameMessage Encode(const RequestStartGameMessage& m);
GameMessage Encode(const RequestScenarioMessage& m);
GameMessage Encode(const SeedMessage& m);
GameMessage Encode(const ComputerMessage& m);
GameMessage Encode(const SetPlayerMessage& m);
GameMessage Encode(const XferProgressMessage& m);
GameMessage Encode(const AutoplayMessage& m);

// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, RequestStartGameMessage* out);
bool Decode(MessageView msg, RequestScenarioMessage* out);
bool Decode(MessageView msg, SeedMessage* out);  // either of its two types
bool Decode(MessageView msg, ComputerMessage* out);  // either of its two types
bool Decode(MessageView msg, SetPlayerMessage* out);
bool Decode(MessageView msg, XferProgressMessage* out);
bool Decode(MessageView msg, AutoplayMessage* out);

// The handlers, entered as rows of the game core's table.
bool msg_RequestStartGame(Game& game, MessageView msg);
bool msg_RequestScenario(Game& game, MessageView msg);
bool msg_StartGame(Game& game, MessageView msg);
bool msg_ComputersAssigned(Game& game, MessageView msg);
bool msg_GameStarted(Game& game, MessageView msg);
bool msg_RequestGame(Game& game, MessageView msg);
bool msg_SetPlayer(Game& game, MessageView msg);
bool msg_Xfer(Game& game, MessageView msg);
bool msg_XferProgress(Game& game, MessageView msg);
bool msg_Autoplay(Game& game, MessageView msg);

// The length and byte sum of the multiplayer scenario file (0 and 0 when it cannot be read).
void SumScenarioBytes(Game& game, int32_t* length, int32_t* sum);

}  // namespace qorse
