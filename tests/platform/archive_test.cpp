// The .pkx archive: its writer's exact bytes, lookups, reads, and the refusal of damaged files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"

namespace qorse::platform {
namespace {

namespace fs = std::filesystem;

// Little-endian bytes written by hand, for archives the writer would never produce.
struct Raw {
    std::string bytes;
    Raw& Text(std::string_view s) {
        bytes.append(s);
        return *this;
    }
    // Low byte first: 0x0102 becomes 02 01.
    Raw& U16(uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Raw& U32(uint32_t v) {
        // Shifts of 0, 8, 16 and 24 put the lowest byte first, so 48 becomes 30 00 00 00 in hex.
        for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<char>((v >> s) & 0xFF));
        return *this;
    }
    // Twelve bytes: magic, version 1 and the count. The count is not compared with the entries
    // that follow, so a test can state a false one.
    Raw& Header(uint32_t count) { return Text("QPKX").U32(1).U32(count); }
    // Two bytes of length, the name, four of offset and four of size, so "A" takes 11 bytes. The
    // name is written as given and the offset counts from the start of the file; nothing is
    // checked, which lets the tests build broken directories.
    Raw& Entry(std::string_view name, uint32_t offset, uint32_t size) {
        return U16(static_cast<uint16_t>(name.size())).Text(name).U32(offset).U32(size);
    }
};

class ArchiveTest : public ::testing::Test {
protected:
    std::string WriteFile(const std::string& name, const std::string& bytes) { return dir_.Write(name, bytes); }
    // Opening must fail; the reason it gives.
    std::string RefusalOf(const std::string& bytes) {
        std::string reason;
        // The same file name each time: every call overwrites the bytes of the one before.
        auto archive = Archive::Open(WriteFile("bad.pkx", bytes), &reason);
        EXPECT_EQ(archive, nullptr);
        return reason;
    }
    // Names come in whatever order the file system gives, so this suits only comparisons with no
    // file or one file, unless sorted first.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    testing::TempFolder dir_{"archive"};
};

// Names are stored in upper case with backslashes. The data starts at 12 + 13 + 11 + 12 = 48; the
// two bytes of the first file put the next at 50, and the empty C takes no room, so DD starts at
// 50 as well.
TEST_F(ArchiveTest, WriterLaysOutHeaderDirectoryAndDataFieldByField) {
    std::string bytes, reason;
    ASSERT_TRUE(BuildArchive({{"a/b", "xy"}, {"c", ""}, {"Dd", "z"}}, &bytes, &reason)) << reason;
    // Data starts behind the header (12) and three entries of 2 + name + 8 bytes (13, 11, 12).
    std::string expected =
        Raw().Header(3).Entry("A\\B", 48, 2).Entry("C", 50, 0).Entry("DD", 50, 1).Text("xyz").bytes;
    EXPECT_EQ(bytes, expected);
}

TEST_F(ArchiveTest, RoundTripFindsNamesWithoutRegardToCaseOrSeparator) {
    std::string binary;
    // Because 7 is odd, any 256 steps in a row give each byte value once, so the data holds zeros
    // and line ends that a text-mode read or write would spoil.
    for (int i = 0; i < 300; ++i) binary.push_back(static_cast<char>(i * 7));
    std::string path = (dir_ / "gs.pkx").string(), reason;
    ASSERT_TRUE(WriteArchiveFile(
        path, {{"START.GS", "1 2 add"}, {"demo/title.gs", ""}, {"pic\\a.bmp", binary}}, &reason))
        << reason;
    auto archive = Archive::Open(path);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->Count(), 3);
    // Entries keep the order they were given in, but carry the normalized name.
    EXPECT_EQ(archive->Entry(1).name, "DEMO\\TITLE.GS");
    EXPECT_EQ(archive->Entry(2).size, 300u);

    EXPECT_EQ(archive->Find("start.gs"), 0);
    EXPECT_EQ(archive->Find("Demo/Title.GS"), 1);
    EXPECT_EQ(archive->Find("DEMO\\TITLE.GS"), 1);
    EXPECT_EQ(archive->Find("PIC/A.BMP"), 2);
    // The folder is part of the name: the last component alone finds nothing.
    EXPECT_EQ(archive->Find("TITLE.GS"), -1);
    EXPECT_EQ(archive->Find(""), -1);

    std::string out;
    ASSERT_TRUE(archive->Read(2, &out));
    EXPECT_EQ(out, binary);
    // out still holds the previous file's bytes, so the empty result shows that Read replaces its
    // content.
    ASSERT_TRUE(archive->Read(1, &out));
    EXPECT_EQ(out, "");

    // Exactly the length of "1 2 add"; no terminating zero is written.
    char exact[7];
    ASSERT_TRUE(archive->Read("start.gs", exact, sizeof exact));
    EXPECT_EQ(std::string(exact, 7), "1 2 add");
    // A buffer one byte too small is refused, not filled with a cut-off file.
    EXPECT_FALSE(archive->Read("start.gs", exact, 6));
    EXPECT_FALSE(archive->Read("nothing", exact, sizeof exact));
    // Valid indices are 0 to 2, so 3 and -1 test both ends.
    EXPECT_FALSE(archive->Read(3, exact, sizeof exact));
    EXPECT_FALSE(archive->Read(-1, &out));
}

TEST_F(ArchiveTest, ADirectoryLargerThanOneReadBlockOpensWhole) {
    // 1000 entries of about 210 bytes each: the directory spans several read blocks, and
    // entries fall across their boundaries.
    std::vector<ArchiveInput> inputs;
    for (int i = 0; i < 1000; ++i) {
        std::string number = std::to_string(i);
        // "dir/" and 196 characters make 200 bytes whatever the number's length; with 2 + 8 bytes
        // of fields each entry takes 210. The content is the entry's own number, so data read from
        // a wrong offset shows.
        inputs.push_back({"dir/" + std::string(196 - number.size(), 'x') + number, number});
    }
    std::string path = (dir_ / "big.pkx").string(), reason;
    ASSERT_TRUE(WriteArchiveFile(path, inputs, &reason)) << reason;
    auto archive = Archive::Open(path, &reason);
    ASSERT_NE(archive, nullptr) << reason;
    ASSERT_EQ(archive->Count(), 1000);
    // A step of 37 samples 28 entries and ends exactly on the last one, 27 * 37 = 999.
    for (int i = 0; i < 1000; i += 37) {
        int index = archive->Find(inputs[static_cast<size_t>(i)].name);
        ASSERT_EQ(index, i);
        std::string out;
        ASSERT_TRUE(archive->Read(index, &out));
        EXPECT_EQ(out, std::to_string(i));
    }
}

TEST_F(ArchiveTest, WriterRefusesBadNamesAndLeavesNothingBehind) {
    // The first two cases differ only in case or separator and become the same stored name; the
    // others are an empty name, one a byte too long and one with a zero byte inside.
    const std::vector<std::vector<ArchiveInput>> cases = {
        {{"a.gs", "1"}, {"A.GS", "2"}}, {{"x/y", "1"}, {"X\\Y", "2"}},   {{"", "1"}},
        {{std::string(260, 'n'), "1"}}, {{std::string("a\0b", 3), "1"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::string reason;
        EXPECT_FALSE(WriteArchiveFile((dir_ / "out.pkx").string(), cases[i], &reason));
        EXPECT_FALSE(reason.empty());
        // Neither the archive nor a temporary file may remain; the folder is shared by the cases,
        // so leftovers of an earlier one would show too.
        EXPECT_TRUE(Files().empty());
    }
    std::string bytes, reason;
    // 259 bytes is the longest name accepted, one less than the refused case above.
    EXPECT_TRUE(BuildArchive({{std::string(259, 'n'), ""}}, &bytes, &reason)) << reason;
}

TEST_F(ArchiveTest, WriteReplacesAnOldArchiveAndFailsCleanlyWhereItCannotWrite) {
    std::string path = (dir_ / "gs.pkx").string(), reason;
    ASSERT_TRUE(WriteArchiveFile(path, {{"OLD", "old"}}, &reason));
    // Writing to an existing path replaces the whole archive; entries are not merged.
    ASSERT_TRUE(WriteArchiveFile(path, {{"NEW", "new"}}, &reason));
    auto archive = Archive::Open(path);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->Find("OLD"), -1);
    EXPECT_EQ(archive->Find("NEW"), 0);
    // The archive is alone in the folder, so no temporary file was left beside it.
    EXPECT_EQ(Files(), std::vector<std::string>{"gs.pkx"});

    // The folder does not exist, so the writing already fails at the temporary file, which the
    // reason names.
    EXPECT_FALSE(WriteArchiveFile((dir_ / "no" / "such" / "x.pkx").string(), {{"A", ""}}, &reason));
    EXPECT_NE(reason.find("temporary"), std::string::npos) << reason;
}

TEST_F(ArchiveTest, DamagedArchivesAreRefusedWithTheirReason) {
    std::string valid, reason;
    // 39 bytes: a header of 12, two entries of 11, then five bytes of data.
    ASSERT_TRUE(BuildArchive({{"A", "12"}, {"B", "345"}}, &valid, &reason));
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Each case must get past the earlier checks to reach its own. Cut to 28 bytes, the valid
    // archive has 16 left for two entries, too few. For data past the end the directory ends at
    // 23, and 23 + 3 = 26 exceeds the 25 bytes present. In the overflow case 0xFFFFFFF0 + 0x20
    // would wrap to 0x10 in 32 bits and seem to lie within the file. The offset 4 points into the
    // header, and "A" and "a" count as one name.
    const Case cases[] = {
        {"empty file", "", "truncated header"},
        {"header cut", valid.substr(0, 11), "truncated header"},
        {"magic", "QPKY" + valid.substr(4), "not a pkx archive"},
        {"version", Raw().Text("QPKX").U32(2).U32(0).bytes, "unsupported version 2"},
        {"count too large", Raw().Text("QPKX").U32(1).U32(0xFFFFFFFF).bytes, "cannot fit"},
        {"count beyond the directory", valid.substr(0, 12 + 11 + 5), "cannot fit"},
        {"directory cut in a name", Raw().Header(1).U16(20).Text(std::string(15, 'N')).bytes,
         "directory truncated at entry 0"},
        {"name beyond the file", Raw().Header(1).U16(200).Text(std::string(20, 'N')).bytes,
         "directory truncated at entry 0"},
        {"directory cut in offsets",
         Raw().Header(2).Entry("AAAAAAAA", 30, 0).U16(1).Text("B").U32(30).bytes,
         "directory truncated at entry 1"},
        {"empty name", Raw().Header(1).Entry("", 22, 0).Text("0123456789").bytes, "empty name"},
        {"name of 260", Raw().Header(1).Entry(std::string(260, 'N'), 0, 0).bytes, "name of 260 bytes"},
        {"zero byte in name", Raw().Header(1).Entry(std::string("A\0B", 3), 25, 0).bytes, "zero byte"},
        {"data past the end", Raw().Header(1).Entry("A", 23, 3).Text("12").bytes, "runs past the end"},
        {"32-bit overflow", Raw().Header(1).Entry("A", 0xFFFFFFF0u, 0x20).bytes,
         "beyond 32-bit offsets"},
        {"offset in the directory", Raw().Header(1).Entry("A", 4, 2).Text("12").bytes,
         "inside the directory"},
        {"duplicate", Raw().Header(2).Entry("A", 34, 1).Entry("a", 34, 1).Text("x").bytes,
         "duplicate name A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why = RefusalOf(c.bytes);
        // Only part of the message is compared, so details around it may vary.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // The bytes the first cases were cut from do open.
    EXPECT_NE(Archive::Open(WriteFile("good.pkx", valid)), nullptr);
}

TEST_F(ArchiveTest, RefusalsGoToTheDebugOutput) {
    testing::DebugCapture debug;
    // The magic is right, but four bytes are less than the header of 12.
    std::string path = WriteFile("cut.pkx", "QPKX");
    EXPECT_EQ(Archive::Open(path), nullptr);
    EXPECT_EQ(Archive::Open((dir_ / "missing.pkx").string()), nullptr);
    // A folder is refused as well, with a reason of its own.
    EXPECT_EQ(Archive::Open(dir_.string()), nullptr);
    const std::string text = debug.Text();
    // At position 0: the first refusal must be the first thing written, with its path, reason and
    // line end.
    EXPECT_EQ(text.find("Archive::Open - " + path + ": truncated header\r\n"), 0u) << text;
    // The system's own error text follows and is not compared.
    EXPECT_NE(text.find("missing.pkx: cannot open: "), std::string::npos) << text;
    EXPECT_NE(text.find(": not a regular file\r\n"), std::string::npos) << text;
}

TEST(ArchiveNameForPathTest, NamesRelativeToTheCurrentFolder) {
    // A leading "./" and doubled separators disappear, while two dots inside a longer name, as in
    // "a..b", are ordinary characters.
    const std::pair<const char*, const char*> accepted[] = {
        {"START.GS", "START.GS"},       {"demo/title.gs", "DEMO\\TITLE.GS"},
        {"./demo//a.gs", "DEMO\\A.GS"}, {"demo\\x.gs", "DEMO\\X.GS"},
        {"a..b/c", "A..B\\C"},
    };
    for (const auto& [path, name] : accepted) {
        std::string got, reason;
        EXPECT_TRUE(ArchiveNameForPath(path, &got, &reason)) << path << ": " << reason;
        EXPECT_EQ(got, name);
    }
    // The paths are std::string here because one holds a zero byte, at which a plain C string
    // would end.
    const std::pair<std::string, const char*> refused[] = {
        {"/etc/passwd", "absolute"},
        {"\\x", "absolute"},
        {"C:x", "absolute"},
        {"../x", "\"..\""},
        {"a/../b", "\"..\""},
        {".", "names no file"},
        {"", "names no file"},
        {std::string(260, 'n'), "259"},
        {std::string("a\0b", 3), "zero byte"},
    };
    for (const auto& [path, why] : refused) {
        std::string got, reason;
        EXPECT_FALSE(ArchiveNameForPath(path, &got, &reason)) << path;
        EXPECT_NE(reason.find(why), std::string::npos) << path << ": " << reason;
    }
}

}  // namespace
}  // namespace qorse::platform
