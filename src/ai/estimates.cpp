// The computer players' estimates.

#include "ai/estimates.h"

#include "ai/computer_players.h"
#include "ai/turn_ai.h"
#include "armies/army.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kArmyBusyForAI = 0x2 | 0x80 | 0x1000 | 0x40000 | 0x200000;

}  // namespace

bool IsAvailableForAI(Game& game, Army& army) {
    if (army.owner != game.CurrentPlayer) return false;
    if (army.IsMovingAlongPath() || army.path_position >= 0) return false;
    if (army.flags & kArmyBusyForAI) return false;
    AlarmSystem* alarms = AlarmsOf(&game);
    int32_t unit = -1;
    const ChampionBrain* brain = alarms ? alarms->FindArmyBrain(army, &unit) : nullptr;
    return !brain || (brain->flags & kBrainAvailable);
}

int32_t ArmyStrength(Army& army) { return army.SumAiRatings(0xffffffffu); }

bool IsRegionOpen(TurnAI& ai, int32_t region) {
    World* world = WorldOf(ai.game());
    if (!world) return true;
    const int32_t owner = world->geography().GetRegion(region).owner;
    if (owner == ai.player()) return true;
    Player* me = ai.game().GetPlayer(ai.player());
    if (!me || owner < 0 || owner >= kPlayerCount) return true;
    return !(me->relations[static_cast<size_t>(owner)].treaty_bits & kTreatyNoEntry);
}

bool IsCityUnderTreaty(TurnAI& ai, int32_t city) {
    Game& game = ai.game();
    World* world = WorldOf(game);
    Sprite* sprite = world ? world->FindSprite(city, kSpriteCity) : nullptr;
    CityFacts facts;
    if (!sprite || !world->GetCityFacts(city, &facts)) return false;
    const int32_t region = world->geography().RegionAt(sprite->location);
    if (!IsRegionOpen(ai, region)) return true;
    if (facts.owner == ai.player()) return true;
    Player* me = game.GetPlayer(ai.player());
    if (!me) return false;
    if (facts.owner < 0 || facts.owner >= kPlayerCount) return false;
    const int32_t bits = me->relations[static_cast<size_t>(facts.owner)].treaty_bits;
    if (bits & kTreatyNoAttackAnywhere) return true;
    const int32_t region_owner = world->geography().GetRegion(region).owner;
    if (region_owner == facts.owner && (bits & kTreatyNoAttackInYourRegions)) return true;
    if (region_owner == ai.player()) return false;
    return (bits & kTreatyNoAttackInNeutralRegions) != 0;
}

}  // namespace qorse
