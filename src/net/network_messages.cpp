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

// Takes the session's messages from received bytes to calls on Multiplayer, and encodes them for
// sending. The dispatcher finds a msg_ function in kHandlers; it decodes the record, checks
// indexes where needed and calls the matching method. Returning false means the record did not
// decode, while a decoded message with an index out of range is reported through Refused, ignored
// and still returns true. Encode and Decode share one wire description for each message, so both
// directions must change together.
void Refused(const char* what, int32_t value) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %d out of range: message ignored\r\n", what, static_cast<int>(value));
    platform::DebugOutput(line);
}

bool ValidPlayer(int32_t p) { return p >= 0 && p < kLeaderPlayers; }

bool msg_Checksum(Multiplayer& mp, MessageView msg) {
    ChecksumRecord r;
    if (!Decode(msg, &r)) return false;
    // The phase comes from the message itself, not from the decoded record.
    mp.CheckChecksum(r, msg.phase());
    return true;
}

bool msg_RequestLeader(Multiplayer& mp, MessageView msg) {
    LeaderMessage m;
    // Decode accepts both leader messages, so the type test keeps an ASSIGN_LEADER from being
    // handled as a request.
    if (!Decode(msg, &m) || m.type != REQUEST_LEADER) return false;
    if (!ValidPlayer(m.player)) Refused("REQUEST_LEADER player", m.player);
    else mp.OnRequestLeader(m);
    return true;
}

bool msg_AssignLeader(Multiplayer& mp, MessageView msg) {
    LeaderMessage m;
    if (!Decode(msg, &m) || m.type != ASSIGN_LEADER) return false;
    // Only the player is checked here. The unit type may be -1 for no leader, and SetPlayerLeader
    // refuses one without a valid faith.
    if (!ValidPlayer(m.player)) Refused("ASSIGN_LEADER player", m.player);
    else mp.OnAssignLeader(m);
    return true;
}

// Sender 0 may name any valid computer; otherwise the two must agree, so a message from computer 3
// that names computer 2 is ignored.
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

// The player and target are passed on as received; ShowLine drops a player outside 0 to 3 before
// using it as an index.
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

// A message type reaches the session's handlers only through a row here. Transfer chunks have
// none: they come in through NetworkFrame::ReceiveXferChunk.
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

// The span refers to a table with static lifetime, so it stays valid for as long as the program
// runs.
std::span<const MessageHandlerEntry<Multiplayer>> MultiplayerMessageHandlers() { return kHandlers; }

// ---- CHECKSUM ----

GameMessage Encode(const ChecksumRecord& m) { return EncodeWire(kChecksumWire, m); }
bool Decode(MessageView msg, ChecksumRecord* out) { return DecodeWire(kChecksumWire, msg, out); }

// ---- XFER ----

void PutXferChunk(const XferChunk& m, RecordWriter& w) {
    // GetXferChunk must read the same fields in the same order and widths: 1 + 1 + 2 + 4 + 4 + 4,
    // or 16 bytes, ahead of the data. The whole data array is written even when size says that
    // less of it is used.
    w.WriteU8(static_cast<uint8_t>(m.kind));
    w.WriteU8(m.target);
    w.WriteI16(m.level);
    w.WriteI32(m.offset);
    w.WriteI32(m.size);
    w.WriteI32(m.percent);
    w.WriteBytes(m.data);
}

bool GetXferChunk(RecordReader& r, XferChunk& m) {
    uint8_t kind = 0;
    // Reading stops at the first field that is missing, which can leave m partly filled; Decode
    // therefore reads into a chunk of its own.
    if (!r.ReadU8(&kind) || !r.ReadU8(&m.target) || !r.ReadI16(&m.level) || !r.ReadI32(&m.offset) ||
        !r.ReadI32(&m.size) || !r.ReadI32(&m.percent) || !r.ReadBytes(m.data.data(), m.data.size()))
        return false;
    m.kind = static_cast<char>(kind);
    return true;
}

GameMessage Encode(const XferChunk& m) { return EncodeWire(kXferWire, m); }

// A chunk that says it carries more than its data's bytes does not decode.
bool Decode(MessageView msg, XferChunk* out) {
    XferChunk c;
    // A negative size is refused as well; 0 and exactly kXferChunkBytes are accepted. Only a chunk
    // that passes is copied to the caller.
    if (!DecodeWire(kXferWire, msg, &c) || c.size < 0 || c.size > kXferChunkBytes) return false;
    *out = c;
    return true;
}

// ---- REQUEST_LEADER, ASSIGN_LEADER ----

GameMessage Encode(const LeaderMessage& m) {
    // Any type other than ASSIGN_LEADER is encoded as a request, so the sender must set the type.
    return EncodeWire(m.type == ASSIGN_LEADER ? kAssignLeaderWire : kRequestLeaderWire, m);
}

bool Decode(MessageView msg, LeaderMessage* out) {
    // Works on a copy, so a failed decode leaves the caller's message as it was.
    LeaderMessage m = *out;
    // The type is taken from the received message and selects the wire description used below.
    m.type = msg.type();
    if (m.type != REQUEST_LEADER && m.type != ASSIGN_LEADER) return false;
    if (!DecodeWire(m.type == ASSIGN_LEADER ? kAssignLeaderWire : kRequestLeaderWire, msg, &m)) return false;
    *out = m;
    return true;
}

// ---- JUST_ENTERED, SAVED_GUIDS ----

GameMessage Encode(const JustEnteredMessage& m) { return EncodeWire(kJustEnteredWire, m); }
bool Decode(MessageView msg, JustEnteredMessage* out) { return DecodeWire(kJustEnteredWire, msg, out); }

void PutSavedGuids(const SavedGuidsMessage& m, RecordWriter& w) {
    // Entry 0 belongs to computer 1. Every entry is written, known or not, so the length does not
    // depend on the mask, which is not written here.
    for (const std::array<uint8_t, kGuidSize>& guid : m.guids) w.WriteBytes(guid);
}

bool GetSavedGuids(RecordReader& r, SavedGuidsMessage& m) {
    for (std::array<uint8_t, kGuidSize>& guid : m.guids)
        if (!r.ReadBytes(guid.data(), guid.size())) return false;
    return true;
}

GameMessage Encode(const SavedGuidsMessage& m) { return EncodeWire(kSavedGuidsWire, m); }
bool Decode(MessageView msg, SavedGuidsMessage* out) {
    if (!DecodeWire(kSavedGuidsWire, msg, out)) return false;
    // Keeps the bits of computers 1 to 4 and drops the rest: a received 0x1f becomes 0xf.
    out->known_mask &= 0xf;
    return true;
}

// ---- SEND_CHAT_STRING, SET_MULTIPLAYER_OPTIONS ----

GameMessage Encode(const ChatMessage& m) { return EncodeWire(kChatWire, m); }
bool Decode(MessageView msg, ChatMessage* out) { return DecodeWire(kChatWire, msg, out); }

GameMessage Encode(const OptionsMessage& m) { return EncodeWire(kOptionsWire, m); }
bool Decode(MessageView msg, OptionsMessage* out) { return DecodeWire(kOptionsWire, msg, out); }

}  // namespace qorse::net
