// The operators of the player records: control, leader, faith and race, name, the flag
// drawing settings, and the known spells. Those that need armies, cities, graphics or the
// relation records come with their subsystems.

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "app/game_core_operators.h"
#include "app/game_message_writer.h"

namespace qorse {

namespace {

constexpr int kSetPlayerNameType = 77;
// Equals the size of Player::name. OnSetPlayerName gives up one byte to the terminator, so at most
// 30 characters of a name are kept.
constexpr int kNameField = 31;

Game* TheGame() {
    App* app = TheApp();
    return app ? &app->game : nullptr;
}

// A player popped without PopPlayer's text: the operator raises its own.
Player* PopPlayerQuiet(Interpreter& in, bool* ok) {
    // *ok tells only whether a number was popped. Null with *ok true means that the number names
    // no player (or there is no game), and that is the case for which the caller raises its error.
    int32_t index;
    *ok = in.PopInt(&index);
    Game* g = TheGame();
    return *ok && g ? g->GetPlayer(index) : nullptr;
}

void op_setplayeraistatus(Interpreter& in) {
    int32_t flag;
    bool ok;
    // The flag is on top of the stack, so a script gives the player first and the flag second.
    if (!in.PopInt(&flag)) return;
    Player* p = PopPlayerQuiet(in, &ok);
    if (!ok) return;
    if (!p) {
        in.RaiseError("setplayeraistatus - no such player");
        return;
    }
    // The player was found through TheGame, so the game is known to exist here.
    TheGame()->SetPlayerAI(p->index, flag);
}

void op_getplayeraistatus(Interpreter& in) {
    bool ok;
    Player* p = PopPlayerQuiet(in, &ok);
    if (!ok) return;
    if (!p) {
        in.RaiseError("getplayeraistatus - no such player");
        // An unknown player gives a result as well as the error; PushPlayerField, in contrast,
        // raises its error and pushes nothing.
        in.PushInt(0);
        return;
    }
    in.PushInt(p->flags & kPlayerComputer ? 1 : 0);  // 1, not -1
}

void op_setplayerneutralstatus(Interpreter& in) {
    int32_t flag;
    if (!in.PopInt(&flag)) return;
    // Any nonzero flag sets the bit, and the other bits stay: flags 0x21 with flag 0 become 0x1.
    if (Player* p = PopPlayer(in)) p->flags = flag ? (p->flags | kPlayerNeutral) : (p->flags & ~kPlayerNeutral);
}

void op_getplayerneutralstatus(Interpreter& in) {
    if (Player* p = PopPlayer(in)) in.PushBool(p->flags & kPlayerNeutral);
}

void op_setswornfealtyflag(Interpreter& in) {
    bool ok;
    // This can only set the bit; Player::Reset clears it. A number that names no player is passed
    // over without an error from here.
    if (Player* p = PopPlayerQuiet(in, &ok)) p->flags |= kPlayerSwornFealty;
}

void op_getleadertype(Interpreter& in) {
    if (Player* p = PopPlayer(in)) in.PushInt(p->leader_type);
}

void op_getleaderunittype(Interpreter& in) {
    if (Player* p = PopPlayer(in)) in.PushInt(p->leader_unit_type);
}

void op_setleaderunittype(Interpreter& in) {
    int32_t type;
    if (!in.PopInt(&type)) return;
    Player* p = PopPlayer(in);
    if (!p) return;
    const App* app = TheApp();
    // Only a negative type outside a network game is refused, and the record then keeps its old
    // type. Without an App the game counts as not networked.
    if (!p->SetLeaderUnitType(type, app && app->NetworkGame)) in.RaiseError("error setting leader type");
}

void op_setplayerfaith(Interpreter& in) {
    int32_t faith, player;
    // Both operands are taken before the error, which is raised whatever their values; the
    // record's faith is never changed here.
    if (!in.PopInt(&faith) || !in.PopInt(&player)) return;
    in.RaiseError("cannot set faith - use setleader");
}

// player -> one integer field of the record.
template <class Field>
void PushPlayerField(Interpreter& in, Field field) {
    bool ok;
    Player* p = PopPlayerQuiet(in, &ok);
    // A failed pop ends here without a second error; the one below is for a number that names no
    // player.
    if (!ok) return;
    if (!p) {
        in.RaiseError("no such player");
        return;
    }
    in.PushInt(field(*p));
}

void op_getplayerfaith(Interpreter& in) {
    PushPlayerField(in, [](const Player& p) { return p.faith; });
}

void op_getplayerrace(Interpreter& in) {
    PushPlayerField(in, [](const Player& p) { return p.race; });
}

// The length comes from strlen, so it depends on the terminator that OnSetPlayerName writes inside
// the 31 bytes.
void op_getplayername(Interpreter& in) {
    // A read-only view of the record's own name.
    if (Player* p = PopPlayer(in)) in.Push(in.ViewString(p->name.data(), static_cast<int32_t>(std::strlen(p->name.data()))));
}

void op_setplayername(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    Player* p = PopPlayer(in);
    if (!p) return;
    // The record is not written here: the name is posted as a game message, and OnSetPlayerName is
    // what stores it.
    TheGame()->SendPlayerName(p->index, in.StringText(name));
}

void op_setdoubleflagdelta(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Game* g = TheGame()) g->DoubleFlagDistance = n;
}

void op_setplayergroupnumberoffset(Interpreter& in) {
    int32_t x, y;
    // y is popped first because it was pushed last. Both must be there before either offset
    // changes.
    if (!in.PopInt(&y) || !in.PopInt(&x)) return;
    if (Game* g = TheGame()) {
        g->GroupNumberOffsetX = x;
        g->GroupNumberOffsetY = y;
    }
}

void op_getplayernumbercontact(Interpreter& in) {
    int32_t other;
    if (!in.PopInt(&other)) return;
    // The contact counters live in the relation records of the diplomacy subsystem.
    if (PopPlayer(in)) in.PushInt(0);
}

// ---- known spells ----

void op_grantspellknowledge(Interpreter& in) {
    int32_t spell;
    if (!in.PopInt(&spell)) return;
    Player* p = PopPlayer(in);
    Game* g = TheGame();
    if (!p || !g) return;
    int32_t type = 0;
    // Without a SpellTypeOf hook every spell counts as defined, with type 0. A hook that does not
    // know the spell makes Grant receive null in place of a type.
    const bool defined = g->SpellTypeOf ? g->SpellTypeOf(spell, &type) : true;
    p->spells.Grant(spell, defined ? &type : nullptr);
}

void op_isspellknown(Interpreter& in) {
    int32_t spell;
    if (!in.PopInt(&spell)) return;
    if (Player* p = PopPlayer(in)) in.PushBool(p->spells.Test(spell));
}

void op_forgetspell(Interpreter& in) {
    int32_t spell;
    if (!in.PopInt(&spell)) return;
    if (Player* p = PopPlayer(in)) p->spells.Forget(spell);
}

void op_enumplayerspells(Interpreter& in) {
    // The procedure is on top and is checked before the player is popped, so a wrong operand
    // leaves the player number on the stack.
    const ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    if (Player* p = PopPlayer(in)) p->spells.Enumerate(in, proc);
}

constexpr OperatorEntry kPlayerOperators[] = {
    {"setplayeraistatus", op_setplayeraistatus},
    {"getplayeraistatus", op_getplayeraistatus},
    {"setplayerneutralstatus", op_setplayerneutralstatus},
    {"getplayerneutralstatus", op_getplayerneutralstatus},
    {"setswornfealtyflag", op_setswornfealtyflag},
    {"getleadertype", op_getleadertype},
    {"getleaderunittype", op_getleaderunittype},
    {"setleaderunittype", op_setleaderunittype},
    {"setplayerfaith", op_setplayerfaith},
    {"getplayerfaith", op_getplayerfaith},
    {"getplayerrace", op_getplayerrace},
    {"getplayername", op_getplayername},
    {"setplayername", op_setplayername},
    {"setdoubleflagdelta", op_setdoubleflagdelta},
    {"setplayergroupnumberoffset", op_setplayergroupnumberoffset},
    {"getplayernumbercontact", op_getplayernumbercontact},
    {"grantspellknowledge", op_grantspellknowledge},
    {"isspellknown?", op_isspellknown},
    {"forgetspell", op_forgetspell},
    {"enumplayerspells", op_enumplayerspells},
};

}  // namespace

// Without an App the name is dropped silently. The text is cut to the field width first, so a name
// of 40 bytes goes out as its first 31.
void Game::SendPlayerName(int32_t player, std::string_view name) {
    App* app = TheApp();
    if (!app) return;
    GameMessageWriter w(kSetPlayerNameType);
    w.PutI32(player);
    w.PutBytes(name.substr(0, kNameField), kNameField);
    app->PostGameMessage(w.record());
}

int Game::OnSetPlayerName(int32_t player, std::string_view name) {
    Player* p = GetPlayer(player);
    if (!p) return 0;
    // The text ends at its first NUL or at its full size, capped at 30 to leave room for the
    // terminator. 31 bytes without a NUL store 30 and put the terminator at name[30]; "abc" stores
    // 3 and puts it at name[3].
    const size_t n = std::min(name.find('\0') == std::string_view::npos ? name.size() : name.find('\0'),
                              p->name.size() - 1);
    std::memcpy(p->name.data(), name.data(), n);
    p->name[n] = '\0';
    return 1;
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const OperatorEntry> PlayerOperators() { return kPlayerOperators; }

}  // namespace qorse
