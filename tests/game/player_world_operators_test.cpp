// The operators that read the players' armies, cities and temples (upkeep, income, counts,
// disbanding, keep levels, faith control), the drawing settings of the player records, the
// App's map lookups, scroll, black buffers and low-memory warning, and the quest and movie
// hooks; on a world the test describes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/app.h"
#include "game/game_core_operators.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "support/null_world.h"
#include "support/operator_tables.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

// Runs script text against player and App operators and compares what they leave on the stack,
// with an in-memory world in place of a real map. Each test fills the world's maps or the player
// records by hand and passes text to the interpreter the App owns. The operators query the world
// through its virtual calls, and the runner turns the remaining stack and the error lines into one
// string. World, players, display and selection last for a whole test, so later runs build on
// earlier ones and their order matters.
constexpr int32_t F = 256;  // one whole unit in 24.8

struct TestUnit {
    bool leader = false;
    // Slot 0 is FOOD, 2 is GOLD and 3 is CRYSTALS, in 24.8: a cost of 1.25 is written -F - F / 4,
    // which is -320.
    std::array<int32_t, kResourceCount> upkeep{};  // negative for a cost
};

struct TestArmy {
    int32_t owner = -1;
    bool prisoner = false;
    std::vector<TestUnit> units;
};

// Armies, cities and temples by id; every upkeep asked for is counted.
class TestWorld : public testing::NullWorld {
public:
    // Adds to the sums the caller passes in instead of replacing them. The player must be an index
    // from 0 to kPlayerCount - 1.
    void AddOwnedResourceDeltas(int32_t player, int32_t* sums) override {
        for (size_t r = 0; r < kResourceCount; ++r) sums[r] += deltas[static_cast<size_t>(player)][r];
    }
    void UpdateScreenPositions() override { ++repositioned; }

    // Finds the smallest id above the given one, so a walk that starts at -1 and feeds each answer
    // back visits the armies in ascending order. Ids must not be negative, because -1 marks the
    // end.
    int32_t NextArmyId(int32_t after) override {
        auto it = armies.upper_bound(after);
        return it == armies.end() ? -1 : it->first;
    }
    // An unknown id gives false and leaves the facts untouched; sprite 99 in the selection test is
    // such an id.
    bool GetArmyFacts(int32_t id, ArmyFacts* f) override {
        auto it = armies.find(id);
        if (it == armies.end()) return false;
        f->owner = it->second.owner;
        f->prisoner = it->second.prisoner;
        f->unit_count = static_cast<int32_t>(it->second.units.size());
        return true;
    }
    bool IsLeaderUnit(int32_t id, int32_t u) override { return Unit(id, u) && Unit(id, u)->leader; }
    // For a missing army or unit the five amounts stay as the caller set them.
    void GetUnitMaintenance(int32_t id, int32_t u, int32_t* five) override {
        ++upkeep_runs;
        if (const TestUnit* t = Unit(id, u))
            for (size_t r = 0; r < kResourceCount; ++r) five[r] = t->upkeep[r];
    }
    // Bit u of the mask stands for unit u as numbered before the call. The army must exist, since
    // at() throws otherwise.
    void RemoveUnits(int32_t id, uint32_t mask) override {
        removed.emplace_back(id, mask);
        auto& units = armies.at(id).units;
        // Goes from the last unit down because erasing shifts the later units forward. With five
        // units and mask 0x14 it drops unit 4, then unit 2; going upward, old unit 4 would have
        // moved to index 3 and been missed.
        for (int32_t u = static_cast<int32_t>(units.size()) - 1; u >= 0; --u)
            if (mask & (1u << u)) units.erase(units.begin() + u);
    }
    int32_t NextCityId(int32_t after) override {
        auto it = cities.upper_bound(after);
        return it == cities.end() ? -1 : it->first;
    }
    bool GetCityFacts(int32_t id, CityFacts* f) override {
        auto it = cities.find(id);
        if (it == cities.end()) return false;
        *f = it->second;
        return true;
    }
    // The map is walked in id order, so the temple with the lowest id wins. The owner is written
    // only when a temple matches.
    int32_t FirstTempleOf(int32_t faith, int32_t* owner) override {
        for (const auto& [id, t] : temples)
            if (t.first == faith) {
                *owner = t.second;
                return id;
            }
        return -1;
    }
    int32_t SpriteIdAtCell(int32_t x, int32_t y, int32_t type) override {
        auto it = cells.find({x, y, type});
        return it == cells.end() ? -1 : it->second;
    }

    // The pointer leads into the army's vector, so it must not be kept across RemoveUnits. A
    // missing army or an index out of range gives null.
    const TestUnit* Unit(int32_t id, int32_t u) const {
        auto it = armies.find(id);
        if (it == armies.end() || u < 0 || u >= static_cast<int32_t>(it->second.units.size())) return nullptr;
        return &it->second.units[static_cast<size_t>(u)];
    }

    std::map<int32_t, TestArmy> armies;
    std::map<int32_t, CityFacts> cities;
    std::map<int32_t, std::pair<int32_t, int32_t>> temples;  // id -> faith, owner
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> cells;
    std::array<std::array<int32_t, kResourceCount>, kPlayerCount> deltas{};
    std::vector<std::pair<int32_t, uint32_t>> removed;
    int upkeep_runs = 0;
    int repositioned = 0;
};

// Fills, copies and scrolls go into one string, so a test can compare the order of the calls as
// well as their arguments. The offset is remembered, which lets consecutive scrolls add up.
class TestDisplay : public DisplayService {
public:
    bool Init(platform::WindowHandle, bool) override { return true; }
    void Present() override {}
    void FlushDirtyRects() override {}
    void Release() override {}
    void FillBackBuffer(uint32_t c) override { steps += "back" + std::to_string(c) + " "; }
    void FillRenderBuffer(uint32_t c) override { steps += "render" + std::to_string(c) + " "; }
    void CopyBackToScreen() override { steps += "screen "; }
    void GetMapViewOffset(int32_t* x, int32_t* y) override {
        *x = ox;
        *y = oy;
    }
    void SetMapViewOffset(int32_t x, int32_t y) override {
        ox = x;
        oy = y;
        steps += "scroll ";
    }
    std::string steps;
    int32_t ox = 0, oy = 0;
};

class PlayerWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseTestClock(true);
        app = std::make_unique<App>();
        auto w = std::make_unique<TestWorld>();
        // Taken before the world moves into the game, which owns it from then on; the pointer is
        // good until app is reset.
        world = w.get();
        GameParts parts;
        parts.world = std::move(w);
        app->game.Attach(std::move(parts));
        ops = testing::OperatorsOf(
            {GameCoreOperators(), HookOperators(), ServiceOperators(), PlayerOperators(), PlayerEconomyOperators()});
        // The interpreter has to be adopted before the runner attaches, because in() dereferences
        // it.
        app->AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
        runner_.Attach(in());
        app->services.display = &display;
        app->game.NewGame(3);
        app->LocalSelection().view_mode = kScrollingMapScreen;
    }
    // The App goes first, while the display it points to still exists and the test clock is still
    // on.
    void TearDown() override {
        app.reset();
        platform::UseTestClock(false);
    }
    Interpreter& in() { return *app->interpreter; }
    Game& game() { return app->game; }

    // Runs the text on an empty stack: the integers it leaves (bottom first) and then, after
    // " | ", the error lines it wrote.
    std::string Run(std::string_view text) { return runner_.RunForIntegers(text); }

    struct Case {
        const char* text;
        const char* result;
    };
    // Cases run in order on the same game, so one case can read what an earlier one set. A failed
    // case does not stop the rest.
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }

    // Player 1: an army of a leader, a unit costing 1.25 GOLD and 1 FOOD, and a unit costing
    // 1.25 GOLD and 0.5 CRYSTALS; a prisoner army and a foreign army that both cost much.
    void ArmiesOfPlayerOne() {
        // The order of the units fixes their mask bits: the leader is bit 0, the FOOD unit bit 1,
        // the CRYSTALS unit bit 2. The costs of 9 stand out in a total if a leader, prisoner or
        // foreign army is counted by mistake.
        world->armies[10] = {1, false, {{true, {-9 * F, 0, -9 * F, 0, 0}},
                                        {false, {-F, 0, -F - F / 4, 0, 0}},
                                        {false, {0, 0, -F - F / 4, -F / 2, 0}}}};
        world->armies[11] = {1, true, {{false, {-9 * F, 0, -9 * F, -9 * F, 0}}}};
        world->armies[12] = {2, false, {{false, {-9 * F, 0, -9 * F, -9 * F, 0}}}};
    }

    testing::TempFolder dir_{"player_world"};
    testing::ScriptRunner runner_{dir_ / "errors.log"};
    TestDisplay display;
    TestWorld* world = nullptr;
    std::vector<OperatorEntry> ops;
    std::unique_ptr<App> app;
};

TEST_F(PlayerWorldTest, IncomeAndUpkeepOfAPlayersArmies) {
    ArmiesOfPlayerOne();
    // The map objects' deltas hold the upkeep; its integer part is added back for the income.
    world->deltas[1] = {F, 0, 3 * F, -2 * F, 0};
    // GOLD: the delta 3 minus the cost -3 gives an income of 6. CRYSTALS: -0.5 reports as -1, and
    // -2 minus -1 is still negative, hence 0. Prisoners are left out of the upkeep but not of the
    // counts: player 1 has 2 parties and 3 + 1 units.
    Check({
        // ci ce fi fe gi ge: a 2.5 GOLD cost reports -3, its integer part; a negative income is 0.
        {"1 getincomeexpense", "0 -1 2 -1 6 -3"},
        {"0 getincomeexpense", "0 0 0 0 0 0"},
        {"16 getincomeexpense", ""},
        {"\"one\" getincomeexpense", " | getincomeexpense : Invalid Operand Type"},
        {"1 numparties 1 numunits 2 numparties 0 numunits", "2 4 1 0"},
        {"16 numparties 16 numunits 16 numinitiates",
         " | numparties : No such player | numunits : No such player | numinitiates : No such player"},
    });
}

TEST_F(PlayerWorldTest, TheSelectedArmysUpkeepWhateverPlayerIsNamed) {
    ArmiesOfPlayerOne();
    Check({{"5 0 currentunitsexpense", "0 0 0"}});  // nothing selected
    app->LocalSelection().slots[0].sprite_id = 99;  // gone: passed over
    app->LocalSelection().slots[1].sprite_id = 10;
    // The results are CRYSTALS, FOOD and GOLD. Mask 0 takes the whole army, and costs are summed
    // before rounding down: 1.25 + 1.25 GOLD gives -3, while rounding each unit first would give
    // -4.
    Check({
        {"5 0 currentunitsexpense", "-1 -1 -3"},
        {"5 2 currentunitsexpense", "0 -1 -2"},  // unit 1 only
        {"5 5 currentunitsexpense", "-1 0 -2"},  // the leader (unit 0) never counts
        {"16 0 currentunitsexpense", ""},
    });
    app->LocalSelection().slots[1].sprite_id = 11;  // a prisoner costs nothing
    Check({{"5 0 currentunitsexpense", "0 0 0"}});
}

// With no deltas the prediction starts at -2 GOLD and 1 FOOD. Unit 2 brings GOLD to -0.5 and unit
// 4 to 0.5, where the search stops before army 11. Both units leave in one call with mask 0x14,
// bits 2 and 4.
TEST_F(PlayerWorldTest, RepossessionDisbandsUntilThePredictionIsCovered) {
    Player& p = game().Players[1];
    p.stocks[kGold] = -2 * F;
    p.stocks[kFood] = F;
    p.flags |= kPlayerPredictionStale;
    world->armies[10] = {1, false, {{true, {0, 0, -5 * F, 0, 0}},              // a leader: never
                                    {false, {0, -5 * F, 0, 0, -5 * F}},        // FAME and INITIATES only
                                    {false, {0, 0, -F - F / 2, 0, 0}},         // 1.5 GOLD
                                    {false, {-F / 2, 0, 0, 0, 0}},             // FOOD, which is covered
                                    {false, {-2 * F, 0, -F, 0, 0}}}};          // 1 GOLD: enough
    world->armies[11] = {1, false, {{false, {0, 0, -F, 0, 0}}}};
    Check({{"1 repoman", ""}});
    ASSERT_EQ(world->removed.size(), 1u);
    EXPECT_EQ(world->removed[0], (std::pair<int32_t, uint32_t>{10, 0x14}));
    EXPECT_EQ(world->armies[11].units.size(), 1u);
    EXPECT_EQ(p.predicted_stocks[kGold], F / 2);
    EXPECT_EQ(p.predicted_stocks[kFood], 3 * F) << "the FOOD of a marked unit is raised too";
    EXPECT_EQ(p.flags & kPlayerPredictionStale, 0u);

    world->removed.clear();
    p.flags |= kPlayerPredictionStale;
    // A prediction of exactly zero is no shortage.
    p.stocks[kGold] = 0;
    p.stocks[kFood] = 0;
    Check({{"1 repoman", ""}, {"16 repoman", " | repoman : No such player"}});
    EXPECT_TRUE(world->removed.empty()) << "nothing to cover";
}

// The initiates are 3 + 0 + 7 + 1 = 11. Controlling a faith takes both its temple and its first
// city: faith 7 has a city but no temple, so it has no controller, and neither has faith 6, whose
// two owners differ.
TEST_F(PlayerWorldTest, InitiatesKeepLevelsAndFaithControl) {
    game().Players[1].faith = 5;
    world->cities[20] = {1, 2, 2, 3};
    world->cities[21] = {1, 3, 4, 0};
    world->cities[22] = {1, 5, 4, 7};  // the same level in the player's own faith
    world->cities[23] = {1, 7, 4, 1};  // the same level in another faith
    world->cities[24] = {2, 6, 9, 5};
    world->temples[30] = {2, 1};
    world->temples[31] = {6, 1};  // faith 6's first city belongs to player 2
    Check({
        {"1 numinitiates 1 playerhighestkeeplevel 0 playerhighestkeeplevel", "11 4 -1"},
        {"2 controlleroffaith 6 controlleroffaith 7 controlleroffaith", "1 -1 -1"},
        {"1 2 controlsfaith? 2 2 controlsfaith? 16 2 controlsfaith?", "-1 0 | controlsfaith? : No such player"},
    });
    // Cities 21, 22 and 23 tie at level 4; the one of the player's own faith wins, though it is
    // neither the first nor the last of them.
    int32_t city = 0;
    EXPECT_EQ(game().GetHighestKeepLevel(1, &city), 4);
    EXPECT_EQ(city, 22);
}

TEST_F(PlayerWorldTest, IndicatorColourAuraBarsGroupNumbersAndContacts) {
    game().Players[1].AddContact(3);
    game().Players[1].AddContact(3);
    Check({
        {"1 255 128 8 setplayerindicatorcolor 1 getplayerindicatorcolor", "248 128 8"},
        {"1 300 -5 7.9 setplayerindicatorcolor 1 getplayerindicatorcolor", "248 0 0"},
        {"1 5 9 setplayerindicatoraura 1 getplayerindicatoraura", "5 9"},
        {"1 -1 7 setplayerindicatoraura 1 getplayerindicatoraura", "-1 9"},
        {"16 getplayerindicatoraura", " | getplayerindicatoraura : No such player"},
        {"1 4 5 setplayerbars 2 11 setplayergroupnumberobject", ""},
        {"16 4 5 setplayerbars", " | setplayerbars : setplayerbars - no such player"},
        {"1 3 getplayernumbercontact 1 16 getplayernumbercontact 3 1 getplayernumbercontact", "2 0 0"},
        {"16 3 getplayernumbercontact", " | getplayernumbercontact : No such player"},
    });
    const Player& p = game().Players[1];
    // The colour is kept in 16 bits, 5 of them for red, so 255 reads back as 248. The last values
    // set were 300, -5 and 7.9: red is capped at 255, green raised to 0, and blue 7 is lost with
    // the low three bits.
    EXPECT_EQ(p.indicator_colour, 0xF800);
    EXPECT_EQ(p.aura.action, 3);
    EXPECT_EQ(p.first_bar, 4);
    EXPECT_EQ(p.second_bar, 5);
    EXPECT_EQ(game().Players[2].group_number_object, 11);
    game().NewGame(3);
    EXPECT_EQ(game().Players[1].GetContactCount(3), 0) << "a new game resets the relations";

    // The script's text object shows what the army drawing writes into the buffer.
    in().ClearStack();
    runner_.Execute("getplayergroupnumberbuffer");
    ASSERT_EQ(in().Count(), 1);
    EXPECT_EQ(in().StringText(in().Peek()), "");
    // Changes the buffer after the object was pushed; the same object then reads differently, so
    // it refers to the buffer and holds no copy.
    game().GroupNumberBuffer[0] = '7';
    EXPECT_EQ(in().StringText(in().Peek()), "7");
}

// The third key picks the kind of object: 3 for cityat, 0 for armyat, 1 for terrainspriteat, 4 for
// spelleffectat. An empty cell gives -1, and the coordinate 4.7 counts as 4.
TEST_F(PlayerWorldTest, MapObjectsAtACell) {
    world->cells[{4, 5, 3}] = 40;
    world->cells[{4, 5, 0}] = 41;
    world->cells[{4, 5, 1}] = 42;
    world->cells[{4, 5, 4}] = 43;
    Check({
        {"4 5 cityat 4 5 armyat 4 5 terrainspriteat 4 5 spelleffectat", "40 41 42 43"},
        {"4 6 cityat 4.7 5 cityat", "-1 40"},
        {"\"x\" 5 cityat", " | cityat : Invalid Operand Type"},
    });
}

// Each row starts from the offset the previous one left. Directions 3 and 1 raise and lower x
// within 2880 either way, 0 and 2 do the same for y within 1520. Direction 0 checks only the upper
// edge, so a huge negative amount passes the lower one and stops at INT32_MIN instead of wrapping.
TEST_F(PlayerWorldTest, ArrowScrollStopsAtTheWorldsEdges) {
    struct ScrollCase {
        int32_t direction, amount, x, y;
    } cases[] = {
        {3, 5000, 2880, 0}, {1, 100, 2780, 0}, {1, 2147483647, -2880, 0},
        {0, 2000, -2880, 1520}, {2, 4000, -2880, -1520}, {7, 50, -2880, -1520},
        {0, -2147483647, -2880, INT32_MIN}, {0, -10, -2880, INT32_MIN},  // one side only
    };
    for (const ScrollCase& c : cases) {
        EXPECT_EQ(Run(std::to_string(c.direction) + " " + std::to_string(c.amount) + " arrow_scroll"), "");
        EXPECT_EQ(display.ox, c.x) << c.direction << " " << c.amount;
        EXPECT_EQ(display.oy, c.y) << c.direction << " " << c.amount;
    }
    // One update per row, even for direction 7 and the last row, which move nothing.
    EXPECT_EQ(world->repositioned, 8);
    // The amount is taken first; when it is wrong, the direction stays on the stack.
    EXPECT_EQ(Run("3 \"far\" arrow_scroll"), "3 | arrow_scroll : Invalid Operand Type");
}

// Blacking the back buffer also copies it to the screen; blacking the render buffer does not.
TEST_F(PlayerWorldTest, BlackBuffersOnlyWhileTheWindowIsActive) {
    Check({{"blackrenderbuffer blackbackbuffer", ""}});
    EXPECT_EQ(display.steps, "render0 back0 screen ");
    display.steps.clear();
    app->WindowActive = 0;
    Check({{"blackrenderbuffer blackbackbuffer", ""}});
    EXPECT_EQ(display.steps, "");
}

// Outside the test because the lambda that reads it captures nothing.
int64_t g_available = 0;

// The limit itself brings no box: 99999999 bytes warns, 100000000 does not. The size is shown in
// whole millions, rounded down, hence 99.
TEST_F(PlayerWorldTest, TheLowMemoryWarningBelowOneHundredMillionBytes) {
    app->AvailableMemory = [] { return g_available; };
    g_available = 99999999;
    Check({{"\"Memory\" \"Only\" \"MB left\" getmemorystats", ""}});
    EXPECT_EQ(platform::LastMessageBoxCaption(), "Memory");
    EXPECT_EQ(platform::LastMessageBoxText(), "Only 99 MB left");
    g_available = 100000000;
    Check({{"\"Other\" \"a\" \"b\" getmemorystats", ""}});
    EXPECT_EQ(platform::LastMessageBoxCaption(), "Memory") << "no box";
    // A missing or wrong operand counts as an empty text.
    g_available = 5000000;
    // Operands come off the top: "x" is the closing text, 7 is refused as the opening text, and
    // the caption is missing. The box still appears, with the two gaps empty.
    Check({{"7 \"x\" getmemorystats",
            " | getmemorystats : Invalid Operand Type | getmemorystats : Operand Stack Underflow"}});
    EXPECT_EQ(platform::LastMessageBoxText(), " 5 x");
    EXPECT_EQ(platform::LastMessageBoxCaption(), "");
}

// The callback's argument is pushed before its procedure runs, so 4 and { 10 add } leave 14 above
// the 1 from the quest reset. The call with -1 leaves nothing, which the count of 2 confirms.
TEST_F(PlayerWorldTest, QuestResetAndMovieEndProcedures) {
    game().RunQuestResetProc();  // empty: nothing
    app->RunVideoShutdownCallback(4);
    EXPECT_EQ(in().Count(), 0) << "an empty slot takes no argument";
    Check({{"{ 1 } setquestresetproc { 10 add } video_shutdown_callback", ""}});
    game().RunQuestResetProc();
    app->RunVideoShutdownCallback(4);
    app->RunVideoShutdownCallback(-1);
    ASSERT_EQ(in().Count(), 2);
    EXPECT_EQ(in().Peek(0).value, 14u);
    EXPECT_EQ(in().Peek(1).value, 1u);
}

}  // namespace
}  // namespace qorse
