// The computer players' estimates.

#include "ai/estimates.h"

#include <vector>

#include "ai/computer_players.h"
#include "ai/turn_ai.h"
#include "armies/army.h"
#include "armies/army_stealth.h"
#include "world/world.h"

namespace qorse {

namespace {

// Answers the computer players' questions from the present state of the world, without searching
// for a path. IsRegionOpen feeds IsCityUnderTreaty, and EnumInvaders joins IsAvailableForAI with
// CanReach to pick armies for a script procedure. TurnsToReach does not ask whether the army can
// get there, so callers ask CanReach first. A missing world gives a neutral answer instead of an
// error. Any one of the bits in this mask makes an army busy.
constexpr uint32_t kArmyBusyForAI = 0x2 | 0x80 | 0x1000 | 0x40000 | 0x200000;

}  // namespace

bool IsAvailableForAI(Game& game, Army& army) {
    if (army.owner != game.CurrentPlayer) return false;
    // The path position is tested too, so an army that still holds a path is not free even while
    // it stands still.
    if (army.IsMovingAlongPath() || army.path_position >= 0) return false;
    if (army.flags & kArmyBusyForAI) return false;
    AlarmSystem* alarms = AlarmsOf(&game);
    int32_t unit = -1;
    const ChampionBrain* brain = alarms ? alarms->FindArmyBrain(army, &unit) : nullptr;
    // An army that no champion brain leads is free; one that has a brain is free only while the
    // brain's available flag is set.
    return !brain || (brain->flags & kBrainAvailable);
}

int32_t ArmyStrength(Army& army) { return army.SumAiRatings(0xffffffffu); }

// Answers true whenever no promise can be found: no world, no player, or a region without a valid
// owner. Only the no-entry bit closes a region, so treaty bits of 96 (64 + 32) close it and 34 (32
// + 2) do not.
bool IsRegionOpen(TurnAI& ai, int32_t region) {
    World* world = WorldOf(ai.game());
    if (!world) return true;
    const int32_t owner = world->geography().GetRegion(region).owner;
    if (owner == ai.player()) return true;
    Player* me = ai.game().GetPlayer(ai.player());
    if (!me || owner < 0 || owner >= kPlayerCount) return true;
    return !(me->relations[static_cast<size_t>(owner)].treaty_bits & kTreatyNoEntry);
}

// The tests run from the widest protection to the narrowest, and their order decides the answer. A
// closed region protects whatever city stands in it, before the city's owner is even looked at.
bool IsCityUnderTreaty(TurnAI& ai, int32_t city) {
    Game& game = ai.game();
    World* world = WorldOf(game);
    Sprite* sprite = world ? world->FindSprite(city, kSpriteCity) : nullptr;
    CityFacts facts;
    if (!sprite || !world->GetCityFacts(city, &facts)) return false;
    const int32_t region = world->geography().RegionAt(sprite->location);
    if (!IsRegionOpen(ai, region)) return true;
    // The AI's own city counts as protected, so it is never offered as a target.
    if (facts.owner == ai.player()) return true;
    Player* me = game.GetPlayer(ai.player());
    if (!me) return false;
    // This must come before the relations are indexed: an unowned city has no entry there and no
    // treaty.
    if (facts.owner < 0 || facts.owner >= kPlayerCount) return false;
    const int32_t bits = me->relations[static_cast<size_t>(facts.owner)].treaty_bits;
    if (bits & kTreatyNoAttackAnywhere) return true;
    const int32_t region_owner = world->geography().GetRegion(region).owner;
    if (region_owner == facts.owner && (bits & kTreatyNoAttackInYourRegions)) return true;
    // In the AI's own region only the ban on attacks anywhere protects the city, and that was
    // tested above.
    if (region_owner == ai.player()) return false;
    return (bits & kTreatyNoAttackInNeutralRegions) != 0;
}

bool CanReach(Army& army, int32_t location) {
    // Other bits are masked off so that the comparisons below see the three classes alone; an army
    // with none of them reaches nothing.
    const uint32_t classes = army.movement_classes & (kMoveLand | kMoveWater | kMoveAir);
    if ((classes & kMoveAir) || classes == (kMoveLand | kMoveWater)) return true;
    World* world = army.GetWorld();
    if (!world || (classes != kMoveLand && classes != kMoveWater)) return false;
    Geography& geography = world->geography();
    // The lock must stay in a named variable until the return value is computed, or the continent
    // and ocean numbers could change while they are read.
    const auto numbered = geography.Ready(world->map());
    return classes == kMoveLand ? geography.SameContinent(army.location, location)
                                : geography.SameOcean(army.location, location);
}

// Plays the journey turn by turn with the slowest unit's movement points. The result is an
// estimate: on the straight line, cells the army may not enter are still charged and add one turn
// in all, not one each.
int32_t TurnsToReach(Army& army, int32_t location) {
    World* world = army.GetWorld();
    Map* map = world ? &world->map() : nullptr;
    if (army.location == location || !map || !map->ValidLocation(army.location) || !map->ValidLocation(location))
        return 0;
    bool wraps_x = false, wraps_y = false;
    const int32_t c = map->DistanceWithWrap(army.location, location, &wraps_x, &wraps_y);
    if (c < 2) return 1;
    const int32_t most = army.GetSlowestMaxMps();
    int32_t turns = 1;
    int32_t points = most;
    // Points left over at the end of a turn are lost. With 10 points and cells of cost 4, two
    // cells leave 2, so the third starts turn 2 and leaves 6. A cell dearer than a full turn still
    // adds just one turn.
    auto spend = [&](int32_t at) {
        const int32_t cost = army.AdjustMoveCost(map->MoveCost(at, army));
        if (points < cost) {
            ++turns;
            points = most;
        }
        points -= cost;
    };
    if (location == army.destination && army.path_position >= 0) {
        // Each step costs what the cell it leaves costs.
        int32_t at = army.location;
        for (const uint8_t d : army.PathSteps()) {
            // A value above 7 is no direction, and a negative cell lies off the map; either ends
            // the walk with the turns counted so far.
            if (d > 7 || at < 0) break;
            spend(at);
            at = map->Neighbour(at, d);
        }
        return turns;
    }
    const int32_t w = map->Width();
    const int32_t x0 = army.location % w, y0 = army.location / w;
    int32_t x1 = location % w, y1 = location / w;
    // Moves the target past the edge so that the line takes the short way round. With a width of
    // 100, going from x 98 to x 3 becomes 98 to 103.
    if (wraps_x) x1 += x1 < x0 ? w : -w;
    if (wraps_y) y1 += y1 < y0 ? map->Height() : -map->Height();
    bool barred = false;
    for (int32_t k = 1; k <= c; ++k) {
        // The division spreads the shorter axis over the c steps. From (10,10) to (14,12) with c =
        // 4 the cells are (11,10), (12,11), (13,11) and (14,12). The start is not charged, but the
        // destination is.
        const int32_t at = map->LocationIndex(x0 + k * (x1 - x0) / c, y0 + k * (y1 - y0) / c);
        if (!army.CanEnterCellAt(at)) barred = true;
        spend(at);
    }
    return barred ? turns + 1 : turns;
}

RegionStrength StrengthInRegion(TurnAI& ai, int32_t region, int32_t mask) {
    RegionStrength sum;
    World* world = WorldOf(ai.game());
    if (!world) return sum;
    const Region& r = world->geography().GetRegion(region);
    for (int32_t p = 0; p < kPlayerCount; ++p) {
        // One shared bit is enough: a mask of 6 takes players whose relationship has bit 2 or bit
        // 4. A mask of 0 leaves all sums at zero.
        if (!(ai.GetRelationship(p) & mask)) continue;
        int32_t land = 0, water = 0, air = 0;
        sum.total = WrapAdd(sum.total, r.GetPlayerStrength(p, &land, &water, &air));
        sum.land = WrapAdd(sum.land, land);
        sum.water = WrapAdd(sum.water, water);
        sum.air = WrapAdd(sum.air, air);
    }
    return sum;
}

void EnumInvaders(TurnAI& ai, Interpreter& in, int32_t region, ScriptObject procedure) {
    Game& game = ai.game();
    World* world = WorldOf(game);
    if (!world) return;
    SpriteList& sprites = world->map().sprites;
    // By id: the procedure may add or remove armies.
    for (int32_t id = sprites.NextIdOfType(-1, kSpriteArmy); id >= 0; id = sprites.NextIdOfType(id, kSpriteArmy)) {
        Army* army = world->AsArmy(sprites.GetSprite(id));
        // Availability is judged when the walk comes to the army, so orders given by earlier runs
        // of the procedure count.
        if (!army || army->owner != ai.player() || !IsAvailableForAI(game, *army)) continue;
        bool reaches = false;
        // Stops at the first city of the region within reach, so an army is passed on once however
        // many cities it could attack.
        for (int32_t c = world->NextCityId(-1); c >= 0 && !reaches; c = world->NextCityId(c)) {
            const Sprite* city = sprites.GetSprite(c);
            reaches = city && world->geography().RegionAt(city->location) == region && CanReach(*army, city->location);
        }
        if (!reaches) continue;
        // The id is the procedure's operand. The army pointer must not be used after the call,
        // since the procedure may have removed the army.
        in.PushInt(id);
        in.Execute(procedure);
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

}  // namespace qorse
