// A battle fought on the combat map, from START_COMBAT to the outcome on the world map: the
// world saved and the location map built around the defender, figures standing there (as the
// deployment would put them), one side beaten, the end check and LEAVE_COMBAT, the result
// file written from the combat map and read back after the world returns, and END_COMBAT
// applying what the file says to the world, the fixed records, the unit results and the
// players' spoils; the world after the battle saves, loads and saves the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cities/city.h"
#include "combat/order_messages.h"
#include "combat/order_replication.h"
#include "combat_fixture.h"
#include "support/log_reader.h"
#include "support/quiet_sound.h"
#include "tilewrite.h"
#include "platform/paths.h"
#include "world/dungeon_level.h"
#include "world/scenario_map.h"
#include "world/terrain_sprite.h"

namespace qorse::testing {
namespace {

namespace tw = tilewrite;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A sound device that keeps what a battle asks of it.
class RecordingSound : public QuietSound {
public:
    void StopAllFx() override { calls.push_back("stop effects"); }
    void FadeOutMusic() override { calls.push_back("fade out music"); }
    void StopAmbient() override { calls.push_back("stop ambience"); }
    void FreeStatic() override { calls.push_back("free static"); }
    void FreeIdleDynamic() override { calls.push_back("free idle dynamic"); }
    int LoadStatic(int32_t effect) override {
        calls.push_back("keep " + std::to_string(effect));
        return 1;
    }
    void SetCombatStrengths(float local, float enemy) override {
        calls.push_back("strengths " + std::to_string(static_cast<int>(local)) + " " +
                        std::to_string(static_cast<int>(enemy)));
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
};

// A display that only keeps where its map view stands.
class OffsetDisplay : public DisplayService {
public:
    bool Init(platform::WindowHandle, bool) override { return true; }
    void Present() override {}
    void FlushDirtyRects() override {}
    void Release() override {}
    void GetMapViewOffset(int32_t* x, int32_t* y) override {
        *x = offset_x;
        *y = offset_y;
    }
    void SetMapViewOffset(int32_t x, int32_t y) override {
        offset_x = x;
        offset_y = y;
    }

    int32_t offset_x = 0, offset_y = 0;
};

class TacticalBattleTest : public CombatTest {
protected:
    TacticalBattleTest() {
        EXPECT_TRUE(app_.SetTempDirectory(dir_.path().string()));
        const std::string text = tw::TileSetText("TILES.LBM");
        EXPECT_EQ(map().tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "TILES.TIL"), 1);
        const std::string types = dir_.Write("SUBTYPE.LBM", Bytes(picwrite::EncodeLBM(tw::SubmapTypes())));
        const std::string heights = dir_.Write("SUBHGT.LBM", Bytes(picwrite::EncodeLBM(tw::SubmapHeights())));
        EXPECT_EQ(map().LoadSubmapPages(types.c_str(), heights.c_str(), nullptr), 1);
        for (int32_t l = 0; l < map().LocationCount(); ++l) map().Cells()[static_cast<size_t>(l)].tile = 0;
        app_.LocalSelection().player = 0;
        app_.interpreter->ClearStack();
        // Every battle is fought on the combat map.
        runner_.Execute("{ pop pop 0 } setautocalcshouldbeusedproc");
    }
    // The end check of successive ticks until this computer posted LEAVE_COMBAT.
    int TicksUntilLeave() {
        for (int tick = 1; tick <= 40; ++tick) {
            combat_->CheckCombatEnd(game());
            for (const GameMessage& m : network_.posted)
                if (m.type() == LEAVE_COMBAT) return tick;
        }
        return -1;
    }
    int32_t CountTrees() {
        int32_t n = 0;
        for (Sprite* s = list().NextOfType(nullptr, kSpriteTree); s; s = list().NextOfType(s, kSpriteTree)) ++n;
        return n;
    }
    // The figure that the deployment made of an owner's unit at that combat slot.
    Army* DeployedFigure(int32_t owner, int32_t slot) {
        for (Army* x : MapArmies())
            if (x->owner == owner && x->combat_slot == slot) return x;
        return nullptr;
    }
};

TEST_F(TacticalBattleTest, ABattleOnTheCombatMapEndsAndItsResultFileIsAppliedToTheWorld) {
    Army* a = ArmyOf(5, 4, {kPlainType, kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kPlainType, kWarriorType}, 1);
    Army* bystander = ArmyOf(12, 9, {kPlainType}, 1);
    const int32_t a_id = a->id, d_id = d->id, bystander_id = bystander->id;
    a->flags |= kArmySelected;
    app_.LocalSelection().slots[0].sprite_id = a_id;
    ASSERT_TRUE(runner_.Execute(Battle(a, d_id)));
    ASSERT_EQ(DeliverAll(), 1);
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen) << "the battle is fought on the combat map";
    EXPECT_EQ(map().Width(), 48);

    // The deployment's figures, one per unit: the attacker's two (one wounded), the
    // defender's two, both beaten, one dead and one captured.
    Army* fa = DeployedFigure(0, 0);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(DeployedFigure(0, 1), nullptr);
    fa->units[0].hit_points = 3;
    Army* fd = DeployedFigure(1, 0);
    Army* fc = DeployedFigure(1, 1);
    ASSERT_NE(fd, nullptr);
    ASSERT_NE(fc, nullptr);
    fd->flags |= kArmyDeath;
    runner_.Execute("0 GOLD 5 setincombatspoils 1 FOOD 2 setincombatspoils");
    fc->flags |= kArmyPrisoner;  // a champion, who is held for ransom
    ASSERT_TRUE(fc->units[0].HasChampionRecord());

    const int ticks = TicksUntilLeave();
    EXPECT_EQ(ticks, 12) << "the first detection stops everything, ten ticks pass, then the leave";
    const int32_t gold = game().Players[0].stocks[kGold], food = game().Players[1].stocks[kFood];
    DeliverAll();

    ASSERT_EQ(app_.LocalSelection().view_mode, kScrollingMapScreen) << "back on the world map";
    ASSERT_EQ(map().Width(), kWidth);
    ASSERT_NE(MapArmy(bystander_id), nullptr) << "an army that did not fight is as it was";
    std::vector<int32_t> defenders;
    for (Army* x : MapArmies())
        if (x->owner == 1 && x->id != bystander_id) defenders.push_back(x->unit_count);
    EXPECT_EQ(defenders, std::vector<int32_t>{1}) << "of the beaten defender only the prisoner is left";
    Army* back = MapArmy(a_id);
    ASSERT_NE(back, nullptr) << "the attacker comes back under its id";
    EXPECT_EQ(back->location, Loc(5, 4));
    ASSERT_EQ(back->unit_count, 2);
    EXPECT_EQ(back->units[0].hit_points, 3) << "with what the battle did to it";
    EXPECT_EQ(back->units[1].hit_points, 10);

    EXPECT_EQ(Fixed(-4)->id, a_id);
    EXPECT_EQ(Fixed(-4)->unit_count, 2);
    EXPECT_EQ(Fixed(-5)->unit_count, 0);
    EXPECT_EQ(Fixed(-7)->unit_count, 1) << "the defender's dead";
    EXPECT_EQ(Fixed(-7)->owner, 1);
    EXPECT_EQ(Fixed(-6)->unit_count, 0);
    // The captured champion follows the winner as its prisoner.
    EXPECT_EQ(Fixed(-11)->unit_count, 1);
    Army* prisoner = MapArmy(Fixed(-11)->id);
    ASSERT_NE(prisoner, nullptr);
    EXPECT_EQ(prisoner->escort, a_id);
    EXPECT_EQ(back->prisoner, prisoner->id);

    EXPECT_EQ(runner_.RunForIntegers("getcombatwinner numattackerunits numdefenderunits "
                                     "0 whathappenedtoattackerunit 0 whathappenedtodefenderunit "
                                     "1 whathappenedtodefenderunit"),
              "0 2 2 0 0 0 0 0 3 2 0 7");
    EXPECT_EQ(game().Players[0].stocks[kGold] - gold, 5 * 256) << "the spoils reach the players";
    EXPECT_EQ(game().Players[1].stocks[kFood] - food, 2 * 256);
    EXPECT_EQ(game().CombatantPlayers[0], -1);
    EXPECT_EQ(app_.LocalSelection().CurrentArmyId(game().world()), a_id) << "the selection keeps its army";
    std::string file;
    EXPECT_FALSE(map().ReadCombatResultFile(&file)) << "the result file is used once";

    // The world after the battle loads as it was saved: saved again, it is the same bytes.
    RecordWriter saved;
    game().WriteSaveGame(saved);
    ASSERT_EQ(game().ReadSaveGame(saved.bytes()), 1);
    RecordWriter again;
    game().WriteSaveGame(again);
    EXPECT_TRUE(again.bytes() == saved.bytes()) << "save, load, save after the battle";
}

// A battle on the combat map silences the world map's music, ambience and effects and keeps
// its figures' strike sounds; the return stops and frees what the combat map held, and the
// world map stands where it was left. A battle resolved at once only measures the two sides
// for the music.
TEST_F(TacticalBattleTest, TheSoundsOfABattleAndTheWorldMapWhereItWasLeft) {
    RecordingSound sound;
    OffsetDisplay display;
    app_.services.sound = &sound;
    app_.services.display = &display;
    display.offset_x = 120;
    display.offset_y = -48;
    UnitType* plain = armies_->unit_types.Get(kPlainType);
    plain->sounds.fill(-1);
    plain->sounds[3] = 11;  // melee
    plain->sounds[5] = 12;  // subdue; no ranged sound
    UnitType* warrior = armies_->unit_types.Get(kWarriorType);
    warrior->sounds.fill(-1);
    warrior->sounds[4] = 13;
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kWarriorType}, 1);
    const int32_t a_value = a->SumBarterValues(), d_value = d->SumBarterValues();
    ASSERT_TRUE(runner_.Execute(Battle(a, d->id)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{
                                "strengths " + std::to_string(a_value) + " " + std::to_string(d_value),
                                "stop ambience", "fade out music", "stop effects", "free static",
                                "free idle dynamic", "keep 11", "keep 12", "keep 13"}))
        << "the local player attacks: its side is measured first";

    display.offset_x = 0;  // the combat map scrolls
    display.offset_y = 0;
    DeployedFigure(1, 0)->flags |= kArmyDeath;
    ASSERT_GT(TicksUntilLeave(), 0);
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kScrollingMapScreen);
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"stop effects", "free static", "free idle dynamic"}));
    EXPECT_EQ(display.offset_x, 120);
    EXPECT_EQ(display.offset_y, -48);

    // The local player defends this one, which is resolved at once.
    runner_.Execute("{ pop pop 1 } setautocalcshouldbeusedproc { } setautocalcproc");
    Army* b = ArmyOf(9, 8, {kPlainType, kPlainType}, 1);
    Army* c = ArmyOf(10, 8, {kPlainType}, 0);
    const int32_t b_value = b->SumBarterValues(), c_value = c->SumBarterValues();
    ASSERT_NE(b_value, c_value);
    ASSERT_TRUE(runner_.Execute(Battle(b, c->id)));
    DeliverAll();
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"strengths " + std::to_string(c_value) + " " +
                                                       std::to_string(b_value)}));
    app_.services.sound = nullptr;
    app_.services.display = nullptr;
}

// The attacker's computer sends the battle's result file to the others before its END_COMBAT;
// the defender's computer returns to the world map too, but sends neither.
TEST_F(TacticalBattleTest, TheResultFileTravelsFromTheAttackersComputerBeforeTheEnd) {
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kPlainType}, 1);
    ASSERT_TRUE(runner_.Execute(Battle(a, d->id)));
    DeliverAll();
    DeployedFigure(1, 0)->flags |= kArmyDeath;
    ASSERT_GT(TicksUntilLeave(), 0);
    DeliverAll();
    // LEAVE_COMBAT's handler posted nothing before the transfer: its END_COMBAT follows it.
    ASSERT_EQ(network_.transfers, std::vector<std::string>{"S 0 0 after 0"}) << "to every computer";
    EXPECT_EQ(Fixed(-7)->unit_count, 1) << "the END_COMBAT after it applied the file";

    // The defender's computer: the attacker's player is played on the first computer.
    network_.transfers.clear();
    network_.this_computer = 2;
    game().Players[0].SetControllingComputer(1);
    game().Players[1].SetControllingComputer(2);
    app_.LocalSelection().player = 1;
    Army* b = ArmyOf(9, 8, {kPlainType}, 0);
    Army* c = ArmyOf(10, 8, {kPlainType}, 1);
    StartCombatMessage start;
    start.attacker = b->id;
    start.attacker_owner = 0;
    start.defender = c->id;
    start.defender_owner = 1;
    start.attacker_location = b->location;
    start.defender_location = c->location;
    start.seed = 5;
    network_.posted.push_back(Encode(start));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen) << "the defender's computer fights too";
    network_.posted.push_back(Encode(LeaveCombatMessage{0, 1}));
    DeliverAll();
    EXPECT_EQ(app_.LocalSelection().view_mode, kScrollingMapScreen);
    EXPECT_TRUE(network_.transfers.empty());
    for (const GameMessage& m : network_.posted) EXPECT_NE(m.type(), END_COMBAT);
}

// A battle after one resolved at once: the unit results of the first are not this one's, so
// both of the defender's fallen figures count as dead.
TEST_F(TacticalBattleTest, ABattleOnTheCombatMapKeepsNoResultsOfTheBattleBefore) {
    runner_.Execute("{ pop pop 1 } setautocalcshouldbeusedproc "
                    "{ AUTOCALC_DEFENDER 0 WILL_SURVIVE setunitfate AUTOCALC_DEFENDER 1 WILL_BE_CAPTURED setunitfate "
                    "  AUTOCALC_ATTACKER 0 WILL_SURVIVE setunitfate } setautocalcproc");
    Army* x = ArmyOf(9, 8, {kPlainType}, 0);
    Army* y = ArmyOf(10, 8, {kPlainType, kPlainType}, 1);
    ASSERT_TRUE(runner_.Execute(Battle(x, y->id)));
    DeliverAll();
    ASSERT_EQ(runner_.RunForIntegers("1 whathappenedtodefenderunit"), "0 0 7") << "captured";

    runner_.Execute("{ pop pop 0 } setautocalcshouldbeusedproc 0 setautocalcproc");
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kPlainType, kPlainType}, 1);
    ASSERT_TRUE(runner_.Execute(Battle(a, d->id)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    for (int32_t slot : {0, 1}) DeployedFigure(1, slot)->flags |= kArmyDeath;
    ASSERT_GT(TicksUntilLeave(), 0);
    DeliverAll();
    EXPECT_EQ(Fixed(-7)->unit_count, 2);
    EXPECT_EQ(runner_.RunForIntegers("numdefenderunits 0 whathappenedtodefenderunit 1 whathappenedtodefenderunit"),
              "2 0 0 3 0 1 3");
}

// Both sides beaten at a place nobody has conquered: the attacker's strongest figure lives on
// with one hit point, and the scripts are told.
TEST_F(TacticalBattleTest, ALuckySurvivorWhenBothSidesFallAtAPlace) {
    Army* a = ArmyOf(5, 4, {kPlainType, kPlainType}, 0);
    Tree* place = KeptPlace(6, 4, *a);
    runner_.Execute("{ \"lucky\" print print } setexplainluckysurvivorproc");
    ASSERT_TRUE(runner_.Execute(Battle(a, place->id)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    Army* weak = DeployedFigure(0, 0);
    Army* strong = DeployedFigure(0, 1);
    Army* keeper = DeployedFigure(kNeutralKeepers, 0);
    ASSERT_TRUE(weak && strong && keeper);
    weak->units[0].hit_points = 2;
    strong->units[0].hit_points = 7;
    for (Army* f : {weak, strong, keeper}) f->flags |= kArmyDeath;
    runner_.Lines();
    EXPECT_GT(TicksUntilLeave(), 0);
    EXPECT_EQ(strong->units[0].hit_points, 1);
    EXPECT_EQ(strong->flags & kArmyDeath, 0u);
    EXPECT_NE(weak->flags & kArmyDeath, 0u);
    EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{"\"lucky\"", std::to_string(strong->id)}));
}

// A place with a battle map of its own is fought on that map, not on the close-up of the
// cells around it: the doorway there enters its level in the battle's table, the doorway
// status procedure runs, and outside the battle's round area the dungeon's ground is blocked.
TEST_F(TacticalBattleTest, ABattleAtAPlaceWithItsOwnMapIsFoughtThere) {
    Tree* door = Add<Tree>(2, 2);
    door->procedure_id = 9;
    door->flags |= kActiveDoorway;
    const std::string site = (dir_.path() / "SITE.SCM").string();
    ASSERT_EQ(SaveScenarioMap(WorldOf(game()), site), 1);
    game().RemoveSprite(door);
    game().FreeRemovedSprites();
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Tree* place = KeptPlace(6, 4, *a);
    ASSERT_TRUE(runner_.Execute("2 setcombatretreatradius { \"doorways told\" print } setdoorwaystatusproc "
                                "{ pop \"" + site + "\" } setterrainspritemapfileproc"));
    ASSERT_TRUE(runner_.Execute(Battle(a, place->id)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    EXPECT_EQ(map().Width(), kWidth) << "the site's map, not the 48 x 48 close-up";
    EXPECT_NE(std::find(game().LevelIds.begin(), game().LevelIds.end(), 9), game().LevelIds.end());
    EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{"\"doorways told\""}));
    uint32_t f = 0;
    ASSERT_TRUE(map().GetLocationFlagsAt(0, 0, &f));
    EXPECT_NE(f & kLocBlocked, 0u) << "outside the round area";
    ASSERT_TRUE(map().GetLocationFlagsAt(kWidth / 2, map().Height() / 2, &f));
    EXPECT_EQ(f & kLocBlocked, 0u);
    EXPECT_FALSE(MapArmies().empty()) << "the battle's armies came onto the site's map";
}

// A place with a level below: each level's holder is kept in its file when the battle begins;
// the level fought keeps who holds it after the battle, the place takes its top level's holder
// from that file (nobody: its keepers fell), and the level below comes back with its army.
// The level below still holds out, so the place is not taken, and its winning procedure A runs.
TEST_F(TacticalBattleTest, APlacesLevelsComeBackFromTheirFilesAfterTheBattle) {
    Army* a = ArmyOf(5, 4, {kPlainType, kPlainType}, 0);
    Tree* place = KeptPlace(6, 4, *a);
    DungeonLevel below;
    below.level_id = 7;
    auto guard = std::make_unique<Army>(kNeutralKeepers);
    guard->AddUnit(NewUnit(*a, kWarriorType));
    below.army = std::move(guard);
    place->levels.push_back(std::move(below));
    const int32_t place_id = place->id;
    ASSERT_TRUE(runner_.Execute("{ pop 0 { \"A\" print } 0 0 0 0 0 } setterrainspritesetupprocproc"));
    ASSERT_TRUE(runner_.Execute(Battle(a, place_id)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    Army* keeper = DeployedFigure(kNeutralKeepers, 0);
    ASSERT_NE(keeper, nullptr);
    keeper->flags |= kArmyDeath;
    runner_.Lines();
    ASSERT_GT(TicksUntilLeave(), 0);
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kScrollingMapScreen);
    Tree* back = FindTree(WorldOf(game()), place_id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{"\"A\""}));
    EXPECT_FALSE(back->IsConquered()) << "the level below holds out";
    EXPECT_EQ(back->occupant, nullptr) << "its keepers fell";
    EXPECT_NE(back->flags & kTreeMultiLevel, 0u) << "the top level was the attacker's at the end";
    ASSERT_EQ(back->levels.size(), 1u);
    EXPECT_EQ(back->levels[0].level_id, 7);
    ASSERT_NE(back->levels[0].army, nullptr);
    EXPECT_EQ(back->levels[0].army->id, place_id);
    std::string left;
    for (int32_t level : {1, 7})
        EXPECT_FALSE(platform::ReadWholeFile(platform::ResolvePath(app_.GetTempFileName(7, level)), &left))
            << "the file of level " << level << " is used once";
}

// A site map that is not there leaves the battle on the world map, which comes back as it was.
TEST_F(TacticalBattleTest, ASiteMapThatDoesNotLoadEndsTheBattleOnTheWorldMap) {
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Tree* place = KeptPlace(6, 4, *a);
    ASSERT_TRUE(runner_.Execute("{ pop \"NOSUCH.SCM\" } setterrainspritemapfileproc"));
    const int32_t a_id = a->id;
    ASSERT_TRUE(runner_.Execute(Battle(a, place->id)));
    DebugCapture debug;
    DeliverAll();
    EXPECT_NE(app_.LocalSelection().view_mode, kCombatScreen);
    EXPECT_EQ(map().Width(), kWidth);
    EXPECT_NE(MapArmy(a_id), nullptr) << "the attacker is still on the world map";
    EXPECT_NE(debug.Text().find("its map did not load"), std::string::npos);
}

// A site map that is damaged, in its map or in its terrain sprites, is refused: the battle
// ends on the world map, which comes back as it was, with the debug lines that say why.
TEST_F(TacticalBattleTest, ADamagedSiteMapIsRefusedAndTheBattleEndsOnTheWorldMap) {
    Add<Tree>(2, 2)->procedure_id = 9;
    const std::string whole_name = (dir_.path() / "WHOLE.SCM").string();
    ASSERT_EQ(SaveScenarioMap(WorldOf(game()), whole_name), 1);
    std::string whole;
    ASSERT_TRUE(platform::ReadWholeFile(whole_name, &whole));
    // Cut in the map block, cut in the terrain sprites, and a sprite of a kind nobody knows.
    std::string unknown = whole;
    RecordWriter map_block;
    map().Save(map_block);
    unknown[4 + map_block.size() + 4] = 99;  // behind the version, the map and the count
    const std::string damaged[] = {whole.substr(0, whole.size() / 2), whole.substr(0, whole.size() - 12), unknown};
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        const std::string site = dir_.Write("SITE.SCM", bytes);
        Army* a = ArmyOf(5, 4, {kPlainType}, 0);
        // The world comes back from its save: only ids are kept across the battle.
        const int32_t place_id = KeptPlace(6, 4, *a)->id;
        const int32_t a_id = a->id, trees = CountTrees();
        ASSERT_TRUE(runner_.Execute("{ pop \"" + site + "\" } setterrainspritemapfileproc"));
        ASSERT_TRUE(runner_.Execute(Battle(a, place_id)));
        DebugCapture debug;
        DeliverAll();
        EXPECT_NE(app_.LocalSelection().view_mode, kCombatScreen);
        EXPECT_EQ(map().Width(), kWidth);
        EXPECT_NE(MapArmy(a_id), nullptr) << "the attacker is still on the world map";
        EXPECT_EQ(CountTrees(), trees);
        EXPECT_NE(debug.Text().find("its map did not load"), std::string::npos) << debug.Text();
        game().RemoveSprite(MapArmy(a_id));
        game().RemoveSprite(FindTree(WorldOf(game()), place_id));
        game().FreeRemovedSprites();
    }
}

// On the combat map a script saves the ground and its terrain sprites as a special map, and
// exchanges the combat map for it later: the ground and the features come back, the figures
// keep their cells. A damaged special map changes nothing and says so, and loads as false;
// loaded whole, a special map replaces every sprite.
TEST_F(TacticalBattleTest, ASpecialMapIsSavedAndTheCombatMapExchangedForIt) {
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kPlainType}, 1);
    ASSERT_TRUE(runner_.Execute(Battle(a, d->id)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    ASSERT_EQ(map().Width(), 48);
    for (int32_t l = 0; l < map().LocationCount(); ++l) map().Cells()[static_cast<size_t>(l)].shade = static_cast<int16_t>(l % 5);
    auto* feature = new Tree();
    feature->tree_type = 1;
    ASSERT_GE(map().AddSprite(feature, map().LocationIndex(3, 3)), 0);
    RecordWriter ground;
    map().Save(ground);
    std::vector<std::pair<int32_t, int32_t>> figures;
    for (Army* x : MapArmies()) figures.emplace_back(x->id, x->location);
    const std::string special = (dir_.path() / "SPECIAL.SCM").string();
    EXPECT_EQ(runner_.RunForIntegers("\"" + special + "\" savespecialmap"), "-1");

    // The ground changes and the feature goes; the exchange brings both back.
    for (MapCell& c : map().Cells()) c.shade = 9;
    game().RemoveSprite(list().NextOfType(nullptr, kSpriteTree));
    game().FreeRemovedSprites();
    EXPECT_EQ(runner_.RunForIntegers("\"" + special + "\" \"NONE.TIL\" changecombatmap"), "");
    game().FreeRemovedSprites();
    RecordWriter now;
    map().Save(now);
    EXPECT_TRUE(now.bytes() == ground.bytes()) << "the special map's ground";
    ASSERT_EQ(CountTrees(), 1);
    EXPECT_EQ(list().NextOfType(nullptr, kSpriteTree)->location, map().LocationIndex(3, 3));
    std::vector<std::pair<int32_t, int32_t>> kept;
    for (Army* x : MapArmies()) kept.emplace_back(x->id, x->location);
    EXPECT_EQ(kept, figures) << "the figures stand where they stood";

    // Damaged, it is refused before anything changes.
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(special, &bytes));
    const std::string cut = dir_.Write("CUT.SCM", bytes.substr(0, bytes.size() - 12));
    for (MapCell& c : map().Cells()) c.shade = 2;
    RecordWriter before;
    map().Save(before);
    DebugCapture debug;
    EXPECT_EQ(runner_.RunForIntegers("\"" + cut + "\" \"NONE.TIL\" changecombatmap"), "");
    RecordWriter after;
    map().Save(after);
    EXPECT_TRUE(after.bytes() == before.bytes());
    EXPECT_EQ(CountTrees(), 1);
    EXPECT_EQ(MapArmies().size(), figures.size());
    EXPECT_NE(debug.Text().find("error loading scenario map"), std::string::npos) << debug.Text();

    // Loaded, a damaged special map answers false; loaded whole, a special map leaves only
    // its own sprites.
    EXPECT_EQ(runner_.RunForIntegers("\"" + cut + "\" loadspecialmap"), "0");
    EXPECT_EQ(runner_.RunForIntegers("\"" + special + "\" loadspecialmap"), "-1");
    EXPECT_TRUE(MapArmies().empty());
    EXPECT_EQ(CountTrees(), 1);
}

// Each kind of battle starts with its own procedure once its combat map stands: a siege with
// the city's, a battle in the open with the open field's, a place's battle with neither; what
// is kept there and is no procedure runs nothing.
struct StartCase {
    const char* name;
    const char* hooks;
    std::vector<std::string> lines;
};

class BattleStartTest : public TacticalBattleTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(BattleStartTest, EachKindOfBattleRunsItsStartProcedureOnTheCombatMap) {
    const StartCase& c = GetParam();
    ASSERT_TRUE(runner_.Execute(c.hooks));
    game().Players[1].flags |= kPlayerActive;
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    int32_t defender = -1;
    const std::string kind = c.name;
    if (kind == "city") {
        auto* city = Add<City>(6, 4);
        city->owner = 1;
        Army* g = ArmyOf(6, 3, {kPlainType}, 1);
        ASSERT_EQ(g->EnterContainer(*city, false), 1);
        defender = city->id;
    } else if (kind == "place") {
        defender = KeptPlace(6, 4, *a)->id;
    } else {
        defender = ArmyOf(6, 4, {kPlainType}, 1)->id;
    }
    runner_.Lines();
    ASSERT_TRUE(runner_.Execute(Battle(a, defender)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    EXPECT_EQ(runner_.Lines(), c.lines);
    EXPECT_EQ(app_.interpreter->Count(), 0);
}

constexpr const char* kBothHooks = "{ \"city\" print lastcombattype print incombat print } setcitycombatproc "
                                   "{ \"open\" print lastcombattype print incombat print } setnormalcombatproc";

INSTANTIATE_TEST_SUITE_P(Kinds, BattleStartTest,
                         ::testing::Values(StartCase{"army", kBothHooks, {"\"open\"", "1", "-1"}},
                                           StartCase{"city", kBothHooks, {"\"city\"", "2", "-1"}},
                                           StartCase{"place", kBothHooks, {}},
                                           StartCase{"not a procedure", "7 setnormalcombatproc \"x\" setcitycombatproc", {}}),
                         [](const ::testing::TestParamInfo<StartCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

// The local player defends: its selection turns to the defending army, whatever it held.
TEST_F(TacticalBattleTest, TheLocalPlayerLooksAtItsOwnSideOfTheBattle) {
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kPlainType}, 1);
    Army* other = ArmyOf(12, 9, {kPlainType}, 1);
    app_.LocalSelection().player = 1;
    app_.LocalSelection().slots[0].sprite_id = other->id;
    const int32_t d_id = d->id;
    ASSERT_TRUE(runner_.Execute(Battle(a, d_id)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    EXPECT_EQ(app_.LocalSelection().slots[0].sprite_id, d_id);
    EXPECT_EQ(app_.LocalSelection().CountFilled(), 1);
}

// A result file that is not there: the outcome says so and the world keeps its armies.
TEST_F(TacticalBattleTest, WithoutAResultFileTheWorldKeepsItsArmies) {
    DebugCapture debug;
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kPlainType}, 1);
    const int32_t a_id = a->id, d_id = d->id;
    EndCombatMessage e;
    e.attacker = a_id;
    e.object = d_id;
    e.flags = 1;
    network_.posted.push_back(Encode(e));
    DeliverAll();
    EXPECT_NE(debug.Text().find("failed to open combat sprite file"), std::string::npos) << debug.Text();
    ASSERT_NE(MapArmy(a_id), nullptr);
    ASSERT_NE(MapArmy(d_id), nullptr);
    EXPECT_EQ(MapArmy(a_id)->unit_count, 1);
}

// The cells that carry a side's retreat flag, as columns and rows.
struct Area {
    int32_t cells = 0, x0 = 99, x1 = -1, y0 = 99, y1 = -1;
};

class RetreatAreaTest : public TacticalBattleTest {
protected:
    RetreatAreaTest() {
        // Grassland: the battle is fought on land, where the sides' units move.
        for (int32_t l = 0; l < map().LocationCount(); ++l)
            map().Cells()[static_cast<size_t>(l)].tile = static_cast<int16_t>(tw::PlainVariant(tw::kGrass, 0));
    }
    Area AreaOf(uint32_t flag) {
        Area a;
        for (int32_t l = 0; l < map().LocationCount(); ++l) {
            uint32_t f = 0;
            if (!map().GetLocationFlags(l, &f) || !(f & flag)) continue;
            const int32_t x = l % map().Width(), y = l / map().Width();
            ++a.cells;
            a.x0 = std::min(a.x0, x), a.x1 = std::max(a.x1, x), a.y0 = std::min(a.y0, y), a.y1 = std::max(a.y1, y);
        }
        return a;
    }
    std::vector<int32_t> FleeMarks() {
        std::vector<int32_t> at;
        for (int32_t id = list().NextIdOfType(-1, kSpriteFleeMark); id >= 0; id = list().NextIdOfType(id, kSpriteFleeMark))
            at.push_back(list().GetSprite(id)->location);
        return at;
    }
    bool Blocked(int32_t x, int32_t y) {
        uint32_t f = 0;
        return map().GetLocationFlagsAt(x, y, &f) && (f & kLocBlocked);
    }
    // A battle in the open on the combat map, the attacker facing south (4) as it stood
    // before the battle.
    void StartBattle() {
        Army* a = ArmyOf(5, 4, {kPlainType, kPlainType}, 0);
        Army* d = ArmyOf(6, 4, {kPlainType}, 1);
        a->SetArmyFacing(4);
        ASSERT_TRUE(runner_.Execute(Battle(a, d->id)));
        DeliverAll();
        ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
        ASSERT_EQ(Fixed(-4)->facing, 4);
    }
};

// The retreat areas of both sides lie west of the round area (the attacker's facing 4), their
// flee marks at the areas' centres; a figure told to flee heads for the nearest cell of its
// side's area, on every computer the same.
TEST_F(RetreatAreaTest, ABattleMarksWhereEachSideFleesToAndAFleeOrderGoesThere) {
    StartBattle();
    const int32_t w = map().Width();
    ASSERT_EQ(w, 48);
    // Columns 0 .. 24 - 18, rows 24 - 3 .. 24 + 3.
    for (uint32_t flag : {kLocRetreatAttacker, kLocRetreatDefender}) {
        const Area area = AreaOf(flag);
        EXPECT_EQ(area.cells, 7 * 7);
        EXPECT_EQ(area.x0, 0);
        EXPECT_EQ(area.x1, 6);
        EXPECT_EQ(area.y0, 21);
        EXPECT_EQ(area.y1, 27);
    }
    EXPECT_EQ(FleeMarks(), (std::vector<int32_t>{3 + w * 24, 4 + w * 24})) << "the defender's one cell on";

    Army* figure = DeployedFigure(0, 0);
    ASSERT_NE(figure, nullptr);
    const int32_t x = figure->location % w, y = figure->location / w;
    const int32_t nearest = std::clamp(x, 0, 6) + w * std::clamp(y, 21, 27);
    ASSERT_EQ(OrderFlee(game(), figure->id), 1);
    ASSERT_EQ(GetPendingOrder(*figure).code, kOrderFlee);
    EXPECT_EQ(GetPendingOrder(*figure).target, nearest);
    combat_->SendPendingOrders(game());
    ASSERT_EQ(network_.posted.size(), 1u);
    EXPECT_EQ(network_.posted[0].type(), BATCH_ORDERS) << "the order waits for the tick's batch";
    for (const MessageHandlerEntry<Game>& row : OrderMessageHandlers()) {
        if (row.type == BATCH_ORDERS) {
            EXPECT_TRUE(row.handle(game(), network_.posted[0]));
        }
    }
    EXPECT_EQ(figure->order.code, kOrderFlee);
    EXPECT_EQ(figure->destination, nearest);
}

// The round area of the battle is the retreat radius the scripts set: the ground outside it is
// blocked, and the retreat areas lie at its edge.
TEST_F(RetreatAreaTest, TheRoundAreaOfTheBattleIsTheRetreatRadius) {
    ASSERT_TRUE(runner_.Execute("10 setcombatretreatradius"));
    StartBattle();
    EXPECT_FALSE(Blocked(24 + 10, 24));
    EXPECT_TRUE(Blocked(24 + 11, 24));
    EXPECT_FALSE(Blocked(24 - 6, 24 + 8)) << "36 + 64 is 100";
    EXPECT_TRUE(Blocked(24 - 7, 24 + 8));
    const Area area = AreaOf(kLocRetreatAttacker);
    EXPECT_EQ(area.x1, 24 - 10);
    EXPECT_EQ(area.x1 - area.x0 + 1, 15);
    EXPECT_EQ(area.y1 - area.y0 + 1, 7);
    // The mark of a cell that holds a sprite goes to the nearest free cell, one the area
    // marks already.
    int32_t free_cells = 0;
    for (int32_t y = area.y0; y <= area.y1; ++y)
        for (int32_t x = area.x0; x <= area.x1; ++x) free_cells += map().ChainHead(x + map().Width() * y) == nullptr;
    EXPECT_LT(free_cells, 15 * 7);
    EXPECT_EQ(area.cells, free_cells);
}

}  // namespace
}  // namespace qorse::testing
