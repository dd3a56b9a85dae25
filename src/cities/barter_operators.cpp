// The barter's script operators: the session's moves (posted as BARTER_PROPOSE), its state,
// the slots and item codes of this computer's record, the value hooks and values, the
// balancing of an offer, the flags only scripts read and the proposal text.

#include <cstring>

#include "app/app.h"
#include "armies/army_data.h"
#include "cities/barter.h"
#include "cities/city.h"
#include "game/game.h"
#include "game/game_core_operators.h"
#include "script/operand_pop.h"
#include "world/terrain_sprite.h"

namespace qorse {

namespace {

// May be null, so the operators test the result before using it.
BarterSession* SessionOf(Interpreter& in) { return BarterOf(GameOf(in)); }

int32_t LocalPlayer(Interpreter& in) {
    Game* game = GameOf(in);
    return game ? LocalBarterPlayer(*game) : -1;
}

// Applies the move to a copy of this computer's record and posts the copy; the record here
// changes only when the message runs, on every computer alike.
template <class Move>
void PostMove(Interpreter& in, Move move) {
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    if (!game || !s) return;
    // Working on a copy means that a refused move, or a message that could not be sent, leaves the
    // session's record as it was.
    BarterRecord moved = s->record;
    // A move that is refused here is not sent at all; both failures raise the same script error.
    if (!move(moved) || !SendBarterPropose(*game, moved)) in.RaiseError("command failed");
}

// One body serves every move that takes nothing but the player: the BarterRecord method is a
// template argument, and the table at the end names one instance for each operator. The player is
// the one at this computer.
template <bool (BarterRecord::*Fn)(int32_t)>
void op_localmove(Interpreter& in) {
    const int32_t p = LocalPlayer(in);
    PostMove(in, [p](BarterRecord& r) { return (r.*Fn)(p); });
}

// Attack takes a second argument besides the player, so it does not fit op_localmove. The template
// argument decides whether the attack is marked automatic.
template <bool Automatic>
void op_localattack(Interpreter& in) {
    const int32_t p = LocalPlayer(in);
    PostMove(in, [p](BarterRecord& r) { return r.Attack(p, Automatic); });
}

// The counterpart of op_localmove for a player given by the script instead of the one at this
// computer. If the operand cannot be taken, nothing is posted.
template <bool (BarterRecord::*Fn)(int32_t)>
void op_playermove(Interpreter& in) {
    int32_t p;
    if (!PopInts(in, p)) return;
    PostMove(in, [p](BarterRecord& r) { return (r.*Fn)(p); });
}

void op_playerbarterattack(Interpreter& in) {
    int32_t p;
    if (!PopInts(in, p)) return;
    // The attack for a named player is posted as not automatic; the table has an automatic attack
    // for the local player only.
    PostMove(in, [p](BarterRecord& r) { return r.Attack(p, false); });
}

// Renegotiating copies the record into this computer's backup first, as the handler of
// the move would find it.
template <bool Cancel>
void RenegotiateFor(Interpreter& in, int32_t p) {
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    if (!game || !s) return;
    // The whole session is copied, not just the record, because these two moves work on the record
    // and the backup together.
    BarterSession trial = *s;
    const bool ok = Cancel ? trial.CancelRenegotiate(p) : trial.Renegotiate(p);
    if (!ok || !SendBarterPropose(*game, trial.record)) {
        in.RaiseError("command failed");
        return;
    }
    // Reached only after the message was sent. The backup is taken over now, while the record
    // keeps its old state until the message runs; on any failure neither of them changes.
    s->backup = trial.backup;
}

template <bool Cancel>
void op_localrenegotiate(Interpreter& in) { RenegotiateFor<Cancel>(in, LocalPlayer(in)); }

template <bool Cancel>
void op_playerrenegotiate(Interpreter& in) {
    int32_t p;
    if (PopInts(in, p)) RenegotiateFor<Cancel>(in, p);
}

void op_startbartersession(Interpreter& in) {
    int32_t other = -1;
    // The top operand is the other army and the one below it the initiator's, so a script pushes
    // its own side first. If either cannot be taken, no session starts.
    Army* b = PopArmy(in, &other);
    if (!b) return;
    int32_t first = -1;
    if (!PopArmy(in, &first)) return;
    BarterSession* s = SessionOf(in);
    if (s && !s->Start(*GameOf(in), first, other)) in.RaiseError("no army");
}

void op_playercancelbartersession(Interpreter& in) {
    int32_t p;
    if (!PopInts(in, p)) return;
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    if (!game || !s) return;
    // Only the initiator may cancel, and only while the session is still starting up; any other
    // state or player raises an error and changes nothing.
    if (p != s->record.initiator || s->record.state != kBarterStartup) {
        in.RaiseError("command failed");
        return;
    }
    // Unlike the moves that go through PostMove, this one changes the record on this computer at
    // once and then posts it.
    s->record.state = kBarterInactive;
    SendBarterPropose(*game, s->record);
}

// Pushes one field of the record, chosen by the reader function given as template argument.
// Without a session it pushes 0, so the script finds a number on the stack in either case.
template <int32_t (*Read)(const BarterRecord&)>
void op_read(Interpreter& in) {
    BarterSession* s = SessionOf(in);
    in.PushInt(s ? Read(s->record) : 0);
}

void op_getbarterplayers(Interpreter& in) {
    BarterSession* s = SessionOf(in);
    in.PushInt(s ? s->record.initiator : -1);
    // Pushed last, so the other party lies on top of the initiator; without a session both are -1.
    in.PushInt(s ? s->record.other : -1);
}

void op_setbartertone(Interpreter& in) {
    int32_t tone;
    if (!PopInts(in, tone)) return;
    // Six, one past the last tone, is taken too.
    if (tone < 0 || tone > 6) {
        in.RaiseError("invalid tone");
        return;
    }
    // Changes only the record on this computer and posts nothing. PostMove copies the whole
    // record, so the tone goes along with the next move.
    if (BarterSession* s = SessionOf(in)) s->record.tone = static_cast<uint8_t>(tone);
}

// Empties both sides of the table, not only the local player's. Clearing the kind is enough, as
// the remaining fields of an empty slot are not used.
void op_clearslots(Interpreter& in) {
    if (BarterSession* s = SessionOf(in))
        for (BarterSlot& slot : s->record.slots) slot.kind = kBarterEmpty;
}

// ---- items ----

void op_encodebarter(Interpreter& in) {
    int32_t kind, quantity, id, index;
    if (PopInts(in, kind, quantity, id, index)) in.PushInt(EncodeBarterItem(kind, quantity, id, index));
}

void op_decodebarter(Interpreter& in) {
    int32_t code;
    if (!PopInts(in, code)) return;
    BarterItem item;
    // A refused code still yields four numbers, so the stack looks the same to the script:
    // 201326592 gives the kind 12 and three zeros.
    if (!DecodeBarterItem(code, &item)) item = BarterItem{code >> 24, 0, 0, 0};
    for (int32_t v : {item.kind, item.quantity, item.id, item.unit_index}) in.PushInt(v);
}

void op_setbarterslot(Interpreter& in) {
    int32_t side, index, code;
    if (!PopInts(in, side, index, code)) return;
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    if (!game || !s) return;
    // A wrong index raises an error, whereas a side for which the record finds no slot is passed
    // over silently below.
    if (index < 0 || index >= kBarterSlotsPerSide) {
        in.RaiseError("setbarterslot - no such slot");
        return;
    }
    BarterSlot* slot = s->record.Slot(LocalPlayer(in), side, index);
    if (!slot) return;
    BarterItem item;
    // SetSlot also looks up the unit behind a unit or army item, so the slot can follow it if it
    // moves later. A negative code leaves the slot untouched.
    if (DecodeBarterItem(code, &item)) SetSlot(*game, *slot, item);
    else if (code >= 0) slot->kind = static_cast<uint8_t>(code >> 24);  // a kind of no item: only the kind byte
}

void op_getbarterslot(Interpreter& in) {
    int32_t side, index;
    if (!PopInts(in, side, index)) return;
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    BarterSlot* slot = game && s ? s->record.Slot(LocalPlayer(in), side, index) : nullptr;
    // A missing slot reads as 0, the same code as an empty one, so a script cannot tell the two
    // apart by this operator.
    if (!slot) {
        in.PushInt(0);
        return;
    }
    // Reading may update the record on this computer: a unit that moved is found again, and one
    // that cannot be found leaves the slot empty and the code 0.
    const BarterItem item = GetSlot(*game, *slot);
    in.PushInt(EncodeBarterItem(item.kind, item.quantity, item.id, item.unit_index));
}

void op_emptybarterslot(Interpreter& in) {
    int32_t side;
    if (!PopInts(in, side)) return;
    BarterSession* s = SessionOf(in);
    int32_t found = -1;
    // Stops at the first empty slot. Without a session the loop does not run and the answer is -1,
    // the same as for a full side.
    for (int32_t i = 0; s && i < kBarterSlotsPerSide && found < 0; ++i) {
        const BarterSlot* slot = s->record.Slot(LocalPlayer(in), side, i);
        if (slot && slot->kind == kBarterEmpty) found = i;
    }
    in.PushInt(found);
}

// Answers how much of a kind can still be put on a side: what the giver has, less what already
// lies there. With 200 gold in stock and 50 in a gold slot the answer is 150.
void op_getavailableforbarter(Interpreter& in) {
    int32_t side, kind;
    if (!PopInts(in, side, kind)) return;
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    if (!game || !s) {
        in.PushInt(0);
        return;
    }
    BarterRecord& r = s->record;
    const int32_t local = LocalPlayer(in);
    // On the GIVE side the giver is the local player, on the other side its counterpart. A local
    // player outside the barter has no counterpart, and the -1 keeps anything from being counted.
    const int32_t giver = side == kBarterGive ? local : r.IsParty(local) ? r.OtherParty(local) : -1;
    const int32_t giver_army = giver == r.initiator ? r.army1 : r.army2;
    int64_t amount = 0;
    if (const Player* p = game->GetPlayer(giver); p && r.IsParty(giver)) {
        if (kind == kBarterFood) amount = p->GetFoodStock();
        else if (kind == kBarterGold) amount = p->GetGoldStock();
        else if (kind == kBarterCrystals) amount = p->GetCrystalStock();
        // Units and artifacts are counted only in the army that the giver brought to the session,
        // not in its other armies.
        Army* a = game->FindArmy(giver_army, kFindReadScope);
        if (a && kind == kBarterUnit) amount = a->unit_count;
        // Only the artifacts the local player knows of are offered.
        if (a && kind == kBarterArtifact) amount = a->CountArtifactsSeenBy(local);
    }
    // A kind that was not counted above starts from 0, so its answer is 0 or less. The result also
    // falls below zero when more is offered than the giver has.
    for (int32_t i = 0; i < kBarterSlotsPerSide; ++i) {
        const BarterSlot* slot = r.Slot(local, side, i);
        if (slot && slot->kind == kind) amount -= SlotQuantity(*slot);
    }
    in.PushInt(static_cast<int32_t>(amount));
}

void op_getbarterarmy(Interpreter& in) {
    int32_t side;
    if (!PopInts(in, side)) return;
    BarterSession* s = SessionOf(in);
    const int32_t local = LocalPlayer(in);
    if (!s || !s->record.IsParty(local)) {
        in.PushInt(-1);
        return;
    }
    const bool initiator = local == s->record.initiator;
    // army1 belongs to the initiator and army2 to the other party. The initiator asking for GIVE
    // and the other party asking for GET both receive army1; the two remaining cases receive
    // army2.
    in.PushInt((side == kBarterGive) == initiator ? s->record.army1 : s->record.army2);
}

// AddItem and RemoveItem share one signature and so one operator body. They edit the record on
// this computer, and the script is told by a bool whether it worked; without a session the answer
// is false.
template <bool (*Fn)(Game&, BarterRecord&, int32_t, int32_t)>
void op_itemflag(Interpreter& in) {
    int32_t player, code;
    if (!PopInts(in, player, code)) return;
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    in.PushBool(game && s && Fn(*game, s->record, player, code));
}

void op_qtyinbarter(Interpreter& in) {
    int32_t player, code;
    if (!PopInts(in, player, code)) return;
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    in.PushInt(game && s ? QuantityOf(*game, s->record, player, code) : 0);
}

// Each non-empty slot of the player's GIVE side of the kind (-1 every kind), read before the
// procedure runs; `push` pushes what the procedure is given and says whether to run it.
template <class Push>
void EnumGiveSide(Interpreter& in, int32_t kind, Push push) {
    // The procedure lies on top of the stack with the player beneath it. Both are taken before the
    // first checks, so an early return leaves neither behind.
    const ScriptObject proc = in.Pop();
    int32_t player;
    if (!PopInts(in, player)) return;
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    if (!game || !s || proc.is_null() || !s->record.IsParty(player)) return;
    // Slots are looked at one by one between runs of the procedure, so a change it makes to a
    // later slot is seen. Removing an item only empties its slot and moves no other, so no item is
    // skipped by it.
    for (int32_t i = 0; i < kBarterSlotsPerSide; ++i) {
        BarterSlot* slot = s->record.Slot(player, kBarterGive, i);
        if (!slot || slot->kind == kBarterEmpty || (kind >= 0 && slot->kind != kind)) continue;
        if (!push(*game, *slot)) continue;
        in.Execute(proc);
        // Tested after every run, so that a loop exit or a stop requested by the procedure takes
        // effect before the next slot.
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

void op_enumitemsinbarter(Interpreter& in) {
    EnumGiveSide(in, -1, [&in](Game& game, BarterSlot& slot) {
        const BarterItem item = GetSlot(game, slot);
        // The slot was not empty a moment ago, but GetSlot empties it when its unit cannot be
        // found; the procedure is then not run for it.
        if (item.kind == kBarterEmpty) return false;
        in.PushInt(EncodeBarterItem(item.kind, item.quantity, item.id, item.unit_index));
        return true;
    });
}

template <int32_t Kind>
void op_enumids(Interpreter& in) {
    EnumGiveSide(in, Kind, [&in](Game& game, BarterSlot& slot) {
        const BarterItem item = GetSlot(game, slot);
        // Skips a unit or army that was lost while being read; for the other kinds the two always
        // agree.
        if (item.kind != Kind) return false;
        in.PushInt(item.id);
        // A unit needs two numbers, its army and its place there, with the place on top; the other
        // kinds push the id alone.
        if (Kind == kBarterUnit) in.PushInt(item.unit_index);
        return true;
    });
}

void op_enumartifactsinbarter(Interpreter& in) {
    // The current artifact is the artifacts' to set once they have one; the procedure runs
    // for each artifact that is still carried.
    EnumGiveSide(in, kBarterArtifact, [](Game& game, BarterSlot& slot) { return IsArtifactCarried(game, slot.value); });
}

void op_isvalidbarterunit(Interpreter& in) {
    int32_t unit = 0;
    Army* a = PopArmyUnit(in, &unit);
    // The answer is pushed as the integer 0 or 1, and nothing is pushed when no army could be
    // taken from the stack.
    if (a) in.PushInt(IsValidBarterUnit(*GameOf(in), *a, unit));
}

// The template argument picks which hook of the session is set. The object is stored without a
// look at its type; a null object counts as no hook when RunValueHook comes to use it.
template <ScriptObject BarterSession::*Slot>
void op_sethook(Interpreter& in) {
    const ScriptObject o = in.Pop();
    if (BarterSession* s = SessionOf(in)) s->*Slot = o;
}

// MarketValue and PerceivedValue share this body. Both may run script hooks while they work, and
// both may relocate or empty unit slots in the record on the way.
template <int32_t (*Fn)(Game&, BarterSession&, BarterRecord&, int32_t, int32_t)>
void op_value(Interpreter& in) {
    int32_t player, side;
    if (!PopInts(in, player, side)) return;
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    in.PushInt(game && s ? Fn(*game, *s, s->record, player, side) : 0);
}

void op_adjustbartertoratio(Interpreter& in) {
    const ScriptObject ratio_object = in.Pop();
    int32_t player;
    if (!PopInts(in, player)) return;
    int32_t ratio = 0;
    // The ratio is taken from the second output because AdjustToRatio compares it with a quotient
    // scaled by 256. The object was popped without a type check, so one that is no number is
    // caught here, before the record is touched.
    if (!CoerceNumber(ratio_object, nullptr, &ratio, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    Game* game = GameOf(in);
    BarterSession* s = SessionOf(in);
    in.PushBool(game && s && AdjustToRatio(*game, *s, s->record, player, ratio));
}

// Reads one bit of the record's flags, false without a session. The getter and setter of a flag
// are tied together only by using the same bit number in the table.
template <int Bit>
void op_getflag(Interpreter& in) {
    BarterSession* s = SessionOf(in);
    in.PushBool(s && (s->record.flags & (1u << Bit)));
}

template <int Bit>
void op_setflag(Interpreter& in) {
    int32_t on;
    if (!PopInts(in, on)) return;
    if (BarterSession* s = SessionOf(in)) {
        const uint8_t bit = static_cast<uint8_t>(1u << Bit);
        // Changes the one bit and keeps the rest: clearing bit 3, which is 8, in flags of 10
        // leaves 2. The casts bring the result back to a byte, because the operators work on int.
        s->record.flags = static_cast<uint8_t>(on ? (s->record.flags | bit) : (s->record.flags & ~bit));
    }
}

void op_getproposaltext(Interpreter& in) {
    BarterSession* s = SessionOf(in);
    if (!s) {
        // The script gets a string in every case, an empty one when there is no session.
        in.Push(in.NewStringFrom(""));
        return;
    }
    // The search for the closing zero stops one byte before the end of the buffer, so the length
    // stays within it even if no zero is found.
    const int32_t length = static_cast<int32_t>(strnlen(s->proposal.data(), s->proposal.size() - 1));
    in.Push(in.ViewString(s->proposal.data(), length));
}

void op_setproposaltext(Interpreter& in) {
    const ScriptObject o = in.Pop();
    if (o.type() != kString) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    BarterSession* s = SessionOf(in);
    if (!s) return;
    const std::string_view text = in.StringText(o);
    // Longer text is cut so that the last byte of the buffer remains free for the closing zero.
    const size_t n = std::min(text.size(), s->proposal.size() - 1);
    // Zeroing the whole buffer ends the new text and leaves no tail of a longer earlier one behind
    // it.
    s->proposal.fill(0);
    std::memcpy(s->proposal.data(), text.data(), n);
}

// These small readers exist to give op_read one common signature, over plain fields and over
// methods such as GetActivePlayer alike.
int32_t ReadState(const BarterRecord& r) { return r.state; }
int32_t ReadSessionId(const BarterRecord& r) { return r.session_id; }
int32_t ReadCount(const BarterRecord& r) { return r.count; }
int32_t ReadTone(const BarterRecord& r) { return r.tone; }
int32_t ReadActive(const BarterRecord& r) { return r.GetActivePlayer(); }
int32_t ReadPassive(const BarterRecord& r) { return r.GetPassivePlayer(); }
// Yields -1, all bits set, for true and 0 for false, because op_read pushes an integer and not a
// bool.
int32_t ReadAutocalc(const BarterRecord& r) { return (r.flags & kBarterFlagAutocalc) ? -1 : 0; }

// Binds the names used by scripts to the operators. Names beginning with playerbarter take the
// player from the stack, while the matching barter names act for the player at this computer. Two
// names may share an operator, as setbarterslot and setplayerbarterslot do. A new move, reader or
// flag often needs only a line here with another template argument.
constexpr OperatorEntry kBarterOperators[] = {
    {"startbartersession", op_startbartersession},
    {"barterpropose", op_localmove<&BarterRecord::Propose>},
    {"barteraccept", op_localmove<&BarterRecord::Accept>},
    {"barternotinterested", op_localmove<&BarterRecord::NotInterested>},
    {"barterrenegotiate", op_localrenegotiate<false>},
    {"bartercancelrenegotiate", op_localrenegotiate<true>},
    {"barterattack", op_localattack<false>},
    {"barterattackautocalc", op_localattack<true>},
    {"playerbarterpropose", op_playermove<&BarterRecord::Propose>},
    {"playerbarteraccept", op_playermove<&BarterRecord::Accept>},
    {"playerbarternotinterested", op_playermove<&BarterRecord::NotInterested>},
    {"playerbarterrenegotiate", op_playerrenegotiate<false>},
    {"playerbartercancelrenegotiate", op_playerrenegotiate<true>},
    {"playerbarterattack", op_playerbarterattack},
    {"playercancelbartersession", op_playercancelbartersession},
    {"barterautocalcattackspecified?", op_read<ReadAutocalc>},
    {"getbarterstate", op_read<ReadState>},
    {"getbartersessionid", op_read<ReadSessionId>},
    {"getbartersessioncount", op_read<ReadCount>},
    {"getbarterplayers", op_getbarterplayers},
    {"getactivebarterplayer", op_read<ReadActive>},
    {"getpassivebarterplayer", op_read<ReadPassive>},
    {"getbartertone", op_read<ReadTone>},
    {"setbartertone", op_setbartertone},
    {"clearslots", op_clearslots},
    {"encodebarter", op_encodebarter},
    {"decodebarter", op_decodebarter},
    {"setbarterslot", op_setbarterslot},
    {"setplayerbarterslot", op_setbarterslot},
    {"getbarterslot", op_getbarterslot},
    {"emptybarterslot", op_emptybarterslot},
    {"getavailableforbarter", op_getavailableforbarter},
    {"getbarterarmy", op_getbarterarmy},
    {"addtobarter", op_itemflag<AddItem>},
    {"removefrombarter", op_itemflag<RemoveItem>},
    {"qtyinbarter", op_qtyinbarter},
    {"enumitemsinbarter", op_enumitemsinbarter},
    {"enumspellsinbarter", op_enumids<kBarterSpell>},
    {"enumartifactsinbarter", op_enumartifactsinbarter},
    {"enumarmiesinbarter", op_enumids<kBarterArmy>},
    {"enumunitsinbarter", op_enumids<kBarterUnit>},
    {"enumcitiesinbarter", op_enumids<kBarterCity>},
    {"enumbuildingsinbarter", op_enumids<kBarterBuilding>},
    {"enumterrainspritesinbarter", op_enumids<kBarterTree>},
    {"isvalidbarterunit?", op_isvalidbarterunit},
    {"setfoodbartervalueproc", op_sethook<&BarterSession::food_value>},
    {"setgoldbartervalueproc", op_sethook<&BarterSession::gold_value>},
    {"setcrystalbartervalueproc", op_sethook<&BarterSession::crystal_value>},
    {"setinitiatebartervalueproc", op_sethook<&BarterSession::initiate_value>},
    {"setmarketvalueproc", op_sethook<&BarterSession::market_value>},
    {"setBPOproc", op_sethook<&BarterSession::bpo>},
    {"setBPCproc", op_sethook<&BarterSession::bpc>},
    {"marketbartervalue", op_value<MarketValue>},
    {"perceivedbartervalue", op_value<PerceivedValue>},
    {"adjustbartertoratio", op_adjustbartertoratio},
    {"getbarterlocalunitsonly", op_getflag<1>},
    {"getbarterlocalartifactsonly", op_getflag<2>},
    {"getbarterlocalartifactknowledge", op_getflag<3>},
    {"getbarterdiplomaticconfirmation", op_getflag<4>},
    {"setbarterlocalunitsonly", op_setflag<1>},
    {"setbarterlocalartifactsonly", op_setflag<2>},
    {"setbarterlocalartifactknowledge", op_setflag<3>},
    {"setbarterdiplomaticconfirmation", op_setflag<4>},
    {"getproposaltext", op_getproposaltext},
    {"setproposaltext", op_setproposaltext},
};

}  // namespace

// The span refers to the static table, so it stays valid for the whole run of the program.
std::span<const OperatorEntry> BarterOperators() { return kBarterOperators; }

}  // namespace qorse
