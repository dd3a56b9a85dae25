// Loose files are found without regard to case, with either separator.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "platform/rand15.h"
#include "support/temp_folder.h"

namespace qorse::platform {
namespace {

namespace fs = std::filesystem;

// Checks path lookup, whole-file reading and appending against real files in a temporary folder,
// then the repeatable number sequence of Rand15. Paths are built below a base that ends in a
// slash, so each expected result is that base plus the spelling found on disk.
TEST(PathsTest, CaseInsensitiveLookupWithEitherSeparator) {
    const testing::TempFolder dir("paths");
    fs::create_directories(dir / "Data" / "Maps");
    std::ofstream(dir / "Data" / "Maps" / "World.MAP") << "m";
    const std::string base = dir.string() + "/";
    EXPECT_EQ(ResolvePath(base + "data\\maps\\world.map"), base + "Data/Maps/World.MAP");
    EXPECT_EQ(ResolvePath(base + "DATA/MAPS/WORLD.MAP"), base + "Data/Maps/World.MAP");
    // A name that matches nothing keeps its spelling, with "/" separators.
    EXPECT_EQ(ResolvePath(base + "data\\none.txt"), base + "Data/none.txt");
    std::string text;
    EXPECT_TRUE(ReadWholeFile(ResolvePath(base + "data/maps/world.map"), &text));
    EXPECT_EQ(text, "m");
    EXPECT_TRUE(AppendToFile(base + "log.txt", "a"));
    EXPECT_TRUE(AppendToFile(base + "log.txt", "b"));
    // The string still holds "m" from the earlier read, so getting "ab" shows that a read replaces
    // its contents.
    EXPECT_TRUE(ReadWholeFile(base + "log.txt", &text));
    EXPECT_EQ(text, "ab");
}

TEST(Rand15Test, FifteenBitSequenceFromSeedOne) {
    SRand15(1);
    // The classic linear congruential sequence.
    EXPECT_EQ(Rand15(), 41);
    EXPECT_EQ(Rand15(), 18467);
    EXPECT_EQ(Rand15(), 6334);
    // Seeding again restarts the sequence from 41, however many numbers were drawn before.
    SRand15(1);
    EXPECT_EQ(Rand15(), 41);
    for (int i = 0; i < 1000; ++i) {
        int r = Rand15();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

}  // namespace
}  // namespace qorse::platform
