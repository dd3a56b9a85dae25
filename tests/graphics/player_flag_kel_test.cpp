// The players' flag kels through `setplayerflagkel` and the flag calls of the player record,
// made by the player kel service in the pool of a headless display, with flag kels that
// kelwrite writes into the test's folder: a file name or a procedure as the source, a change
// of graphics set reloading the same slot, and loads that fail without taking a slot or
// leaving a player on a freed kel.

#include "graphics/player_kel_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "graphics/kel.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_player.h"
#include "kel_player_util.h"
#include "page_util.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

namespace fs = std::filesystem;
namespace kw = kelwrite;
using testing::Describe;
using testing::SequenceOf;
using testing::SolidFrames;

// Kel sequence s shows the value base + s, and the header maps the flag's names to sequences.
void WriteFlag(const std::string& stem, uint8_t base, const std::string& header) {
    std::vector<kw::Sequence> list;
    for (int s = 0; s < 3; ++s) list.push_back(SequenceOf(kw::kLoop, {SolidFrames(1, static_cast<uint8_t>(base + s))}));
    ASSERT_TRUE(kw::WriteFile(stem + ".kel", testing::Encode(Describe(list))));
    std::ofstream(stem + ".H", std::ios::binary) << header;
}

class PlayerFlagKelTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<Display>();
        ASSERT_TRUE(display_->Init(platform::WindowHandle::kNone, false));
        app_ = std::make_unique<App>();
        app_->UseArchives = 0;  // the kels are loose files of the test's folder
        app_->services.display = display_.get();
        display_->AttachApp(app_.get());
        kels_.set_pool(&display_->graphic_pool);
        app_->AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(in());
        app_->game.Kels = &kels_;
        Run("100 dict begin");
        WriteFlag("red", 10, "#define RED_CITY_SELECTED 1\r\n#define RED_UNIT_SELECTED 2\r\n");
        WriteFlag("blue", 20, "#define BLUE_CITY_SELECTED 2\r\n");
    }
    void TearDown() override {
        // The display stays the test's: the App's shutdown must not release it.
        app_->services.display = nullptr;
        display_->AttachApp(nullptr);
        app_.reset();
        display_.reset();
    }
    Interpreter& in() { return *app_->interpreter; }
    GraphicPool& pool() { return display_->graphic_pool; }
    Player& player() { return app_->game.Players[1]; }

    // The integers left on the stack (bottom first), then " | " and each error line.
    std::string Run(std::string_view text) { return runner_.RunForIntegers(text); }
    int32_t Variable(const char* name) {
        const std::string value = Run(name);
        return value.empty() ? -1 : std::stoi(value);
    }

    // The value the player's flag shows, drawn on a fresh page; -1 when it draws nothing.
    int32_t Shown() {
        KelPlayer* k = KelPlayerOf(player().flag_player.get());
        GraphicPage page;
        page.Create(16, 16, false);
        if (!k || !k->Draw(page, 8, 8, -1, 0)) return -1;
        return static_cast<int32_t>(testing::Pixel(page, 8, 8));
    }

    // The kels are loose files of the current folder.
    testing::TempFolder dir_{"flag_kel", testing::TempFolder::kEnter};
    testing::ScriptRunner runner_{dir_ / "out.log"};
    KelEngineScope engine_;
    std::unique_ptr<Display> display_;
    PlayerKelService kels_;
    std::unique_ptr<App> app_;
};

TEST_F(PlayerFlagKelTest, AStringNamesTheFlagFileAndItsSixActionsComeFromTheHeader) {
    ASSERT_EQ(Run("1 \"red.kel\" 3 -4 setplayerflagkel"), "");
    Player& p = player();
    const Kel* kel = pool().GetKel(p.flag_kel);
    ASSERT_NE(kel, nullptr);
    EXPECT_EQ(kel->file_name(), "red.kel");
    EXPECT_EQ(kel->map_count(), 6);
    EXPECT_EQ(kel->shadow_index(), 1);
    EXPECT_EQ(p.flag_graphics_set, 0);
    EXPECT_EQ(p.flag_offset_x, 3);
    EXPECT_EQ(p.flag_offset_y, -4);
    EXPECT_EQ(Shown(), 11) << "action 0, CITY_SELECTED";
    KelPlayerOf(p.flag_player.get())->SetAction(4);
    EXPECT_EQ(Shown(), 12) << "action 4, UNIT_SELECTED";
    KelPlayerOf(p.flag_player.get())->SetAction(3);
    EXPECT_EQ(Shown(), 10) << "a name the header leaves out shows sequence 0";
    EXPECT_EQ(GetFlagKel(app_->game, p), p.flag_kel);

    EXPECT_EQ(Run("16 \"red.kel\" 0 0 setplayerflagkel"), " | setplayerflagkel : Invalid player #");
}

TEST_F(PlayerFlagKelTest, AProcedureIsGivenTheGraphicsSetAndANewSetReloadsTheSameSlot) {
    ASSERT_EQ(Run("1 { dup /seen exch def [ \"red.kel\" \"blue.kel\" ] exch get } 0 0 setplayerflagkel"), "");
    Player& p = player();
    const int32_t slot = p.flag_kel;
    const KelPlayer* shown_by = KelPlayerOf(p.flag_player.get());
    EXPECT_EQ(Variable("seen"), 0);
    EXPECT_EQ(Shown(), 11);
    const int32_t next_free = pool().FirstFree();

    app_->game.GraphicsSet = 1;
    EXPECT_EQ(GetFlagKel(app_->game, p), slot);
    EXPECT_EQ(Variable("seen"), 1);
    EXPECT_EQ(pool().GetKel(slot)->file_name(), "blue.kel");
    EXPECT_EQ(Shown(), 22) << "the names of the kel's creation, read from the new header";
    EXPECT_EQ(pool().FirstFree(), next_free);
    EXPECT_EQ(KelPlayerOf(p.flag_player.get()), shown_by);

    // The same set again: the procedure is not asked.
    Run("/seen 99 def");
    EXPECT_EQ(GetFlagKel(app_->game, p), slot);
    EXPECT_EQ(Variable("seen"), 99);
}

TEST_F(PlayerFlagKelTest, AFlagThatCannotBeNamedOrLoadedTakesNoSlot) {
    Player& p = player();
    const int32_t free_before = pool().FirstFree();
    const char* sources[] = {"\"none.kel\"", "{ pop 5 }", "{ pop }", "7"};
    for (const char* source : sources) {
        Run(std::string("1 ") + source + " 0 0 setplayerflagkel");
        EXPECT_EQ(p.flag_kel, -1) << source;
        EXPECT_EQ(p.flag_player, nullptr) << source;
        EXPECT_EQ(pool().FirstFree(), free_before) << source;
    }
    EXPECT_EQ(SetFlagKel(app_->game, p, kNullObject, 0, 0), 0);
    EXPECT_EQ(SetFlagKel(app_->game, p, in().NewStringFrom("red.kel"), 0, 0), 1);
}

TEST_F(PlayerFlagKelTest, ASourceThatSetsTheFlagAgainWhileItRunsNeitherRecursesNorLeaksASlot) {
    const int32_t free_before = pool().FirstFree();
    ASSERT_EQ(Run("/f { pop 1 /f load 0 0 setplayerflagkel \"red.kel\" } def 1 /f load 0 0 setplayerflagkel"), "");
    EXPECT_EQ(player().flag_kel, free_before);
    EXPECT_EQ(pool().FirstFree(), free_before + 1);
    EXPECT_EQ(Shown(), 11);
}

TEST_F(PlayerFlagKelTest, AFailedReloadEmptiesTheKelAndTheOldSetLoadsAgain) {
    ASSERT_EQ(Run("1 { 0 eq { \"red.kel\" } { \"gone.kel\" } ifelse } 0 0 setplayerflagkel"), "");
    Player& p = player();
    const int32_t slot = p.flag_kel;
    EXPECT_EQ(Shown(), 11);
    app_->game.GraphicsSet = 1;
    EXPECT_EQ(GetFlagKel(app_->game, p), -1);
    EXPECT_EQ(p.flag_graphics_set, -1);
    EXPECT_FALSE(pool().GetKel(slot)->loaded());
    EXPECT_EQ(Shown(), -1);
    app_->game.GraphicsSet = 0;
    EXPECT_EQ(GetFlagKel(app_->game, p), slot);
    EXPECT_EQ(Shown(), 11);
}

TEST_F(PlayerFlagKelTest, AReleasedFlagKeepsItsSlotForTheNextFlag) {
    ASSERT_EQ(Run("1 \"red.kel\" 0 0 setplayerflagkel"), "");
    Player& p = player();
    const int32_t slot = p.flag_kel;
    const KelPlayer* shown_by = KelPlayerOf(p.flag_player.get());
    ReleaseFlagKel(app_->game, p);
    EXPECT_EQ(p.flag_kel, slot);
    EXPECT_EQ(p.flag_graphics_set, -1);
    EXPECT_FALSE(pool().GetKel(slot)->loaded());
    EXPECT_EQ(Shown(), -1);

    ASSERT_EQ(Run("1 \"blue.kel\" 0 0 setplayerflagkel"), "");
    EXPECT_EQ(p.flag_kel, slot);
    EXPECT_EQ(KelPlayerOf(p.flag_player.get()), shown_by);
    EXPECT_EQ(Shown(), 22);

    // A script that frees the flag's kel leaves the flag blank, not on a freed kel.
    Run(std::to_string(slot) + " free");
    EXPECT_EQ(pool().GetKel(slot), nullptr);
    EXPECT_EQ(Shown(), -1);

    app_->game.Reset();
    EXPECT_EQ(p.flag_player, nullptr);
}

}  // namespace
}  // namespace qorse
