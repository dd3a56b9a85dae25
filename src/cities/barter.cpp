// The barter session: its record and the moves on it, the start of a session on this
// computer, and BARTER_PROPOSE, which carries every move to every computer.
//
// Every decision the handler takes that changes the game is taken from the received record
// alone: the computers' own copies differ (only the answering player's computer takes over a
// proposal), so a copy must never decide whether a trade runs or what it is worth.

#include "cities/barter.h"

#include <string>

#include "app/app.h"
#include "cities/city.h"
#include "game/game.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

constexpr int kProcBarter = 15;
// The type of a barter's historic event. The two values below go into its what field, where 0
// marks the side that received the greater value.
constexpr int32_t kHistBarter = 2;
constexpr int32_t kHistLost = 1;
constexpr int32_t kHistTied = 2;
constexpr int32_t kLastPlayer = 15;  // runs no barter diplomacy and hears no decline

bool IsPlayer(int32_t p) { return p >= 0 && p < kPlayerCount; }

}  // namespace

// ---- the record ----

void BarterRecord::Write(RecordWriter& out) const {
    // The field order is the wire layout and must match Read. Seven 4-byte fields, 4 bytes of
    // tone, flags and unused, two more 4-byte fields and 14 slots of 6 bytes give 28 + 4 + 8 + 84
    // = 124, which is kBarterRecordSize.
    for (int32_t v : {army1, army2, initiator, other, acting, responding, state}) out.WriteI32(v);
    out.WriteU8(tone);
    out.WriteU8(flags);
    out.WriteU16(unused);
    out.WriteI32(session_id);
    out.WriteI32(count);
    for (const BarterSlot& s : slots) {
        out.WriteI16(s.value);
        out.WriteI16(s.unique_id);
        out.WriteU8(s.kind);
        out.WriteU8(s.unit_index);
    }
}

bool BarterRecord::Read(RecordReader& in) {
    // Fills a local record first, so input that ends early leaves this one unchanged.
    BarterRecord r;
    bool ok = true;
    for (int32_t* v : {&r.army1, &r.army2, &r.initiator, &r.other, &r.acting, &r.responding, &r.state})
        ok = ok && in.ReadI32(v);
    ok = ok && in.ReadU8(&r.tone) && in.ReadU8(&r.flags) && in.ReadU16(&r.unused) && in.ReadI32(&r.session_id) &&
         in.ReadI32(&r.count);
    for (BarterSlot& s : r.slots)
        ok = ok && in.ReadI16(&s.value) && in.ReadI16(&s.unique_id) && in.ReadU8(&s.kind) && in.ReadU8(&s.unit_index);
    if (ok) *this = r;
    return ok;
}

// Both players share the same 14 slots, since what one gets the other gives. With initiator 2 and
// other 5, GET for 2 and GIVE for 5 both start at 0, while GIVE for 2 and GET for 5 both start at
// 7.
int32_t BarterRecord::SideStart(int32_t player, int32_t side) const {
    if (side != kBarterGet && side != kBarterGive) return -1;
    if (player < 0) return -1;
    const bool first_side = (player == initiator) == (side == kBarterGet);
    if (player != initiator && player != other) return -1;
    return first_side ? 0 : kBarterSlotsPerSide;
}

BarterSlot* BarterRecord::Slot(int32_t player, int32_t side, int32_t index) {
    const int32_t start = SideStart(player, side);
    if (start < 0 || index < 0 || index >= kBarterSlotsPerSide) return nullptr;
    return &slots[static_cast<size_t>(start + index)];
}

// Only an inactive session refuses a move. Whether p is a party is not tested here: any p but the
// initiator makes the initiator the responder, and RecordFault tests the parties when the record
// arrives. The proposal count is not touched either; the handler raises it on receipt.
bool BarterRecord::Move(int32_t p, int32_t new_state) {
    if (state == kBarterInactive) return false;
    acting = p;
    responding = p == initiator ? other : initiator;
    state = new_state;
    return true;
}

bool BarterRecord::Attack(int32_t p, bool automatic) {
    // The move comes first so that a refused attack leaves the flags as they were. The autocalc
    // bit is cleared as well as set, since an earlier value may still be in the record.
    if (!Move(p, kBarterEndedInFight)) return false;
    flags = static_cast<uint8_t>(automatic ? (flags | kBarterFlagAutocalc) : (flags & ~kBarterFlagAutocalc));
    return true;
}

int32_t BarterRecord::GetActivePlayer() const {
    if (state == kBarterStartup) return initiator;
    // From a proposal up to a refusal it is the responding player's turn: after player 2 proposes
    // to player 5, 5 is active and 2 passive. A fight belongs to the one who acted, and an
    // inactive session gives -1.
    if (state >= kBarterProposed && state <= kBarterNotInterested) return responding;
    if (state == kBarterEndedInFight) return acting;
    return -1;
}

int32_t BarterRecord::GetPassivePlayer() const {
    const int32_t active = GetActivePlayer();
    return active < 0 ? -1 : OtherParty(active);
}

// ---- this computer's session ----

bool BarterSession::Renegotiate(int32_t p) {
    if (record.state == kBarterInactive || p != record.responding) return false;
    // The copy must be taken before the state changes, so that it holds the offer as it was
    // received. Acting and responding stay as they are, since only Move changes them.
    backup = record;
    record.state = kBarterChanging;
    return true;
}

bool BarterSession::CancelRenegotiate(int32_t p) {
    if (record.state == kBarterInactive || p != record.responding) return false;
    // The whole record comes back, slots included, so edits made since Renegotiate are lost.
    // Marking the backup inactive uses it up, and a second cancel then changes only the state. The
    // new state is set last because the restored record brings its old one.
    if (backup.state != kBarterInactive) {
        record = backup;
        backup.state = kBarterInactive;
    }
    record.state = kBarterCancelChanging;
    return true;
}

bool BarterSession::Start(Game& game, int32_t army_a, int32_t army_b) {
    Army* a = game.FindArmy(army_a, kFindReadScope);
    Army* b = game.FindArmy(army_b, kFindReadScope);
    // Both armies are looked up before anything is written, so a failed start leaves the previous
    // session's data alone.
    if (!a || !b) return false;
    proposal.fill(0);
    // Only the kind is reset, which is what marks a slot empty; value and unit id keep old
    // contents. Acting and responding also stay from the last session until the first Move, and
    // GetActivePlayer answers with the initiator during startup.
    for (BarterSlot& s : record.slots) s.kind = kBarterEmpty;
    record.state = kBarterStartup;
    record.initiator = a->owner;
    record.army1 = game.GetSpriteId(a);
    record.other = b->owner;
    record.army2 = game.GetSpriteId(b);
    record.count = 0;
    record.tone = kBarterTrade;
    record.flags = 0;
    // The initiator sits in the low byte and this computer's counter above it, so equal counters
    // on two computers still give different ids for different initiators. Initiator 3 with counter
    // 5 gives 3 + 1280 = 1283. The unsigned arithmetic lets a large counter wrap without signed
    // overflow.
    record.session_id = static_cast<int32_t>(static_cast<uint32_t>(record.initiator) +
                                             256u * static_cast<uint32_t>(counter));
    ++counter;
    if (LocalBarterPlayer(game) == record.initiator) RunBarterProc(game);
    return true;
}

int32_t LocalBarterPlayer(Game& game) {
    App* app = game.app();
    return app ? app->LocalSelection().player : -1;
}

// The procedure is given no arguments, so callers put the session record in order before the call.
// Without an interface, an interpreter or a procedure in the table, nothing happens.
void RunBarterProc(Game& game) {
    App* app = game.app();
    if (!app || !app->interpreter) return;
    const ScriptObject proc = app->UserProcTable[kProcBarter];
    if (!proc.is_null()) app->interpreter->Execute(proc);
}

// ---- BARTER_PROPOSE ----

GameMessage EncodeBarterPropose(const BarterRecord& r) { return EncodeWire(kBarterProposeWire, BarterProposeMessage{r}); }

bool DecodeBarterPropose(MessageView msg, BarterRecord* out) {
    BarterProposeMessage m;
    // On a decoding failure *out is not written.
    if (!DecodeWire(kBarterProposeWire, msg, &m)) return false;
    *out = m.record;
    return true;
}

int SendBarterPropose(Game& game, const BarterRecord& r) {
    App* app = game.app();
    GameMessage msg = EncodeBarterPropose(r);
    return app && app->PostGameMessage(msg) != 0 ? 1 : 0;
}

namespace {

// Tells which computer controls the player, which differs from LocalBarterPlayer: several players
// may be controlled here while one is selected in the interface.
bool IsLocal(Game& game, int32_t player) {
    const Player* p = game.GetPlayer(player);
    return p && p->controlling_computer == game.ThisComputer();
}

bool IsComputerPlayer(Game& game, int32_t player) { return game.IsAiPlayer(player) != 0; }

// A computer player that answers hears of the move through its turn brain.
void TellComputerResponder(Game& game, const BarterRecord& m) {
    if (ComputerPlayersPart* ai = game.computer_players()) ai->OnBarterMessage(m.responding, m.state);
}

// The trade's outcome reaches the computer players that this computer plays.
void TellComputerPlayers(Game& game, int32_t type, bool accepted) {
    ComputerPlayersPart* ai = game.computer_players();
    if (!ai) return;
    TurnAIEvent e;
    e.type = type;
    (accepted ? e.accepted : e.declined) = 1;
    // An accepted trade is announced for every entry of Players; a decline skips inactive players
    // and player 15.
    for (const Player& p : game.Players)
        if (accepted || (p.index != kLastPlayer && (p.flags & kPlayerActive))) ai->HandleTurnAIEvent(p.index, e);
}

// The answering player's computer takes over the record; a person not shown is shown.
void InformResponder(Game& game, BarterSession& s, const BarterRecord& m) {
    // On other computers this does nothing, so after a proposal their copies still hold the
    // earlier record.
    if (!IsLocal(game, m.responding)) return;
    s.record = m;
    TellComputerResponder(game, m);
    App* app = game.app();
    if (app && !IsComputerPlayer(game, m.responding) && LocalBarterPlayer(game) != m.responding)
        app->SwitchToPlayer(m.responding, 0);
}

void ShowInitiator(Game& game, int32_t initiator) {
    App* app = game.app();
    if (app && IsPlayer(initiator) && !IsComputerPlayer(game, initiator) && IsLocal(game, initiator) &&
        LocalBarterPlayer(game) != initiator)
        app->SwitchToPlayer(initiator, 0);
}

// who is the opposite party, not the player whose history receives the event.
HistoricEvent BarterEvent(Game& game, int32_t who) {
    HistoricEvent e;
    e.type = kHistBarter;
    e.who = who;
    e.first_time = e.last_time = game.Turn;
    e.count = 1;
    return e;
}

void RecordTiedBarter(Game& game, int32_t first, int32_t second) {
    // The names cross over: the event naming second goes to first, and the reverse. Both values
    // index Players directly, so they must have passed RecordFault.
    HistoricEvent a = BarterEvent(game, second), b = BarterEvent(game, first);
    a.what = b.what = kHistTied;
    game.Players[static_cast<size_t>(first)].AddHistoricEvent(a);
    game.Players[static_cast<size_t>(second)].AddHistoricEvent(b);
    game.Players[static_cast<size_t>(first)].AddContact(second);
    game.Players[static_cast<size_t>(second)].AddContact(first);
}

// Why a received record cannot be a move of the game's session; null when it can.
const char* RecordFault(Game& game, const BarterRecord& m) {
    const bool moved = m.state != kBarterInactive;
    // For an inactive record, acting and responding may be unset or left over, so the initiator
    // and the other party are tested in their place. The range test has to come before the flags
    // are read, because p indexes Players.
    for (int32_t p : {m.initiator, m.other, moved ? m.acting : m.initiator, moved ? m.responding : m.other}) {
        if (!IsPlayer(p)) return "no such player";
        if (!(game.Players[static_cast<size_t>(p)].flags & kPlayerActive)) return "a player who left";
    }
    if (m.initiator == m.other) return "one player on both sides";
    if (moved && (!m.IsParty(m.acting) || m.responding != m.OtherParty(m.acting))) return "the players are not its parties";
    if (!game.FindArmy(m.army1, kFindReadScope) || !game.FindArmy(m.army2, kFindReadScope)) return "an army is gone";
    return nullptr;
}

void Accepted(Game& game, BarterSession& s, BarterRecord m) {
    // A session is executed once: the same accepted record again moves nothing.
    if (s.executed_session == m.session_id && s.executed_count == m.count) {
        platform::DebugOutput("BARTER_PROPOSE refused: the trade was accepted already\r\n");
        return;
    }
    // Checked before anything moves, so a trade is refused as a whole. The session is closed
    // before the procedure runs, and the caller then clears BarterInProgress, as the received
    // state is still accepted.
    const char* fault = CheckBarterItems(game, m);
    if (fault) {
        platform::DebugOutput(std::string("BARTER_PROPOSE refused: ") + fault + "\r\n");
        s.record = m;
        s.record.state = kBarterInactive;
        RunBarterProc(game);
        return;
    }
    // u is what the accepting player receives and v what the proposer receives. Both are worked
    // out before ExecuteBarter, while the items are still with their givers.
    const int32_t u = MarketValue(game, s, m, m.acting, kBarterGet);
    const int32_t v = MarketValue(game, s, m, m.responding, kBarterGet);
    InformResponder(game, s, m);
    s.record = m;
    RunBarterProc(game);
    for (Player& p : game.Players) {
        if (p.index == kLastPlayer || !(p.flags & kPlayerActive)) continue;
        // Runs ahead of ExecuteBarter for the same reason: the callback values the sides of m on
        // demand, and the items must not have changed hands yet.
        RunBarterDiplomacyBrain(game, p, m.initiator, m.other, [&](int32_t judge, int32_t side) {
            return MarketValue(game, s, m, judge, side);
        });
    }
    ExecuteBarter(game, m);
    s.executed_session = m.session_id;
    s.executed_count = m.count;
    TellComputerPlayers(game, kTurnAITradeCompleted, true);
    ShowInitiator(game, m.initiator);
    HistoricEvent a = BarterEvent(game, m.responding), b = BarterEvent(game, m.acting);
    // Unsigned arithmetic makes extreme values wrap instead of overflowing. With u = 300 and v =
    // 200 the acting player's event gets difference 100, total 500 and what 0; the responding
    // player's gets -100, 500 and kHistLost.
    a.difference = static_cast<int32_t>(static_cast<uint32_t>(u) - static_cast<uint32_t>(v));
    b.difference = static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(u));
    a.total = b.total = static_cast<int32_t>(static_cast<uint32_t>(u) + static_cast<uint32_t>(v));
    a.what = u > v ? 0 : u < v ? kHistLost : kHistTied;
    b.what = v > u ? 0 : v < u ? kHistLost : kHistTied;
    // Closed only now, so the procedure run above saw the accepted state.
    s.record.state = kBarterInactive;
    game.Players[static_cast<size_t>(m.acting)].AddHistoricEvent(a);
    game.Players[static_cast<size_t>(m.responding)].AddHistoricEvent(b);
    game.NotifyResourcesChanged(m.acting);
    game.NotifyResourcesChanged(m.responding);
}

bool msg_BarterPropose(Game& game, MessageView msg) {
    BarterRecord m;
    // False is returned for a message that cannot be decoded; a record that is ignored or refused
    // still counts as handled.
    if (!DecodeBarterPropose(msg, &m)) return false;
    BarterSession* s = BarterOf(&game);
    if (!s) return true;
    if (m.state == kBarterStartup || m.state < 0 || m.state > kBarterInactive) return true;
    if (const char* fault = RecordFault(game, m)) {
        platform::DebugOutput(std::string("BARTER_PROPOSE refused: ") + fault + "\r\n");
        // A bad record ends this computer's session and lets armies move again, since the return
        // skips the assignment at the end.
        s->record.state = kBarterInactive;
        game.BarterInProgress = false;
        RunBarterProc(game);
        return true;
    }
    switch (m.state) {
        case kBarterProposed:
            // The raised count is in the local m, so it is kept just where InformResponder stores
            // the record. The answer sent from that copy carries it back, and Accepted compares
            // it.
            ++m.count;
            InformResponder(game, *s, m);
            RunBarterProc(game);
            break;
        case kBarterChanging:
        case kBarterCancelChanging:
            TellComputerResponder(game, m);
            // Unlike a proposal, a change replaces the copy on every computer.
            s->record = m;
            RunBarterProc(game);
            break;
        case kBarterAccepted:
            Accepted(game, *s, m);
            break;
        case kBarterNotInterested:
            InformResponder(game, *s, m);
            s->record = m;
            RunBarterProc(game);
            ShowInitiator(game, m.initiator);
            TellComputerPlayers(game, kTurnAIThreat, false);
            // Set after the procedure has run, so that it can still see the refusal. The history
            // below uses m, which this does not alter.
            s->record.state = kBarterInactive;
            RecordTiedBarter(game, m.acting, m.responding);
            break;
        case kBarterEndedInFight:
            TellComputerResponder(game, m);
            s->record = m;
            RunBarterProc(game);
            // A fight closes the session in the same order but records no barter event or contact
            // here.
            s->record.state = kBarterInactive;
            break;
        case kBarterInactive:
            // A session cancelled at its start, before any move named who acts.
            RecordTiedBarter(game, m.initiator, m.other);
            break;
        default:
            break;
    }
    // Armies wait while a move awaits its answer. Taken from the received record, which
    // every computer has alike, not from the copies, which differ.
    game.BarterInProgress = m.state == kBarterProposed || m.state == kBarterChanging || m.state == kBarterCancelChanging;
    return true;
}

constexpr MessageHandlerEntry<Game> kBarterMessageHandlers[] = {
    {BARTER_PROPOSE, msg_BarterPropose},
};

}  // namespace

std::span<const MessageHandlerEntry<Game>> BarterMessageHandlers() { return kBarterMessageHandlers; }

// The pointer leads into the game's cities state, so it must not be kept longer than that state
// exists.
BarterSession* BarterOf(Game* game) {
    CitiesState* cities = CitiesOf(game);
    return cities ? &cities->barter : nullptr;
}

}  // namespace qorse
