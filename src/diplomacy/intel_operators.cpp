// What the players know of each other: the intelligence levels and display values of each
// relation record, the spells known to be known, the effects of intelligence (spells,
// artifacts, the leader's and armies' places, the other's sight), and the spells each side
// saw cast in a battle.

#include <cstdio>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_messages.h"
#include "armies/artifact.h"
#include "diplomacy/diplomacy_operators.h"
#include "diplomacy/intel_messages.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite_list.h"

namespace qorse {

namespace {

// Lets scripts read and change what one player knows of another, and applies the effects of that
// knowledge. Levels, display values and known spells live in the relation record that the knowing
// player holds about the other, while known artifacts are marked on the artifacts and sight is
// kept by the map. ApplyEffect picks one effect by info number, and the scripts reach it either
// through the general operator or through one operator for each effect. Spells seen in a battle
// take a longer path: an operator packs them into a message and posts it, and the message's
// handler enters them in the relation records.
constexpr int32_t kInfoMilitarySpells = 5, kInfoMilitaryArtifacts = 6, kInfoLeaderLocation = 7,
                  kInfoMilitaryLocations = 8, kInfoMapExploration = 9;
// Artifacts and the explored bits know players 0..7 only.
constexpr int32_t kKnowledgePlayers = 8;

// Guards the indexes into the player and relation arrays, which RelationOf uses without a test of
// its own.
bool ValidPlayer(int32_t p) { return p >= 0 && p < kPlayerCount; }

// me and you (you on top); the errors of the intelligence operators.
bool PopMeYou(Interpreter& in, int32_t* me, int32_t* you, const char* me_error = "getplayerintelinfo - no 'me' player",
              const char* you_error = "getplayerintelinfo - no 'you' player") {
    if (!in.PopInt(you) || !in.PopInt(me)) return false;
    if (!ValidPlayer(*me)) {
        in.RaiseError(me_error);
        return false;
    }
    if (!ValidPlayer(*you)) {
        in.RaiseError(you_error);
        return false;
    }
    // A missing game makes this false without raising an error. After true, callers may
    // dereference GameOf and index both players.
    return GameOf(in) != nullptr;
}

// The direction matters: this is what `me` knows of `you`, and swapping the two gives a different
// record. Both must have passed ValidPlayer.
PlayerRelation& RelationOf(Game& g, int32_t me, int32_t you) {
    return g.Players[static_cast<size_t>(me)].relations[static_cast<size_t>(you)];
}

// An answer outside 0..100 is replaced by 50: -1 and 101 both become 50, while 0 and 100 are kept.
int32_t FloorOf(Game& g, int32_t me, int32_t you) {
    const int32_t floor = g.AskKnowledgeFloor(me, you);
    return floor < 0 || floor > 100 ? 50 : floor;
}

// Without a SpellTypeOf hook the spell counts as defined with type 0. When the hook does not know
// the spell, Grant gets a null type instead.
bool GrantSpell(Game& g, SpellKnowledge& k, int32_t spell) {
    int32_t type = 0;
    const bool defined = g.SpellTypeOf ? g.SpellTypeOf(spell, &type) : true;
    return k.Grant(spell, defined ? &type : nullptr) != 0;
}

// An info outside the stored levels gives 0, but an invalid player raises an error and pushes
// nothing.
void op_getplayerintelinfo(Interpreter& in) {
    int32_t info = 0, me = 0, you = 0;
    if (!in.PopInt(&info) || !PopMeYou(in, &me, &you)) return;
    const IntelRecord& r = RelationOf(*GameOf(in), me, you).intel;
    in.PushInt(info >= 0 && info < kIntelLevels ? r.levels[static_cast<size_t>(info)] : 0);
}

// One body for setting a level and for changing it; the players' floor goes along with either
// call.
template <bool kChange>
void op_setplayerintelinfo(Interpreter& in) {
    int32_t value = 0, info = 0, me = 0, you = 0;
    if (!in.PopInt(&value) || !in.PopInt(&info) || !PopMeYou(in, &me, &you)) return;
    Game& g = *GameOf(in);
    const int32_t floor = FloorOf(g, me, you);
    IntelRecord& r = RelationOf(g, me, you).intel;
    if (kChange) r.ChangeLevel(info, value, floor);
    else r.SetLevel(info, value, floor);
}

// Display values are kept apart from the levels, so changing one leaves the other as it was.
void op_getplayerintelinfodisplaying(Interpreter& in) {
    int32_t info = 0, me = 0, you = 0;
    if (!in.PopInt(&info) || !PopMeYou(in, &me, &you)) return;
    const IntelRecord& r = RelationOf(*GameOf(in), me, you).intel;
    in.PushInt(info >= 0 && info < kIntelLevels ? r.display[static_cast<size_t>(info)] : 0);
}

void op_setplayerintelinfodisplaying(Interpreter& in) {
    int32_t value = 0, info = 0, me = 0, you = 0;
    if (!in.PopInt(&value) || !in.PopInt(&info) || !PopMeYou(in, &me, &you)) return;
    // The display values hold infos 0..9; another info changes nothing.
    if (info >= 0 && info < kIntelLevels) RelationOf(*GameOf(in), me, you).intel.display[static_cast<size_t>(info)] = value;
}

void op_getplayerbooleanintelinfodisplaying(Interpreter& in) {
    int32_t me = 0, you = 0;
    if (PopMeYou(in, &me, &you)) in.PushBool(RelationOf(*GameOf(in), me, you).intel.display_flag != 0);
}

// Any value other than 0 is stored as 1, so 7 reads back as true.
void op_setplayerbooleanintelinfodisplaying(Interpreter& in) {
    int32_t value = 0, me = 0, you = 0;
    if (!in.PopInt(&value) || !PopMeYou(in, &me, &you)) return;
    RelationOf(*GameOf(in), me, you).intel.display_flag = value != 0 ? 1 : 0;
}

void op_grantintelspellknowledge(Interpreter& in) {
    int32_t spell = 0, me = 0, you = 0;
    if (!in.PopInt(&spell) || !PopMeYou(in, &me, &you)) return;
    Game& g = *GameOf(in);
    GrantSpell(g, RelationOf(g, me, you).spells, spell);
}

// Passes its own error texts, since PopMeYou's defaults name another operator.
void op_iknowyouknowspell(Interpreter& in) {
    int32_t spell = 0, me = 0, you = 0;
    if (!in.PopInt(&spell) || !PopMeYou(in, &me, &you, "no 'me' player", "no 'you' player")) return;
    in.PushBool(RelationOf(*GameOf(in), me, you).spells.Test(spell));
}

// Accepts a procedure or a name that is not literal; the enumerating operators refuse anything
// else with an invalid operand error.
bool ExecutableProcedure(ScriptObject o) { return o.is_proc() || (o.type() == kName && !o.literal()); }

// The procedure lies on top of the two players. They are checked first, so with a bad player and a
// bad procedure the player's error is the one raised.
void op_enumplayerknownspells(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t me = 0, you = 0;
    if (!PopMeYou(in, &me, &you)) return;
    if (!ExecutableProcedure(proc)) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    // A copy: the procedure may change the knowledge it walks.
    const SpellKnowledge known = RelationOf(*GameOf(in), me, you).spells;
    known.Enumerate(in, proc);
}

// The answer depends on `you` alone: true when that number is valid and the player is active. `me`
// only has to be in range, and raises an error otherwise, whereas a `you` out of range simply
// gives false.
void op_hastreaty(Interpreter& in) {
    int32_t you = 0, me = 0;
    if (!in.PopInt(&you) || !in.PopInt(&me)) return;
    if (!ValidPlayer(me)) {
        in.RaiseError("hastreaty - no 'me' player");
        return;
    }
    Game* g = GameOf(in);
    in.PushBool(g && ValidPlayer(you) && (g->Players[static_cast<size_t>(you)].flags & kPlayerActive));
}

void op_enumrealplayers(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!ExecutableProcedure(proc)) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    Game* g = GameOf(in);
    if (!g) return;
    for (int32_t p = 0; p < kWanderingMonsterPlayer; ++p) {
        const Player& player = g->Players[static_cast<size_t>(p)];
        // The range leaves out the wandering monsters' player, and this leaves out inactive
        // players and those whose faith is not 0..7.
        if (!(player.flags & kPlayerActive) || player.faith < 0 || player.faith > 7) continue;
        in.PushInt(p);
        in.Execute(proc);
        // Tested after each run, so that the procedure can end the walk early.
        if (in.LoopShouldEnd() || in.stop_flag) break;
    }
}

// ---------------------------------------------------------------- effects of intelligence

void LearnSpell(Game& g, int32_t learner, int32_t known) {
    if (!ValidPlayer(learner) || !ValidPlayer(known)) return;
    // The spells the known player really has, as against the learner's record of them below.
    const SpellKnowledge& own = g.Players[static_cast<size_t>(known)].spells;
    SpellKnowledge& learnt = RelationOf(g, learner, known).spells;
    for (int32_t s = 0; s < own.Count(); ++s)
        if (own.Test(s) && !learnt.Test(s)) {
            // One spell a call, the lowest numbered one not yet recorded. If the known player has
            // 3, 8 and 12 and the learner has recorded 3, this call grants 8 and the next one 12.
            GrantSpell(g, learnt, s);
            return;
        }
}

// The first artifact of the known player's armies that the learner does not know of.
Artifact* UnknownArtifact(Game& g, int32_t learner, int32_t known) {
    Map* map = g.GetMap();
    if (!map || learner < 0 || learner >= kKnowledgePlayers) return nullptr;
    // Each learner has one bit in the artifact's flags, from bit 8 for player 0 to bit 15 for
    // player 7. This is why other learners are turned away above.
    const uint32_t bit = 1u << (8 + learner);
    // Armies go by sprite order, then their units by index, then each unit's chain of artifacts;
    // this order decides which artifact is learnt first.
    for (int32_t id = map->sprites.NextArmyId(-1); id >= 0; id = map->sprites.NextArmyId(id)) {
        auto* army = static_cast<Army*>(map->sprites.GetSprite(id));
        if (!army || army->owner != known) continue;
        for (int32_t u = 0; u < army->unit_count; ++u)
            for (Artifact* a = army->UnitAt(u)->artifacts; a; a = a->next)
                if (!(a->flags & bit)) return a;
    }
    return nullptr;
}

// Marks the single artifact found, so the next call moves on to another one.
void LearnArtifact(Game& g, int32_t learner, int32_t known) {
    if (Artifact* a = UnknownArtifact(g, learner, known)) a->flags |= 1u << (8 + learner);
}

// Shows at most one army a call: one with a leader when `leader` is true, otherwise one without.
void ShowArmy(Game& g, int32_t learner, int32_t known, bool leader) {
    Map* map = g.GetMap();
    if (!map || learner < 0 || learner >= kKnowledgePlayers) return;
    for (int32_t id = map->sprites.NextArmyId(-1); id >= 0; id = map->sprites.NextArmyId(id)) {
        auto* army = static_cast<Army*>(map->sprites.GetSprite(id));
        if (!army || army->owner != known || army->HasLeader() != leader) continue;
        // Armies already in the learner's sight are passed over, so a call is not spent on
        // something the learner can see.
        if (map->IsSeenByPlayer(army->location, learner)) continue;
        map->RevealArea(army->location, 2, 0, learner);
        return;
    }
}

void ShowSight(Game& g, int32_t learner, int32_t known) {
    Map* map = g.GetMap();
    // Only the learner is held to 0..7; the known player may be any valid one.
    if (!map || learner < 0 || learner >= kKnowledgePlayers || !ValidPlayer(known)) return;
    // What the known player sees is taken first: revealing changes what the learner sees.
    std::vector<int32_t> seen;
    for (int32_t loc = 0; loc < map->CellCount(); ++loc)
        if (map->IsSeenByPlayer(loc, known) && !map->IsSeenByPlayer(loc, learner)) seen.push_back(loc);
    for (int32_t loc : seen) map->RevealArea(loc, 2, 0, learner);
}

// Infos other than the five listed have no effect and raise no error.
void ApplyEffect(Game& g, int32_t learner, int32_t known, int32_t info) {
    switch (info) {
    case kInfoMilitarySpells: LearnSpell(g, learner, known); break;
    case kInfoMilitaryArtifacts: LearnArtifact(g, learner, known); break;
    case kInfoLeaderLocation: ShowArmy(g, learner, known, true); break;
    case kInfoMilitaryLocations: ShowArmy(g, learner, known, false); break;
    case kInfoMapExploration: ShowSight(g, learner, known); break;
    default: break;
    }
}

// The script pushes learner, known, info and value in that order. The value is popped only to
// clear it from the stack; the effect does not depend on it.
void op_updateinteleffects(Interpreter& in) {
    int32_t value = 0, info = 0, known = 0, learner = 0;
    if (!in.PopInt(&value) || !in.PopInt(&info) || !in.PopInt(&known) || !in.PopInt(&learner)) return;
    if (Game* g = GameOf(in)) ApplyEffect(*g, learner, known, info);
}

// Here the learner is on top and the known player under it, the reverse of op_updateinteleffects.
template <int32_t kInfo>
void op_effect(Interpreter& in) {
    int32_t learner = 0, known = 0;
    if (!in.PopInt(&learner) || !in.PopInt(&known)) return;
    if (Game* g = GameOf(in)) ApplyEffect(*g, learner, known, kInfo);
}

// Uses the same search as LearnArtifact, so true means that granting artifact knowledge now would
// find something. Without a game or map, or with a learner outside 0..7, it is false.
void op_anyartifactplayerdontknow(Interpreter& in) {
    int32_t learner = 0, known = 0;
    if (!in.PopInt(&learner) || !in.PopInt(&known)) return;
    Game* g = GameOf(in);
    in.PushBool(g && UnknownArtifact(*g, learner, known) != nullptr);
}

void op_getoriginalowner(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushInt(army->owner_before_capture);
}

void op_removedeadunits(Interpreter& in) {
    int32_t id = -1;
    Army* army = PopArmy(in, &id);
    Game* g = GameOf(in);
    if (!army || !g) return;
    uint32_t mask = 0;
    // Each unit has one bit of a 32-bit mask, hence the limit. If units 1 and 3 are dead, the mask
    // is 2 + 8 = 10.
    for (int32_t u = 0; u < army->unit_count && u < 32; ++u)
        if (army->UnitAt(u)->GetHealthPercent(army->Types()) <= 0) mask |= 1u << u;
    // The units go in a single request after the loop, so their indexes do not shift while they
    // are being counted.
    if (mask) SendRemoveUnit(*g, id, static_cast<int32_t>(mask));
}

// ---------------------------------------------------------------- spells seen in a battle

void op_updatespellsusedincombat(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    const int32_t attacker = g->CombatantPlayers[0], defender = g->CombatantPlayers[1];
    // A battle against wandering monsters, or one with an inactive player, teaches nobody anything
    // and sends no message.
    auto active = [g](int32_t p) {
        return ValidPlayer(p) && p != kWanderingMonsterPlayer && (g->Players[static_cast<size_t>(p)].flags & kPlayerActive);
    };
    if (!active(attacker) || !active(defender)) return;
    const auto& used = g->Diplomacy.spells_used_in_combat;
    bool any = false;
    for (const auto& side : used)
        for (int32_t s : side) any = any || s != -1;
    // An unused slot holds -1; if both sides' slots are all unused there is nothing to post.
    if (!any) return;
    SpellsUsedInCombatMessage m;
    m.attacker = static_cast<int8_t>(attacker);
    m.defender = static_cast<int8_t>(defender);
    for (int side = 0; side < 2; ++side) {
        auto& spells = side == 0 ? m.attacker_spells : m.defender_spells;
        for (size_t i = 0; i < spells.size(); ++i) {
            const int32_t s = used[static_cast<size_t>(side)][i];
            // The message holds a byte for each spell, so the empty mark -1 becomes 255, while
            // spell 12 stays 12.
            spells[i] = static_cast<uint8_t>(s == -1 ? 255 : s & 0xff);
        }
    }
    GameMessage msg = EncodeWire(kSpellsUsedInCombatWire, m);
    // Nothing is recorded here; the relation records change when the message reaches
    // msg_UpdateSpellsUsedInCombat.
    if (App* app = HostOf(in)) app->PostGameMessage(msg);
}

bool msg_UpdateSpellsUsedInCombat(Game& g, MessageView msg) {
    SpellsUsedInCombatMessage m;
    // False is returned only for a message that cannot be decoded. Bad player numbers are logged
    // and the message dropped, but it still counts as handled.
    if (!DecodeWire(kSpellsUsedInCombatWire, msg, &m)) return false;
    const int32_t attacker = m.attacker, defender = m.defender;
    if (!ValidPlayer(attacker) || !ValidPlayer(defender)) {
        char line[96];
        std::snprintf(line, sizeof line, "UPDATE_SPELLS_USED_IN_COMBAT: no players %d and %d, dropped\r\n", attacker, defender);
        platform::DebugOutput(line);
        return true;
    }
    // Each side learns what the other cast.
    for (int side = 0; side < 2; ++side) {
        // The sides cross over: the attacker's spells go into the defender's record of the
        // attacker, and the other way round. The loop skips 255 and spells already known.
        SpellKnowledge& k = side == 0 ? RelationOf(g, defender, attacker).spells : RelationOf(g, attacker, defender).spells;
        for (const uint8_t s : side == 0 ? m.attacker_spells : m.defender_spells)
            if (s != 255 && !k.Test(s)) GrantSpell(g, k, s);
    }
    return true;
}

// Binds script names to operators; the five effect operators differ only in the info number given
// to the template.
constexpr OperatorEntry kIntelOperators[] = {
    {"getplayerintelinfo", op_getplayerintelinfo},
    {"setplayerintelinfo", op_setplayerintelinfo<false>},
    {"changeplayerintelinfo", op_setplayerintelinfo<true>},
    {"getplayerintelinfodisplaying", op_getplayerintelinfodisplaying},
    {"setplayerintelinfodisplaying", op_setplayerintelinfodisplaying},
    {"getplayerbooleanintelinfodisplaying", op_getplayerbooleanintelinfodisplaying},
    {"setplayerbooleanintelinfodisplaying", op_setplayerbooleanintelinfodisplaying},
    {"grantintelspellknowledge", op_grantintelspellknowledge},
    {"iknowyouknowspell?", op_iknowyouknowspell},
    {"enumplayerknownspells", op_enumplayerknownspells},
    {"hastreaty?", op_hastreaty},
    {"enumrealplayers", op_enumrealplayers},
    {"updateinteleffects", op_updateinteleffects},
    {"grantplayerknowledgeaboutspell", op_effect<kInfoMilitarySpells>},
    {"grantplayerknowledgeaboutartifact", op_effect<kInfoMilitaryArtifacts>},
    {"showplayerleaderloc2player", op_effect<kInfoLeaderLocation>},
    {"showplayerarmyloc2player", op_effect<kInfoMilitaryLocations>},
    {"showplayersight2player", op_effect<kInfoMapExploration>},
    {"anyartifactplayerdontknow?", op_anyartifactplayerdontknow},
    {"getoriginalowner", op_getoriginalowner},
    {"removedeadunits", op_removedeadunits},
    {"updatespellsusedincombat", op_updatespellsusedincombat},
};

constexpr MessageHandlerEntry<Game> kIntelMessageHandlers[] = {
    {UPDATE_SPELLS_USED_IN_COMBAT, msg_UpdateSpellsUsedInCombat},
};

}  // namespace

std::span<const OperatorEntry> IntelOperators() { return kIntelOperators; }
std::span<const MessageHandlerEntry<Game>> IntelMessageHandlers() { return kIntelMessageHandlers; }

}  // namespace qorse
