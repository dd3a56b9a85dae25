// The registry stand-in (keys, values, absent versus unreadable, where the file lives) and the
// temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/settings.h"
#include "platform/temp_path.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"

namespace qorse::platform {
namespace {

// Checks how settings text becomes keys and values, how values are read back by type and length,
// and how the paths of the settings file and the temporary folder are chosen from the environment.
// Parser tests feed text straight to Settings::Parse, while others write real files into a
// temporary folder and go through LoadFile or Load. Reads answer one of three ways: read, absent
// or unreadable. Tests that replace environment variables do it through a guard whose scope must
// cover the call being checked.
constexpr const char* kQor = "SOFTWARE\\Corvan OnLine\\Setup\\QOR";
constexpr const char* kQorse = "SOFTWARE\\Corvan OnLine\\Setup\\QORSE";

// Sets or unsets environment variables for one test and restores them afterwards.
class EnvGuard {
public:
    // Entries are replayed in the order they were saved, so a name is to be set only once per
    // guard: a second entry for it would hold the first test value and be put back last.
    ~EnvGuard() {
        for (auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        // The old text is copied before setenv or unsetenv runs, since either may invalidate the
        // pointer that getenv returned.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    // An entry with no text stands for a variable that was not set at all, which the destructor
    // must unset rather than set to something.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class SettingsTest : public ::testing::Test {
protected:
    std::string Debug() const { return debug_.Text(); }
    std::string WriteFile(const std::string& name, const std::string& text) { return dir_.Write(name, text); }

    testing::TempFolder dir_{"settings"};
    testing::DebugCapture debug_;
};

// The second header is written in lower case, with forward slashes and blanks around it, yet opens
// under kQorse. The blank at the end of the CDPath line is dropped while the one inside "cd rom"
// stays.
TEST_F(SettingsTest, ReadsTheGamesTwoKeys) {
    Settings s = Settings::Parse(
        "; written by the installer\r\n"
        "[SOFTWARE\\Corvan OnLine\\Setup\\QOR]\r\n"
        "Special = 1\r\n"
        "\r\n"
        "  [software/corvan online/setup/qorse]  \r\n"
        "CDPath=/media/cd rom \r\n");
    auto qor = s.OpenKey(kQor);
    ASSERT_TRUE(qor);
    uint32_t special = 0;
    EXPECT_EQ(qor->ReadUint32("special", &special), SettingRead::kOk);
    EXPECT_EQ(special, 1u);
    auto qorse = s.OpenKey(kQorse);
    ASSERT_TRUE(qorse);
    std::string cd;
    EXPECT_EQ(qorse->ReadString("CDPath", 260, &cd), SettingRead::kOk);
    EXPECT_EQ(cd, "/media/cd rom");
    // The value exists only under the other key, so this shows that keys do not share their
    // values.
    EXPECT_EQ(qorse->ReadUint32("Special", &special), SettingRead::kAbsent);
    EXPECT_EQ(Debug(), "");
}

TEST_F(SettingsTest, AbsentFileKeyAndValueAreAbsent) {
    EXPECT_FALSE(Settings::LoadFile((dir_ / "none.ini").string()).OpenKey(kQor));
    EXPECT_FALSE(Settings::LoadFile((dir_ / "no" / "dir.ini").string()).OpenKey(kQor));
    Settings s = Settings::Parse("[SOFTWARE\\Corvan OnLine\\Setup\\QOR]\n");
    EXPECT_FALSE(s.OpenKey(kQorse));
    EXPECT_FALSE(s.OpenKey(""));
    auto key = s.OpenKey(kQor);
    ASSERT_TRUE(key);
    // The text set beforehand reveals a read that writes to its output although it found nothing.
    std::string text = "kept";
    EXPECT_EQ(key->ReadString("CDPath", 260, &text), SettingRead::kAbsent);
    EXPECT_EQ(text, "kept");
    // A key exists when a key below it does, as in the registry.
    auto parent = s.OpenKey("SOFTWARE\\Corvan OnLine");
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->ReadString("Special", 260, &text), SettingRead::kAbsent);
    // Only whole path parts count: "SOFTWARE\Corvan" is the beginning of the key's text but ends
    // inside the part "Corvan OnLine".
    EXPECT_FALSE(s.OpenKey("SOFTWARE\\Corvan"));
    EXPECT_EQ(Debug(), "");
}

TEST_F(SettingsTest, FourByteValues) {
    // Accepted numbers run from -2147483648 to 4294967295, and negative ones are kept as their
    // 32-bit pattern: -1 reads as 0xFFFFFFFF.
    const std::pair<const char*, uint32_t> readable[] = {
        {"0", 0},
        {"1", 1},
        {"0x10", 16},
        {"0XfF", 255},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"4294967295", 0xFFFFFFFFu},
        {"-1", 0xFFFFFFFFu},
        {"-2147483648", 0x80000000u},
        {"007", 7},
    };
    for (const auto& [text, value] : readable) {
        // The parsed Settings is a temporary that ends with this statement, so the key has to stay
        // readable without it.
        auto key = Settings::Parse(std::string("[K]\nV=") + text + "\n").OpenKey("K");
        uint32_t got = 12345;
        EXPECT_EQ(key->ReadUint32("V", &got), SettingRead::kOk) << text;
        EXPECT_EQ(got, value) << text;
    }
    // Among these are the first numbers beyond either end, 4294967296 and -2147483649, and a
    // hexadecimal one of nine digits. Trailing characters spoil the whole value: "12abc" is not
    // read as 12.
    for (const char* text : {"", "abc", "12abc", "0x", "0x123456789", "4294967296", "-2147483649", "1.5",
                             "+1", "-", "0x-1", "1 2"}) {
        auto key = Settings::Parse(std::string("[K]\nV=") + text + "\n").OpenKey("K");
        uint32_t got = 12345;
        EXPECT_EQ(key->ReadUint32("V", &got), SettingRead::kUnreadable) << text;
        EXPECT_EQ(got, 12345u) << text;
    }
}

// A limit of 260 admits 259 characters at most, which leaves one place over, as a terminating null
// needs.
TEST_F(SettingsTest, TextAsLongAsTheBufferCannotBeRead) {
    auto key =
        Settings::Parse("[K]\nShort=" + std::string(259, 'p') + "\nLong=" + std::string(260, 'p') + "\n")
            .OpenKey("K");
    std::string out;
    EXPECT_EQ(key->ReadString("Short", 260, &out), SettingRead::kOk);
    EXPECT_EQ(out.size(), 259u);
    out = "kept";
    EXPECT_EQ(key->ReadString("Long", 260, &out), SettingRead::kUnreadable);
    EXPECT_EQ(out, "kept");
}

// "[a]" reopens key A, so its "v=4" replaces the earlier "V=1". The unclosed "[B" still ends key
// A: the "W=3" after it goes to no key instead of landing in A.
TEST_F(SettingsTest, LaterLinesWinAndBadLinesAreReportedAndSkipped) {
    Settings s = Settings::Parse(
        "Orphan=1\n"
        "[A]\n"
        "V=1\n"
        "no equals sign\n"
        "=2\n"
        "[B\n"
        "W=3\n"
        "[a]\n"
        "v=4\n",
        "test.ini");
    auto a = s.OpenKey("A");
    ASSERT_TRUE(a);
    uint32_t v = 0;
    EXPECT_EQ(a->ReadUint32("V", &v), SettingRead::kOk);
    EXPECT_EQ(v, 4u);
    EXPECT_EQ(a->ReadUint32("W", &v), SettingRead::kAbsent);
    EXPECT_FALSE(s.OpenKey("B"));
    // Comparing the whole log fixes the number and order of the reports as well as their line
    // numbers, which count from 1.
    EXPECT_EQ(Debug(),
              "Settings - test.ini:1: a value outside any key; line ignored\r\n"
              "Settings - test.ini:4: not Name=value; line ignored\r\n"
              "Settings - test.ini:5: not Name=value; line ignored\r\n"
              "Settings - test.ini:6: a key line without \"]\"; its values are ignored\r\n"
              "Settings - test.ini:7: a value outside any key; line ignored\r\n");
}

TEST_F(SettingsTest, AnOversizedFileIsIgnored) {
    // The filler alone is 1 MiB and the key adds 8 bytes. The key stands at the top, so a loader
    // that merely cut the file short would still find it.
    std::string path = WriteFile("big.ini", "[K]\nV=1\n" + std::string(1 << 20, ';'));
    EXPECT_FALSE(Settings::LoadFile(path).OpenKey("K"));
    EXPECT_NE(Debug().find("larger than 1 MiB"), std::string::npos);
}

TEST_F(SettingsTest, WhereTheFileLives) {
    struct Case {
        const char* settings;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/s.ini", "/cfg", "/home/u", "/x/s.ini"},
        {"", "/cfg", "/home/u", "/cfg/qorse/settings.ini"},
        {nullptr, "relative", "/home/u", "/home/u/.config/qorse/settings.ini"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/qorse/settings.ini"},
        {nullptr, nullptr, nullptr, ""},
    };
    // Each case sets all three variables, so nothing from the tester's own environment decides the
    // path, and the guard puts them back before the next case.
    for (const Case& c : cases) {
        EnvGuard env;
        env.Set("QORSE_SETTINGS", c.settings);
        env.Set("XDG_CONFIG_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(Settings::DefaultPath(), c.expected);
    }
    std::string path = WriteFile("mine.ini", "[SOFTWARE\\Corvan OnLine\\Setup\\QORSE]\nCDPath=/cd\n");
    // This guard stays in scope until the test ends, because Load looks the path up when it is
    // called.
    EnvGuard env;
    env.Set("QORSE_SETTINGS", path.c_str());
    auto key = Settings::Load().OpenKey(kQorse);
    ASSERT_TRUE(key);
    std::string cd;
    EXPECT_EQ(key->ReadString("CDPath", 260, &cd), SettingRead::kOk);
    EXPECT_EQ(cd, "/cd");
}

TEST_F(SettingsTest, TempPathEndsInASlashAndFallsBackToTmp) {
    std::string folder = dir_.string();
    std::string with_slash = folder + "/";
    std::string file = WriteFile("plain", "x");
    // The table holds bare pointers into the three strings above, which must stay unchanged while
    // it is used.
    const std::pair<const char*, std::string> cases[] = {
        {folder.c_str(), folder + "/"},
        {with_slash.c_str(), folder + "/"},
        {"", "/tmp/"},
        {nullptr, "/tmp/"},
        {file.c_str(), "/tmp/"},
        {"/no/such/folder", "/tmp/"},
    };
    for (const auto& [tmpdir, expected] : cases) {
        EnvGuard env;
        env.Set("TMPDIR", tmpdir);
        // A null pointer must not be streamed as text, hence the substitute for the unset case.
        EXPECT_EQ(TempPath(), expected) << (tmpdir ? tmpdir : "(unset)");
    }
}

}  // namespace
}  // namespace qorse::platform
