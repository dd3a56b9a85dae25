// The aura-type table that the start scripts build, and the kels of its layers.

#include <gtest/gtest.h>

#include "armies/army_kinds.h"
#include "battle_fixture.h"

namespace qorse::testing {
namespace {

using AuraTypesTest = BattleTest;

TEST_F(AuraTypesTest, TheTableTakesItsSizeThenTypesUntilFull) {
    // The text supplies the four layer files and the operator, so each use puts only two numbers
    // in front: the hotspot, then the sound.
    const std::string layers = " \"a.kel\" \"b.kel\" \"c.kel\" \"d.kel\" addauratype";
    EXPECT_EQ(Typed("0 maxauratypes"), " | maxauratypes : maxauratypes failed");
    EXPECT_EQ(Typed("1 2" + layers), "int:-1 | addauratype : addauratype failed") << "no table yet";
    // The table has room for two, so the first two types get indices 0 and 1 and the third is
    // refused with -1 and an error.
    EXPECT_EQ(Typed("2 maxauratypes 4 7" + layers + " 0 -1" + layers + " 0 0" + layers),
              "int:0 int:1 int:-1 | addauratype : addauratype failed");
    const AuraType* t = armies_->aura_types.Get(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->hotspot, 4);
    EXPECT_EQ(t->sound, 7);
    EXPECT_FALSE(t->layers[3].is_null());
    EXPECT_EQ(armies_->AuraTypeCount(), 2);
    EXPECT_EQ(Typed("\"x\" 1" + layers), " | addauratype : Invalid Operand Type");
    EXPECT_EQ(Typed("-3 maxauratypes"), " | maxauratypes : maxauratypes failed");
    EXPECT_EQ(armies_->AuraTypeCount(), 2) << "a size of none is refused before the old table goes";
}

// The type is added directly, without the script operator, so its layers name no file and each kel
// reads -1. Index 1 lies past the only entry and returns false.
TEST_F(AuraTypesTest, ALayerWithoutAFileShowsNothing) {
    ASSERT_TRUE(armies_->aura_types.Allocate(1));
    ASSERT_EQ(armies_->aura_types.Add(AuraType{}), 0);
    AuraTypeFacts facts;
    EXPECT_TRUE(armies_->GetAuraType(game(), 0, &facts));
    for (int32_t k : facts.layer_kels) EXPECT_EQ(k, -1);
    EXPECT_FALSE(armies_->GetAuraType(game(), 1, &facts));
}

}  // namespace
}  // namespace qorse::testing
