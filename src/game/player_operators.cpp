// The operators of the player records: control, leader and heirs, faith and race, name,
// indicator colour, aura and flag, the bars and group numbers drawn over armies, contacts,
// faith control and keep levels, and the known spells.

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "game/game_core_operators.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {


// A player popped without PopPlayer's text: the operator raises its own.
Player* PopPlayerQuiet(Interpreter& in, bool* ok) {
    int32_t index;
    *ok = in.PopInt(&index);
    Game* g = GameOf(in);
    return *ok && g ? g->GetPlayer(index) : nullptr;
}

void op_setplayeraistatus(Interpreter& in) {
    int32_t flag;
    bool ok;
    if (!in.PopInt(&flag)) return;
    Player* p = PopPlayerQuiet(in, &ok);
    if (!ok) return;
    if (!p) {
        in.RaiseError("setplayeraistatus - no such player");
        return;
    }
    GameOf(in)->SetPlayerAI(p->index, flag);
}

void op_getplayeraistatus(Interpreter& in) {
    bool ok;
    Player* p = PopPlayerQuiet(in, &ok);
    if (!ok) return;
    if (!p) {
        in.RaiseError("getplayeraistatus - no such player");
        in.PushInt(0);
        return;
    }
    in.PushInt(p->flags & kPlayerComputer ? 1 : 0);  // 1, not -1
}

void op_setplayerneutralstatus(Interpreter& in) {
    int32_t flag;
    if (!in.PopInt(&flag)) return;
    if (Player* p = PopPlayer(in)) p->flags = flag ? (p->flags | kPlayerNeutral) : (p->flags & ~kPlayerNeutral);
}

void op_getplayerneutralstatus(Interpreter& in) {
    if (Player* p = PopPlayer(in)) in.PushBool(p->flags & kPlayerNeutral);
}

void op_setswornfealtyflag(Interpreter& in) {
    bool ok;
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
    const App* app = HostOf(in);
    if (!SetLeaderUnitType(*GameOf(in), *p, type, app && app->NetworkGame)) in.RaiseError("error setting leader type");
}

// ---- leader and heirs ----

// A unit index, then the id of an army of the world (an army held by a city, building or
// terrain sprite answers to its holder's id), checked as the armies' operators check them.
bool PopArmyUnit(Interpreter& in, int32_t* army, int32_t* unit, ArmyFacts* facts) {
    if (!in.PopInt(unit) || !in.PopInt(army)) return false;
    Game* g = GameOf(in);
    WorldPart* world = g ? g->world() : nullptr;
    if (!world || !world->GetArmyFacts(*army, facts)) {
        in.RaiseError("no army");
        return false;
    }
    if (*unit < 0 || *unit >= facts->unit_count) {
        in.RaiseError("bad unit number");
        return false;
    }
    return true;
}

void op_setleader(Interpreter& in) {
    int32_t army, unit;
    if (!PopInts(in, army, unit)) return;
    if (Game* g = GameOf(in)) g->SendSetLeader(army, unit);
}

void op_getleaderlocation(Interpreter& in) {
    Player* p = PopPlayer(in);
    if (!p) return;
    int32_t army, unit;
    FindLeader(*GameOf(in), *p, &army, &unit);
    in.PushInt(army);
    in.PushInt(unit);
}

// army unit -> whether the unit carries the mark.
template <class Mark>
void PushUnitMark(Interpreter& in, Mark mark) {
    int32_t army, unit;
    ArmyFacts facts;
    if (!PopArmyUnit(in, &army, &unit, &facts)) return;
    UnitFacts u;
    in.PushBool(GameOf(in)->world()->GetUnitFacts(army, unit, &u) && mark(u));
}

void op_isleader(Interpreter& in) {
    PushUnitMark(in, [](const UnitFacts& u) { return u.leader; });
}

void op_isheir(Interpreter& in) {
    PushUnitMark(in, [](const UnitFacts& u) { return u.heir; });
}

void op_enumplayerheirs(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    Player* p = PopPlayer(in);
    if (p && !proc.is_null()) EnumHeirs(*GameOf(in), *p, in, proc);
}

void op_setheirasleader(Interpreter& in) {
    int32_t army, unit;
    ArmyFacts facts;
    if (!PopArmyUnit(in, &army, &unit, &facts)) return;
    Player* p = FoundOrRaise(in, GameOf(in)->GetPlayer(facts.owner), "army has no owner?!");
    if (!p) return;
    if (!SetHeirAsLeader(*GameOf(in), *p, army, unit)) in.RaiseError("setheirasleader failed - not an heir?");
}

void op_setplayerfaith(Interpreter& in) {
    int32_t faith, player;
    if (!PopInts(in, player, faith)) return;
    in.RaiseError("cannot set faith - use setleader");
}

// player -> one integer field of the record.
template <class Field>
void PushPlayerField(Interpreter& in, Field field) {
    bool ok;
    Player* p = PopPlayerQuiet(in, &ok);
    if (!ok || !FoundOrRaise(in, p, "no such player")) return;
    in.PushInt(field(*p));
}

void op_getplayerfaith(Interpreter& in) {
    PushPlayerField(in, [](const Player& p) { return p.faith; });
}

void op_getplayerrace(Interpreter& in) {
    PushPlayerField(in, [](const Player& p) { return p.race; });
}

void op_getplayername(Interpreter& in) {
    // A read-only view of the record's own name, as long as a name may be, so that a later
    // SET_PLAYER_NAME shows through it; the record's last byte is always its terminator.
    if (Player* p = PopPlayer(in)) in.Push(in.ViewString(p->name.data(), static_cast<int32_t>(p->name.size()) - 1));
}

void op_setplayername(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    Player* p = PopPlayer(in);
    if (!p) return;
    GameOf(in)->SendPlayerName(p->index, in.StringText(name));
}

void op_setdoubleflagdelta(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Game* g = GameOf(in)) g->DoubleFlagDistance = n;
}

void op_setplayergroupnumberoffset(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    if (Game* g = GameOf(in)) {
        g->GroupNumberOffsetX = x;
        g->GroupNumberOffsetY = y;
    }
}

void op_getplayernumbercontact(Interpreter& in) {
    int32_t other;
    if (!in.PopInt(&other)) return;
    if (Player* p = PopPlayer(in)) in.PushInt(p->GetContactCount(other));
}

// ---- what is drawn over the player's armies ----

// Channels outside 0..255 would carry into the neighbouring channel of the pixel.
int32_t Channel(int32_t v) { return std::clamp(v, 0, 255); }

void op_setplayerindicatorcolor(Interpreter& in) {
    int32_t r, g, b;
    if (!PopInts(in, r, g, b)) return;
    Player* p = PopPlayer(in);
    if (!p) return;
    p->indicator_colour = HostOf(in)->RGBToPixel(Channel(r), Channel(g), Channel(b));
}

void op_getplayerindicatorcolor(Interpreter& in) {
    Player* p = PopPlayer(in);
    if (!p) return;
    int32_t r, g, b;
    HostOf(in)->PixelToRGB(&r, &g, &b, p->indicator_colour);
    in.PushInt(r);
    in.PushInt(g);
    in.PushInt(b);
}

void op_setplayerindicatoraura(Interpreter& in) {
    int32_t type, data;
    if (!PopInts(in, type, data)) return;
    Player* p = PopPlayer(in);
    if (!p) return;
    SetAuraType(GameOf(in), p->aura, type, data, -1);
    p->aura.SetAction(3);
}

void op_getplayerindicatoraura(Interpreter& in) {
    Player* p = PopPlayer(in);
    if (!p) return;
    in.PushInt(p->aura.type);
    in.PushInt(p->aura.owner_data);
}

void op_setplayerflagkel(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    const ScriptObject source = in.Pop();
    bool ok;
    Player* p = PopPlayerQuiet(in, &ok);
    if (!ok) return;
    if (!p) {
        in.RaiseError("Invalid player #");
        return;
    }
    SetFlagKel(*GameOf(in), *p, source, x, y);
}

void op_setplayerbars(Interpreter& in) {
    int32_t first, second;
    bool ok;
    if (!PopInts(in, first, second)) return;
    Player* p = PopPlayerQuiet(in, &ok);
    if (!ok) return;
    if (!p) {
        in.RaiseError("setplayerbars - no such player");
        return;
    }
    p->SetBars(first, second);
}

void op_getplayergroupnumberbuffer(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    // The last byte stays the terminator: the view never reads past the buffer.
    in.Push(in.ViewString(g->GroupNumberBuffer.data(), static_cast<int32_t>(g->GroupNumberBuffer.size()) - 1));
}

void op_setplayergroupnumberobject(Interpreter& in) {
    int32_t slot;
    if (!in.PopInt(&slot)) return;
    if (Player* p = PopPlayer(in)) p->group_number_object = slot;
}

// ---- faith control and keeps ----

void op_controlsfaith(Interpreter& in) {
    int32_t faith;
    if (!in.PopInt(&faith)) return;
    if (Player* p = PopPlayer(in)) in.PushBool(GameOf(in)->ControlsFaith(p->index, faith));
}

void op_controlleroffaith(Interpreter& in) {
    int32_t faith;
    if (!in.PopInt(&faith)) return;
    Game* g = GameOf(in);
    in.PushInt(g ? g->GetFaithController(faith) : -1);
}

void op_playerhighestkeeplevel(Interpreter& in) {
    if (Player* p = PopPlayer(in)) in.PushInt(GameOf(in)->GetHighestKeepLevel(p->index, nullptr));
}

// ---- known spells ----

void op_grantspellknowledge(Interpreter& in) {
    int32_t spell;
    if (!in.PopInt(&spell)) return;
    Player* p = PopPlayer(in);
    Game* g = GameOf(in);
    if (!p || !g) return;
    int32_t type = 0;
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
    {"setleader", op_setleader},
    {"getleaderlocation", op_getleaderlocation},
    {"isleader?", op_isleader},
    {"isheir?", op_isheir},
    {"enumplayerheirs", op_enumplayerheirs},
    {"setheirasleader", op_setheirasleader},
    {"setplayerfaith", op_setplayerfaith},
    {"getplayerfaith", op_getplayerfaith},
    {"getplayerrace", op_getplayerrace},
    {"getplayername", op_getplayername},
    {"setplayername", op_setplayername},
    {"setdoubleflagdelta", op_setdoubleflagdelta},
    {"setplayergroupnumberoffset", op_setplayergroupnumberoffset},
    {"getplayernumbercontact", op_getplayernumbercontact},
    {"setplayerindicatorcolor", op_setplayerindicatorcolor},
    {"getplayerindicatorcolor", op_getplayerindicatorcolor},
    {"setplayerindicatoraura", op_setplayerindicatoraura},
    {"getplayerindicatoraura", op_getplayerindicatoraura},
    {"setplayerflagkel", op_setplayerflagkel},
    {"setplayerbars", op_setplayerbars},
    {"getplayergroupnumberbuffer", op_getplayergroupnumberbuffer},
    {"setplayergroupnumberobject", op_setplayergroupnumberobject},
    {"controlsfaith?", op_controlsfaith},
    {"controlleroffaith", op_controlleroffaith},
    {"playerhighestkeeplevel", op_playerhighestkeeplevel},
    {"grantspellknowledge", op_grantspellknowledge},
    {"isspellknown?", op_isspellknown},
    {"forgetspell", op_forgetspell},
    {"enumplayerspells", op_enumplayerspells},
};

}  // namespace

int Game::OnSetPlayerName(int32_t player, std::string_view name) {
    Player* p = GetPlayer(player);
    if (!p) return 0;
    const size_t n = std::min(name.find('\0') == std::string_view::npos ? name.size() : name.find('\0'),
                              p->name.size() - 1);
    std::memcpy(p->name.data(), name.data(), n);
    p->name[n] = '\0';
    return 1;
}

std::span<const OperatorEntry> PlayerOperators() { return kPlayerOperators; }

}  // namespace qorse
