// The session's operators. Without a network frame (an interpreter that serves no game)
// they take their operands and push what a game on one computer would answer.

#include "net/multiplayer_operators.h"

#include <cstdint>
#include <string>

#include "app/app.h"
#include "net/lockstep.h"
#include "net/multiplayer.h"
#include "net/network_frame.h"
#include "platform/rand15.h"
#include "script/operand_pop.h"

namespace qorse::net {

namespace {

// Null has three causes: the interpreter has no App, the App has no network service, or that
// service is not a NetworkFrame (dynamic_cast turns both a null and a foreign type into null). The
// session is looked up afresh on each call, and callers must test the result before using it.
Multiplayer* MultiplayerOf(Interpreter& in) {
    App* app = HostOf(in);
    auto* frame = app ? dynamic_cast<NetworkFrame*>(app->services.net) : nullptr;
    return frame ? &frame->multiplayer() : nullptr;
}

// Null here does not mean that there is no session: a session that has connected nothing gives
// null too. So the operators built on this give their one-computer answers before a connection as
// well.
NetInterface* NetOf(Interpreter& in) {
    Multiplayer* mp = MultiplayerOf(in);
    return mp ? mp->net() : nullptr;
}

// The text is copied into the caller's string, so it no longer depends on the interpreter's
// storage. On false `*out` is untouched, and the operators return at once without pushing a
// result.
bool PopText(Interpreter& in, std::string* out) {
    ScriptObject o;
    if (!PopString(in, &o)) return false;
    *out = std::string(in.StringText(o));
    return true;
}

void PushText(Interpreter& in, const std::string& text) { in.Push(in.NewStringFrom(text)); }

// A procedure setter: any object; an empty stack reports the underflow and clears it.
template <ScriptObject Multiplayer::*Slot>
void SetProc(Interpreter& in) {
    // The operand is popped before the session is looked up, so the stack ends the same with or
    // without one. The object's kind is not checked here, because RunHook runs a stored object
    // only when it is executable. The slot is a template argument, which lets one body serve each
    // procedure member named in the table.
    const ScriptObject o = in.Pop();
    if (Multiplayer* mp = MultiplayerOf(in)) mp->*Slot = o;
}

// ---- connection and computers ----

void op_connecttotarn(Interpreter& in) {
    // Connect's int becomes a script boolean: nonzero is true, and a missing session is false
    // without any attempt to connect. The two connect operators differ only in the kind they pass,
    // 0 here and 2 in the next.
    Multiplayer* mp = MultiplayerOf(in);
    in.PushBool(mp && mp->Connect(0));
}
void op_connecttoveld(Interpreter& in) {
    Multiplayer* mp = MultiplayerOf(in);
    in.PushBool(mp && mp->Connect(2));
}
void op_disconnect(Interpreter& in) {
    if (Multiplayer* mp = MultiplayerOf(in)) mp->Disconnect();
}
void op_resetnetworking(Interpreter& in) {
    if (Multiplayer* mp = MultiplayerOf(in)) mp->ResetNetworking();
}
void op_clearmessages(Interpreter& in) {
    if (Multiplayer* mp = MultiplayerOf(in)) mp->ClearMessages();
}
void op_enumproviders(Interpreter& in) {
    NetInterface* n = NetOf(in);
    in.PushInt(n ? n->EnumProviders() : 1);
}
void op_providername(Interpreter& in) {
    int32_t i;
    if (!in.PopInt(&i)) return;
    NetInterface* n = NetOf(in);
    std::string name;
    // Raising the error does not end the operator: the code goes on to push a string, so the
    // success and failure paths leave the same number of operands. op_getcomputername instead
    // returns after its error and pushes nothing.
    if (!n || !n->GetProviderName(i, &name)) in.RaiseError("error getting providername");
    PushText(in, name);
}
void op_selectprovider(Interpreter& in) {
    int32_t i;
    if (!in.PopInt(&i)) return;
    NetInterface* n = NetOf(in);
    in.PushBool(n && n->SelectProvider(i));
}
void op_createnetworkgame(Interpreter& in) {
    std::string name;
    if (!PopText(in, &name)) return;
    NetInterface* n = NetOf(in);
    in.PushBool(n && n->HostGame(name));
}
void op_modemcreate(Interpreter& in) {
    std::string text;
    if (!PopText(in, &text)) return;
    NetInterface* n = NetOf(in);
    in.PushBool(n && n->ModemCreate(text));
}
void op_modemdial(Interpreter& in) {
    std::string text;
    if (!PopText(in, &text)) return;
    NetInterface* n = NetOf(in);
    in.PushBool(n && n->ModemDial(text));
}
void op_joinnetworkgame(Interpreter& in) {
    int32_t i;
    if (!in.PopInt(&i)) return;
    NetInterface* n = NetOf(in);
    // A missing interface counts as a failed join, so it takes the same path as a refusal: the
    // error is raised and false is pushed after it.
    const bool ok = n && n->JoinGame(i);
    if (!ok) in.RaiseError("joinnetworkgame failed\r\n");
    in.PushBool(ok);
}
void op_enumnetworkgames(Interpreter& in) {
    NetInterface* n = NetOf(in);
    if (!n) {
        in.PushInt(1);
        return;
    }
    // EnumGames has to come before GameCount, since the number pushed is read from the interface
    // after the enumeration and not from EnumGames' own result.
    n->EnumGames();
    in.PushInt(n->GameCount());
}
void op_networkgamename(Interpreter& in) {
    int32_t i;
    if (!in.PopInt(&i)) return;
    NetInterface* n = NetOf(in);
    if (!n) {
        in.RaiseError("GetGameName failed\r\n");
        return;
    }
    PushText(in, n->GetGameName(i));
}
void op_enumnetworkcomputers(Interpreter& in) {
    NetInterface* n = NetOf(in);
    // GetNetworkComputers is called before the slots are counted. op_numcomputers pushes the same
    // ComputerSlots value without that call.
    if (n) n->GetNetworkComputers();
    in.PushInt(n ? n->ComputerSlots() : 1);
}
void op_getcomputername(Interpreter& in) {
    int32_t i;
    if (!in.PopInt(&i)) return;
    NetInterface* n = NetOf(in);
    std::string name;
    if (!n || !n->GetComputerName(i, &name)) {
        in.RaiseError("Failed to get name\r\n");
        return;
    }
    PushText(in, name);
}
void op_setcomputername(Interpreter& in) {
    std::string name;
    if (!PopText(in, &name)) return;
    NetInterface* n = NetOf(in);
    // No interface is treated like a refused name: both raise the error. Nothing is pushed either
    // way.
    if (!n || !n->SetThisComputerName(name, false)) in.RaiseError("SetComputerName failed\r\n");
}
void op_thiscomputer(Interpreter& in) {
    NetInterface* n = NetOf(in);
    // Computers are numbered from 1, so a computer playing alone is number 1, not 0.
    in.PushInt(n ? n->ThisComputer() : 1);
}
void op_numcomputers(Interpreter& in) {
    NetInterface* n = NetOf(in);
    in.PushInt(n ? n->ComputerSlots() : 1);
}
void op_ishost(Interpreter& in) {
    NetInterface* n = NetOf(in);
    // The condition groups as `(!n || n->IsHost()) ? 1 : 0`: without an interface this computer is
    // its own host. The answer is pushed as an integer, not as a boolean.
    in.PushInt(!n || n->IsHost() ? 1 : 0);
}
void op_netlockgame(Interpreter& in) {
    if (NetInterface* n = NetOf(in)) n->LockGame();
}
void op_setmultiplayerflag(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    if (Multiplayer* mp = MultiplayerOf(in)) mp->SetMultiplayerFlag(v);
}
void op_getmultiplayerflag(Interpreter& in) {
    App* app = HostOf(in);
    // The flag is read from the App and not from the session, so this also answers where the App
    // has no NetworkFrame.
    in.PushBool(app && app->NetworkGame != 0);
}
void op_kepisenabled(Interpreter& in) {
    App* app = HostOf(in);
    // The App keeps the opposite sense, so the flag is inverted here. Without an App the answer is
    // false, not the inverse of a missing flag.
    in.PushBool(app && !app->NotFromLobby);
}

// ---- the provider's pictures ----

template <bool Button>
void op_setproviderart(Interpreter& in) {
    int32_t index, slot;
    if (!PopInts(in, index, slot)) return;
    // Indices 0 to 7 are accepted; 8 or -1 raises the error. The check comes before the interface
    // lookup, so a bad index is reported even when there is no network.
    if (index < 0 || index > 7) {
        in.RaiseError("Invalid provider_id");
        return;
    }
    if (NetInterface* n = NetOf(in)) Button ? n->SetProviderButtonTexture(index, slot) : n->SetProviderBackground(index, slot);
}
template <bool Button>
void op_getproviderart(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    if (index < 0 || index > 7) {
        in.RaiseError("Invalid provider_id");
        return;
    }
    NetInterface* n = NetOf(in);
    // The first test guards both calls: without an interface the answer is -1. `Button` is fixed
    // at compile time and picks the button texture or the background.
    in.PushInt(!n ? -1 : Button ? n->GetProviderButtonTexture(index) : n->GetProviderBackground(index));
}

// ---- setup ----

void op_justentered(Interpreter& in) {
    Multiplayer* mp = MultiplayerOf(in);
    // The interface is needed as well as the session, because this computer's number comes from
    // it. Without one nothing happens.
    if (mp && mp->net()) mp->JustEntered(mp->net()->ThisComputer());
}
void op_requestgame(Interpreter& in) {
    // This and the next three operators go through the Game, not the session, and do nothing when
    // the interpreter has no Game.
    if (Game* g = GameOf(in)) g->SendRequestGame();
}
void op_startnetgame(Interpreter& in) {
    if (Game* g = GameOf(in)) g->RequestStartGame();
}
void op_netgamestarted(Interpreter& in) {
    if (Game* g = GameOf(in)) g->SendGameStarted();
}
void op_netcomputersassigned(Interpreter& in) {
    if (Game* g = GameOf(in)) g->SendComputersAssigned();
}
void op_matchguids(Interpreter& in) {
    if (Multiplayer* mp = MultiplayerOf(in)) mp->MatchGuids();
}
void op_getcontrollingcomputer(Interpreter& in) {
    int32_t p;
    if (!in.PopInt(&p)) return;
    Game* g = GameOf(in);
    const Player* pl = g ? g->GetPlayer(p) : nullptr;
    // Two cases are kept apart: with no Game at all the answer is computer 1, but a Game that
    // lacks player `p` raises an error and pushes nothing.
    if (g && !pl) {
        in.RaiseError("getcontrollingcomputer - no such player");
        return;
    }
    in.PushInt(pl ? pl->controlling_computer : 1);
}
void op_setcontrollingcomputer(Interpreter& in) {
    int32_t p, c;
    if (!PopInts(in, p, c)) return;
    // The operator does not write the player's `controlling_computer` itself, which is the field
    // op_getcontrollingcomputer reads; the change is handed to the session's SendSetPlayer.
    if (Multiplayer* mp = MultiplayerOf(in)) mp->SendSetPlayer(p, c);
}
void op_requestleader(Interpreter& in) {
    int32_t type;
    if (!in.PopInt(&type)) return;
    Multiplayer* mp = MultiplayerOf(in);
    in.PushInt(mp ? mp->RequestLeader(type) : 0);
}
void op_deselectfaith(Interpreter& in) {
    // -1 is the value for "no leader", the same one that Leader returns and op_enumnetworkleaders
    // skips. RequestLeader's result is dropped, so unlike `requestleader` this leaves nothing on
    // the stack.
    if (Multiplayer* mp = MultiplayerOf(in)) mp->RequestLeader(-1);
}
void op_netleadertype(Interpreter& in) {
    int32_t p;
    if (!in.PopInt(&p)) return;
    Multiplayer* mp = MultiplayerOf(in);
    // Leader checks the range itself: a player outside 0 to 15 gives -1, just like one without a
    // leader.
    in.PushInt(mp ? mp->Leader(p) : -1);
}
void op_enumnetworkleaders(Interpreter& in) {
    Multiplayer* mp = MultiplayerOf(in);
    int32_t n = 0;
    // Testing `mp` in the loop condition makes the count 0 without a session. Each comparison adds
    // 0 or 1: leaders 4, -1, 9 and -1 for the rest give 2.
    for (int32_t p = 0; mp && p < kLeaderPlayers; ++p) n += mp->Leader(p) != -1;
    in.PushInt(n);
}
// `facts` is read only after GetUnitType has succeeded. A Game without armies and a type that is
// not found both give -1.
int32_t SpecialOf(Game& g, int32_t type) {
    UnitTypeFacts facts;
    return g.armies() && g.armies()->GetUnitType(type, &facts) ? facts.special : -1;
}
void op_getfaithtype(Interpreter& in) {
    int32_t faith;
    if (!in.PopInt(&faith)) return;
    Multiplayer* mp = MultiplayerOf(in);
    int32_t result = -1;
    // Players are searched in ascending order and the first leader of the wanted faith decides, so
    // if players 2 and 5 both match, player 2's is used. The answer is the unit type's `special`,
    // not the type number. A match whose `special` is -1 does not stop the search.
    for (int32_t p = 0; mp && p < kLeaderPlayers && result == -1; ++p) {
        const int32_t type = mp->Leader(p);
        UnitTypeFacts facts;
        if (type != -1 && mp->game().armies() && mp->game().armies()->GetUnitType(type, &facts) && facts.faith == faith)
            result = facts.special;
    }
    in.PushInt(result);
}
void op_getmyfaithtype(Interpreter& in) {
    Multiplayer* mp = MultiplayerOf(in);
    // Computers count from 1 and players from 0, so computer 3 looks up player 2. With a session
    // but no interface, player 0 is used; with no session there is no leader.
    const int32_t type = mp && mp->net() ? mp->Leader(mp->net()->ThisComputer() - 1) : mp ? mp->Leader(0) : -1;
    // The tests stand before `mp->game()` on purpose: without a session `mp` is null and must not
    // be dereferenced.
    in.PushInt(type == -1 || !mp ? -1 : SpecialOf(mp->game(), type));
}
void op_getnumaiplayers(Interpreter& in) {
    Multiplayer* mp = MultiplayerOf(in);
    // Reads option 1 through OptionEffective; 7 is the answer when there is no session.
    in.PushInt(mp ? mp->OptionEffective(1) : 7);
}
void op_getgametick(Interpreter& in) {
    App* app = HostOf(in);
    // The tick is asked of the App's network service directly, so it need not be a NetworkFrame.
    // Without a service the tick is 0.
    in.PushInt(app && app->services.net ? static_cast<int32_t>(app->services.net->LockstepCurrentTick()) : 0);
}
void op_nospritemoving(Interpreter& in) {
    // Both movement flags: the second one has nothing else that clears it.
    Game* g = GameOf(in);
    if (g && g->world()) g->world()->SetSpriteMovingFlags(0);
}
void op_playeractivate(Interpreter& in) {
    int32_t p, on;
    if (!PopInts(in, p, on)) return;
    Game* g = GameOf(in);
    Player* pl = g ? g->GetPlayer(p) : nullptr;
    // Only the kPlayerActive bit changes, set for any nonzero `on` and cleared for 0; the player's
    // other flags are kept. An unknown player is ignored without an error.
    if (pl) pl->flags = on ? (pl->flags | kPlayerActive) : (pl->flags & ~kPlayerActive);
}
void op_singlerand(Interpreter& in) {
    int32_t lo, hi;
    if (!PopInts(in, lo, hi)) return;
    // An empty or reversed range gives `lo` without drawing a number. This also keeps the width at
    // 2 or more, so the remainder below never divides by zero.
    if (hi <= lo) {
        in.PushInt(lo);
        return;
    }
    // The width in 64 bits: a range wider than 2^31 must not overflow. The process's plain
    // generator: these numbers are cosmetic and differ between computers.
    const int64_t width = int64_t{hi} - lo + 1;
    // Both ends are included: for 1 and 6 the width is 6, the remainder runs from 0 to 5 and the
    // result from 1 to 6. The sum is made in 64 bits and narrowed only at the end.
    in.PushInt(static_cast<int32_t>(lo + platform::Rand15() % width));
}
// Takes no operand. The table gives it to `getrandcnt` and `debugbuild?`, which therefore answer a
// constant 0.
void op_zero(Interpreter& in) { in.PushInt(0); }
void op_releasemap(Interpreter& in) {
    Game* g = GameOf(in);
    if (g && g->world()) g->world()->ReleaseMap();
}
// The screen's number is a template argument because a table entry is a plain function without
// parameters. Each enter and exit pair in the table must carry the same number: 1, 2 or 3.
template <int State>
void op_enterscreen(Interpreter& in) {
    if (Multiplayer* mp = MultiplayerOf(in)) mp->EnterNetScreen(State);
}
template <int State>
void op_exitscreen(Interpreter& in) {
    if (Multiplayer* mp = MultiplayerOf(in)) mp->ExitNetScreen(State);
}
void op_setautocombatmode(Interpreter& in) {
    // SetProc cannot serve here, since this procedure is kept in the Game and not in the session.
    // As there, the operand is popped even when nothing can store it.
    const ScriptObject o = in.Pop();
    if (Game* g = GameOf(in)) g->AutoCombatProc = o;
}
void op_netlog(Interpreter& in) {
    std::string text;
    if (!PopText(in, &text)) return;
    Multiplayer* mp = MultiplayerOf(in);
    // Only the first character matters: a text that starts with `*` switches `stat_logging` off.
    // Any other text, the empty one included, is popped and has no effect.
    if (mp && !text.empty() && text[0] == '*') mp->stat_logging = false;
}

// ---- options and chat ----

void op_getmultiplayeroption(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    Multiplayer* mp = MultiplayerOf(in);
    in.PushInt(mp ? mp->OptionEffective(n) : 0);
}
void op_setmultiplayeroption(Interpreter& in) {
    int32_t n, v;
    if (!PopInts(in, n, v)) return;
    // The `true` is SetOptionValue's `send` argument, so a script that changes an option need not
    // call `sendoptionsmessage` for it.
    if (Multiplayer* mp = MultiplayerOf(in)) mp->SetOptionValue(n, v, true);
}
// The table supplies 1 for `incmultiplayeroption` and -1 for `decmultiplayeroption`; the option's
// number comes from the stack.
template <int Direction>
void op_stepmultiplayeroption(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Multiplayer* mp = MultiplayerOf(in)) mp->StepOption(n, Direction);
}
void op_sendoptionsmessage(Interpreter& in) {
    if (Multiplayer* mp = MultiplayerOf(in)) mp->SendOptions();
}
void op_setmultiscenarioname(Interpreter& in) {
    std::string name;
    if (!PopText(in, &name)) return;
    if (Multiplayer* mp = MultiplayerOf(in)) mp->SetScenarioName(name);
}
void op_getmultiscenarioname(Interpreter& in) {
    Multiplayer* mp = MultiplayerOf(in);
    // A string is pushed in both cases, empty without a session, so scripts can count on one
    // result.
    PushText(in, mp ? mp->ScenarioName() : std::string());
}
void op_createingamemessage(Interpreter& in) {
    int32_t target;
    if (!in.PopInt(&target)) return;
    if (Multiplayer* mp = MultiplayerOf(in)) mp->OpenChatInput(target);
}
void op_sendchatmessage(Interpreter& in) {
    std::string text;
    int32_t player;
    // The text is on top of the stack and is popped first, so a script pushes the player and then
    // the text. If the text cannot be popped, the player is left where it is.
    if (!PopText(in, &text) || !in.PopInt(&player)) return;
    if (Multiplayer* mp = MultiplayerOf(in)) mp->PostChat(player, text);
}
void op_setchatfont(Interpreter& in) {
    int32_t slot;
    if (!in.PopInt(&slot)) return;
    if (Multiplayer* mp = MultiplayerOf(in)) mp->chat_font = slot;
}
template <bool On>
void op_hotkeys(Interpreter& in) {
    if (Multiplayer* mp = MultiplayerOf(in)) mp->hotkeys_enabled = On;
}

// Scripts find the operators by these names, so renaming an entry breaks the scripts that call it.
// Template operators appear once per argument, as each instance is a function of its own.
constexpr OperatorEntry kOperators[] = {
    {"connecttotarn", op_connecttotarn},
    {"connecttoveld", op_connecttoveld},
    {"disconnect", op_disconnect},
    {"resetnetworking", op_resetnetworking},
    {"clearmessages", op_clearmessages},
    {"enumproviders", op_enumproviders},
    {"providername", op_providername},
    {"selectprovider", op_selectprovider},
    {"createnetworkgame", op_createnetworkgame},
    {"modemcreate", op_modemcreate},
    {"modemdial", op_modemdial},
    {"joinnetworkgame", op_joinnetworkgame},
    {"enumnetworkgames", op_enumnetworkgames},
    {"networkgamename", op_networkgamename},
    {"enumnetworkcomputers", op_enumnetworkcomputers},
    {"getcomputername", op_getcomputername},
    {"setcomputername", op_setcomputername},
    {"thiscomputer", op_thiscomputer},
    {"numcomputers", op_numcomputers},
    {"ishost", op_ishost},
    {"netlockgame", op_netlockgame},
    {"setmultiplayerflag", op_setmultiplayerflag},
    {"getmultiplayerflag", op_getmultiplayerflag},
    {"kepisenabled?", op_kepisenabled},
    {"set_openwaitnetdialog", SetProc<&Multiplayer::open_wait_proc>},
    {"set_closewaitnetdialog", SetProc<&Multiplayer::close_wait_proc>},
    {"exitmessageproc", SetProc<&Multiplayer::exit_message_proc>},
    {"setproviderbackground", op_setproviderart<false>},
    {"getproviderbackground", op_getproviderart<false>},
    {"setproviderbuttontexture", op_setproviderart<true>},
    {"getproviderbuttontexture", op_getproviderart<true>},
    {"justentered", op_justentered},
    {"requestgame", op_requestgame},
    {"startnetgame", op_startnetgame},
    {"netgamestarted", op_netgamestarted},
    {"netcomputersassigned", op_netcomputersassigned},
    {"matchguids", op_matchguids},
    {"getcontrollingcomputer", op_getcontrollingcomputer},
    {"setcontrollingcomputer", op_setcontrollingcomputer},
    {"requestleader", op_requestleader},
    {"deselectfaith", op_deselectfaith},
    {"netleadertype", op_netleadertype},
    {"enumnetworkleaders", op_enumnetworkleaders},
    {"getfaithtype", op_getfaithtype},
    {"getmyfaithtype", op_getmyfaithtype},
    {"getnumaiplayers", op_getnumaiplayers},
    {"getgametick", op_getgametick},
    {"nospritemoving", op_nospritemoving},
    {"playeractivate", op_playeractivate},
    {"singlerand", op_singlerand},
    {"getrandcnt", op_zero},
    {"debugbuild?", op_zero},
    {"releasemap", op_releasemap},
    {"enternetspscreen", op_enterscreen<1>},
    {"exitnetspscreen", op_exitscreen<1>},
    {"enternetgameselscreen", op_enterscreen<2>},
    {"exitnetgameselscreen", op_exitscreen<2>},
    {"enternetpikfaithscreen", op_enterscreen<3>},
    {"exitnetpikfaithscreen", op_exitscreen<3>},
    {"setassignleadercallback", SetProc<&Multiplayer::assign_leader_proc>},
    {"setgameselectcallback", SetProc<&Multiplayer::game_select_proc>},
    {"setscenarionameproc", SetProc<&Multiplayer::scenario_name_proc>},
    {"setautocombatmode", op_setautocombatmode},
    {"setchecksumproc", SetProc<&Multiplayer::checksum_proc>},
    {"setstatlogproc", SetProc<&Multiplayer::stat_log_proc>},
    {"netlog", op_netlog},
    {"getmultiplayeroption", op_getmultiplayeroption},
    {"setmultiplayeroption", op_setmultiplayeroption},
    {"incmultiplayeroption", op_stepmultiplayeroption<1>},
    {"decmultiplayeroption", op_stepmultiplayeroption<-1>},
    {"sendoptionsmessage", op_sendoptionsmessage},
    {"setmultiscenarioname", op_setmultiscenarioname},
    {"getmultiscenarioname", op_getmultiscenarioname},
    {"createingamemessage", op_createingamemessage},
    {"sendchatmessage", op_sendchatmessage},
    {"setchatfont", op_setchatfont},
    {"enablehotkeys", op_hotkeys<true>},
    {"disablehotkeys", op_hotkeys<false>},
};

}  // namespace

// The span only refers to the table. That is sound because `kOperators` has static storage and
// lives as long as the program.
std::span<const OperatorEntry> MultiplayerOperators() { return kOperators; }

}  // namespace qorse::net
