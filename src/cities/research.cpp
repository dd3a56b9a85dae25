// Research in libraries and the experience that training buildings gain from the champion
// inside, with their operators. Both advance at the owner's turn start on every computer
// alike; a completed research is offered to its callback once per tick.

#include "cities/research.h"

#include <cmath>

#include "app/app.h"
#include "cities/building_operator_support.h"
#include "game/game_core_operators.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

using namespace building_operators;

constexpr int32_t kMaxSpellCategories = 4;
// Both type constants are single bits tested together as a mask, so a spell with either bit set in
// its type field is refused.
constexpr int32_t kSpellTypeDisabled = 4;
constexpr int32_t kSpellTypeCannotResearch = 8;

// The definition's field as an integer; false when the spell has none.
bool SpellField(Game& game, int32_t spell, int32_t field, int32_t* value) {
    // Only a negative spell id, an unset accessor or an accessor that returns false makes this
    // fail. A field that is present but does not convert to a number counts as success with the
    // value 0, and on failure *value is left untouched.
    ScriptObject o{};
    if (spell < 0 || !game.SpellFieldOf || !game.SpellFieldOf(spell, field, &o)) return false;
    int32_t v = 0;
    if (!CoerceNumber(o, &v, nullptr, nullptr)) v = 0;
    *value = v;
    return true;
}

// The champion class a training building raises: 0 wizard, 1 warrior, 2 thief; -1 else.
int32_t ClassOf(int32_t building_type) {
    switch (building_type) {
        case kBuildingWizardsTower: return 0;
        case kBuildingBarracks: return 1;
        case kBuildingThievesGuild: return 2;
        default: return -1;
    }
}

int32_t TruncateToInt(double v) {
    // The test is written in the negative so that NaN fails it as well; converting NaN or an
    // out-of-range double to int32_t would be undefined. Such input yields INT32_MIN.
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

bool IsResearchable(Game& game, int32_t player, int32_t spell) {
    const Player* p = game.GetPlayer(player);
    // The cost is read only to require that the definition has one; its value plays no part here.
    int32_t category = 0, type = 0, cost = 0;
    if (!p || !SpellField(game, spell, kSpellDefCategory, &category) ||
        !SpellField(game, spell, kSpellDefType, &type) || !SpellField(game, spell, kSpellDefResearchCost, &cost))
        return false;
    if (p->spells.Test(spell)) return false;
    return category >= 0 && category < kMaxSpellCategories &&
           (type & (kSpellTypeDisabled | kSpellTypeCannotResearch)) == 0;
}

bool Building::CompleteResearch() {
    // The line holds a spell id and must be non-negative, and some points must have been gathered.
    if (block.type != kBuildingLibrary || block.research_line < 0 || block.research <= 0) return false;
    Game* game = GetGame();
    if (!game) return false;
    Player* owner = game->GetPlayer(block.owner);
    int32_t cost = 0, type = 0;
    const int32_t spell = block.research_line;
    if (!owner || !SpellField(*game, spell, kSpellDefResearchCost, &cost) ||
        !SpellField(*game, spell, kSpellDefType, &type)) {
        // With the owner or the spell's definition gone the research can never finish, so it is
        // dropped.
        ClearResearch();
        return false;
    }
    // A spell already known, or too few points, leaves line and points as they are: with a cost of
    // 300, 299 points wait and 300 go on to the grant.
    if (owner->spells.Test(spell) || block.research < cost) return false;
    // A spell that cannot be granted is no research to announce: the line ends instead of
    // offering the same refusal every tick.
    const bool granted = owner->spells.Grant(spell, &type) != 0;
    // Points beyond the cost are lost, not carried over. After a successful grant the line stays
    // set, and it is the zero here that makes the next call return early.
    block.research = 0;
    if (!granted) block.research_line = -1;
    return granted;
}

bool Building::KeepLost() {
    City* city = GetOwningCity();
    // Without a city, or when the city belongs to someone else, the keep does not count as lost
    // and the experience stays.
    return city && city->owner == block.owner && city->buildings[kKeepSlot].level <= 0;
}

int32_t Building::ChampionExperience() {
    const int32_t wanted = ClassOf(block.type);
    if (!garrison || wanted < 0 || garrison->unit_count <= 0) return 0;
    int32_t index = garrison->FindChampionForBuilding(block.type, false);
    // When no champion is found the first unit stands in, but the class check below still gives 0
    // unless that unit is of the wanted class.
    if (index < 0 || index >= garrison->unit_count) index = 0;
    const Unit& u = garrison->units[static_cast<size_t>(index)];
    const UnitType* t = u.GetType(garrison->Types());
    return t && t->special_unit_type == wanted ? u.experience : 0;
}

// Computes what the experience becomes after a turn without storing it; the one field it writes is
// the reset to 0 when the keep is lost. With level 3 and a champion at 25600, the cap is 7680 and
// the gain 3 * 256 = 768, so 1000 becomes 1768 and 7000 stops at 7680.
int32_t Building::GetTurnExperience() {
    if (KeepLost()) experience = 0;
    if (!garrison) return experience;
    const int32_t e = ChampionExperience();
    const int32_t level = block.level;
    const int32_t cap = TruncateToInt(static_cast<double>(e) * (static_cast<double>(level) * 0.1));
    int32_t value = experience;
    // Experience at or above the cap is kept, so a weaker champion moving in takes nothing away.
    if (experience < cap) {
        // The sum is formed in 64 bits so that it cannot overflow before the cap limits it. The
        // champion's hundredth is truncated first: below 100 it adds nothing at any level.
        const int64_t gain = static_cast<int64_t>(level) * TruncateToInt(static_cast<double>(e) * 0.01);
        value = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(experience) + gain, cap));
    }
    return KeepLost() ? 0 : value;
}

int32_t Building::GetMaxExperience() {
    if (KeepLost()) experience = 0;
    const int32_t e = ChampionExperience();
    const int32_t value = TruncateToInt(static_cast<double>(e) * (static_cast<double>(block.level) * 0.1));
    return KeepLost() ? 0 : value;
}

bool OfferCompletedResearch(Game& game, BuildingRules& rules) {
    World* world = WorldOf(game);
    if (!world) return false;
    SpriteList& sprites = world->map().sprites;
    for (int32_t id = sprites.NextIdOfType(-1, kSpriteBuilding); id >= 0; id = sprites.NextIdOfType(id, kSpriteBuilding)) {
        Building* b = game.FindBuilding(id, kFindSprite);
        // CompleteResearch has already granted the spell and cleared the points here, whether or
        // not a callback is set to hear of it.
        if (!b || !b->CompleteResearch()) continue;
        App* app = game.app();
        if (app && app->interpreter && !rules.research_done_callback.is_null()) {
            app->interpreter->PushInt(id);
            app->interpreter->ExecuteChecked(rules.research_done_callback, -1);
        }
        // Stopping at the first completion leaves other finished libraries for later calls, and
        // the sprite walk never continues after a script has run.
        return true;
    }
    return false;
}

namespace {

template <ScriptObject BuildingRules::*Slot>
void op_setresearchproc(Interpreter& in) {
    // The operand is popped before the rules are looked up, so the stack stays balanced without
    // them.
    const ScriptObject o = in.Pop();
    if (BuildingRules* rules = RulesOf(in)) rules->*Slot = o;
}

template <ScriptObject BuildingRules::*Slot>
void op_getresearchproc(Interpreter& in) {
    BuildingRules* rules = RulesOf(in);
    in.Push(rules ? rules->*Slot : ScriptObject{});
}

// building player -> bool
void op_researchpossiblehere(Interpreter& in) {
    Player* p = PopPlayer(in);
    int32_t id;
    // Both operands come off the stack before either is judged; if one is bad, no bool is pushed.
    const bool number = PopInts(in, id);
    if (!p || !number) return;
    Game* game = GameOf(in);
    Building* b = FindAny(in, id);
    bool possible = false;
    if (game && b && b->block.type == kBuildingLibrary && b->block.owner == p->index && b->block.level > 0) {
        // The library must be the child of a standing wizard's tower of the same player.
        Building* tower = b->block.parent >= 0 ? game->FindBuilding(b->block.parent, kFindSprite) : nullptr;
        if (tower && tower->block.type == kBuildingWizardsTower && tower->block.owner == p->index &&
            tower->block.level > 0) {
            for (int32_t s = 0; s < game->SpellDefinitionCount && !possible; ++s)
                possible = IsResearchable(*game, p->index, s);
        }
    }
    in.PushBool(possible);
}

// player faith proc ->
void op_enumpossibleresearchtopics(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t faith;
    if (!PopInts(in, faith)) return;
    Player* p = PopPlayer(in);
    Game* game = GameOf(in);
    if (!p || !game || proc.is_null()) return;
    // The proc gets at most one spell per category, the lowest matching id, and so runs at most
    // four times. Researchability is tested afresh for each spell, so changes made by the proc
    // affect later categories.
    for (int32_t category = 0; category < kMaxSpellCategories; ++category) {
        for (int32_t s = 0; s < game->SpellDefinitionCount; ++s) {
            int32_t c = -1, f = -1;
            if (!IsResearchable(*game, p->index, s) || !SpellField(*game, s, kSpellDefCategory, &c) || c != category ||
                !SpellField(*game, s, kSpellDefFaith, &f) || f != faith)
                continue;
            in.PushInt(s);
            in.Execute(proc);
            if (in.LoopShouldEnd() || in.stop_flag) return;
            break;
        }
    }
}

Building* PopBuilding(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return nullptr;
    return FoundOrRaise(in, FindAny(in, id), "building doesn't exist");
}

void op_getcurrentexp(Interpreter& in) {
    // Experience is held in 1/256 units; the shift gives whole points, 7680 becoming 30.
    if (Building* b = PopBuilding(in)) in.PushInt(b->experience >> 8);
}

void op_getcurrentturnexp(Interpreter& in) {
    if (Building* b = PopBuilding(in)) {
        // This call has to come before experience is read below, since it may reset it to 0.
        const int32_t turn = b->GetTurnExperience();
        // Subtracting only the whole points makes this agree with the figure getcurrentexp shows:
        // going from 1000 to 1100 gives (1100 - 768) >> 8 = 1, the step from 3 to 4, where the
        // plain difference of 100 would give 0.
        in.PushInt(static_cast<int32_t>(static_cast<uint32_t>(turn) - static_cast<uint32_t>(b->experience & ~0xff)) >> 8);
    }
}

void op_getbuildingmaxexp(Interpreter& in) {
    if (Building* b = PopBuilding(in)) in.PushInt(b->GetMaxExperience() >> 8);
}

// The name stays registered, so a script that uses it gets this error.
void op_assignexperience(Interpreter& in) { in.RaiseError("discontinued operand"); }

constexpr OperatorEntry kResearchOperators[] = {
    {"setresearchdeltaproc", op_setresearchproc<&BuildingRules::research_delta_proc>},
    {"getresearchdeltaproc", op_getresearchproc<&BuildingRules::research_delta_proc>},
    {"setresearchdonecallback", op_setresearchproc<&BuildingRules::research_done_callback>},
    {"getresearchdonecallback", op_getresearchproc<&BuildingRules::research_done_callback>},
    {"researchpossiblehere?", op_researchpossiblehere},
    {"enumpossibleresearchtopics", op_enumpossibleresearchtopics},
    {"getcurrentexp", op_getcurrentexp},
    {"getcurrentturnexp", op_getcurrentturnexp},
    {"getbuildingmaxexp", op_getbuildingmaxexp},
    {"assignexperience", op_assignexperience},
};

}  // namespace

std::span<const OperatorEntry> ResearchOperators() { return kResearchOperators; }

}  // namespace qorse
