#pragma once
// Trade between two players whose armies meet: one barter session at a time, whose record
// (both sides' offers, the players, whose move it is and what it was) travels whole as
// BARTER_PROPOSE with every move, and is executed alike on every computer when accepted.
// Each computer keeps its own copy of the record, the copy taken when a change began, its
// session counter and the proposal text; the items' value hooks are the scripts'.

#include <array>
#include <cstdint>
#include <span>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "platform/record_io.h"
#include "script/interpreter.h"
#include "script/object.h"

namespace qorse {

class Army;
class Game;
class Interpreter;

inline constexpr int32_t kBarterRecordSize = 124;
inline constexpr int32_t kBarterSlotsPerSide = 7;

// Item kinds (a slot's kind byte, bits 24-31 of an item code).
enum BarterKind : int32_t {
    kBarterEmpty = 0, kBarterFood = 1, kBarterGold = 2, kBarterCrystals = 3, kBarterInitiates = 4,
    kBarterUnit = 5, kBarterSpell = 6, kBarterArtifact = 7, kBarterCity = 8, kBarterBuilding = 9,
    kBarterArmy = 10, kBarterTree = 11,
};
// Session states.
enum BarterState : int32_t {
    kBarterStartup = 0, kBarterProposed = 1, kBarterChanging = 2, kBarterCancelChanging = 3,
    kBarterAccepted = 4, kBarterNotInterested = 5, kBarterEndedInFight = 6, kBarterInactive = 7,
};
// A side seen from a player.
inline constexpr int32_t kBarterGet = 0;
inline constexpr int32_t kBarterGive = 1;
inline constexpr int32_t kBarterTrade = 3;  // the tone a session starts with
// Flag bits of the record.
inline constexpr uint8_t kBarterFlagAutocalc = 1;

inline bool IsResourceKind(int32_t kind) { return kind >= kBarterFood && kind <= kBarterInitiates; }

struct BarterSlot {
    int16_t value = 0;      // quantity (resources) or object id
    int16_t unique_id = -1;  // units and armies: the (first) unit's unique id
    uint8_t kind = kBarterEmpty;
    uint8_t unit_index = 0;
    bool operator==(const BarterSlot&) const = default;
};

// A decoded item code.
struct BarterItem {
    int32_t kind = 0;
    int32_t quantity = 0;
    int32_t id = 0;
    int32_t unit_index = 0;
};

int32_t EncodeBarterItem(int32_t kind, int32_t quantity, int32_t id, int32_t unit_index);
bool DecodeBarterItem(int32_t code, BarterItem* out);

struct BarterRecord {
    int32_t army1 = -1;  // the initiator's side
    int32_t army2 = -1;
    int32_t initiator = -1;
    int32_t other = -1;
    int32_t acting = -1;
    int32_t responding = -1;
    int32_t state = kBarterInactive;
    uint8_t tone = kBarterTrade;
    uint8_t flags = 0;
    uint16_t unused = 0;
    int32_t session_id = 0;
    int32_t count = 0;
    // 0..6 side 1 (what the initiator receives), 7..13 side 2 (what it gives).
    std::array<BarterSlot, 2 * kBarterSlotsPerSide> slots{};
    bool operator==(const BarterRecord&) const = default;

    void Write(RecordWriter& out) const;
    bool Read(RecordReader& in);
    bool IsActive() const { return state != kBarterStartup && state != kBarterInactive; }
    bool IsParty(int32_t p) const { return p >= 0 && (p == initiator || p == other); }
    int32_t OtherParty(int32_t p) const { return p == initiator ? other : initiator; }
    // The first slot of the player's side (GET or GIVE); -1 for a player who is no party.
    int32_t SideStart(int32_t player, int32_t side) const;
    // The slot of the player's side, or null for a bad index, side or player.
    BarterSlot* Slot(int32_t player, int32_t side, int32_t index);
    // The moves; false when refused.
    bool Propose(int32_t p) { return Move(p, kBarterProposed); }
    bool Accept(int32_t p) { return Move(p, kBarterAccepted); }
    bool NotInterested(int32_t p) { return Move(p, kBarterNotInterested); }
    bool Attack(int32_t p, bool automatic);
    bool Move(int32_t p, int32_t new_state);
    int32_t GetActivePlayer() const;
    int32_t GetPassivePlayer() const;
};

// What this computer holds of the game's barter.
struct BarterSession {
    BarterRecord record;
    BarterRecord backup;  // taken at CHANGING
    int32_t counter = 0;
    std::array<char, 200> proposal{};
    // The value hooks (not saved).
    ScriptObject food_value{}, gold_value{}, crystal_value{}, initiate_value{};
    ScriptObject market_value{}, bpo{}, bpc{};

    // The accepted session last executed (its id and proposal count): the same acceptance
    // arriving again is refused.
    int32_t executed_session = -1;
    int32_t executed_count = -1;

    bool Start(Game& game, int32_t army_a, int32_t army_b);
    bool Renegotiate(int32_t p);
    bool CancelRenegotiate(int32_t p);
};

// The game's barter (the cities part's); null without one.
BarterSession* BarterOf(Game* game);
// The local interface player (-1 without an interface).
int32_t LocalBarterPlayer(Game& game);
// Runs the barter procedure (user procedure 15).
void RunBarterProc(Game& game);

// ---- items and values (barter_items.cpp) ----
// Stores the item in the slot (kind above 11: false).
bool SetSlot(Game& game, BarterSlot& slot, const BarterItem& item);
// The slot's item, its unit found again first.
BarterItem GetSlot(Game& game, BarterSlot& slot);
int32_t SlotQuantity(const BarterSlot& slot);
bool AddItem(Game& game, BarterRecord& r, int32_t player, int32_t code);
bool RemoveItem(Game& game, BarterRecord& r, int32_t player, int32_t code);
int32_t QuantityOf(Game& game, BarterRecord& r, int32_t player, int32_t code);
int32_t SlotValue(Game& game, BarterSession& s, BarterSlot& slot);
int32_t SlotMarketValue(Game& game, BarterSession& s, BarterRecord& r, BarterSlot& slot, int32_t player);
int32_t MarketValue(Game& game, BarterSession& s, BarterRecord& r, int32_t player, int32_t side);
int32_t PerceivedValue(Game& game, BarterSession& s, BarterRecord& r, int32_t player, int32_t side);
bool AdjustToRatio(Game& game, BarterSession& s, BarterRecord& r, int32_t player, int32_t ratio);
// 1 when the unit may be traded.
int IsValidBarterUnit(Game& game, Army& army, int32_t unit_index);
// A unit or army slot brought up to date by its unit's unique id; emptied when the unit is
// gone (false).
bool ReaquireUnit(Game& game, BarterSlot& slot, int32_t giver);

// ---- execution (barter_execute.cpp) ----
// Why the accepted record cannot be executed (an item its giver does not hold, or that no
// longer exists); null when every item can move.
const char* CheckBarterItems(Game& game, const BarterRecord& r);
// Some unit carries the artifact of the unique id.
bool IsArtifactCarried(Game& game, int32_t unique_id);
// Moves every item of both sides of the accepted record.
void ExecuteBarter(Game& game, BarterRecord& r);

// ---- the message ----
struct BarterProposeMessage {
    BarterRecord record;
    bool operator==(const BarterProposeMessage&) const = default;
};
inline constexpr auto kBarterProposeWire = Wire<BarterProposeMessage>(
    BARTER_PROPOSE, Record<&BarterProposeMessage::record, kBarterRecordSize>("barter record"));

GameMessage EncodeBarterPropose(const BarterRecord& r);
bool DecodeBarterPropose(MessageView msg, BarterRecord* out);
int SendBarterPropose(Game& game, const BarterRecord& r);
std::span<const MessageHandlerEntry<Game>> BarterMessageHandlers();

std::span<const OperatorEntry> BarterOperators();

}  // namespace qorse
