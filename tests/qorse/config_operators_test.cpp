// The operators of the configuration file as the program has them: the file beside the
// settings file, the display's blit switch carried, and the two settings that write the file
// as soon as they change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "audio/sound_manager.h"
#include "game/config_file.h"
#include "game/game_settings.h"
#include "game/utility_operators.h"
#include "graphics/display.h"
#include "graphics/faith_skulls.h"
#include "graphics/memory_statistics.h"
#include "graphics/operator_table_check.h"
#include "platform/audio_device.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"
#include "qorse/config_operators.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/log_reader.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/placeholder_scan.h"

namespace qorse {
namespace {

// The tables of the settings, the utility operators and the configuration file: each name
// once in the game's table.
TEST(SettingsOperatorTables, EachIsInTheGameTableOnce) {
    testing::ExpectInTheGameTableOnce(GameSettingsOperators(), 13, "setdifficultylevel", "futureplayer");
    testing::ExpectInTheGameTableOnce(UtilityOperators(), 24, "fileexists", "autoplay");
    testing::ExpectInTheGameTableOnce(FaithSkullOperators(), 2, "showskull", "reseteoturn");
    testing::ExpectInTheGameTableOnce(MemoryStatisticsOperators(), 2, "memorystatistics", "enummemorystatistics");
    testing::ExpectInTheGameTableOnce(PlaceholderScanOperators(), 1, "scanforplaceholders", "scanforplaceholders");
    testing::ExpectInTheGameTableOnce(ConfigOperators(), 6, "loadconfig", "set_show_completed_quests");
}

class ConfigOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("QORSE_SETTINGS");
        had_settings_ = old != nullptr;
        if (old) old_settings_ = old;
        setenv("QORSE_SETTINGS", dir_.File("conf/settings.ini").c_str(), 1);
        ASSERT_TRUE(display_.Init(platform::WindowHandle::kNone, false));
        app_.services.display = &display_;
        display_.AttachApp(&app_);
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
    }
    void TearDown() override {
        app_.services.sound = nullptr;
        app_.services.display = nullptr;
        display_.AttachApp(nullptr);
        if (had_settings_)
            setenv("QORSE_SETTINGS", old_settings_.c_str(), 1);
        else
            unsetenv("QORSE_SETTINGS");
    }
    std::string file() const { return dir_.File("conf/qor.cfg"); }
    // The int32 field at that offset of the file (no help panels: the flags are at 40..51).
    int32_t FileField(size_t at) const {
        const std::string text = testing::ReadFileText(file());
        RecordReader r(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        int32_t v = -99;
        r.Skip(at);
        r.ReadI32(&v);
        return v;
    }

    testing::TempFolder dir_{"config_operators"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
    testing::DebugCapture debug_;
    bool had_settings_ = false;
    std::string old_settings_;
    Display display_;
    App app_;
    SoundManager sound_;
};

TEST_F(ConfigOperatorsTest, TheFileLivesBesideTheSettingsAndCarriesTheBlitSwitch) {
    EXPECT_EQ(runner_.RunForIntegers("loadconfig"), "");
    ASSERT_TRUE(std::filesystem::exists(file()));
    const platform::MachineId id = app_.game.MachineId;
    EXPECT_NE(id, platform::MachineId{});
    EXPECT_EQ(FileField(48), 1);

    EXPECT_EQ(runner_.RunForIntegers("0 setuseddrawblt saveconfig 1 setuseddrawblt getuseddrawblt"), "-1");
    EXPECT_EQ(FileField(48), 0);
    EXPECT_EQ(runner_.RunForIntegers("loadconfig getuseddrawblt setlastaudiosettings"), "0");
    EXPECT_EQ(app_.game.MachineId, id);
}

TEST_F(ConfigOperatorsTest, TheCentreOnMovementFlagComesBackToTheLocalSelection) {
    EXPECT_EQ(runner_.RunForIntegers("1 setcenteronmovement saveconfig 0 setcenteronmovement getcenteronmovement"), "0");
    EXPECT_EQ(FileField(20), 1);
    EXPECT_EQ(runner_.RunForIntegers("loadconfig getcenteronmovement"), "1");
}

TEST_F(ConfigOperatorsTest, TheCounterAndTheQuestSwitchAreWrittenAtOnce) {
    EXPECT_EQ(runner_.RunForIntegers("vorlachdeathcounter cheatvorlach getvorlachkillcounter"), "2");
    EXPECT_EQ(FileField(16), 2);
    EXPECT_EQ(runner_.RunForIntegers("2.5 set_show_completed_quests get_show_completed_quests"), "2");
    EXPECT_EQ(FileField(44), 2);
    EXPECT_EQ(runner_.RunForIntegers("/x set_show_completed_quests get_show_completed_quests"),
              "2 | set_show_completed_quests : Invalid Operand Type");
    // A new game does not read them back: the file keeps what the scripts changed.
    app_.game.VorlachCounter = 0;
    app_.game.ShowCompletedQuests = 1;
    EXPECT_EQ(runner_.RunForIntegers("loadconfig getvorlachkillcounter get_show_completed_quests"), "2 2");
}

// The file keeps the sound manager's volumes in force and its building-speech flag; the
// volumes read wait for setlastaudiosettings, the flag is taken at once.
TEST_F(ConfigOperatorsTest, TheSoundManagersVolumesAndSpeechFlagGoThroughTheFile) {
    sound_.AttachApp(&app_);
    app_.services.sound = &sound_;
    // Without a sound device no volume is in force: the volumes last read are written.
    app_.game.LastAudioSettings = {-1, -2, -3, -4};
    runner_.Execute("saveconfig");
    EXPECT_EQ(FileField(0), -1);
    EXPECT_EQ(FileField(12), -4);

    ASSERT_TRUE(sound_.InitWithDevice(platform::AudioDevice::OpenManual(), false));
    EXPECT_EQ(runner_.RunForIntegers("60 presetmusicvolume 80 presetsoundfxvolume 20 presetspeechvolume "
                                     "0 presetambientvolume 0 setbuildingspeechflag saveconfig"),
              "");
    EXPECT_EQ(FileField(0), -1000);
    EXPECT_EQ(FileField(4), -500);
    EXPECT_EQ(FileField(8), -2000);
    EXPECT_EQ(FileField(12), -2500);
    EXPECT_EQ(FileField(40), 0);
    EXPECT_EQ(runner_.RunForIntegers("100 presetmusicvolume 1 setbuildingspeechflag loadconfig getmusicvolume "
                                     "getbuildingspeechflag setlastaudiosettings getmusicvolume getsoundfxvolume "
                                     "getspeechvolume getambientvolume"),
              "100 0 60 80 20 0");

    // A flag outside 0..1 in the file counts as 1, as it does from a script.
    ConfigRecord record;
    record.machine_id = app_.game.MachineId;
    record.building_speech = 7;
    const std::vector<uint8_t> bytes = EncodeConfig(record);
    dir_.Write("conf/qor.cfg", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(runner_.RunForIntegers("0 setbuildingspeechflag loadconfig getbuildingspeechflag"), "1");
}

// A disk that takes nothing: every write of the file fails as on a full disk.
long FullDisk(int, const void*, size_t) { return -1; }

// The operators that write the file say "File Error" when it cannot be written, and the file
// keeps what it held; the change itself stays in force.
TEST_F(ConfigOperatorsTest, AFileThatCannotBeWrittenIsAFileError) {
    EXPECT_EQ(runner_.RunForIntegers("loadconfig"), "");
    const std::string before = testing::ReadFileText(file());
    platform::SetFileWriterForTests(FullDisk);
    EXPECT_EQ(runner_.RunForIntegers("saveconfig"), " | saveconfig : File Error");
    EXPECT_EQ(runner_.RunForIntegers("cheatvorlach getvorlachkillcounter"), "1 | cheatvorlach : File Error");
    EXPECT_EQ(runner_.RunForIntegers("3 set_show_completed_quests get_show_completed_quests"),
              "3 | set_show_completed_quests : File Error");
    platform::SetFileWriterForTests(nullptr);
    EXPECT_EQ(testing::ReadFileText(file()), before);
    EXPECT_NE(debug_.Text().find("not saved"), std::string::npos);
    EXPECT_EQ(runner_.RunForIntegers("saveconfig"), "");
    EXPECT_EQ(FileField(16), 1);
}

// Without an App the operators write nothing.
TEST(ConfigOperatorsWithoutAGame, WriteNothing) {
    testing::TempFolder dir{"config_bare"};
    const char* old = std::getenv("QORSE_SETTINGS");
    const std::string saved = old ? old : "";
    setenv("QORSE_SETTINGS", dir.File("settings.ini").c_str(), 1);
    Interpreter in(GameOperatorTable(), ConstantTable());
    testing::ScriptRunner runner(dir / "out.log");
    runner.Attach(in);
    EXPECT_EQ(runner.RunForIntegers("loadconfig saveconfig cheatvorlach 3 set_show_completed_quests getvorlachkillcounter"), "0");
    EXPECT_FALSE(std::filesystem::exists(dir / "qor.cfg"));
    if (old)
        setenv("QORSE_SETTINGS", saved.c_str(), 1);
    else
        unsetenv("QORSE_SETTINGS");
}

}  // namespace
}  // namespace qorse
