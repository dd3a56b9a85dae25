// An army following its path: the terrain's costs paid in movement points, running out of
// points on the way and going on at the next turn start, the blocking rules and side-steps
// around other armies, the move and discover alarms of each step, and the ticks a step
// takes.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_messages.h"
#include "path_fixture.h"
#include "support/recording_network.h"

namespace qorse::testing {
namespace {

// Armies are given a path directly, without a path search, and the clock and the sprite list are
// then ticked by hand while each change of cell is written down as text to compare. Most tests
// paint a small terrain and read the points, flags and path left over once the army has stopped.
// The alarm tests build a smaller world of their own, in which a recorder takes the computer
// players' place and can remove an army in the middle of its step. Directions count clockwise from
// north, and the odd ones here are diagonals.
constexpr uint8_t N = 0, NE = 1, E = 2, SE = 3, S = 4, W = 6;

class ArmyMovementTest : public PathTest {
protected:
    ArmyMovementTest() {
        // These are the points a walker has again after a turn start. Both players are run by the
        // computer unless a test says otherwise, because a person's army is paused at its turn
        // start.
        armies_->unit_types.Get(kWalker)->max_mps = 5;
        for (int p : {0, 1}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive | kPlayerComputer;
    }

    // A walker with its points for the turn and a path of the directions, marked moving as
    // MOVE_ARMY leaves it.
    Army* Walker(int32_t x, int32_t y, const std::vector<uint8_t>& steps, int32_t points = 20, int32_t owner = 0,
                 uint32_t move_flags = 0) {
        Army* a = AddMover(x, y, kWalker, owner);
        a->units[0].movement_points = points;
        a->units[0].hit_points = 1;
        a->destination = a->location;
        // The destination is found by walking the same directions, so it agrees with the path: {E,
        // SE, E} from 0,0 goes over 1,0 and 2,1 to 3,1.
        for (uint8_t d : steps) a->destination = map().Neighbour(a->destination, d);
        // Without steps the army gets neither a path nor the moving flag and simply stands, which
        // is how the tests place obstacles.
        if (!steps.empty()) {
            EXPECT_TRUE(a->SetPath(steps));
            a->flags |= kArmyMoving | move_flags;
        }
        return a;
    }
    std::string Cell(int32_t location) const {
        // Cells are numbered row by row: on a map 8 wide, location 12 is 12 % 8 = 4 and 12 / 8 =
        // 1, written "4,1".
        return std::to_string(location % width_) + "," + std::to_string(location / width_);
    }
    // Ticks the sprite list n times and gives, for each army, the cells it stepped onto as
    // "x,y x,y ..." (with `ticks`, "tick:x,y").
    std::vector<std::string> TrackAll(const std::vector<Army*>& armies, int n = 30, bool ticks = false) {
        std::vector<std::string> out(armies.size());
        std::vector<int32_t> last;
        for (Army* a : armies) last.push_back(a->location);
        for (int i = 1; i <= n; ++i) {
            // The counter moves before the list is ticked, so every tick sees a new time.
            ++game().TickCounter;
            list().Tick(0);
            for (size_t k = 0; k < armies.size(); ++k) {
                // Positions are compared once the whole list has ticked, so a tick adds at most
                // one cell for each army, and an army that waits adds nothing.
                if (armies[k]->location == last[k]) continue;
                last[k] = armies[k]->location;
                if (!out[k].empty()) out[k] += ' ';
                if (ticks) out[k] += std::to_string(i) + ":";
                out[k] += Cell(last[k]);
            }
        }
        return out;
    }
    // Tick numbers start again at 1 with each call, although the game's own counter runs on.
    std::string Track(Army* a, int n = 30, bool ticks = false) { return TrackAll({a}, n, ticks)[0]; }
    void BeginTurnOf(int32_t player) {
        // The current player is set first, so that it already agrees with the player whose turn is
        // begun.
        game().CurrentPlayer = player;
        world_->BeginTurnOf(player);
    }
};

// Plain costs 1, hill 3, forest 2; the path east from 0,1 costs 3 + 2 + 1 + 1 + 1 = 8.
TEST_F(ArmyMovementTest, StepsPayTheTerrainTheyEnterUntilThePointsRunOut) {
    struct Row {
        const char* name;
        int32_t points;
        uint32_t move_flags;
        const char* cells;
        int32_t left;
        bool as_far_as_possible;
        int32_t path_left;  // steps still held
        const char* destination;
    };
    // With 7 points the army pays 3, 2, 1 and 1, stands on 4,1 with 0 and lacks the 1 for 5,1. An
    // ordinary move then drops the rest of its path and makes the cell it stands on its
    // destination, while a long move keeps both. With 2 points the hill's 3 cannot be paid, and
    // the 2 are not spent.
    const Row rows[] = {
        {"exactly enough", 8, 0, "1,1 2,1 3,1 4,1 5,1", 0, false, 0, "5,1"},
        {"more than enough", 11, 0, "1,1 2,1 3,1 4,1 5,1", 3, false, 0, "5,1"},
        {"one point short: the army stops", 7, 0, "1,1 2,1 3,1 4,1", 0, true, 0, "4,1"},
        {"one point short on a long move: the path is kept", 7, kArmyLongMove, "1,1 2,1 3,1 4,1", 0, true, 1, "5,1"},
        {"too few for the hill", 2, 0, "", 2, true, 0, "0,1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Paint({
            "........",
            ".hf.....",
            "........",
        });
        Army* a = Walker(0, 1, {E, E, E, E, E}, row.points, 0, row.move_flags);
        EXPECT_EQ(Track(a), row.cells);
        EXPECT_EQ(a->GetMovePointsLeft(), row.left);
        EXPECT_EQ((a->flags & kArmyMovedAsFarAsPossible) != 0, row.as_far_as_possible);
        EXPECT_EQ(static_cast<int32_t>(a->PathSteps().size()), row.path_left);
        EXPECT_EQ(Cell(a->destination), row.destination);
        EXPECT_EQ(a->action, kArmyActionStand);
        if (row.path_left == 0) {
            EXPECT_FALSE(a->flags & kArmyMoving);
        }
    }
}

TEST_F(ArmyMovementTest, ALongMoveGoesOnAtTheNextTurnStartAndAPersonsArmyWaitsToBeResumed) {
    for (bool person : {false, true}) {
        SCOPED_TRACE(person ? "a person's army" : "a computer player's army");
        Paint({
            "........",
            ".hf.....",
        });
        // This flag alone makes the difference between the two passes.
        if (person) game().Players[0].flags &= ~kPlayerComputer;
        Army* a = Walker(0, 1, {E, E, E, E, E}, 7, 0, kArmyLongMove);
        EXPECT_EQ(Track(a), "1,1 2,1 3,1 4,1");
        // The path is still held, but with 0 points further ticks do not move the army.
        EXPECT_EQ(Track(a), "") << "no points left this turn";

        BeginTurnOf(0);
        // The turn start sets the points to the type's 5, and the last step over plain ground
        // leaves 4.
        EXPECT_EQ(a->GetMovePointsLeft(), 5);
        EXPECT_FALSE(a->flags & kArmyMovedAsFarAsPossible);
        EXPECT_EQ((a->flags & kArmyPaused) != 0, person);
        if (person) {
            EXPECT_EQ(Track(a), "") << "paused until resumed";
            // Lifting the pause is enough to go on, since the path and the moving flag were kept.
            a->flags &= ~kArmyPaused;
        }
        EXPECT_EQ(Track(a), "5,1");
        EXPECT_EQ(a->GetMovePointsLeft(), 4);
        EXPECT_TRUE(a->flags & kArmyReachedDestination);
        EXPECT_FALSE(a->flags & kArmyMoving);
        game().Players[0].flags |= kPlayerComputer;
    }
}

TEST_F(ArmyMovementTest, ArmiesInTheWayAreSteppedAroundWaitedForOrEndTheMove) {
    struct Blocker {
        int32_t x, y, owner;
        std::vector<uint8_t> steps;
    };
    struct Row {
        const char* name;
        int32_t x, y;
        std::vector<uint8_t> steps;
        std::vector<Blocker> others;
        const char* cells;  // the mover's, with the tick of each step
        int32_t points_left;  // of 20, every cell plain
        uint32_t flags;       // of CONFUSED, MOVING and DECISION_PENDING afterwards
    };
    // Left is meant from the direction of travel, so an army going east passes on the north side.
    // The detour replaces two straight steps by two diagonal ones, over 3,2 to 4,3, and rejoins
    // the path. Four plain cells cost 4 either way, which leaves 16 of 20. The first step comes at
    // tick 2, because the first tick only shows a new army.
    const Row rows[] = {
        {"an own army standing in the way: round it on the left", 1, 3, {E, E, E, E}, {{3, 3, 0, {}}},
         "2:2,3 3:3,2 4:4,3 5:5,3", 16, 0},
        {"another player's army in the way", 1, 3, {E, E, E, E}, {{3, 3, 1, {}}}, "2:2,3 3:3,2 4:4,3 5:5,3", 16, 0},
        {"the left taken: round it on the right", 1, 3, {E, E, E, E}, {{3, 3, 0, {}}, {3, 2, 0, {}}},
         "2:2,3 3:3,4 4:4,3 5:5,3", 16, 0},
        {"both sides taken on a straight step: confused, the points given back", 2, 3, {E, E, E},
         {{3, 3, 0, {}}, {3, 2, 0, {}}, {3, 4, 0, {}}}, "", 20, kArmyConfused},
        {"both sides taken on a diagonal step: no detour, not confused", 2, 2, {SE, SE, SE},
         {{3, 3, 0, {}}, {3, 2, 0, {}}, {2, 3, 0, {}}}, "", 20, 0},
        {"the blocked cell is the last but one and the last is taken: the move ends", 2, 3, {E, E},
         {{3, 3, 0, {}}, {4, 3, 1, {}}}, "", 20, 0},
        {"an own army passing across: wait a tick", 1, 3, {E, E, E}, {{3, 2, 0, {S, S}}}, "2:2,3 4:3,3 5:4,3", 17, 0},
        {"an own army on the destination: the move ends before it", 1, 3, {E, E}, {{3, 3, 0, {}}}, "2:2,3", 19, 0},
        {"another player's army on the destination: the army waits before it for the arrival", 1, 3, {E, E},
         {{3, 3, 1, {}}}, "2:2,3", 19, kArmyMoving | kArmyDecisionPending},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Paint({
            ".........",
            ".........",
            ".........",
            ".........",
            ".........",
            ".........",
        });
        Army* a = Walker(row.x, row.y, row.steps);
        // Obstacles are walkers too: those without steps stand still, and the one given {S, S}
        // crosses the mover's path and clears it again.
        for (const Blocker& b : row.others) Walker(b.x, b.y, b.steps, 20, b.owner);
        EXPECT_EQ(Track(a, 30, true), row.cells);
        EXPECT_EQ(a->GetMovePointsLeft(), row.points_left);
        // Other flags may be set as well, so only these three are compared.
        EXPECT_EQ(a->flags & (kArmyConfused | kArmyMoving | kArmyDecisionPending), row.flags);
        // The path is used up or dropped in every row, even where the army is still marked moving
        // before an enemy on its destination.
        EXPECT_TRUE(a->PathSteps().empty());
    }
}

TEST_F(ArmyMovementTest, TwoOwnArmiesMeetingHeadOnBothGetPast) {
    Paint({
        ".........",
        ".........",
        ".........",
        ".........",
    });
    Army* a = Walker(2, 2, {E, E, E, E});
    Army* b = Walker(5, 2, {W, W, W, W});
    const std::vector<std::string> cells = TrackAll({a, b});
    // After one step the armies are side by side on 3,2 and 4,2. Only the first goes round, by
    // 4,1, and the second walks straight on through the cell it has left, so both still need just
    // four steps.
    EXPECT_EQ(cells[0], "3,2 4,1 5,2 6,2");
    EXPECT_EQ(cells[1], "4,2 3,2 2,2 1,2");
}

TEST_F(ArmyMovementTest, AStepTakesFramesPerGridTicksTimesItsLength) {
    Paint({
        "..............................",
        "..............................",
        "..............................",
    });
    armies_->unit_types.Get(kWalker)->frames_per_grid = 4;
    app_.LocalSelection().player = 0;  // this computer shows player 0's armies
    Army* a = Walker(0, 0, {E, SE, E});
    Army* unseen = Walker(20, 0, {E, SE, E}, 20, 1);  // player 1's, in the fog far away
    // The first tick only shows the new armies; a straight step takes 4 ticks, a diagonal one
    // 4 x 1.414 = 5. The army this computer cannot show steps on every tick.
    const std::vector<std::string> cells = TrackAll({a, unseen}, 30, true);
    // The army counts as being on the new cell from the start of a step, so a step's length shows
    // as the gap before the next one: 6 - 2 = 4 for the straight step and 11 - 6 = 5 for the
    // diagonal.
    EXPECT_EQ(cells[0], "2:1,0 6:2,1 11:3,1");
    EXPECT_EQ(cells[1], "2:21,0 3:22,1 4:23,1");
    // The last step was a straight one, so the length is 4 again and not the diagonal's 5.
    EXPECT_EQ(a->step_length, 4);
    EXPECT_EQ(unseen->step_length, 1);
    EXPECT_FALSE(a->flags & kArmyMoving);
}

TEST_F(ArmyMovementTest, AStepInProgressIsFinishedBeforeAPauseHoldsTheArmy) {
    Paint({
        ".....",
        ".....",
    });
    armies_->unit_types.Get(kWalker)->frames_per_grid = 4;
    app_.LocalSelection().player = 0;
    Army* a = Walker(0, 0, {E, E, E});
    EXPECT_EQ(Track(a, 3, true), "2:1,0");
    // The army entered 1,0 at tick 2 and is still on its way there after tick 3, so the pause
    // falls inside a four-tick step.
    a->flags |= kArmyPaused;
    // Only the progress of the step runs on; no new cell is begun.
    EXPECT_EQ(Track(a, 10), "");
    EXPECT_EQ(a->step_progress, a->step_length) << "the step it was in is finished";
    a->flags &= ~kArmyPaused;
    EXPECT_EQ(Track(a, 10), "2,0 3,0");
}

TEST_F(ArmyMovementTest, APrisonerWalksBehindItsEscortInStepWithIt) {
    Paint({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
    });
    armies_->unit_types.Get(kWalker)->frames_per_grid = 4;
    app_.LocalSelection().player = 0;
    Army* escort = Walker(2, 2, {E, SE, E});
    Army* prisoner = AddMover(0, 1, kWalker, 1);
    prisoner->BecomePrisonerOf(escort);
    // The link is needed from both sides, and the escort's half is set here by hand.
    escort->prisoner = prisoner->id;
    // Each step of the escort takes the prisoner one cell toward the one the escort left,
    // over as many ticks; it catches up from two cells away and then treads in its steps.
    const std::vector<std::string> cells = TrackAll({escort, prisoner}, 30, true);
    EXPECT_EQ(cells[0], "2:3,2 6:4,3 11:5,3");
    // The prisoner's steps begin on the escort's ticks, 2, 6 and 11. Its last one brings it to
    // 3,2, the cell the escort had entered first.
    EXPECT_EQ(cells[1], "2:1,1 6:2,1 11:3,2");
    EXPECT_EQ(prisoner->step_length, escort->step_length);
    // It was placed as player 1's army and belongs to its escort's owner while captive.
    EXPECT_EQ(prisoner->owner, 0);

    // An escort that is gone sets its prisoner free at the prisoner's next step.
    const int32_t escort_id = escort->id;
    // The id was saved above because the escort's pointer may not be used once the removed sprites
    // are freed.
    game().RemoveSprite(escort);
    game().FreeRemovedSprites();
    ASSERT_EQ(game().FindArmy(escort_id, kFindWriteScope), nullptr);
    // The step is called directly, so that the release is tested without waiting for ticks.
    prisoner->StepToNextCell(0);
    EXPECT_EQ(prisoner->owner, 1);
    EXPECT_EQ(prisoner->escort, -1);
}

TEST_F(ArmyMovementTest, APathRequestIsPostedOnlyForTheCurrentPlayersArmyAndAnotherCell) {
    Paint({
        "......",
        "......",
    });
    RecordingNetwork net;
    // The game posts into this local recorder, so it has to be taken out again at the end, before
    // it goes out of scope.
    app_.services.net = &net;
    struct Row {
        const char* name;
        int32_t owner;
        int32_t target_x;
        int result;
        bool thinking;
        bool posted;
    };
    // The mover stands on 1,1, so a target x of 1 asks for the cell it is already on. A request
    // that is turned down gives 0, sets no thinking flag and posts nothing.
    const Row rows[] = {
        {"the current player's army", 0, 4, 1, true, true},
        {"another player's army on the world map", 1, 4, 0, false, false},
        {"an army of no player", -1, 4, 0, false, false},
        {"its own cell", 0, 1, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        net.posted.clear();
        game().CurrentPlayer = 0;
        Army* a = Walker(1, 1, {}, 5, row.owner);
        EXPECT_EQ(a->RequestMove(At(row.target_x, 1), kArmyLongMove, 0xffffffffu, -1, 7, 0), row.result);
        EXPECT_EQ((a->flags & kArmyThinking) != 0, row.thinking);
        // The count has to hold before the first message is read below.
        ASSERT_EQ(net.posted.size(), row.posted ? 1u : 0u);
        if (row.posted) {
            FindMoveMessage m;
            ASSERT_TRUE(Decode(net.posted[0], &m));
            EXPECT_EQ(m.head.army, a->id);
            EXPECT_EQ(m.head.start, At(1, 1));
            EXPECT_EQ(m.head.target, At(row.target_x, 1));
            EXPECT_EQ(m.head.army_flags, kArmyLongMove);
            EXPECT_EQ(m.head.event_id, 7);
        }
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
    app_.services.net = nullptr;
}

// What the game's computer players are told of the army's steps.
class AlarmRecorder final : public ComputerPlayersPart {
public:
    void ResetBestEta() override {}
    void ClearAlarmLists() override {}
    void ClearChampionBrains() override {}
    // The alarm is noted before the army is removed, so the list shows the one that led to the
    // removal. The removal happens while the army is still inside its own step.
    void FireMoveAlarms(int32_t army) override {
        fired.push_back("move " + std::to_string(army));
        if (army == remove_on_move && game) game->RemoveSprite(game->FindSprite(army, kSpriteArmy));
    }
    void FireDiscoverAlarms(int32_t army) override { fired.push_back("discover " + std::to_string(army)); }

    std::vector<std::string> fired;
    // With -1 no army is removed.
    int32_t remove_on_move = -1;
    Game* game = nullptr;
};

class AlarmTest : public ::testing::Test {
protected:
    AlarmTest() {
        SpriteKinds kinds;
        RegisterArmyKinds(kinds);
        auto world = std::make_unique<World>(app_.game, kinds);
        auto armies = std::make_unique<FixedArmies>();
        auto ai = std::make_unique<AlarmRecorder>();
        // The plain pointers are taken while the parts are still owned here. After the moves below
        // the game owns them, and these pointers are good for as long as the app lives.
        world_ = world.get();
        armies_ = armies.get();
        alarms_ = ai.get();
        alarms_->game = &app_.game;
        GameParts parts;
        parts.world = std::move(world);
        parts.armies = std::move(armies);
        parts.ai = std::move(ai);
        app_.game.Attach(std::move(parts));
        EXPECT_EQ(world_->map().Create(8, 4, true), 1);
        armies_->unit_types.Allocate(1);
        armies_->unit_types.Append(UnitType());
    }
    Army* Walker(int32_t location, const std::vector<uint8_t>& steps) {
        auto* a = new Army(0);
        Unit u;
        u.type = 0;
        u.movement_points = 10;
        a->AddUnit(u);
        EXPECT_GE(world_->map().AddSprite(a, location), 0);
        EXPECT_TRUE(a->SetPath(steps));
        a->flags |= kArmyMoving;
        // Adding the number of steps is right only for a path due east within one row: from 9 on a
        // map 8 wide, two steps lead to 11.
        a->destination = location + static_cast<int32_t>(steps.size());
        return a;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            ++app_.game.TickCounter;
            world_->map().sprites.Tick(0);
            // Removed sprites are freed only after the list has finished its tick, since an army
            // removed by its own alarm is still running its step until then.
            app_.game.FreeRemovedSprites();
        }
    }

    App app_;
    World* world_ = nullptr;
    FixedArmies* armies_ = nullptr;
    AlarmRecorder* alarms_ = nullptr;
};

TEST_F(AlarmTest, EveryStepFiresTheMoveAlarmsThenTheDiscoverAlarms) {
    Army* a = Walker(9, {E, E});
    const std::string id = std::to_string(a->id);
    Ticks(10);
    // Two steps give two pairs, with both alarms of the first step fired before the second step
    // begins.
    EXPECT_EQ(alarms_->fired, (std::vector<std::string>{"move " + id, "discover " + id, "move " + id,
                                                         "discover " + id}));
    EXPECT_EQ(a->location, 11);
}

TEST_F(AlarmTest, AMoveAlarmThatRemovesTheArmyEndsItsStep) {
    Army* a = Walker(9, {E, E});
    Army* b = Walker(17, {E});
    alarms_->remove_on_move = a->id;
    const std::string id_b = std::to_string(b->id);
    Ticks(10);
    // The removed army fires one move alarm, and neither its discover alarm nor its second step
    // follows. Its id is read from the recorder because the army itself has been freed by now.
    EXPECT_EQ(alarms_->fired, (std::vector<std::string>{"move " + std::to_string(alarms_->remove_on_move),
                                                         "move " + id_b, "discover " + id_b}));
    EXPECT_EQ(app_.game.FindSprite(alarms_->remove_on_move, kSpriteArmy), nullptr);
    EXPECT_EQ(b->location, 18) << "the armies after it still tick";
}

}  // namespace
}  // namespace qorse::testing
