// The loader of game data, the line reader, the temporary file names, the command line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "platform/archive.h"
#include "platform/replace_file.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

namespace fs = std::filesystem;

// Runs an App against real files in a folder made for each test and compares the text, status or
// path it returns. Tests put loose files or a packed archive in place first, then call the App,
// since opening an archive needs the file to exist. UseArchives, CdPath and the flags a caller
// passes decide where a load looks, while the log tests ask GetTempFileName for the path so that
// they and the App mean the same file. dir_ is declared before app_, so the folder is entered
// before the App is built and outlives it, and bare names in the tests resolve inside it.
class AppFilesTest : public ::testing::Test {
protected:
    // A stream does not create folders, so the parents are made first; a bare name such as A.GS
    // has an empty parent, and "." stands in for it. Binary mode keeps CR LF pairs as given, and
    // the temporary stream closes at the end of the statement, so the bytes can be read back at
    // once.
    static void Write(const std::string& name, std::string_view bytes) {
        fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // Takes the length from Size, because a load without kLoadTerminate is not asked for a
    // terminator.
    static std::string Text(const LoadedFile& f) { return std::string(f.Buffer, static_cast<size_t>(f.Size)); }
    void PackScripts(std::vector<platform::ArchiveInput> files) {
        std::string reason;
        ASSERT_TRUE(platform::WriteArchiveFile("gs.pkx", files, &reason)) << reason;
        ASSERT_EQ(app_.OpenArchive(kArchiveScripts), 1);
    }

    testing::TempFolder dir_{"app", testing::TempFolder::kEnter};
    App app_;
};

// A.GS exists in both places with different text, so the result shows which one was read. The
// requests differ from the stored names in case and in the slash, and must still match.
TEST_F(AppFilesTest, ArchiveFirstAndLooseFilesOnlyWhereAllowed) {
    Write("A.GS", "loose");
    Write("ONLYLOOSE.GS", "only loose");
    PackScripts({{"A.GS", "packed"}, {"SUB\\B.GS", "in a folder"}});

    EXPECT_EQ(Text(app_.LoadFile("a.gs", kLoadLooseAllowed, nullptr, 0, kArchiveScripts)), "packed");
    EXPECT_EQ(Text(app_.LoadFile("sub/b.gs", 0, nullptr, 0, kArchiveScripts)), "in a folder");
    // With archives in use a loose file serves only when the caller allows it.
    EXPECT_EQ(app_.LoadFile("onlyloose.gs", 0, nullptr, 0, kArchiveScripts).Status, kNotFound);
    EXPECT_EQ(Text(app_.LoadFile("onlyloose.gs", kLoadLooseAllowed, nullptr, 0, kArchiveScripts)), "only loose");
    // Without archives every file is a loose file.
    app_.UseArchives = 0;
    EXPECT_EQ(Text(app_.LoadFile("A.GS", 0, nullptr, 0, kArchiveScripts)), "loose");
}

// The four bytes of the file plus the terminator need five, so a buffer of 5 is used and one of 4
// is not. The second load still succeeds, in another buffer, and the missing kLoadCallerBuffer
// flag tells the caller so.
TEST_F(AppFilesTest, CallerBufferIsUsedOnlyWhenItHoldsTheDataAndTheTerminator) {
    Write("f.txt", "abcd");
    app_.UseArchives = 0;
    char exact[5];
    LoadedFile a = app_.LoadFile("f.txt", kLoadTerminate, exact, 5, 0);
    EXPECT_EQ(a.Status, kLoaded);
    EXPECT_EQ(a.Buffer, exact);
    EXPECT_TRUE(a.Flags & kLoadCallerBuffer);
    EXPECT_STREQ(exact, "abcd");
    char short_buffer[4];
    LoadedFile b = app_.LoadFile("f.txt", kLoadTerminate, short_buffer, 4, 0);
    EXPECT_EQ(b.Status, kLoaded);
    EXPECT_NE(b.Buffer, short_buffer);
    EXPECT_FALSE(b.Flags & kLoadCallerBuffer);
    EXPECT_EQ(b.Buffer[4], 0);
}

TEST_F(AppFilesTest, SpecialArchiveFallsBackToTheSoundArchive) {
    std::string reason;
    ASSERT_TRUE(platform::WriteArchiveFile("sndfx.pkx", {{"BOOM.WAV", "wave"}}, &reason));
    ASSERT_EQ(app_.OpenArchive(kArchiveSounds), 1);
    // The special archive has not been opened here and the request names only that one, so the
    // text can come only from the sound archive.
    EXPECT_EQ(Text(app_.LoadFile("boom.wav", 0, nullptr, 0, kArchiveSpecial)), "wave");
    EXPECT_EQ(app_.OpenArchive(kArchiveSpecial), 0);  // a missing archive is a failure, not success
}

TEST_F(AppFilesTest, SecondSearchFolder) {
    Write("cd/data/x.bin", "from the cd");
    app_.UseArchives = 0;
    app_.CdPath = (dir_ / "cd").string();
    // No data folder exists beside cd, so the load succeeds only by putting CdPath in front of the
    // name.
    EXPECT_EQ(Text(app_.LoadFile("data\\x.bin", 0, nullptr, 0, 0)), "from the cd");
    EXPECT_EQ(*app_.CdPathName("y"), (dir_ / "cd").string() + "/y");
    // A separator already at the end of CdPath is not doubled; both spellings give the same path.
    app_.CdPath = (dir_ / "cd").string() + "/";
    EXPECT_EQ(*app_.CdPathName("y"), (dir_ / "cd").string() + "/y");
    app_.CdPath.reset();
    EXPECT_FALSE(app_.CdPathName("y"));
}

TEST_F(AppFilesTest, ReadLineKeepsBreaksAndCutsLongLines) {
    LoadedFile f;
    std::string data = "a\r\n\r\nb";
    // f borrows the characters of data, which must stay alive and unchanged while lines are read.
    // ReadPos carries over between calls: the three lines take 3, 2 and 1 of the 6 bytes, and the
    // fourth call finds nothing left.
    f.Buffer = data.data();
    f.Size = static_cast<int32_t>(data.size());
    f.Status = kLoaded;
    char line[8];
    ASSERT_TRUE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "a\r\n");
    ASSERT_TRUE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "\r\n");
    ASSERT_TRUE(f.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "b");
    EXPECT_FALSE(f.ReadLine(line, sizeof line));

    std::string other = "abcdef\n\rx";
    f.Buffer = other.data();
    f.Size = static_cast<int32_t>(other.size());
    // The same object is reused for new data, so the position has to go back to 0 along with the
    // new buffer and size.
    f.ReadPos = 0;
    ASSERT_TRUE(f.ReadLine(line, 4));
    EXPECT_STREQ(line, "abc");  // cut, but the whole line and its LF CR break are consumed
    ASSERT_TRUE(f.ReadLine(line, 4));
    EXPECT_STREQ(line, "x");
}

TEST_F(AppFilesTest, TemporaryFileNames) {
    app_.TempDirectory = "/tmp/q";
    EXPECT_EQ(app_.GetTempFileName(2), "/tmp/q/QORXFERG.TMP");
    // The second argument is padded to four digits, 12 becoming 0012.
    EXPECT_EQ(app_.GetTempFileName(7, 12), "/tmp/q/QORD0012.TMP");
    EXPECT_EQ(app_.GetTempFileName(0), "savegame/lastsave.qor");
    app_.NetworkGame = 1;
    EXPECT_EQ(app_.GetTempFileName(0), "multisav/lastsave.qor");
    // 8 and -1 stand for no known file and get a fixed fallback name without a folder.
    EXPECT_EQ(app_.GetTempFileName(8), "QOR$$$$$.$$$");
    EXPECT_EQ(app_.GetTempFileName(-1), "QOR$$$$$.$$$");
    app_.TempDirectory.clear();
    // With an empty directory no slash is put in front, which would otherwise point at the root.
    EXPECT_EQ(app_.GetTempFileName(1), "QORGSOUT.TMP");
    EXPECT_FALSE(app_.SetTempDirectory(std::string(300, 'x')));
    EXPECT_TRUE(app_.SetTempDirectory("/var/t"));
    EXPECT_EQ(app_.TempDirectory, "/var/t/");
}

TEST_F(AppFilesTest, TrimLogKeepsTheLastLines) {
    app_.TempDirectory = dir_.string();
    std::string log;
    for (int i = 0; i < 30; ++i) log += "line " + std::to_string(i) + "\r\n";
    Write(app_.GetTempFileName(1), log);
    app_.TrimLogFile(1, 5);
    const std::string text = testing::ReadFileText(app_.GetTempFileName(1));
    EXPECT_EQ(text, "line 25\r\nline 26\r\nline 27\r\nline 28\r\nline 29\r\n");
    app_.TrimLogFile(1, 5);  // nothing more to cut
    EXPECT_EQ(fs::file_size(app_.GetTempFileName(1)), text.size());
}

// Has the parameters of a POSIX write and reports failure for every call, without writing a byte.
long FullDisk(int, const void*, size_t) { return -1; }

TEST_F(AppFilesTest, TrimLogOnAFullDiskKeepsTheWholeLog) {
    app_.TempDirectory = dir_.string();
    std::string log;
    for (int i = 0; i < 30; ++i) log += "line " + std::to_string(i) + "\r\n";
    Write(app_.GetTempFileName(1), log);
    platform::SetFileWriterForTests(FullDisk);
    app_.TrimLogFile(1, 5);
    // The replacement is set through a free function and not on app_, so it has to be taken out
    // again before later code writes files.
    platform::SetFileWriterForTests(nullptr);
    EXPECT_EQ(testing::ReadFileText(app_.GetTempFileName(1)), log);
    // The log is the single entry in the folder: the failed rewrite leaves no partial file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

struct OptionCase {
    const char* line;
    int debug, exclusive, archives, percent, trim;
    const char* script;
};

TEST_F(AppFilesTest, CommandLineOptions) {
    // The first row gives the defaults. /nodebug wins whether it comes before or after /debug, /%
    // clears PercentComments, /notrimlogs counts even with a trailing "=", and /x= stores its
    // number, so 2 is kept as 2.
    const OptionCase cases[] = {
        {"", 0, 1, 1, 1, 1, "START.GS"},
        {"/* /s=my.gs /x=0 /nopkx", 0, 0, 0, 1, 1, "my.gs"},
        {"/nodebug /debug", 0, 1, 1, 1, 1, "START.GS"},
        {"/debug /nodebug", 0, 1, 1, 1, 1, "START.GS"},
        {"/debug /% /notrimlogs= /x=2", 1, 2, 1, 0, 0, "START.GS"},
    };
    for (const OptionCase& c : cases) {
        // A new App for each row keeps one row's options from leaking into the next.
        App app;
        app.ParseCommandLine(c.line);
        EXPECT_EQ(app.DebugMode, c.debug) << c.line;
        EXPECT_EQ(app.ExclusiveMode, c.exclusive) << c.line;
        EXPECT_EQ(app.UseArchives, c.archives) << c.line;
        EXPECT_EQ(app.PercentComments, c.percent) << c.line;
        EXPECT_EQ(app.TrimLogs, c.trim) << c.line;
        EXPECT_EQ(app.StartScriptName, c.script) << c.line;
    }
    App app;
    // The 300-character name is cut to 259, and the option after it is still parsed. CdPath keeps
    // its trailing backslash as typed.
    app.ParseCommandLine("/s=" + std::string(300, 'n') + " /cd=/media/game\\");
    EXPECT_EQ(app.StartScriptName.size(), 259u);
    EXPECT_EQ(*app.CdPath, "/media/game\\");
    App seeded;
    seeded.ParseCommandLine("/testseed=1234");
    EXPECT_EQ(seeded.TestSeed, 1234);
}

}  // namespace
}  // namespace qorse
