// The configuration file: its layout, what a read takes from files of every length, the
// identifier that a file without one gets, and that a failed write keeps the old file.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/config_file.h"
#include "game/game.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

// What the parts above the game core hold, kept here so that a test sees every value the
// file carries go out and come back.
class TestHolders : public ConfigHolders {
public:
    bool VolumesInForce(std::array<int32_t, 4>* v) override {
        if (!sound) return false;
        *v = volumes;
        return true;
    }
    int32_t HelpPanelCount() override { return has_panels ? static_cast<int32_t>(panels.size()) : -1; }
    int32_t HelpPanelChecked(int32_t i) override { return panels[static_cast<size_t>(i)]; }
    void SetHelpPanelChecked(int32_t i, int32_t c) override { panels[static_cast<size_t>(i)] = c; }
    void SetCenterOnMovement(int32_t f) override { center = f; }
    int32_t BuildingSpeech() override { return speech; }
    void SetBuildingSpeech(int32_t f) override { speech = f; }
    int32_t UseDDrawBlt() override { return blt; }
    void SetUseDDrawBlt(int32_t f) override { blt = f; }

    bool sound = false;
    std::array<int32_t, 4> volumes{};
    bool has_panels = false;
    std::vector<int32_t> panels;
    int32_t center = -7;
    int32_t speech = 1;
    int32_t blt = 1;
};

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string text = testing::ReadFileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    RecordReader r(b);
    int32_t v = 0;
    r.Skip(at);
    r.ReadI32(&v);
    return v;
}

ConfigRecord Sample(int panels) {
    ConfigRecord r;
    r.volumes = {-100, -200, -300, -400};
    r.has_panels = panels >= 0;
    for (int i = 0; i < panels; ++i) r.panels.push_back(i % 2);
    r.villain_deaths = 17;
    r.center_on_movement = 1;
    for (size_t i = 0; i < r.machine_id.size(); ++i) r.machine_id[i] = static_cast<uint8_t>(0xA0 + i);
    r.building_speech = 0;
    r.show_completed_quests = 0;
    r.use_ddraw_blt = 0;
    return r;
}

TEST(ConfigFile, FieldsLieInFileOrder) {
    const std::vector<uint8_t> with = EncodeConfig(Sample(3));
    ASSERT_EQ(with.size(), 16u + 4 + 12 + 4 + 4 + 16 + 12);
    struct Spot {
        size_t at;
        int32_t value;
    };
    for (const Spot& s : {Spot{0, -100}, Spot{12, -400}, Spot{16, 3}, Spot{20, 0}, Spot{24, 1}, Spot{28, 0},
                          Spot{32, 17}, Spot{36, 1}, Spot{56, 0}, Spot{60, 0}, Spot{64, 0}})
        EXPECT_EQ(I32At(with, s.at), s.value) << s.at;
    EXPECT_EQ(with[40], 0xA0);
    EXPECT_EQ(with[55], 0xAF);
    // Without panel records there is no panel block at all, not an empty one.
    const std::vector<uint8_t> without = EncodeConfig(Sample(-1));
    ASSERT_EQ(without.size(), 16u + 4 + 4 + 16 + 12);
    EXPECT_EQ(I32At(without, 16), 17);
    EXPECT_EQ(EncodeConfig(Sample(0)).size(), without.size() + 4);
}

TEST(ConfigFile, ARecordReadsBackAsItWasWritten) {
    for (int panels : {-1, 0, 5}) {
        const ConfigRecord written = Sample(panels);
        ConfigRecord read;
        const ConfigRead got = DecodeConfig(EncodeConfig(written), panels, &read);
        EXPECT_TRUE(got.machine_id);
        EXPECT_TRUE(got.complete);
        EXPECT_EQ(read, written) << panels;
    }
}

// Files cut at every length: each field the bytes hold is taken, each one they lack takes
// its default, and only a whole identifier counts as one.
TEST(ConfigFile, ShortFilesKeepTheDefaultsOfWhatTheyLack) {
    const std::vector<uint8_t> full = EncodeConfig(Sample(-1));
    for (size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        ConfigRecord r;
        r.volumes = {1, 2, 3, 4};
        r.center_on_movement = 9;
        const ConfigRead got = DecodeConfig(std::span(full.data(), n), -1, &r);
        EXPECT_EQ(r.volumes[0], n >= 4 ? -100 : 1);
        EXPECT_EQ(r.volumes[3], n >= 16 ? -400 : 4);
        EXPECT_EQ(r.villain_deaths, n >= 20 ? 17 : 0);
        EXPECT_EQ(r.center_on_movement, n >= 24 ? 1 : 9);
        EXPECT_EQ(got.machine_id, n >= 40);
        EXPECT_EQ(r.building_speech, n >= 44 ? 0 : 1);
        EXPECT_EQ(r.show_completed_quests, n >= 48 ? 0 : 1);
        EXPECT_EQ(r.use_ddraw_blt, n >= 52 ? 0 : 1);
        EXPECT_EQ(got.complete, n == full.size());
    }
}

TEST(ConfigFile, StoredPanelStatesAgainstThePanelsThatExist) {
    struct Row {
        int32_t stored;       // the count the file claims
        int32_t states;       // the states it holds
        int32_t panels;       // the panels that exist
        std::vector<int32_t> expected;
        bool tail_read;       // the fields after the block came out right
        bool tail = true;     // the file goes on after the states it holds
    };
    const Row rows[] = {
        {10, 10, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, true},
        {14, 14, 12, std::vector<int32_t>(12, 0), true},  // two stored states passed over
        {0, 0, 3, {1, 1, 1}, true},
        {-5, 0, 3, {1, 1, 1}, true},                      // a negative count counts as none
        {3, 3, 0, {}, true},
        {0x7FFFFFFF, 3, 2, {0, 0}, false},                // a count far beyond the file
        {6, 2, 4, {0, 0, 1, 1}, false, false},            // the file ends inside the states
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.stored) + " of " + std::to_string(row.panels));
        RecordWriter w;
        for (int32_t v : {-1, -2, -3, -4}) w.WriteI32(v);
        w.WriteI32(row.stored);
        for (int32_t i = 0; i < row.states; ++i) w.WriteI32(0);
        if (row.tail) {
            w.WriteI32(5);  // counter
            w.WriteI32(1);  // centre
            for (int i = 0; i < 16; ++i) w.WriteU8(7);
            for (int i = 0; i < 3; ++i) w.WriteI32(0);
        }
        ConfigRecord r;
        const ConfigRead got = DecodeConfig(w.bytes(), row.panels, &r);
        EXPECT_EQ(r.panels, row.expected);
        EXPECT_EQ(r.villain_deaths == 5 && got.machine_id && r.use_ddraw_blt == 0, row.tail_read);
        if (!row.tail_read) {
            EXPECT_EQ(r.use_ddraw_blt, 1);
        }
    }
}

class ConfigGameTest : public ::testing::Test {
protected:
    std::string path() const { return dir_.File("user/qor.cfg"); }

    testing::TempFolder dir_{"config"};
    testing::DebugCapture debug_;
    Game game_;
    TestHolders holders_;
};

TEST_F(ConfigGameTest, SavingAndLoadingCarryEveryValue) {
    holders_.sound = true;
    holders_.volumes = {-10, -20, -30, -40};
    holders_.has_panels = true;
    holders_.panels = {0, 1, 0};
    holders_.speech = 0;
    holders_.blt = 0;
    game_.VorlachCounter = 4;
    game_.CenterOnMovement = 1;
    game_.ShowCompletedQuests = 0;
    game_.MachineId.fill(0x5A);
    // The folder is made when it is not there yet.
    ASSERT_EQ(SaveConfig(game_, holders_, path()), 1);

    Game other;
    TestHolders back;
    back.has_panels = true;
    back.panels = {9, 9, 9};
    ASSERT_EQ(LoadConfig(other, back, path()), 1);
    EXPECT_EQ(other.LastAudioSettings, (std::array<int32_t, 4>{-10, -20, -30, -40}));
    EXPECT_EQ(back.panels, (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(other.VorlachCounter, 4);
    EXPECT_EQ(other.CenterOnMovement, 1);
    EXPECT_EQ(back.center, 1);
    EXPECT_EQ(other.MachineId, game_.MachineId);
    EXPECT_EQ(back.speech, 0);
    EXPECT_EQ(other.ShowCompletedQuests, 0);
    EXPECT_EQ(back.blt, 0);
    EXPECT_EQ(debug_.Text(), "");
}

TEST_F(ConfigGameTest, WithoutSoundVolumesTheOnesLastReadAreWritten) {
    game_.LastAudioSettings = {-1, -2, -3, -4};
    ASSERT_EQ(SaveConfig(game_, holders_, path()), 1);
    const std::vector<uint8_t> b = FileBytes(path());
    EXPECT_EQ(I32At(b, 0), -1);
    EXPECT_EQ(I32At(b, 12), -4);
}

TEST_F(ConfigGameTest, AMissingFileGetsAnIdentifierAndIsWrittenAtOnce) {
    game_.VorlachCounter = 3;
    ASSERT_EQ(LoadConfig(game_, holders_, path()), 1);
    EXPECT_NE(debug_.Text().find("qor.cfg: not found"), std::string::npos) << debug_.Text();
    EXPECT_EQ(game_.VorlachCounter, 3);  // nothing was read over it
    const platform::MachineId id = game_.MachineId;
    EXPECT_NE(id, platform::MachineId{});
    EXPECT_EQ(id[7] >> 4, 4);           // a random GUID
    EXPECT_EQ(id[8] & 0xC0, 0x80);
    ASSERT_EQ(std::filesystem::file_size(path()), 52u);

    // The next start finds it and keeps the identifier.
    Game next;
    ASSERT_EQ(LoadConfig(next, holders_, path()), 1);
    EXPECT_EQ(next.MachineId, id);
    EXPECT_EQ(next.VorlachCounter, 3);
    // Another computer draws another identifier.
    Game elsewhere;
    LoadConfig(elsewhere, holders_, dir_.File("elsewhere/qor.cfg"));
    EXPECT_NE(elsewhere.MachineId, id);
}

// Exactly the four volumes: they are taken, every panel is checked, the counter is 0, and
// the file is written again whole with a new identifier.
TEST_F(ConfigGameTest, AFileOfSixteenBytes) {
    std::filesystem::create_directories(dir_ / "user");
    RecordWriter w;
    for (int32_t v : {-500, -600, -700, -800}) w.WriteI32(v);
    dir_.Write("user/qor.cfg", Bytes(w.bytes()));
    holders_.has_panels = true;
    holders_.panels = {0, 0, 0};
    game_.VorlachCounter = 8;
    ASSERT_EQ(LoadConfig(game_, holders_, path()), 1);
    EXPECT_EQ(game_.LastAudioSettings, (std::array<int32_t, 4>{-500, -600, -700, -800}));
    EXPECT_EQ(holders_.panels, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(game_.VorlachCounter, 0);
    EXPECT_NE(game_.MachineId, platform::MachineId{});
    EXPECT_NE(debug_.Text().find("damaged or cut short"), std::string::npos) << debug_.Text();
    const std::vector<uint8_t> b = FileBytes(path());
    ASSERT_EQ(b.size(), 16u + 4 + 12 + 4 + 4 + 16 + 12);
    EXPECT_EQ(I32At(b, 0), -500);
    EXPECT_EQ(I32At(b, 16), 3);
    EXPECT_TRUE(std::equal(game_.MachineId.begin(), game_.MachineId.end(), b.begin() + 40));
}

TEST_F(ConfigGameTest, AFileTooLargeToBeOursChangesNothingButTheIdentifier) {
    std::filesystem::create_directories(dir_ / "user");
    dir_.Write("user/qor.cfg", std::string(kMaxConfigFileSize + 1, '\x7f'));
    game_.LastAudioSettings = {1, 2, 3, 4};
    ASSERT_EQ(LoadConfig(game_, holders_, path()), 1);
    EXPECT_EQ(game_.LastAudioSettings, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_NE(debug_.Text().find("too large"), std::string::npos) << debug_.Text();
    EXPECT_EQ(std::filesystem::file_size(path()), 52u);
}

long FullDisk(int, const void*, size_t size) { return size > 8 ? 8 : -1; }

TEST_F(ConfigGameTest, AFailedWriteKeepsTheOldFile) {
    game_.VorlachCounter = 1;
    ASSERT_EQ(SaveConfig(game_, holders_, path()), 1);
    const std::string before = testing::ReadFileText(path());
    game_.VorlachCounter = 2;
    platform::SetFileWriterForTests(FullDisk);
    const int saved = SaveConfig(game_, holders_, path());
    platform::SetFileWriterForTests(nullptr);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(testing::ReadFileText(path()), before);
    EXPECT_NE(debug_.Text().find("not saved"), std::string::npos) << debug_.Text();
    // Nothing else is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "user")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // No folder at all: nothing is written, and the load still ends with an identifier.
    EXPECT_EQ(SaveConfig(game_, holders_, ""), 0);
    Game fresh;
    EXPECT_EQ(LoadConfig(fresh, holders_, ""), 1);
    EXPECT_NE(fresh.MachineId, platform::MachineId{});
}

TEST(ConfigFile, ItsPlaceIsBesideTheSettingsFile) {
    testing::TempFolder dir{"config_place"};
    const char* old = std::getenv("QORSE_SETTINGS");
    const std::string saved = old ? old : "";
    setenv("QORSE_SETTINGS", dir.File("conf/settings.ini").c_str(), 1);
    EXPECT_EQ(ConfigFilePath(), dir.File("conf/qor.cfg"));
    if (old)
        setenv("QORSE_SETTINGS", saved.c_str(), 1);
    else
        unsetenv("QORSE_SETTINGS");
}

}  // namespace
}  // namespace qorse
