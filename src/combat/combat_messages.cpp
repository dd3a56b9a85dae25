// START_COMBAT, GO, LEAVE_COMBAT and END_COMBAT: encoding, decoding and the handlers that
// every computer runs at the same tick. A message that names armies which no longer exist is
// dropped by its handler with a debug line; it still counts as handled.

#include "combat/combat_messages.h"

#include <array>

#include "game/game.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

namespace start_combat = payload::start_combat;
namespace go = payload::go;
namespace leave_combat = payload::leave_combat;
namespace end_combat = payload::end_combat;

template <size_t N>
void WriteI16s(GameMessage& msg, PayloadField field, const std::array<int16_t, N>& v) {
    std::array<uint8_t, N * 2> bytes{};
    for (size_t i = 0; i < N; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(v[i]));
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v[i]) >> 8);
    }
    WriteField(msg, field, std::span<const uint8_t>(bytes));
}

template <size_t N>
bool ReadI16s(const RecordReader& p, PayloadField field, std::array<int16_t, N>* v) {
    std::array<uint8_t, N * 2> bytes{};
    if (!ReadField(p, field, bytes)) return false;
    for (size_t i = 0; i < N; ++i)
        (*v)[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return true;
}

template <size_t N>
void WriteI32s(GameMessage& msg, PayloadField field, const std::array<int32_t, N>& v) {
    std::array<uint8_t, N * 4> bytes{};
    for (size_t i = 0; i < N; ++i)
        for (size_t b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(v[i]) >> (8 * b));
    WriteField(msg, field, std::span<const uint8_t>(bytes));
}

template <size_t N>
bool ReadI32s(const RecordReader& p, PayloadField field, std::array<int32_t, N>* v) {
    std::array<uint8_t, N * 4> bytes{};
    if (!ReadField(p, field, bytes)) return false;
    for (size_t i = 0; i < N; ++i) {
        uint32_t x = 0;
        for (size_t b = 0; b < 4; ++b) x |= uint32_t{bytes[4 * i + b]} << (8 * b);
        (*v)[i] = static_cast<int32_t>(x);
    }
    return true;
}

bool msg_StartCombat(Game& game, MessageView msg) {
    StartCombatMessage m;
    if (!Decode(msg, &m)) return false;
    ApplyStartCombat(game, m);
    return true;
}

bool msg_Go(Game& game, MessageView msg) {
    GoMessage m;
    if (!Decode(msg, &m)) return false;
    ApplyGo(game, m);
    return true;
}

bool msg_LeaveCombat(Game& game, MessageView msg) {
    LeaveCombatMessage m;
    if (!Decode(msg, &m)) return false;
    ApplyLeaveCombat(game, m);
    return true;
}

bool msg_EndCombat(Game& game, MessageView msg) {
    EndCombatMessage m;
    if (!Decode(msg, &m)) return false;
    ApplyEndCombat(game, m);
    return true;
}

constexpr std::array<MessageHandlerEntry<Game>, 4> kCombatMessageHandlers = {{
    {START_COMBAT, msg_StartCombat},
    {END_COMBAT, msg_EndCombat},
    {LEAVE_COMBAT, msg_LeaveCombat},
    {GO, msg_Go},
}};

}  // namespace

std::span<const MessageHandlerEntry<Game>> CombatMessageHandlers() { return kCombatMessageHandlers; }

GameMessage Encode(const StartCombatMessage& m) {
    GameMessage msg = Built(START_COMBAT);
    WriteField(msg, start_combat::kAttacker, m.attacker);
    WriteField(msg, start_combat::kAttackerOwner, m.attacker_owner);
    WriteField(msg, start_combat::kDefender, m.defender);
    WriteField(msg, start_combat::kDefenderOwner, m.defender_owner);
    WriteField(msg, start_combat::kAttackerLocation, m.attacker_location);
    WriteField(msg, start_combat::kDefenderLocation, m.defender_location);
    WriteField(msg, start_combat::kSeed, m.seed);
    WriteField(msg, start_combat::kFlags, m.flags);
    return msg;
}

bool Decode(MessageView msg, StartCombatMessage* out) {
    const RecordReader p = PayloadOf(msg, START_COMBAT);
    return ReadField(p, start_combat::kAttacker, &out->attacker) &&
           ReadField(p, start_combat::kAttackerOwner, &out->attacker_owner) &&
           ReadField(p, start_combat::kDefender, &out->defender) &&
           ReadField(p, start_combat::kDefenderOwner, &out->defender_owner) &&
           ReadField(p, start_combat::kAttackerLocation, &out->attacker_location) &&
           ReadField(p, start_combat::kDefenderLocation, &out->defender_location) &&
           ReadField(p, start_combat::kSeed, &out->seed) && ReadField(p, start_combat::kFlags, &out->flags);
}

GameMessage Encode(const GoMessage& m) {
    GameMessage msg = Built(GO);
    WriteField(msg, go::kKind, m.kind);
    WriteField(msg, go::kPlayer, m.player);
    WriteField(msg, go::kCountdown, m.countdown);
    return msg;
}

bool Decode(MessageView msg, GoMessage* out) {
    const RecordReader p = PayloadOf(msg, GO);
    return ReadField(p, go::kKind, &out->kind) && ReadField(p, go::kPlayer, &out->player) &&
           ReadField(p, go::kCountdown, &out->countdown);
}

GameMessage Encode(const LeaveCombatMessage& m) {
    GameMessage msg = Built(LEAVE_COMBAT);
    const uint8_t a[1] = {m.attacker_player}, d[1] = {m.defender_player};
    WriteField(msg, leave_combat::kAttackerPlayer, std::span<const uint8_t>(a));
    WriteField(msg, leave_combat::kDefenderPlayer, std::span<const uint8_t>(d));
    return msg;
}

bool Decode(MessageView msg, LeaveCombatMessage* out) {
    const RecordReader p = PayloadOf(msg, LEAVE_COMBAT);
    std::array<uint8_t, 1> a{}, d{};
    if (!ReadField(p, leave_combat::kAttackerPlayer, a) || !ReadField(p, leave_combat::kDefenderPlayer, d)) return false;
    out->attacker_player = a[0];
    out->defender_player = d[0];
    return true;
}

GameMessage Encode(const EndCombatMessage& m) {
    GameMessage msg = Built(END_COMBAT);
    WriteField(msg, end_combat::kAttacker, m.attacker);
    WriteField(msg, end_combat::kObject, m.object);
    WriteField(msg, end_combat::kSeed, m.seed);
    WriteI16s(msg, end_combat::kLevelIds, m.level_ids);
    WriteI16s(msg, end_combat::kLevelStatus, m.level_status);
    WriteField(msg, end_combat::kFlags, m.flags);
    WriteI32s(msg, end_combat::kAttackerSpoils, m.attacker_spoils);
    WriteI32s(msg, end_combat::kDefenderSpoils, m.defender_spoils);
    return msg;
}

bool Decode(MessageView msg, EndCombatMessage* out) {
    const RecordReader p = PayloadOf(msg, END_COMBAT);
    return ReadField(p, end_combat::kAttacker, &out->attacker) && ReadField(p, end_combat::kObject, &out->object) &&
           ReadField(p, end_combat::kSeed, &out->seed) && ReadI16s(p, end_combat::kLevelIds, &out->level_ids) &&
           ReadI16s(p, end_combat::kLevelStatus, &out->level_status) && ReadField(p, end_combat::kFlags, &out->flags) &&
           ReadI32s(p, end_combat::kAttackerSpoils, &out->attacker_spoils) &&
           ReadI32s(p, end_combat::kDefenderSpoils, &out->defender_spoils);
}

}  // namespace qorse
