// The terrain sprite operators' table as the game has it: every name once.

#include <gtest/gtest.h>

#include "graphics/operator_table_check.h"
#include "world/terrain_sprite_operators.h"

namespace qorse {
namespace {

TEST(TerrainSpriteOperatorTable, EachIsInTheGameTableOnce) {
    testing::ExpectInTheGameTableOnce(TerrainSpriteOperators(), 52, "maxterrainspritetypes", "templecanbuildthistype");
}

}  // namespace
}  // namespace qorse
