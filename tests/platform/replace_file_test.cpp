// Files replaced whole: the new contents arrive complete or the old file stays as it was, and
// no temporary file is left beside it either way.

#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/log_reader.h"
#include "support/temp_folder.h"

namespace qorse::platform {
namespace {

namespace fs = std::filesystem;

// A disk with room for g_room more bytes: a write beyond that fails.
size_t g_room = 0;
long FullDisk(int, const void*, size_t size) {
    if (g_room == 0) return -1;
    const size_t n = std::min(size, g_room);
    g_room -= n;
    return static_cast<long>(n);
}
// A writer that takes nothing and reports no error either.
long TakesNothing(int, const void*, size_t) { return 0; }

class ReplaceFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetFileWriterForTests(nullptr);
        // A test may leave the folder read-only; it can only be removed once writable again.
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
    }
    static std::string Read(const std::string& path) { return testing::ReadFileText(path); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder dir_{"replace"};
    std::string path_ = dir_.File("target.bin");
};

TEST_F(ReplaceFileTest, NewContentsReplaceTheOldWhole) {
    ASSERT_TRUE(ReplaceFile(path_, "first version, longer than the second"));
    ASSERT_TRUE(ReplaceFile(path_, "second"));
    EXPECT_EQ(Read(path_), "second");
    ASSERT_TRUE(ReplaceFile(path_, ""));
    EXPECT_EQ(Read(path_), "");
    EXPECT_EQ(Files(), std::vector<std::string>{"target.bin"});
}

TEST_F(ReplaceFileTest, AFullDiskLeavesTheOldFileAsItWas) {
    struct Case {
        const char* what;
        FileWriter writer;
        size_t room;
    } cases[] = {
        {"no room at all", FullDisk, 0},
        {"room for part of the file", FullDisk, 5},
        {"a write that takes nothing", TakesNothing, 0},
    };
    ASSERT_TRUE(ReplaceFile(path_, "the old contents"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_room = c.room;
        SetFileWriterForTests(c.writer);
        std::string reason;
        EXPECT_FALSE(ReplaceFile(path_, std::string(4096, 'n'), &reason));
        EXPECT_NE(reason.find("cannot write"), std::string::npos) << reason;
        EXPECT_EQ(Read(path_), "the old contents");
        EXPECT_EQ(Files(), std::vector<std::string>{"target.bin"});
    }
    SetFileWriterForTests(nullptr);
    EXPECT_TRUE(ReplaceFile(path_, "written at last"));
    EXPECT_EQ(Read(path_), "written at last");
}

TEST_F(ReplaceFileTest, AFolderThatCannotBeWrittenKeepsItsFile) {
    ASSERT_TRUE(ReplaceFile(path_, "kept"));
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    if (std::ofstream(dir_ / "probe")) GTEST_SKIP() << "this user writes into read-only folders";
    std::string reason;
    EXPECT_FALSE(ReplaceFile(path_, "lost", &reason));
    EXPECT_NE(reason.find("temporary"), std::string::npos) << reason;
    EXPECT_EQ(Read(path_), "kept");
    EXPECT_EQ(Files(), std::vector<std::string>{"target.bin"});
}

// A writer that takes part of the file and then ends the process, as a kill in mid-save does.
bool g_wrote_part = false;
long KilledInMidWrite(int, const void*, size_t size) {
    if (!g_wrote_part) {
        g_wrote_part = true;
        return static_cast<long>(size / 2);
    }
    std::_Exit(9);
}

// A save killed in mid-write leaves its temporary file; the next save of the same file
// removes it, and only it: the files of a live process, of another target and names that
// only look alike stay.
TEST_F(ReplaceFileTest, TheNextSaveRemovesTheTemporaryFileOfAKilledOne) {
    ASSERT_TRUE(ReplaceFile(path_, "the old contents"));
    EXPECT_EXIT(
        {
            SetFileWriterForTests(KilledInMidWrite);
            ReplaceFile(path_, std::string(4096, 'k'));
        },
        ::testing::ExitedWithCode(9), "");
    std::vector<std::string> left = Files();
    ASSERT_EQ(left.size(), 2u);
    const std::string killed = left[0] == "target.bin" ? left[1] : left[0];
    EXPECT_EQ(killed.rfind("target.bin.", 0), 0u) << killed;

    const std::vector<std::string> kept = {
        "other.bin.2147483646-0.tmp",  // another target's
        "target.bin.1-0.tmp",          // process 1 lives as long as the system does
        "target.bin.2147483646-0.tmp.old",
        "target.bin.2147483646.tmp",
        "target.bin.x2147483646-0.tmp",
        "target.bin2147483646-0.tmp",
    };
    for (const std::string& name : kept) std::ofstream(dir_ / name) << "kept";
    std::ofstream(dir_ / "target.bin.2147483646-7.tmp") << "of a process that cannot exist";
    ASSERT_TRUE(ReplaceFile(path_, "new"));
    EXPECT_EQ(Read(path_), "new");
    std::vector<std::string> expected = kept;
    expected.push_back("target.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
}

}  // namespace
}  // namespace qorse::platform
