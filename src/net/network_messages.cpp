// The messages of the multiplayer session: encoded by their senders, decoded from received
// records and handled here, entered as rows of the session's table. Every index a peer
// sends is checked before it is used; a record that does not decode is refused by the
// dispatcher and changes nothing.

#include <cstdio>

#include "app/app.h"
#include "net/multiplayer.h"
#include "platform/debug_output.h"

namespace qorse::net {

namespace {

void Refused(const char* what, int32_t value) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %d out of range: message ignored\r\n", what, static_cast<int>(value));
    platform::DebugOutput(line);
}

bool ValidPlayer(int32_t p) { return p >= 0 && p < kLeaderPlayers; }

bool msg_Checksum(Multiplayer& mp, MessageView msg) {
    ChecksumRecord r;
    if (!Decode(msg, &r)) return false;
    mp.CheckChecksum(r);
    return true;
}

bool msg_RequestLeader(Multiplayer& mp, MessageView msg) {
    LeaderMessage m;
    if (!Decode(msg, &m) || m.type != REQUEST_LEADER) return false;
    if (!ValidPlayer(m.player)) Refused("REQUEST_LEADER player", m.player);
    else mp.OnRequestLeader(m);
    return true;
}

bool msg_AssignLeader(Multiplayer& mp, MessageView msg) {
    LeaderMessage m;
    if (!Decode(msg, &m) || m.type != ASSIGN_LEADER) return false;
    if (!ValidPlayer(m.player)) Refused("ASSIGN_LEADER player", m.player);
    else mp.OnAssignLeader(m);
    return true;
}

bool msg_JustEntered(Multiplayer& mp, MessageView msg) {
    JustEnteredMessage m;
    if (!Decode(msg, &m)) return false;
    // A computer speaks only for itself.
    if (m.computer < 1 || m.computer > kMaxComputers || (msg.sender() != 0 && msg.sender() != m.computer))
        Refused("JUST_ENTERED computer", m.computer);
    else
        mp.OnJustEntered(m);
    return true;
}

bool msg_SavedGuids(Multiplayer& mp, MessageView msg) {
    SavedGuidsMessage m;
    if (!Decode(msg, &m)) return false;
    mp.OnSavedGuids(m);
    return true;
}

bool msg_Chat(Multiplayer& mp, MessageView msg) {
    ChatMessage m;
    if (!Decode(msg, &m)) return false;
    mp.OnChat(m);
    return true;
}

bool msg_SetOptions(Multiplayer& mp, MessageView msg) {
    OptionsMessage m;
    if (!Decode(msg, &m)) return false;
    mp.OnSetOptions(m);
    return true;
}

constexpr MessageHandlerEntry<Multiplayer> kHandlers[] = {
    {CHECKSUM, msg_Checksum},
    {REQUEST_LEADER, msg_RequestLeader},
    {ASSIGN_LEADER, msg_AssignLeader},
    {JUST_ENTERED, msg_JustEntered},
    {SAVED_GUIDS, msg_SavedGuids},
    {SEND_CHAT_STRING, msg_Chat},
    {SET_MULTIPLAYER_OPTIONS, msg_SetOptions},
};

}  // namespace

std::span<const MessageHandlerEntry<Multiplayer>> MultiplayerMessageHandlers() { return kHandlers; }

// ---- CHECKSUM ----

GameMessage Encode(const ChecksumRecord& m) {
    GameMessage msg = Built(CHECKSUM);
    WriteField(msg, payload::checksum::kComputer, m.computer);
    WriteField(msg, payload::checksum::kMessageId, m.message_id);
    WriteField(msg, payload::checksum::kType, m.type);
    WriteField(msg, payload::checksum::kTick, m.tick);
    for (int i = 0; i < kChecks; ++i) msg.SetPayloadI32(payload::checksum::kValues.offset + 4 * i, m.values[static_cast<size_t>(i)]);
    return msg;
}

bool Decode(MessageView msg, ChecksumRecord* out) {
    const RecordReader p = PayloadOf(msg, CHECKSUM);
    ChecksumRecord r;
    if (!ReadField(p, payload::checksum::kComputer, &r.computer) ||
        !ReadField(p, payload::checksum::kMessageId, &r.message_id) ||
        !ReadField(p, payload::checksum::kType, &r.type) || !ReadField(p, payload::checksum::kTick, &r.tick))
        return false;
    RecordReader values = p.Sub(payload::checksum::kValues.offset, payload::checksum::kValues.width);
    for (int32_t& v : r.values)
        if (!values.ReadI32(&v)) return false;
    *out = r;
    return true;
}

// ---- XFER ----

GameMessage Encode(const XferChunk& m) {
    GameMessage msg = Built(XFER);
    msg.SetPayloadU8(0, static_cast<uint8_t>(m.kind));
    msg.SetPayloadU8(1, m.target);
    msg.SetPayloadU8(2, static_cast<uint8_t>(m.level & 0xff));
    msg.SetPayloadU8(3, static_cast<uint8_t>((m.level >> 8) & 0xff));
    WriteField(msg, payload::xfer::kOffset, m.offset);
    WriteField(msg, payload::xfer::kSize, m.size);
    WriteField(msg, payload::xfer::kPercent, m.percent);
    WriteField(msg, payload::xfer::kData, std::span<const uint8_t>(m.data));
    return msg;
}

bool Decode(MessageView msg, XferChunk* out) {
    const RecordReader whole = PayloadOf(msg, XFER);
    RecordReader p = whole.Sub(0, 136);
    XferChunk c;
    uint8_t kind = 0;
    int16_t level = 0;
    if (!p.ReadU8(&kind) || !p.ReadU8(&c.target) || !p.ReadI16(&level) || !p.ReadI32(&c.offset) ||
        !p.ReadI32(&c.size) || !p.ReadI32(&c.percent) || !p.ReadBytes(c.data.data(), c.data.size()))
        return false;
    if (c.size < 0 || c.size > kXferChunkBytes) return false;
    c.kind = static_cast<char>(kind);
    c.level = level;
    *out = c;
    return true;
}

// ---- REQUEST_LEADER, ASSIGN_LEADER ----

GameMessage Encode(const LeaderMessage& m) {
    GameMessage msg = Built(m.type);
    WriteField(msg, payload::leader_choice::kPlayer, m.player);
    WriteField(msg, payload::leader_choice::kUnitType, m.unit_type);
    return msg;
}

bool Decode(MessageView msg, LeaderMessage* out) {
    if (msg.type() != REQUEST_LEADER && msg.type() != ASSIGN_LEADER) return false;
    const RecordReader p = PayloadReader(msg);
    out->type = msg.type();
    return ReadField(p, payload::leader_choice::kPlayer, &out->player) &&
           ReadField(p, payload::leader_choice::kUnitType, &out->unit_type);
}

// ---- JUST_ENTERED, SAVED_GUIDS ----

GameMessage Encode(const JustEnteredMessage& m) {
    GameMessage msg = Built(JUST_ENTERED);
    WriteField(msg, payload::just_entered::kComputer, m.computer);
    WriteField(msg, payload::just_entered::kGuid, std::span<const uint8_t>(m.guid));
    return msg;
}

bool Decode(MessageView msg, JustEnteredMessage* out) {
    const RecordReader p = PayloadOf(msg, JUST_ENTERED);
    return ReadField(p, payload::just_entered::kComputer, &out->computer) &&
           ReadField(p, payload::just_entered::kGuid, std::span<uint8_t>(out->guid));
}

GameMessage Encode(const SavedGuidsMessage& m) {
    GameMessage msg = Built(SAVED_GUIDS);
    std::array<uint8_t, 64> all{};
    for (int c = 0; c < kMaxComputers; ++c)
        std::copy(m.guids[static_cast<size_t>(c)].begin(), m.guids[static_cast<size_t>(c)].end(), all.begin() + 16 * c);
    WriteField(msg, payload::saved_guids::kGuids, std::span<const uint8_t>(all));
    WriteField(msg, payload::saved_guids::kKnownMask, m.known_mask);
    return msg;
}

bool Decode(MessageView msg, SavedGuidsMessage* out) {
    const RecordReader p = PayloadOf(msg, SAVED_GUIDS);
    std::array<uint8_t, 64> all{};
    int32_t mask = 0;
    if (!ReadField(p, payload::saved_guids::kGuids, std::span<uint8_t>(all)) ||
        !ReadField(p, payload::saved_guids::kKnownMask, &mask))
        return false;
    for (int c = 0; c < kMaxComputers; ++c)
        std::copy(all.begin() + 16 * c, all.begin() + 16 * (c + 1), out->guids[static_cast<size_t>(c)].begin());
    out->known_mask = static_cast<uint32_t>(mask) & 0xf;
    return true;
}

// ---- SEND_CHAT_STRING, SET_MULTIPLAYER_OPTIONS ----

GameMessage Encode(const ChatMessage& m) {
    GameMessage msg = Built(SEND_CHAT_STRING);
    WriteField(msg, payload::chat::kPlayer, m.player);
    WriteField(msg, payload::chat::kTarget, m.target);
    WriteField(msg, payload::chat::kText, std::string_view(m.text).substr(0, 99));
    return msg;
}

bool Decode(MessageView msg, ChatMessage* out) {
    const RecordReader p = PayloadOf(msg, SEND_CHAT_STRING);
    return ReadField(p, payload::chat::kPlayer, &out->player) && ReadField(p, payload::chat::kTarget, &out->target) &&
           ReadField(p, payload::chat::kText, &out->text);
}

GameMessage Encode(const OptionsMessage& m) {
    GameMessage msg = Built(SET_MULTIPLAYER_OPTIONS);
    WriteField(msg, payload::multiplayer_options::kBlock, std::span<const uint8_t>(m.block));
    return msg;
}

bool Decode(MessageView msg, OptionsMessage* out) {
    return ReadField(PayloadOf(msg, SET_MULTIPLAYER_OPTIONS), payload::multiplayer_options::kBlock,
                     std::span<uint8_t>(out->block));
}

}  // namespace qorse::net
