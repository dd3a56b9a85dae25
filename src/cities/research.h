#pragma once
// Research in libraries and the experience of training buildings: the per-tick offer of a
// completed research and the operators that read and steer both.

#include <cstdint>
#include <span>

#include "script/interpreter.h"

namespace qorse {

class Game;
struct BuildingRules;

// The spell definition fields that research reads (SD_ data ids).
inline constexpr int32_t kSpellDefType = 0;
inline constexpr int32_t kSpellDefFaith = 2;
inline constexpr int32_t kSpellDefCategory = 4;
inline constexpr int32_t kSpellDefResearchCost = 12;
inline constexpr int32_t kSpellDefBarterProc = 27;

// The player does not know the spell, and its definition lets it be researched.
bool IsResearchable(Game& game, int32_t player, int32_t spell);
// The first building in sprite-list order whose research completes is announced to the
// research-done callback with its id; true when one did.
bool OfferCompletedResearch(Game& game, BuildingRules& rules);

std::span<const OperatorEntry> ResearchOperators();

}  // namespace qorse
