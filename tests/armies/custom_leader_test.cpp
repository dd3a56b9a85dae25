// The custom leader's workbench: its operators by table, the screen's unit spots, units put
// at a spot, army copies, leader files read back byte for byte, and damaged leader files that
// are refused whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "armies/custom_leader.h"
#include "army_fixture.h"
#include "platform/paths.h"
#include "support/quiet_sound.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

using testing::ArmyTest;
using testing::QuietSound;
using testing::kPlain;
using testing::kThief;
using testing::kWarrior;
using testing::kWizard;

struct Case {
    std::string text;
    std::string result;
};

// A sound device that keeps what it was asked to do.
class RecordingSound : public QuietSound {
public:
    void StopRequester(int32_t requester) override { calls.push_back("stop " + std::to_string(requester)); }
    int PlayFx(int32_t sound, int32_t requester, int32_t volume, int32_t pan, bool loop) override {
        calls.push_back("play " + std::to_string(sound) + " " + std::to_string(requester) + " " +
                        std::to_string(volume) + " " + std::to_string(pan) + (loop ? " loop" : ""));
        return 1;
    }
    int32_t SpeechVolume() override { return 70; }

    std::vector<std::string> calls;
};

class CustomLeaderTest : public ArmyTest {
protected:
    CustomLeaderTest() {
        app_.AdoptInterpreter(
            std::make_unique<Interpreter>(CustomLeaderOperators(), std::span<const ConstantEntry>{}));
        runner_.Attach(in());
    }
    ~CustomLeaderTest() override { game().FreeRemovedSprites(); }
    Interpreter& in() { return *app_.interpreter; }
    VirtualArmy& bench() { return armies_->virtual_army; }

    std::string Run(const std::string& text) { return runner_.RunForTypes(text); }
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }

    // The workbench's army made of these unit types.
    void BenchOf(std::initializer_list<int32_t> types) {
        bench().army = std::make_unique<Army>(0);
        bench().army->SetHome(armies_);
        for (int32_t t : types) bench().army->AddUnit(NewUnit(*bench().army, t));
    }
    std::string Spots() {
        std::string s;
        for (int32_t v : bench().unit_spots) s += (s.empty() ? "" : " ") + std::to_string(v);
        return s;
    }
    // Everything a named leader file keeps of the workbench.
    std::vector<uint8_t> Contents() {
        RecordWriter w;
        bench().Write(w, game().DifficultyLevel);
        return w.Take();
    }
    std::string ReadFile(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(platform::ReadWholeFile(platform::ResolvePath(path), &bytes)) << path;
        return bytes;
    }
    // The workbench filled with values of every table, from a full army on the map.
    void FillBench() {
        Army* army = FullArmy(4, 4);
        ASSERT_EQ(Run(std::to_string(army->id) + " createvirtualarmy"), "int:" + std::to_string(army->id));
        Run("1 setvirtualstronghold 5 setvirtualgreattemple 44 setbarterpoints 120 0 setvirtualresources "
            "30 1 setvirtualresources 900 2 setvirtualresources 7 3 setvirtualresources "
            "3 1 setvirtualspellknowledge 167 9 setvirtualspellknowledge 0 12 setartifactspurchased "
            "29 -5 setartifactspurchased");
        game().DifficultyLevel = 3;
    }

    testing::TempFolder dir_{"custom_leader", testing::TempFolder::kEnter};
    testing::ScriptRunner runner_{dir_ / "out.log"};
};

TEST_F(CustomLeaderTest, WorkbenchOperatorsByTable) {
    Check({
        // The starting values.
        {"getvirtualstronghold getvirtualgreattemple getbarterpoints iscustomleader? getvirtualarmyid",
         "int:0 int:0 int:0 int:0 int:-1"},
        {"0 getvirtualresources 3 getvirtualresources 4 getvirtualresources", "int:0 int:0 int:0"},
        {"0 getartifactspurchased 29 getartifactspurchased 100 getartifactspurchased", "int:-1 int:-1 int:-1"},
        {"0 getvirtualartifactid 119 getvirtualartifactid", "int:-1 int:-1"},
        {"0 191 getvirtualspellid 1 191 getvirtualspellid 0 192 getvirtualspellid 1 239 getvirtualspellid",
         "int:-1 int:-1 int:0 int:0"},
        {"0 getvirtualspellknowledge 0 getvirtualunitspot 11 getvirtualunitspot", "int:0 int:-1 int:-1"},
        // Flags keep 1 for any nonzero integer part, 0 otherwise.
        {"7 setvirtualstronghold getvirtualstronghold 0.5 setvirtualstronghold getvirtualstronghold", "int:1 int:0"},
        {"-2 setvirtualgreattemple getvirtualgreattemple 2.5 setcustomleaderflag iscustomleader?", "int:1 int:1"},
        {"37 setbarterpoints getbarterpoints", "int:37"},
        // Resources by code FOOD 0, FAME 1, GOLD 2, CRYSTALS 3; an amount is a whole number.
        {"11 0 setvirtualresources 12 1 setvirtualresources 13.7 2 setvirtualresources 14 3 setvirtualresources "
         "99 4 setvirtualresources 0 getvirtualresources 1 getvirtualresources 2 getvirtualresources "
         "3 getvirtualresources",
         "int:11 int:12 int:13 int:14"},
        {"5 1 setvirtualspellknowledge 5 getvirtualspellknowledge 167 3 setvirtualspellknowledge "
         "168 3 setvirtualspellknowledge 167 getvirtualspellknowledge 168 getvirtualspellknowledge "
         "-1 getvirtualspellknowledge",
         "int:-1 int:-1 int:0 int:0"},
        {"29 8 setartifactspurchased 30 8 setartifactspurchased 29 getartifactspurchased", "int:8"},
        {"119 4 setvirtualartifactid 120 4 setvirtualartifactid 119 getvirtualartifactid", "int:4"},
        {"1 239 6 setvirtualspellid 2 0 6 setvirtualspellid 0 240 6 setvirtualspellid 1 239 getvirtualspellid",
         "int:6"},
        // Operands that are not numbers, and too few.
        {"(a) setbarterpoints", " | (a) : Name Not Found : (a) | setbarterpoints : Operand Stack Underflow"
                                " | setbarterpoints : Invalid Operand Type"},
        {"\"a\" 0 setvirtualresources", " | setvirtualresources : Invalid Operand Type"},
        {"7 savevirtualarmy 7 loadvirtualarmy", "int:0 int:0 | savevirtualarmy : Invalid Operand Type"
                                                " | loadvirtualarmy : Invalid Operand Type"},
    });
    EXPECT_EQ(bench().food, 11);
    EXPECT_EQ(bench().artifacts_purchased[29], 8);
    EXPECT_EQ(bench().spell_knowledge[167], 3);
}

TEST_F(CustomLeaderTest, WithoutAnArmyTheArmyOperatorsDoNothing) {
    Check({
        {"\"NONE.LDR\" savevirtualarmy savedefaultarmy 0 removevirtualunit mapvirtualunits", "int:0"},
        {"0 0 addvirtualunit 0 virtualunitselectspeak getvirtualarmyid", "int:-1 int:-1"},
        {"\"NONE.LDR\" loadvirtualarmy 0 loaddefaultarmy", "int:0 int:-1"},
    });
    EXPECT_FALSE(std::filesystem::exists(LeaderFilePath("NONE.LDR")));
    EXPECT_TRUE(std::filesystem::is_directory(kLeaderFolder));
}

TEST_F(CustomLeaderTest, ANameThatLeavesTheLeadersFolderIsRefused) {
    FillBench();
    dir_.Write("OUTSIDE.LDR", "kept");
    for (const char* name : {"../OUTSIDE.LDR", "sub/X.LDR", "..", "C:X.LDR"}) {
        SCOPED_TRACE(name);
        const std::string quoted = "\"" + std::string(name) + "\"";
        EXPECT_EQ(Run(quoted + " savevirtualarmy " + quoted + " loadvirtualarmy"),
                  "int:0 int:0");
    }
    EXPECT_EQ(ReadFile("OUTSIDE.LDR"), "kept");
    EXPECT_EQ(Run("\"PLAIN.LDR\" savevirtualarmy \"PLAIN.LDR\" loadvirtualarmy"), "int:1 int:1");
}

TEST_F(CustomLeaderTest, UnitsMapToTheScreenSpots) {
    struct SpotCase {
        std::initializer_list<int32_t> types;
        const char* spots;  // the unit index at spots 0..11
    };
    const SpotCase cases[] = {
        // A wizard with two followers, a warrior with four (the fourth overflows into the next
        // group's first follower spot, 9) and a thief, who still takes his own spot 8.
        {{kWizard, kPlain, kPlain, kWarrior, kPlain, kPlain, kPlain, kPlain, kThief}, "0 1 2 -1 3 4 5 6 8 7 -1 -1"},
        // Followers before the first champion have no spot; a fourth champion has none.
        {{kPlain, kPlain, kWarrior, kPlain}, "2 3 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1"},
        {{kWizard, kWarrior, kThief, kWizard, kPlain}, "0 -1 -1 -1 1 -1 -1 -1 2 -1 -1 -1"},
        // A third group's followers that run past the last spot get none.
        {{kWizard, kWarrior, kThief, kPlain, kPlain, kPlain, kPlain}, "0 -1 -1 -1 1 -1 -1 -1 2 3 4 5"},
        {{}, "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1"},
    };
    for (const SpotCase& c : cases) {
        BenchOf(c.types);
        EXPECT_EQ(Run("mapvirtualunits 12 getvirtualunitspot -1 getvirtualunitspot"), "int:-1 int:-1");
        EXPECT_EQ(Spots(), c.spots);
    }
}

TEST_F(CustomLeaderTest, AUnitAtASpotGoesAfterTheFilledSpotsBeforeIt) {
    // Spots 0, 1 and 4 filled: a unit at spot 6 comes after all three, at index 3.
    BenchOf({kWizard, kPlain, kWarrior});
    EXPECT_EQ(Run("mapvirtualunits 0 6 addvirtualunit"), "int:3");
    EXPECT_EQ(bench().army->unit_count, 4);
    // Between the warrior's followers: spots 0, 1, 4 and 5 filled, a unit at spot 5 goes in
    // at index 3, in front of the follower there.
    BenchOf({kWizard, kPlain, kWarrior, kPlain});
    bench().army->units[3].hit_points = 77;
    EXPECT_EQ(Run("mapvirtualunits 1 5 addvirtualunit"), "int:3");
    EXPECT_EQ(bench().army->units[3].type, kWizard);
    EXPECT_EQ(bench().army->units[4].hit_points, 77);
    EXPECT_EQ(bench().army->units[3].flags & 512u, 512u);  // may go berserk
    EXPECT_EQ(bench().army->units[3].unique_id, -1);       // the screen's own, filed nowhere
    // A type that is not in the table, and a full army.
    EXPECT_EQ(Run("99 0 addvirtualunit"), "int:-1");
    while (bench().army->unit_count < kMaxUnits) bench().army->AddUnit(Unit{});
    EXPECT_EQ(Run("0 0 addvirtualunit"), "int:-1");
    EXPECT_EQ(Run("0 removevirtualunit getvirtualarmyid"), "int:" + std::to_string(bench().army->id));
    EXPECT_EQ(bench().army->unit_count, kMaxUnits - 1);
}

TEST_F(CustomLeaderTest, TheSelectedUnitGreetsInItsTypesVoice) {
    RecordingSound sound;
    app_.services.sound = &sound;
    UnitType& warrior = *armies_->unit_types.Get(kWarrior);
    warrior.select_acknowledgements[0] = 31;
    warrior.select_acknowledgement_count = 1;
    BenchOf({kPlain, kWarrior});
    // Whatever speaks is stopped first; a unit with greetings speaks once at the speech
    // volume, in the middle; others, and a unit that is not there, are silent.
    Run("1 virtualunitselectspeak 0 virtualunitselectspeak 5 virtualunitselectspeak");
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop -1000", "play 31 -1000 70 0", "stop -1000", "stop -1000"}));
    app_.services.sound = nullptr;
}

TEST_F(CustomLeaderTest, ArmyAddUnitTypeReplacesOrAppends) {
    Army* army = AddArmy(3, 3, 1);
    army->AddUnit(NewUnit(*army, kPlain));
    army->AddUnit(NewUnit(*army, kPlain));
    const std::string id = std::to_string(army->id);
    EXPECT_EQ(Run(id + " " + std::to_string(kWarrior) + " 1 armyaddunittype"), "int:1");
    EXPECT_EQ(army->units[1].type, kWarrior);
    EXPECT_NE(army->units[1].extension, nullptr);
    EXPECT_EQ(Run(id + " " + std::to_string(kThief) + " 9 armyaddunittype"), "int:2");
    EXPECT_EQ(army->unit_count, 3);
    EXPECT_EQ(Run("9999 0 0 armyaddunittype"), " | armyaddunittype : no army");
}

TEST_F(CustomLeaderTest, CopiesOfAnArmy) {
    Army* army = FullArmy(4, 4);
    const std::vector<uint8_t> record = RecordOf(*army);
    const std::string id = std::to_string(army->id);
    EXPECT_EQ(Run(id + " createtemparmy getvirtualarmyid"), "int:" + id + " int:-1");
    ASSERT_NE(bench().temp_army, nullptr);
    EXPECT_EQ(RecordOf(*bench().temp_army), record);
    EXPECT_EQ(Run(id + " createvirtualarmy getvirtualarmyid"), "int:" + id + " int:" + id);
    EXPECT_EQ(RecordOf(*bench().army), record);
    EXPECT_NE(bench().army.get(), army);
    // An unknown army pushes nothing and changes nothing.
    EXPECT_EQ(Run("4321 createvirtualarmy 4321 createtemparmy"), "");
    EXPECT_EQ(RecordOf(*bench().army), record);
}

TEST_F(CustomLeaderTest, LeaderFilesReadBackByteForByte) {
    FillBench();
    EXPECT_EQ(Run("\"MY.LDR\" savevirtualarmy"), "int:1");
    const std::string first = ReadFile(LeaderFilePath("MY.LDR"));
    const std::vector<uint8_t> contents = Contents();
    EXPECT_EQ(first, std::string(contents.begin(), contents.end()));

    // Another leader on the bench, then the file again.
    BenchOf({kThief});
    const int32_t serial = game().WorldUnitSerial;
    const size_t history = armies_->unit_registry.entries().size();
    Run("0 setvirtualstronghold 0 setbarterpoints 3 0 setartifactspurchased 3 0 setvirtualspellknowledge");
    game().DifficultyLevel = 1;
    game().Version = 60;
    EXPECT_EQ(Run("\"MY.LDR\" loadvirtualarmy getvirtualstronghold getbarterpoints 2 getvirtualresources"),
              "int:1 int:1 int:44 int:900");
    EXPECT_EQ(game().Version, 111);
    EXPECT_EQ(game().DifficultyLevel, 3);
    EXPECT_EQ(Contents(), contents);
    EXPECT_EQ(Run("\"AGAIN.LDR\" savevirtualarmy"), "int:1");
    EXPECT_EQ(ReadFile(LeaderFilePath("AGAIN.LDR")), first);
    // Leaders are composed on this computer alone: nothing of the units' ids moved.
    EXPECT_EQ(game().WorldUnitSerial, serial);
    EXPECT_EQ(armies_->unit_registry.entries().size(), history);

    // The default leader of the local interface's player.
    app_.LocalSelection().player = 5;
    EXPECT_EQ(Run("savedefaultarmy"), "");
    const std::string defaults = ReadFile(DefaultLeaderFilePath(5));
    EXPECT_EQ(defaults.size(), first.size() - 120 - 12 - 4);
    const int32_t id = bench().army->id;
    BenchOf({kPlain});
    bench().spell_knowledge.fill(0);
    bench().gold = 0;
    EXPECT_EQ(Run("5 loaddefaultarmy 2 getvirtualresources 3 getvirtualspellknowledge"),
              "int:" + std::to_string(id) + " int:900 int:-1");
    EXPECT_EQ(Run("savedefaultarmy"), "");
    EXPECT_EQ(ReadFile(DefaultLeaderFilePath(5)), defaults);
    // A player without a file: the bench keeps its army.
    EXPECT_EQ(Run("6 loaddefaultarmy"), "int:" + std::to_string(id));
}

TEST_F(CustomLeaderTest, DamagedLeaderFilesAreRefusedWhole) {
    FillBench();
    ASSERT_EQ(Run("\"GOOD.LDR\" savevirtualarmy"), "int:1");
    const std::string good = ReadFile(LeaderFilePath("GOOD.LDR"));
    constexpr size_t kArmyAt = 804;
    constexpr size_t kUnitCountAt = kArmyAt + 24 + 8;
    auto with_word = [&](size_t at, int32_t v) {
        std::string bytes = good;
        for (int k = 0; k < 4; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
        return bytes;
    };
    struct Damage {
        const char* what;
        std::string bytes;
    };
    const std::vector<Damage> damages = {
        {"empty", ""},
        {"in the spells", good.substr(0, 300)},
        {"before the buildings", good.substr(0, 792)},
        {"before the army", good.substr(0, kArmyAt)},
        {"in the army's base", good.substr(0, kArmyAt + 10)},
        {"in the units", good.substr(0, kUnitCountAt + 200)},
        {"before the resources", good.substr(0, good.size() - 20)},
        {"without the difficulty", good.substr(0, good.size() - 4)},
        {"a byte short", good.substr(0, good.size() - 1)},
        {"sixteen units", with_word(kUnitCountAt, 16)},
        {"a negative unit count", with_word(kUnitCountAt, -1)},
        {"an owner of no player", with_word(kArmyAt + 28, 16)},
    };
    BenchOf({kWarrior, kPlain});
    Run("2 setvirtualstronghold 1 0 setartifactspurchased 3 2 setvirtualresources");
    game().DifficultyLevel = 2;
    game().Version = 60;
    const std::vector<uint8_t> before = Contents();
    const Army* army = bench().army.get();
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        dir_.Write(LeaderFilePath("BAD.LDR"), d.bytes);
        EXPECT_EQ(Run("\"BAD.LDR\" loadvirtualarmy"), "int:0");
        EXPECT_EQ(Contents(), before);
        EXPECT_EQ(bench().army.get(), army);
        EXPECT_EQ(game().Version, 60);
        EXPECT_EQ(game().DifficultyLevel, 2);
    }
    // The default file's layout cut short.
    app_.LocalSelection().player = 1;
    FillBench();
    Run("savedefaultarmy");
    const std::string defaults = ReadFile(DefaultLeaderFilePath(1));
    BenchOf({kWarrior});
    const std::vector<uint8_t> bench_before = Contents();
    for (const size_t size : {size_t{0}, size_t{671}, size_t{700}, defaults.size() - 1}) {
        SCOPED_TRACE(size);
        dir_.Write(DefaultLeaderFilePath(1), defaults.substr(0, size));
        EXPECT_EQ(Run("1 loaddefaultarmy"), "int:" + std::to_string(bench().army->id));
        EXPECT_EQ(Contents(), bench_before);
    }
    EXPECT_EQ(Run("\"NOFILE.LDR\" loadvirtualarmy"), "int:0");
}

}  // namespace
}  // namespace qorse
