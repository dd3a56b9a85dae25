// The orders a computer player's brain gives its armies: each operator becomes the path
// requests (FIND_MOVE) of the Part's table, with its target, units, flags and event alarm,
// or a script error and no request; merges meet directly or at a place between the armies,
// an army standing on the meeting place makes room, and a boat lands its passengers on the
// first land in the order ahead, bow, stern. The merge itself goes out as NETMERGE.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_messages.h"
#include "game/game_settings.h"
#include "path_fixture.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/log_reader.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse::testing {
namespace {

class TurnAIMovementTest : public PathTest {
protected:
    TurnAIMovementTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        app_.services.net = &network_;
        app_.LocalSelection().view_mode = kScrollingMapScreen;
        // Land on both sides of a strait three cells wide, with a coast on its west side, and a
        // lake.
        Paint({"..c~~~....", "..c~~~....", "..c~~~....", "..........", ".......~..", ".........."});
        for (int p : {0, 1}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
    }
    ~TurnAIMovementTest() override { app_.services.net = nullptr; }

    Army* Mover(const std::string& name, int32_t x, int32_t y, int32_t type, int32_t owner = 0) {
        Army* a = AddMover(x, y, type, owner);
        names_[a->id] = name;
        return a;
    }
    static std::string Name(int32_t id) { return id < 0 ? "none" : std::to_string(id); }
    std::string Cell(int32_t l) { return l < 0 ? "none" : std::to_string(l % width_) + "," + std::to_string(l / width_); }
    // The text with each army's name replaced by its id.
    std::string Script(std::string text) {
        for (const auto& [id, name] : names_)
            for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), std::to_string(id));
        return text;
    }
    // What the text leaves and reports, then each request it made: "army>cell to army mask
    // flags event", the armies by their ids.
    std::string Requests(const std::string& text) {
        std::string out = runner_.RunForTypes(Script(text));
        for (const GameMessage& msg : network_.posted) {
            FindMoveMessage m;
            if (!Decode(msg, &m)) {
                out += " [other]";
                continue;
            }
            char flags[16];
            std::snprintf(flags, sizeof flags, "%x", m.head.army_flags);
            out += " [" + Name(m.head.army) + ">" + Cell(m.head.target) + " to " + Name(m.head.target_army) + " m" +
                   std::to_string(static_cast<int32_t>(m.head.unit_mask)) + " f" + flags + " e" +
                   std::to_string(m.head.event_id) + "]";
        }
        network_.posted.clear();
        // A request leaves its army thinking; the next row starts afresh.
        for (int32_t id = list().NextIdOfType(-1, kSpriteArmy); id >= 0; id = list().NextIdOfType(id, kSpriteArmy))
            list().GetSprite(id)->flags &= ~kArmyThinking;
        return out;
    }

    TempFolder dir_{"turn_ai_movement", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
    RecordingNetwork network_;
    std::map<int32_t, std::string> names_;
};

TEST_F(TurnAIMovementTest, EveryOrderBecomesTheRequestsOfItsKind) {
    Mover("AA", 1, 4, kWalker);
    Mover("BB", 6, 4, kWalker);
    Mover("EE", 8, 5, kWalker, 1);
    struct Row {
        const char* text;
        const char* requests;
    };
    const Row rows[] = {
        {"AA EE -1 longmoveattack", " [AA>8,5 to EE m-1 f10040 e-1]"},
        {"AA -1 13 longmovetolocation", " [AA>3,1 to none m-1 f40 e-1]"},
        {"AA 3 EE longmovetosprite", " [AA>8,5 to EE m3 f40 e-1]"},
        {"AA -1 EE 5 longmoveevent", " [AA>8,5 to EE m-1 f20040 e5]"},
        {"AA -1 EE -1 longmoveevent", " [AA>8,5 to EE m-1 f40 e-1]"},
        {"AA -1 13 7 longmoveeventtolocation", " [AA>3,1 to none m-1 f20040 e7]"},
        {"AA 1 32 shortmove", " [AA>2,3 to none m1 f0 e-1]"},
        // One continent: the armies walk toward each other, or only those with units to send.
        {"AA BB -1 -1 4 longmovemerge", " [AA>6,4 to BB m-1 f88040 e4] [BB>1,4 to AA m-1 f88040 e4]"},
        {"AA BB -1 0 -1 longmovemerge", " [AA>6,4 to BB m-1 f8040 e-1]"},
        {"AA BB -1 -1 4 43 longmovemergeat", " [AA>3,4 to BB m-1 f188040 e4] [BB>3,4 to AA m-1 f188040 e4]"},
        // The first army already stands on the place: the units it does not merge step to its
        // far side, away from the other.
        {"AA BB 1 -1 4 41 longmovemergeat", " [AA>0,4 to none m-2 f0 e-1] [BB>1,4 to AA m-1 f188040 e4]"},
        // Ten cells away from the point, on the wrapping map; from its own cell nowhere.
        {"AA 1 5 moveaway", "int:-1 [AA>1,0 to none m-1 f0 e-1]"},
        {"AA 1 4 moveaway", "int:0"},
        {"AA -1 46 movetoward", " [AA>5,4 to none m-1 f0 e-1]"},
        {"AA -1 41 movetoward", ""},
        {"AA -1 moveout", " [AA>1,3 to none m-1 f0 e-1]"},
        {"BB AA canmerge? EE AA canmerge? AA -1 BB -1 partialcanmerge? EE 1 BB -1 partialcanmerge?",
         "int:-1 int:0 int:-1 int:0"},
        {"99 EE -1 longmoveattack", " | longmoveattack : no army found"},
        {"AA 9999 -1 longmoveattack", " | longmoveattack : target sprite not found"},
        {"AA -1 60 longmovetolocation", " | longmovetolocation : invalid location"},
        {"99 -1 13 longmovetolocation", " | longmovetolocation : no army"},
        {"AA -1 9999 longmovetosprite", " | longmovetosprite : sprite not found"},
        {"9999 -1 EE 1 longmoveevent", " | longmoveevent : army and/or target not found"},
        {"AA -1 -1 1 longmoveeventtolocation", " | longmoveeventtolocation : invalid destination"},
        {"99 1 13 shortmove", " | shortmove : no such army"},
        {"AA 9999 -1 -1 1 longmovemerge", " | longmovemerge : army not found"},
        {"AA EE -1 -1 1 43 longmovemergeat", " | longmovemergeat : different owners"},
        {"AA AA -1 -1 1 43 longmovemergeat", " | longmovemergeat : same army"},
        {"AA BB -1 -1 1 4 longmovemergeat", " | longmovemergeat : armies can't reach location"},
        {"AA -1 60 movetoward", " | movetoward : invalid location"},
        {"AA \"x\" 1 shortmove", "int:AA | shortmove : Invalid Operand Type"},
    };
    for (const Row& row : rows) EXPECT_EQ(Requests(row.text), Script(row.requests)) << row.text;
}

TEST_F(TurnAIMovementTest, ALandArmyAndAShipMeetBetweenThemOrNowhere) {
    testing::DebugCapture debug;
    Mover("AA", 0, 1, kWalker);
    Mover("SS", 4, 1, kShip);
    // Both go to the coast between them, each with the other as its target.
    EXPECT_EQ(Requests("AA SS -1 -1 2 longmovemerge"),
              Script(" [AA>2,1 to SS m-1 f188040 e2] [SS>2,1 to AA m-1 f188040 e2]"));
    // A boat on the lake has no shore to meet at.
    Mover("LB", 7, 4, kShip);
    EXPECT_EQ(Requests("AA LB -1 -1 2 longmovemerge"), "");
    EXPECT_NE(debug.Text().find("no connected location!\r\n"), std::string::npos);
}

TEST_F(TurnAIMovementTest, ABoatLandsItsPassengersOnTheFirstLandAheadThenTowardTheBow) {
    testing::DebugCapture debug;
    Army* boat = Mover("SS", 2, 1, kShip);  // on the coast
    Unit walker;
    walker.type = kWalker;
    ASSERT_GE(boat->AddUnit(walker), 0);
    boat->facing = 2;  // east: ahead and both bows are sea; the first land is to the north
    EXPECT_EQ(Requests("SS 9 unloadboat"), Script(" [SS>2,0 to none m2 f20040 e9]"));
    EXPECT_NE(debug.Text().find("self=" + std::to_string(boat->id) +
                                ", unit_bits=2, old loc=12 new loc=2 dir=0 em=262144\r\n"),
              std::string::npos);
    boat->facing = 6;  // west: the land is ahead
    EXPECT_EQ(Requests("SS -1 unloadboat"), Script(" [SS>1,1 to none m2 f20040 e-1]"));
    Mover("EB", 2, 2, kShip);
    EXPECT_EQ(Requests("EB 1 unloadboat"), "") << "a boat of no passengers lands nobody";
    Army* at_sea = Mover("FB", 4, 1, kShip);
    ASSERT_GE(at_sea->AddUnit(walker), 0);
    EXPECT_EQ(Requests("FB 1 unloadboat"), "") << "no land to step onto from the open sea";
}

TEST_F(TurnAIMovementTest, AMergeGoesOutToEveryComputer) {
    Army* a = Mover("AA", 1, 4, kWalker);
    Mover("BB", 2, 4, kWalker);
    Mover("EE", 3, 4, kWalker, 1);
    EXPECT_EQ(Requests("EE AA merge"), "int:-1");
    EXPECT_EQ(runner_.RunForTypes(Script("BB AA merge")), Script("int:AA"));
    ASSERT_EQ(network_.posted.size(), 1u);
    NetMergeMessage m;
    ASSERT_TRUE(Decode(network_.posted[0], &m));
    EXPECT_EQ(Name(m.army) + " into " + Name(m.other_army), Script("BB into AA"));
    EXPECT_EQ(a->unit_count, 1) << "nothing merges before the message runs";
    EXPECT_EQ(OnNetMerge(game(), m.army, m.other_army), 1);
    EXPECT_EQ(a->unit_count, 2);
}

}  // namespace
}  // namespace qorse::testing
