// The Game's small settings and their operators, the next active player, and the REENTER and
// NETMERGE messages.

#include "game/game_settings.h"

#include <cstdio>

#include "app/app.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// Puts armies back into buildings, merges armies, and lets scripts read and change a few fields of
// the Game. The send functions only encode and post a message; the army moves or merges later,
// when the matching msg_ handler decodes it, checks its sender and calls OnReenter or OnNetMerge.
// The operators pop and check their operands before they look up the Game. When there is no Game,
// a setter changes nothing and a getter pushes a fixed default.
constexpr int32_t kArmySpriteType = 0;
constexpr int32_t kLastSpriteType = 4;  // the spell effects

// The sprite of that id, whatever its type (`SpriteList::GetSprite`).
Sprite* AnySprite(Game& game, int32_t id) {
    // Types are tried in ascending order up to and including kLastSpriteType, so if two types held
    // the same id, the lower type would win.
    for (int32_t type = 0; type <= kLastSpriteType; ++type)
        if (Sprite* s = game.FindSprite(id, type)) return s;
    return nullptr;
}

// The format must take exactly two %d. The line end is added after formatting, so it survives even
// if the text is cut at 95 characters.
void Refused(const char* format, int32_t a, int32_t b) {
    char line[96];
    std::snprintf(line, sizeof line, format, static_cast<int>(a), static_cast<int>(b));
    platform::DebugOutput(std::string(line) + "\r\n");
}

}  // namespace

int32_t NextActivePlayer(const Game& game) {
    const int32_t current = game.CurrentPlayer;
    // The last step, kPlayerCount, comes back to the current player, who is therefore returned
    // when no one else is active.
    for (int step = 1; step <= kPlayerCount; ++step) {
        // The inner remainder and sum keep the index from going negative. With sixteen players, a
        // current of -1 gives -1 + 16 = 15, and step 1 gives 16 % 16 = 0; a current of 15 also
        // wraps to 0.
        const int32_t p = ((current % kPlayerCount + kPlayerCount) + step) % kPlayerCount;
        if (game.Players[static_cast<size_t>(p)].flags & kPlayerActive) return p;
    }
    // Handed back as it stands, not wrapped into range: -1 stays -1.
    return current;
}

// ---- REENTER and NETMERGE ----

GameMessage Encode(const ReenterMessage& m) { return EncodeWire(kReenterWire, m); }
// Encoding and decoding share one field table, so the payload order can't differ between sender
// and receiver.
bool Decode(MessageView msg, ReenterMessage* out) { return DecodeWire(kReenterWire, msg, out); }

GameMessage Encode(const NetMergeMessage& m) { return EncodeWire(kNetMergeWire, m); }
bool Decode(MessageView msg, NetMergeMessage* out) { return DecodeWire(kNetMergeWire, msg, out); }

int SendReenter(Game& game, int32_t army, int32_t building) {
    App* app = game.app();
    if (!app) return 0;
    GameMessage msg = Encode(ReenterMessage{army, building});
    return app->PostGameMessage(msg);
}

int SendNetMerge(Game& game, int32_t army, int32_t other_army) {
    App* app = game.app();
    if (!app) return 0;
    GameMessage msg = Encode(NetMergeMessage{army, other_army});
    return app->PostGameMessage(msg);
}

int OnReenter(Game& game, int32_t army, int32_t building) {
    // The building may be a sprite of any searched type. A missing army leaves the container null
    // too, so one test covers both failures.
    Sprite* container = game.FindSprite(army, kArmySpriteType) ? AnySprite(game, building) : nullptr;
    if (!container) {
        Refused("Error: Army #%d failed to re-enter building #%d", army, building);
        return 0;
    }
    // A re-entry is forced: the army stood in the place before and only stepped out.
    ArmiesPart* armies = game.armies();
    // The result of 1 says that both sprites were found, not that the army went in: without the
    // armies part nothing moves.
    if (Army* a = armies ? game.FindArmy(army, kFindWriteScope) : nullptr) armies->EnterContainer(*a, *container, true);
    return 1;
}

int OnNetMerge(Game& game, int32_t army, int32_t other_army) {
    Army* other = game.FindSprite(army, kArmySpriteType) ? game.FindArmy(other_army, kFindWriteScope) : nullptr;
    // Without the armies part the world holds no army that could merge.
    ArmiesPart* armies = game.armies();
    Army* a = other && armies ? game.FindArmy(army, kFindWriteScope) : nullptr;
    // An army can't merge with itself: ids 7 and 7 find the same object and are refused. With no
    // armies part, finding both ids is enough for 1.
    if (!other || (armies && (!a || a == other || !armies->MergeArmies(*a, *other)))) {
        Refused("Error: Army #%d failed to merge with army #%d", army, other_army);
        return 0;
    }
    return 1;
}

namespace {

// Only the computer that plays an army's owner takes it into a place or merges it: a peer's
// message about another player's army is refused alike everywhere, with a debug line.
bool SentByItsPlayer(Game& game, MessageView msg, int32_t army_id, const char* what) {
    Army* army = game.FindArmy(army_id, kFindWriteScope | kFindLookOnly);
    ArmiesPart* armies = game.armies();
    // An army that can't be found passes here, so that OnReenter or OnNetMerge reports the failure
    // with its ids.
    if (!army || !armies || game.IsSimulatedOn(armies->OwnerOf(*army), msg.sender())) return true;
    char line[128];
    std::snprintf(line, sizeof line, "%s refused: its sender does not play the army's owner\r\n", what);
    platform::DebugOutput(line);
    return false;
}

}  // namespace

bool msg_Reenter(Game& game, MessageView msg) {
    ReenterMessage m;
    // False means only that the payload did not decode. A refused sender or a failed re-entry
    // still counts as handled and returns true.
    if (!Decode(msg, &m)) return false;
    if (SentByItsPlayer(game, msg, m.army, "REENTER")) OnReenter(game, m.army, m.building);
    return true;
}

bool msg_NetMerge(Game& game, MessageView msg) {
    NetMergeMessage m;
    if (!Decode(msg, &m)) return false;
    if (SentByItsPlayer(game, msg, m.army, "NETMERGE")) OnNetMerge(game, m.army, m.other_army);
    return true;
}

namespace {

// ---- operators ----

// A flag operand: nonzero integer parts count as 1.
bool PopFlag(Interpreter& in, int32_t* flag) {
    int32_t v;
    // On a failed pop the flag stays unset, so callers must return without reading it.
    if (!in.PopInt(&v)) return false;
    *flag = v != 0 ? 1 : 0;
    return true;
}

void op_setdifficultylevel(Interpreter& in) {
    int32_t level;
    if (!in.PopInt(&level)) return;
    // Checked before the Game is looked up, so a bad level raises the error even when there is no
    // Game.
    if (level < kEasyLevel || level > kHardLevel) {
        in.RaiseError("invalid difficulty level");
        return;
    }
    if (Game* g = GameOf(in)) g->DifficultyLevel = level;
}

void op_getdifficultylevel(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->DifficultyLevel : kMediumLevel);
}

// Raises the script error itself; a caller that gets false just returns.
bool ValidFaith(Interpreter& in, int32_t faith) {
    if (faith >= 0 && faith < kFaithCount) return true;
    in.RaiseError("no such faith");
    return false;
}

void op_setfaithstartingleadertype(Interpreter& in) {
    int32_t faith, type;
    if (!PopInts(in, faith, type)) return;
    if (!ValidFaith(in, faith)) return;
    if (type < kLeaderWizard || type > kLeaderThief) {
        in.RaiseError("must be WIZARD,WARRIOR,or THIEF");
        return;
    }
    if (Game* g = GameOf(in)) g->FaithStartingLeaderType[static_cast<size_t>(faith)] = type;
}

void op_getfaithstartingleadertype(Interpreter& in) {
    int32_t faith;
    // The order matters: faith has no value until the pop succeeds, and only then may it be
    // checked.
    if (!in.PopInt(&faith) || !ValidFaith(in, faith)) return;
    Game* g = GameOf(in);
    in.PushInt(g ? g->FaithStartingLeaderType[static_cast<size_t>(faith)] : kLeaderWizard);
}

void op_setcheatmode(Interpreter& in) {
    int32_t flag;
    if (!PopFlag(in, &flag)) return;
    if (Game* g = GameOf(in)) g->CheatMode = flag;
}

void op_getcheatmode(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->CheatMode : 0);
}

void op_getvorlachkillcounter(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->VorlachCounter : 0);
}

void op_initgamereservedints(Interpreter& in) {
    if (Game* g = GameOf(in)) g->ReservedInts.fill(0);
}

void op_setgamereservedint(Interpreter& in) {
    int32_t index, value;
    if (!PopInts(in, index, value)) return;
    Game* g = GameOf(in);
    // An index out of range is dropped without a script error, after both operands have been
    // popped. With fifty slots, storing at 50 does nothing, and reading 50 pushes -1.
    if (g && index >= 0 && index < kReservedInts) g->ReservedInts[static_cast<size_t>(index)] = value;
}

void op_getgamereservedint(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    if (index < 0 || index >= kReservedInts) {
        // A stored -1 looks the same to the script as a bad index.
        in.PushInt(-1);
        return;
    }
    Game* g = GameOf(in);
    in.PushInt(g ? g->ReservedInts[static_cast<size_t>(index)] : 0);
}

void op_get_show_completed_quests(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->ShowCompletedQuests : 1);
}

void op_settickreport(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Game* g = GameOf(in)) g->TickReport = n;
}

void op_futureplayer(Interpreter& in) {
    Game* g = GameOf(in);
    // Only looks ahead; CurrentPlayer is not changed.
    in.PushInt(g ? NextActivePlayer(*g) : 0);
}

constexpr OperatorEntry kGameSettingsOperators[] = {
    {"setdifficultylevel", op_setdifficultylevel},
    {"getdifficultylevel", op_getdifficultylevel},
    {"setfaithstartingleadertype", op_setfaithstartingleadertype},
    {"getfaithstartingleadertype", op_getfaithstartingleadertype},
    {"setcheatmode", op_setcheatmode},
    {"getcheatmode", op_getcheatmode},
    {"getvorlachkillcounter", op_getvorlachkillcounter},
    {"initgamereservedints", op_initgamereservedints},
    {"setgamereservedint", op_setgamereservedint},
    {"getgamereservedint", op_getgamereservedint},
    {"get_show_completed_quests", op_get_show_completed_quests},
    {"settickreport", op_settickreport},
    {"futureplayer", op_futureplayer},
};

}  // namespace

// The span points into a table of static lifetime, so it stays valid for the whole run. An
// operator without a row there is not handed out.
std::span<const OperatorEntry> GameSettingsOperators() { return kGameSettingsOperators; }

}  // namespace qorse
