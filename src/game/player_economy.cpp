// What the players' armies and cities cost and hold: unit upkeep and income before upkeep,
// the upkeep of the locally selected army, the counts of armies, units and initiates, the
// disbanding of units a player cannot pay for, keep levels and faith control; and their
// operators.
//
// The armies and cities are walked by sprite id through the world part: upkeep runs a script
// procedure per unit, which may remove armies, and a walk by id simply finds them gone.

#include "app/app.h"
#include "game/game_core_operators.h"

namespace qorse {

namespace {

// Brings a 64-bit sum back to 32 bits by keeping the low half, so an overflow wraps round instead
// of being clamped: 2147483648 becomes -2147483648.
int32_t Wrapped(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Keeps a resource number that came from a caller inside the arrays of kResourceCount entries that
// it indexes.
bool ValidResource(int32_t r) { return r >= 0 && r < kResourceCount; }

// Every army of the world owned by the player and not a prisoner, by id and unit count.
template <class Step>
void ForEachOwnArmy(WorldPart* world, int32_t player, Step step) {
    if (!world) return;
    // The next id is asked for only after the step has returned, so a step may run scripts that
    // change the armies. The unit count handed to it is the one read before it ran.
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) {
        ArmyFacts f;
        if (world->GetArmyFacts(id, &f) && f.owner == player && !f.prisoner) step(id, f.unit_count);
    }
}

// The same walk over cities, except that the step gets the whole facts record. Without a world no
// step runs.
template <class Step>
void ForEachOwnCity(WorldPart* world, int32_t player, Step step) {
    if (!world) return;
    for (int32_t id = world->NextCityId(-1); id >= 0; id = world->NextCityId(id)) {
        CityFacts f;
        if (world->GetCityFacts(id, &f) && f.owner == player) step(id, f);
    }
}

}  // namespace

// Upkeep is summed in 256ths over the player's armies that are not prisoners, leaving out leader
// units. A cost is a negative number, so the result is normally zero or below.
int32_t Game::GetUnitsExpense(int32_t player, int32_t resource) {
    if (!GetPlayer(player) || !ValidResource(resource)) return 0;
    WorldPart* world = parts_.world.get();
    int64_t sum = 0;
    ForEachOwnArmy(world, player, [&](int32_t army, int32_t units) {
        for (int32_t u = 0; u < units; ++u) {
            if (world->IsLeaderUnit(army, u)) continue;
            int32_t five[kResourceCount] = {};
            world->GetUnitMaintenance(army, u, five);
            sum += five[resource];
        }
    });
    // The shift comes after summing, so fractions of several units add up first. It rounds down: a
    // sum of -300 gives -2, not -1.
    return Wrapped(sum) >> 8;
}

int32_t Game::GetIncome(int32_t player, int32_t resource) {
    if (!GetPlayer(player) || !ValidResource(resource)) return 0;
    int32_t deltas[kResourceCount] = {};
    if (parts_.world) parts_.world->AddOwnedResourceDeltas(player, deltas);
    // The map objects' deltas already hold the upkeep; adding it back gives the income.
    const int32_t income = Wrapped(int64_t{deltas[resource]} - int64_t{256} * GetUnitsExpense(player, resource));
    // A negative income is reported as 0. With a delta of -200 and an expense of -2, the income is
    // -200 + 512 = 312, which gives 1.
    return (income < 0 ? 0 : income) >> 8;
}

// A mask of 0 means the whole army; otherwise bit u admits unit u, so 5 counts units 0 and 2. The
// result is 0 when no army is selected or the selected one is a prisoner.
int32_t Game::GetCurrentArmyExpense(int32_t resource, uint32_t unit_mask) {
    App* app = app_;
    WorldPart* world = parts_.world.get();
    if (!app || !world || !ValidResource(resource)) return 0;
    const int32_t army = app->LocalSelection().CurrentArmyId(world);
    ArmyFacts f;
    if (army < 0 || !world->GetArmyFacts(army, &f) || f.prisoner) return 0;
    int64_t sum = 0;
    for (int32_t u = 0; u < f.unit_count; ++u) {
        if (world->IsLeaderUnit(army, u)) continue;
        // Units from 32 on have no bit and are counted only with a mask of 0. The range test must
        // come first, since shifting a 32-bit value by 32 or more is undefined.
        if (unit_mask != 0 && (u >= 32 || !(unit_mask & (1u << u)))) continue;
        int32_t five[kResourceCount] = {};
        world->GetUnitMaintenance(army, u, five);
        sum += five[resource];
    }
    return Wrapped(sum) >> 8;
}

// Prisoner armies are counted here, unlike in the upkeep walk, and so are leader units. `units`
// may be null when only the armies are wanted.
int32_t Game::CountArmies(int32_t player, int32_t* units) {
    int32_t armies = 0;
    int64_t unit_sum = 0;
    WorldPart* world = parts_.world.get();
    for (int32_t id = world ? world->NextArmyId(-1) : -1; id >= 0; id = world->NextArmyId(id)) {
        ArmyFacts f;
        if (!world->GetArmyFacts(id, &f) || f.owner != player) continue;
        ++armies;
        unit_sum += f.unit_count;
    }
    if (units) *units = Wrapped(unit_sum);
    return armies;
}

int32_t Game::CountInitiates(int32_t player) {
    int64_t sum = 0;
    ForEachOwnCity(parts_.world.get(), player, [&](int32_t, const CityFacts& f) { sum += f.keep_initiates; });
    return Wrapped(sum);
}

// Works on the player's stored prediction, refreshed first, and stops as soon as food, gold and
// crystals are all at least 0. With food at -300 and units costing 200 each, the first brings it
// to -100 and the second to 100, so two units go.
void Game::Repossess(int32_t player) {
    Player* p = GetPlayer(player);
    WorldPart* world = parts_.world.get();
    if (!p) return;
    UpdatePrediction(player);
    auto& predicted = p->predicted_stocks;
    auto covered = [&] { return predicted[kFood] >= 0 && predicted[kGold] >= 0 && predicted[kCrystals] >= 0; };
    if (covered() || !world) return;
    int32_t next;
    for (int32_t army = world->NextArmyId(-1); army >= 0 && !covered(); army = next) {
        // Taken before any removal, because the army may be gone once its units are removed.
        next = world->NextArmyId(army);
        ArmyFacts f;
        if (!world->GetArmyFacts(army, &f) || f.owner != player || f.prisoner) continue;
        uint32_t mask = 0;
        // The mask has 32 bits, so only the first 32 units of an army can be picked.
        for (int32_t u = 0; u < f.unit_count && u < 32 && !covered(); ++u) {
            if (world->IsLeaderUnit(army, u)) continue;
            int32_t five[kResourceCount] = {};
            world->GetUnitMaintenance(army, u, five);
            // A unit goes only if it costs something that is short; one that eats food is kept
            // when only gold is lacking.
            const bool costs_short = (five[kFood] < 0 && predicted[kFood] < 0) ||
                                     (five[kGold] < 0 && predicted[kGold] < 0) ||
                                     (five[kCrystals] < 0 && predicted[kCrystals] < 0);
            if (!costs_short) continue;
            // Units are only marked here and removed together after the loop, so the indices still
            // fit while the army is being read. Subtracting the negative upkeep gives it back to
            // the prediction.
            mask |= 1u << u;
            for (Resource r : {kFood, kGold, kCrystals}) {
                const auto i = static_cast<size_t>(r);
                predicted[i] = Wrapped(int64_t{predicted[i]} - five[i]);
            }
        }
        if (mask) world->RemoveUnits(army, mask);
    }
}

// The highest level wins, and among equals a later city of the player's own faith replaces the one
// held. With levels 2, 3 and 3, the last is chosen if it shares the faith, else the second.
// Without a player or a city both results are -1.
int32_t Game::GetHighestKeepLevel(int32_t player, int32_t* city) {
    const Player* p = GetPlayer(player);
    int32_t best = -1;
    int32_t best_city = -1;
    if (p) {
        ForEachOwnCity(parts_.world.get(), player, [&](int32_t id, const CityFacts& f) {
            if (best_city < 0 || f.keep_level > best) {
                best = f.keep_level;
                best_city = id;
            } else if (f.keep_level == best && f.faith == p->faith) {
                best_city = id;
            }
        });
    }
    if (city) *city = best_city;
    return best_city < 0 ? -1 : best;
}

// The owner of the faith's first temple controls it only if the first city of that faith in the
// walk is theirs too; otherwise, or with no temple or no such city, the answer is -1.
int32_t Game::GetFaithController(int32_t faith) {
    WorldPart* world = parts_.world.get();
    if (!world) return -1;
    int32_t temple_owner = -1;
    if (world->FirstTempleOf(faith, &temple_owner) < 0) return -1;
    for (int32_t id = world->NextCityId(-1); id >= 0; id = world->NextCityId(id)) {
        CityFacts f;
        if (!world->GetCityFacts(id, &f) || f.faith != faith) continue;
        return f.owner == temple_owner ? f.owner : -1;
    }
    return -1;
}

namespace {


// The player of these operators is only checked: a bad index pushes nothing and raises
// nothing.
bool PopCheckedPlayer(Interpreter& in, int32_t* player) {
    if (!in.PopInt(player)) return false;
    Game* g = GameOf(in);
    return g && g->GetPlayer(*player);
}

// Leaves six numbers, income before expense for each resource, with the gold expense on top.
void op_getincomeexpense(Interpreter& in) {
    int32_t player;
    if (!PopCheckedPlayer(in, &player)) return;
    Game* g = GameOf(in);
    for (Resource r : {kCrystals, kFood, kGold}) {
        in.PushInt(g->GetIncome(player, r));
        in.PushInt(g->GetUnitsExpense(player, r));
    }
}

// The mask lies on top of the stack with the player beneath it. Three numbers are pushed, gold
// last.
void op_currentunitsexpense(Interpreter& in) {
    int32_t mask, player;
    if (!in.PopInt(&mask) || !PopCheckedPlayer(in, &player)) return;
    // The player named is not the one asked about: the local selection is.
    Game* g = GameOf(in);
    for (Resource r : {kCrystals, kFood, kGold})
        in.PushInt(g->GetCurrentArmyExpense(r, static_cast<uint32_t>(mask)));
}

void op_numparties(Interpreter& in) {
    if (Player* p = PopPlayer(in)) in.PushInt(GameOf(in)->CountArmies(p->index, nullptr));
}

void op_numunits(Interpreter& in) {
    if (Player* p = PopPlayer(in)) {
        int32_t units = 0;
        GameOf(in)->CountArmies(p->index, &units);
        in.PushInt(units);
    }
}

void op_numinitiates(Interpreter& in) {
    if (Player* p = PopPlayer(in)) in.PushInt(GameOf(in)->CountInitiates(p->index));
}

void op_repoman(Interpreter& in) {
    if (Player* p = PopPlayer(in)) GameOf(in)->Repossess(p->index);
}

constexpr OperatorEntry kPlayerEconomyOperators[] = {
    {"getincomeexpense", op_getincomeexpense},
    {"currentunitsexpense", op_currentunitsexpense},
    {"numparties", op_numparties},
    {"numunits", op_numunits},
    {"numinitiates", op_numinitiates},
    {"repoman", op_repoman},
};

}  // namespace

std::span<const OperatorEntry> PlayerEconomyOperators() { return kPlayerEconomyOperators; }

}  // namespace qorse
