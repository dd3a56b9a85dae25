/*
 * Checks the table of named integer constants that the script interpreter's system dictionary is
 * filled from. Every test walks the same read-only table, either by position or through two
 * helpers that search by name or count by prefix. The first test establishes that no name is null
 * or empty, which the prefix count and the later positional checks rely on. The others pin the
 * size, the ends, sample values, the repeated names, family sizes, a run of numbered kinds and
 * masks built from other entries, so an entry lost, added or shifted shows up in at least one
 * count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "script/constant_table.h"

namespace qorse {
namespace {

// Value of the first entry with this name, as the system dictionary would see it.
std::optional<int32_t> Lookup(std::string_view name) {
    // The scan goes in table order and stops at the first match, so for a repeated name the later
    // copy is never looked at.
    for (const ConstantEntry& e : ConstantTable()) {
        // The null test must come first, because comparing a string_view with a null char pointer
        // is undefined.
        if (e.name != nullptr && name == e.name) return e.value;
    }
    return std::nullopt;
}

// Needs every name to be non-null, since it builds a string_view from each one unchecked. A
// repeated name counts once for each of its entries.
int CountWithPrefix(std::string_view prefix) {
    int n = 0;
    for (const ConstantEntry& e : ConstantTable()) {
        if (std::string_view(e.name).starts_with(prefix)) ++n;
    }
    return n;
}

TEST(ConstantTable, HasEveryEntryAndNoTerminator) {
    auto table = ConstantTable();
    // The literal and kConstantCount are both checked, so a change to the table has to be made
    // knowingly in both places.
    ASSERT_EQ(table.size(), 1175u);
    ASSERT_EQ(static_cast<int>(table.size()), kConstantCount);
    // ASSERT rather than EXPECT: strlen on a null name would crash, so the test stops at the first
    // one.
    for (const ConstantEntry& e : table) {
        ASSERT_NE(e.name, nullptr);
        ASSERT_GT(std::strlen(e.name), 0u);
    }
}

TEST(ConstantTable, FirstAndLastEntries) {
    auto table = ConstantTable();
    EXPECT_STREQ(table.front().name, "KEEP");
    EXPECT_EQ(table.front().value, 0);
    EXPECT_STREQ(table[1].name, "WIZARDS_TOWER");
    EXPECT_EQ(table[1].value, 9);
    EXPECT_STREQ(table.back().name, "GENERIC_PROC_GET_SIR_TEXT");
    EXPECT_EQ(table.back().value, 14);
    // The last two entries are checked together with the first two, so a shift by one at either
    // end is caught.
    EXPECT_STREQ(table[table.size() - 2].name, "GENERIC_PROC_CANT_TORTURE_MESSAGE");
    EXPECT_EQ(table[table.size() - 2].value, 13);
}

TEST(ConstantTable, SpotValues) {
    // The samples include the awkward values: negatives, zero, and bit 31 alone, which as a signed
    // 32-bit number is INT32_MIN. Bit 30 is the largest single bit that stays positive,
    // 1073741824.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"UNITTYPELAND", 262144},
        {"WIZARD", 0},
        {"TURN_ARMY", -3},
        {"AUTOCALC_DEFENDER", -14},
        {"ARMY_FLAG_BIT_DETECT_THIEF", 1073741824},
        {"ARMY_FLAG_BIT_IN_RALLY", INT32_MIN},
        {"SCROLL_NOSCROLL", -1},
        {"SD_MAINTENANCE", 13},
        {"WZ2", 36},
        {"BARTER_ARMY", 10},
        {"CURSORS_ATTACK_MODE", 0},
        {"CAN_SPELLS", 131072},
        {"TURNAI_NO_EVENT", -1},
        {"BRAIN_BALANCE_RESOURCES", 18},
        {"MISSILE_TARGET_HOTSPOT", 7},
        {"BOLT_STEP", 26},
        {"UNITTYPE_DELAY_ON_TERRAIN_N", 107},
        {"Type_KelPlayer", 14},
        {"SCENARIO_ENTER_PROC", 2048},
        {"BESTETA_USE_ARMIES_INSIDE", 229376},
        {"OPTION_PLAYER_AURA_ALWAYS", 61440},
        {"CITY_FLAGS", 10743808},
        {"QUEST_INVALID", -1},
        {"GENERIC_PROC_GET_SIR_TEXT", 14},
    };
    for (const auto& [name, value] : expected) {
        auto got = Lookup(name);
        // Must be fatal, since the next line dereferences the optional.
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_EQ(*got, value) << name;
    }
    // The booleans must not come from this table as integers.
    EXPECT_FALSE(Lookup("true").has_value());
    EXPECT_FALSE(Lookup("false").has_value());
}

// Groups the values by name. A repeated name must occur exactly twice with equal values, so it
// makes no difference which copy a lookup finds.
TEST(ConstantTable, OnlyThreeNamesRepeatAndKeepTheirValue) {
    std::map<std::string, std::vector<int32_t>> seen;
    for (const ConstantEntry& e : ConstantTable()) seen[e.name].push_back(e.value);

    std::set<std::string> repeated;
    for (const auto& [name, values] : seen) {
        if (values.size() > 1) {
            repeated.insert(name);
            EXPECT_EQ(values.size(), 2u) << name;
            for (int32_t v : values) EXPECT_EQ(v, values.front()) << name;
        }
    }
    EXPECT_EQ(repeated, (std::set<std::string>{"ARTIFACT_USES_WIZARD_MANA",
                                               "OPTION_PLAYER_FLAG_WHEN_ENEMY",
                                               "OPTION_PLAYER_FLAG_WHEN_MINE"}));
    // 1175 entries less the 3 second copies leave 1172 distinct names. The size is taken before
    // the indexing below, because operator[] on a map adds a missing key.
    EXPECT_EQ(seen.size(), 1172u);
    EXPECT_EQ(seen["ARTIFACT_USES_WIZARD_MANA"].front(), 131072);
    EXPECT_EQ(seen["OPTION_PLAYER_FLAG_WHEN_MINE"].front(), 1024);
    EXPECT_EQ(seen["OPTION_PLAYER_FLAG_WHEN_ENEMY"].front(), 2048);
}

// Family sizes count every entry whose name starts with the prefix (case-sensitive),
// repeated names included.
TEST(ConstantTable, FamilySizes) {
    const std::vector<std::pair<std::string, int>> families = {
        {"ARMY_", 42},     {"UNIT_", 10},     {"UNITTYPE_", 83}, {"ARTIFACT_", 38},
        {"CITY_", 17},     {"SD_", 30},       {"MISSILE_", 33},  {"BOLT_", 27},
        {"HIST_", 24},     {"ORDER_", 57},    {"CAN_", 15},      {"GENERIC_", 14},
        {"BRAIN_", 19},    {"TURNAI_", 22},   {"BARTER_", 27},   {"I_", 7},
        {"CURSORS_", 50},  {"SPOT_", 24},     {"EDITMODE_", 24}, {"OPTION_", 25},
        {"PROC_", 37},     {"Type_", 17},     {"SPRITE_", 10},   {"LOADING_", 6},
    };
    for (const auto& [prefix, size] : families) {
        EXPECT_EQ(CountWithPrefix(prefix), size) << prefix;
    }
}

// Finds where the kinds begin by name instead of by a fixed index, so entries may be added before
// them. Kinds 0 to 16 must follow one another, and the entry right behind them holds their number,
// 17.
TEST(ConstantTable, GraphicKindsAreContiguousAndNumberedInOrder) {
    auto table = ConstantTable();
    size_t first = 0;
    while (first < table.size() && std::string_view(table[first].name) != "Type_Nothing") ++first;
    // If the search found nothing, first equals the table size and this stops the test before any
    // index runs past the end.
    ASSERT_LT(first + 17, table.size());
    for (int32_t k = 0; k < 17; ++k) {
        const ConstantEntry& e = table[first + k];
        EXPECT_TRUE(std::string_view(e.name).starts_with("Type_")) << e.name;
        EXPECT_EQ(e.value, k) << e.name;
    }
    EXPECT_STREQ(table[first + 16].name, "Type_Remap");
    EXPECT_STREQ(table[first + 17].name, "GRAPHIC_TYPES");
    EXPECT_EQ(table[first + 17].value, 17);
}

TEST(ConstantTable, CompositeMasksAreTheUnionOfTheirBits) {
    // Dereferences without a check, so every name used here must be in the table.
    auto v = [](std::string_view n) { return *Lookup(n); };
    EXPECT_EQ(v("OPTION_SMALL_HEALTH_BAR_ALWAYS"),
              v("OPTION_SMALL_HEALTH_BAR_WHEN_SELECTED") |
                  v("OPTION_SMALL_HEALTH_BAR_WHEN_DESELECTED") |
                  v("OPTION_SMALL_HEALTH_BAR_WHEN_MINE") |
                  v("OPTION_SMALL_HEALTH_BAR_WHEN_ENEMY"));
    // SpotValues pins this union to 229376, which is 32768 + 65536 + 131072, so exactly three bits
    // are set.
    EXPECT_EQ(v("BESTETA_USE_ARMIES_INSIDE"), v("BESTETA_USE_ARMIES_IN_DUNGEONS") |
                                                  v("BESTETA_USE_ARMIES_IN_BUILDINGS") |
                                                  v("BESTETA_USE_ARMIES_IN_CITIES"));
    EXPECT_EQ(v("DISCOVER_ALARM_ANY_PLAYERS"),
              v("DISCOVER_ALARM_USER_PLAYERS") | v("DISCOVER_ALARM_AI_PLAYERS"));
    EXPECT_EQ(v("ARTIFACT_WIELD_BITS"),
              v("ARTIFACT_WIELD_LEFT") | v("ARTIFACT_WIELD_RIGHT") | v("ARTIFACT_WIELD_BOTH") |
                  v("ARTIFACT_WIELD_EITHER") | v("ARTIFACT_WIELD_INVISIBLE"));
}

}  // namespace
}  // namespace qorse
