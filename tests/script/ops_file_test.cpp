// File slots with the old text mode, byte and line reading, writing, directory listings
// and the per-file procedure run.

#include <filesystem>
#include <fstream>

#include "platform/wildcard.h"
#include "script/file_slot.h"
#include "script_fixture.h"

namespace qorse::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and Ctrl-Z exactly as given, which the text mode tests depend on.
// The stream closes when the function returns, so the bytes are in the file before a script opens
// it.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Scripts name their files relative to the working directory, which is the test's own folder dir_,
// while the tests reach the same files through dir_.
class OpsFileTest : public ScriptTest {
protected:
    // The strings of the array on top of the stack, space separated.
    std::string ArrayStrings(int depth = 0) {
        std::string out;
        ArrayRec* a = in_->GetArray(in_->Peek(depth));
        // A killed array or another type of object has no record; the text returned for it then
        // fails the caller's comparison instead of crashing the test.
        if (!a) return "no array";
        for (int32_t i = 0; i < a->size(); ++i) {
            if (i) out += ' ';
            out += TypedText(*in_, a->elems[i]);
        }
        return out;
    }
};

// The script text and the expected stack are built together: `"f0" "w" file` must give file:0, and
// so on up to file:9.
TEST_F(OpsFileTest, TenSlotsThenMaximumFilesExceeded) {
    std::string text, expected;
    for (int i = 0; i < 10; ++i) {
        text += "\"f" + std::to_string(i) + "\" \"w\" file ";
        expected += (i ? " file:" : "file:") + std::to_string(i);
    }
    EXPECT_EQ(Run(text), expected);
    EXPECT_EQ(Joined(), "");
    // The refused call takes both of its strings and pushes nothing, so the stack still shows just
    // the ten handles. The slot check comes before the open, so f10 is not created.
    EXPECT_EQ(Run("\"f10\" \"w\" file"), expected);
    EXPECT_EQ(Joined(), "file : Maximum Files Exceeded");
    EXPECT_FALSE(fs::exists(dir_ / "f10"));
    // A freed slot is the next one used.
    in_->ClearStack();
    // A file object is only a type and a slot number, so slot 3 can be named without its original
    // handle. The other nine slots are still in use, which makes 3 the only one to reuse.
    in_->Push(kFile, 3);
    EXPECT_EQ(Run("closefile \"again\" \"w\" file"), "file:3");
}

// A handle outlives its file: after closefile it is still of the file type, so later use is a File
// Error and not a type error. Failed operators consume their operands, which is why each expected
// stack is empty. `errordescription` is a string as far as the type check goes, but readline
// refuses to fill it.
TEST_F(OpsFileTest, OperandAndSlotErrors) {
    WriteBytes(dir_ / "in.txt", "abc\n");
    fs::create_directory(dir_ / "folder");
    struct Case {
        const char* text;
        const char* stack;
        const char* lines;
    } cases[] = {
        {"1 \"r\" file", "", "file : Invalid Operand Type"},
        {"\"in.txt\" /r file", "", "file : Invalid Operand Type"},
        {"\"missing.txt\" \"r\" file", "", "file : File Error"},
        {"\"in.txt\" \"q\" file", "", "file : File Error"},
        {"\"in.txt\" \"rbt\" file", "", "file : File Error"},
        {"\"folder\" \"r\" file", "", "file : File Error"},
        {"1 closefile", "", "closefile : Invalid Operand Type"},
        {"\"in.txt\" \"r\" file dup closefile closefile", "", "closefile : File Error"},
        {"\"in.txt\" \"r\" file dup closefile read", "", "read : File Error"},
        {"\"x\" read", "", "read : Invalid Operand Type"},
        {"\"o.txt\" \"w\" file 1.5 write", "", "write : Invalid Operand Type"},
        {"5 65 write", "", "write : Invalid Operand Type"},
        {"\"o.txt\" \"w\" file dup closefile 65 write", "", "write : File Error"},
        {"\"in.txt\" \"r\" file 65 write", "", "write : File Error"},
        {"\"in.txt\" \"r\" file 5 readline", "", "readline : Invalid Operand Type"},
        {"5 \"xxxx\" readline", "", "readline : Invalid Operand Type"},
        {"\"in.txt\" \"r\" file dup closefile \"xxxx\" readline", "", "readline : File Error"},
        {"\"in.txt\" \"r\" file errordescription readline", "",
         "readline : Subscript Out of Range"},
        {"read", "", "read : Operand Stack Underflow|read : Invalid Operand Type"},
        // A full disk: the bytes wait in the buffer, and the close is where they fail.
        {"\"/dev/full\" \"w\" file 100 { dup 65 write } repeat closefile", "", "closefile : File Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.stack);
        EXPECT_EQ(Joined(), c.lines);
        in_->ClearStack();
        // Some cases fail after opening a file and lose the only handle to it, so every slot is
        // freed here before the next case opens the same names.
        for (auto& f : in_->files) f.reset();
    }
}

TEST_F(OpsFileTest, ReadMeetsTheEndOnce) {
    WriteBytes(dir_ / "two.bin", "ab");
    // A read pushes a byte and then true (-1). The read that meets the end still reports true,
    // with -1 as its byte, and only the one after it pushes a lone 0. For "ab" that is 97 -1, 98
    // -1, -1 -1, 0, so a script must test the byte as well as the flag.
    EXPECT_EQ(Run("\"two.bin\" \"r\" file 10 dict begin /f exch def f read f read f read f read"),
              "int:97 int:-1 int:98 int:-1 int:-1 int:-1 int:0");
    EXPECT_EQ(Joined(), "");
    in_->ClearStack();
    // The dictionary opened by the earlier script is still current, so f is found again. Reading
    // to the end does not change the length.
    EXPECT_EQ(Run("f length"), "int:2");

    // A file that cannot be read ends at once instead of failing forever.
    auto slot = FileSlot::Open("w.txt", "w");
    ASSERT_TRUE(slot);
    // The slot was opened for writing only. The failed read must also set the end mark, because a
    // loop that waits for Eof would otherwise not finish.
    EXPECT_EQ(slot->ReadByte(), -1);
    EXPECT_TRUE(slot->Eof());
}

// Text mode joins CR LF into LF, keeps each other CR and ends at Ctrl-Z; binary mode passes all
// bytes. For "\r\r\n" the first CR is not followed by LF and stays, the second is joined. The
// Ctrl-Z literals are split because "\x1ab" would be read as a single hexadecimal escape.
TEST_F(OpsFileTest, TextModeTranslatesAsTheOriginalPlatformDid) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* mode;
        std::vector<int> reads;  // ends with the -1 of the read that meets the end
    } cases[] = {
        {"crlf text", "a\r\nb", "r", {'a', '\n', 'b', -1}},
        {"crlf binary", "a\r\nb", "rb", {'a', '\r', '\n', 'b', -1}},
        {"lone cr", "a\rb", "r", {'a', '\r', 'b', -1}},
        {"cr cr lf", "\r\r\n", "r", {'\r', '\n', -1}},
        {"cr at end", "a\r", "rt", {'a', '\r', -1}},
        {"ctrl-z ends", std::string("a\x1a" "b", 3), "r", {'a', -1}},
        {"ctrl-z binary", std::string("a\x1a" "b", 3), "rb", {'a', 26, 'b', -1}},
        {"cr ctrl-z", std::string("\r\x1a" "b", 3), "r", {'\r', -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir_ / "t.dat", c.bytes);
        auto slot = FileSlot::Open("t.dat", c.mode);
        ASSERT_TRUE(slot);
        // The limit of ten reads stops a slot that never reports its end; the longest expected
        // sequence has five entries.
        std::vector<int> got;
        while (!slot->Eof() && got.size() < 10) got.push_back(slot->ReadByte());
        EXPECT_EQ(got, c.reads);
        // The end stays for good, also after a Ctrl-Z with bytes behind it.
        EXPECT_EQ(slot->ReadByte(), -1);
        // The size counts the bytes on disk, so "a\r\nb" is 4 in text mode too, where only three
        // bytes were delivered, and bytes behind a Ctrl-Z are included.
        EXPECT_EQ(slot->Size(), static_cast<int64_t>(c.bytes.size()));
    }
}

TEST_F(OpsFileTest, WriteLowByteAndTextModeLineEnds) {
    EXPECT_EQ(Run("\"t.txt\" \"w\" file dup 300 write dup 10 write dup -1 write closefile "
                  "\"b.bin\" \"wb\" file dup 300 write dup 10 write closefile"),
              "");
    EXPECT_EQ(Joined(), "");
    // Only the low byte is written: 300 is 256 + 44 and gives a comma, -1 gives 0xff. A 10 becomes
    // CR LF in text mode and stays a single byte in binary mode.
    EXPECT_EQ(ReadFileText(dir_ / "t.txt"), ",\r\n\xff");
    EXPECT_EQ(ReadFileText(dir_ / "b.bin"), ",\n");
}

TEST_F(OpsFileTest, LengthIsTheRawSizeAndKeepsThePosition) {
    WriteBytes(dir_ / "l.txt", "a\r\nb");
    EXPECT_EQ(Run("\"l.txt\" \"r\" file dup read pop pop"), "file:0");
    // One byte has been read when the size is asked for. The read below must go on at the CR LF
    // and deliver 10; if the query moved the position it would deliver something else.
    EXPECT_EQ(FileSlotSize(*in_, in_->Peek()), 4);
    EXPECT_EQ(Run("read"), "int:10 int:-1");
    // Slot 1 has no open file, and the integer 0 is not a file object although slot 0 is open.
    // Both give -1, which cannot be mistaken for the size of an empty file.
    EXPECT_EQ(FileSlotSize(*in_, ScriptObject{kFile, 1}), -1);
    EXPECT_EQ(FileSlotSize(*in_, MakeInt(0)), -1);
}

TEST_F(OpsFileTest, ReadUpdateModeSwitchesDirection) {
    WriteBytes(dir_ / "u.bin", "abc");
    // The script makes no positioning call between the directions, so the slot has to manage the
    // switch itself. Reading a moves to offset 1, the 88 replaces b with X there, and the next
    // read must deliver c, which is 99.
    EXPECT_EQ(Run("\"u.bin\" \"r+b\" file dup read pop pop dup 88 write dup read pop exch "
                  "closefile"),
              "int:99");
    EXPECT_EQ(ReadFileText(dir_ / "u.bin"), "aXc");
}

// A string of 8 holds seven bytes and the terminator. "long line here" has 14 characters, so it
// fills two calls, and the third finds only its line end and returns an empty string. The next
// empty string is the blank line of the file itself.
TEST_F(OpsFileTest, ReadlineCutsLinesAndRespectsCapacity) {
    WriteBytes(dir_ / "lines.txt", "abc\r\nlong line here\n\nlast");
    Run("10 dict begin /f \"lines.txt\" \"r\" file def /s \"12345678\" def");
    struct Step {
        const char* stack;
    } steps[] = {
        {"str:\"abc\" int:-1"},      // CR LF read as LF, then cut
        {"str:\"long li\" int:-1"},  // capacity 8: seven bytes
        {"str:\"ne here\" int:-1"},
        {"str:\"\" int:-1"},  // the rest of that line
        {"str:\"\" int:-1"},
        {"str:\"last\" int:-1"},  // end met while reading: next call is false
        {"int:0"},
        {"int:0"},
    };
    for (const Step& s : steps) {
        // f and s live in the open dictionary, so clearing the operand stack between steps loses
        // neither the file position nor the buffer.
        EXPECT_EQ(Run("f s readline"), s.stack);
        in_->ClearStack();
    }
    EXPECT_EQ(Joined(), "");
}

TEST_F(OpsFileTest, ReadlineBinaryCutsAtCarriageReturn) {
    WriteBytes(dir_ / "cr.txt", "abc\r\ndef");
    // Binary mode does not join CR LF, so the line arrives with its CR, and readline itself cuts
    // the text there.
    EXPECT_EQ(Run("\"cr.txt\" \"rb\" file \"1234567890\" readline"), "str:\"abc\" int:-1");
    in_->ClearStack();
    // A one-byte string has room for the terminator only: nothing can be read.
    EXPECT_EQ(Run("\"cr.txt\" \"rb\" file \"x\" readline"), "int:0");
    EXPECT_EQ(Joined(), "");
}

TEST(WildcardTest, DosRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "readme", true},     {"*.*", "a.b.c", true},        {"*.*", ".", true},
        {"*", "..", true},           {"*.txt", "A.TXT", true},      {"*.TXT", "a.txt", true},
        {"*.txt", "a.txt.bak", false}, {"*.txt", "a.b.txt", true},  {"*.txt", "atxt", false},
        {"*.", "readme", true},      {"*.", "read.me", false},      {"foo.*", "foo", true},
        {"foo.*", "foo.c", true},    {"foo.*", "food", false},      {"a?c", "abc", true},
        {"a?c", "ac", false},        {"a?c", "a.c", false},         {"????????.???", "ab.txt", true},
        {"ab?", "ab", true},         {"ab??.txt", "ab.txt", true},  {"save?.sav", "save12.sav", false},
        {"SAVE*.SAV", "save12.sav", true}, {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
        {"exact.dat", "EXACT.DAT", true}, {"exact.dat", "exact.da", false}, {"\xc4.x", "\xe4.x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match)
            << c.pattern << " vs " << c.name;
}

// No match in an existing folder is a silent 0, while a folder that is missing, is a file,
// contains wildcards or has no pattern after it is an invalid filespec. Folder names are matched
// without regard to case, and a backslash separates like a slash. The array and its elements are
// looked at only once a name was found, which decides the message for `5 dir`.
TEST_F(OpsFileTest, DirStatuses) {
    WriteBytes(dir_ / "a.txt", "");
    fs::create_directory(dir_ / "Sub");
    WriteBytes(dir_ / "Sub" / "x.dat", "");
    struct Case {
        const char* text;
        const char* stack;
        const char* lines;
    } cases[] = {
        {"\"*.none\" [ \"xxxx\" ] dir", "int:0", ""},
        {"\"nosuch/*.*\" [ \"xxxx\" ] dir", "int:0", "dir : dir - invalid filespec"},
        {"\"a.txt/*\" [ \"xxxx\" ] dir", "int:0", "dir : dir - invalid filespec"},
        {"\"s*/*.dat\" [ \"xxxx\" ] dir", "int:0", "dir : dir - invalid filespec"},
        {"\"sub/\" [ \"xxxx\" ] dir", "int:0", "dir : dir - invalid filespec"},
        {"\"\" [ \"xxxx\" ] dir", "int:0", "dir : dir - invalid filespec"},
        {"1 [ \"xxxx\" ] dir", "", "dir : Invalid Operand Type"},
        {"\"*.txt\" 5 dir", "int:0", "dir : dir - invalid argument"},
        {"\"*.none\" 5 dir", "int:0", ""},  // the search fails before the array is looked at
        {"\"SUB\\\\*.DAT\" [ \"xxxxxx\" ] dir", "int:1", ""},
        {"\"*.txt\" [ ] dir", "int:0", "dir : dir - reached end of array before end of files"},
        {"\"*.txt\" [ 5 ] dir", "int:0", "dir : dir - invalid array element type"},
        {"\"*.txt\" [ errordescription ] dir", "int:0", "dir : Subscript Out of Range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.stack);
        EXPECT_EQ(Joined(), c.lines);
        in_->ClearStack();
    }
}

TEST_F(OpsFileTest, DirFillsStringsInNameOrder) {
    fs::create_directory(dir_ / "data");
    // The files are created out of order, and the listing must sort them by byte value, so the
    // capital B comes before a.
    for (const char* n : {"c.txt", "B.TXT", "a.txt", "other.dat"}) WriteBytes(dir_ / "data" / n, "");
    // Two strings for three matches: the first two names are stored and counted, then the full
    // array is logged as an error. A name of five letters fits a string of five here, so dir needs
    // no room for a terminator as readline does.
    EXPECT_EQ(Run("10 dict begin /a [ \"xxxxx\" \"xxxxx\" ] def \"data/*.txt\" a dir a"),
              "int:2 array[2]");
    EXPECT_EQ(ArrayStrings(), "str:\"B.TXT\" str:\"a.txt\"");
    EXPECT_EQ(Joined(), "dir : dir - reached end of array before end of files");
    in_->ClearStack();

    // "." and ".." come first and use up their elements without being stored or counted.
    EXPECT_EQ(Run("/a [ \"1\" \"2\" \"xxxxxxxxx\" \"xxxxxxxxx\" \"xxxxxxxxx\" \"xxxxxxxxx\" "
                  "\"xxxxxxxxx\" ] def \"data/*.*\" a dir a"),
              "int:4 array[7]");
    EXPECT_EQ(ArrayStrings(), "str:\"1\" str:\"2\" str:\"B.TXT\" str:\"a.txt\" str:\"c.txt\" "
                               "str:\"other.dat\" str:\"xxxxxxxxx\"");
    EXPECT_EQ(Joined(), "");
}

TEST_F(OpsFileTest, DirStopsAtNameTooLong) {
    WriteBytes(dir_ / "longname.txt", "");
    WriteBytes(dir_ / "z.txt", "");
    // The name that does not fit is cut to the string's four bytes and still counted, and then the
    // listing stops, so z.txt never reaches the second string.
    EXPECT_EQ(Run("10 dict begin /a [ \"abcd\" \"xxxx\" ] def \"*.txt\" a dir a"),
              "int:1 array[2]");
    EXPECT_EQ(ArrayStrings(), "str:\"long\" str:\"xxxx\"");
    EXPECT_EQ(Joined(), "dir : dir - filename wouldn't fit in string");
}

TEST_F(OpsFileTest, DirElementTypeCheckedAfterStoredNames) {
    WriteBytes(dir_ / "a.txt", "");
    WriteBytes(dir_ / "b.txt", "");
    // Elements are checked as names reach them and not in advance, so a.txt is already stored and
    // counted when the 7 is met.
    EXPECT_EQ(Run("\"*.txt\" [ \"xxxxx\" 7 ] dir"), "int:1");
    EXPECT_EQ(Joined(), "dir : dir - invalid array element type");
}

TEST_F(OpsFileTest, EnumfilesRunsInTheFolderAndComesBack) {
    fs::create_directory(dir_ / "Saves");
    for (const char* n : {"b.sav", "A.SAV", ".hidden.sav", "c.txt"})
        WriteBytes(dir_ / "Saves" / n, "12");
    // The folder is found as Saves although the script writes it in lower case. Names come in byte
    // order, and the one that begins with a dot is left out.
    EXPECT_EQ(Run("\"saves\" \"*.sav\" { print } enumfiles"), "");
    EXPECT_EQ(Joined(), "\"A.SAV\"|\"b.sav\"");
    EXPECT_EQ(fs::current_path(), dir_.path());

    // The procedure runs inside the folder, so it opens the names as they are given.
    EXPECT_EQ(Run("\"saves\" \"*.*\" { \"r\" file closefile } enumfiles"), "");
    EXPECT_EQ(Joined(), "");

    // The name is the interpreter's own read-only buffer, the same object every time.
    EXPECT_EQ(Run("\"saves\" \"*.sav\" { } enumfiles"), "str:\"b.sav\" str:\"b.sav\"");
    EXPECT_EQ(in_->Peek(0), in_->search_name_view);
    EXPECT_EQ(in_->Peek(1), in_->search_name_view);
    in_->ClearStack();

    // The exit ends the enumeration after the first name and is used up by it, since the 1 behind
    // it still runs. The working folder must be restored on this path as well.
    EXPECT_EQ(Run("\"saves\" \"*\" { print exit } enumfiles 1"), "int:1");
    EXPECT_EQ(Joined(), "\"A.SAV\"");
    EXPECT_EQ(fs::current_path(), dir_.path());
}

// A folder that is missing or is a file, and a pattern without matches, end silently; only wrong
// operand types are logged. The working folder is checked after each case, because a failure that
// left it changed would make the relative names of the following cases miss.
TEST_F(OpsFileTest, EnumfilesFailures) {
    WriteBytes(dir_ / "a.txt", "");
    struct Case {
        const char* text;
        const char* lines;
    } cases[] = {
        {"\"nosuch\" \"*\" { print } enumfiles", ""},
        {"\"a.txt\" \"*\" { print } enumfiles", ""},
        {"\".\" \"*.none\" { print } enumfiles", ""},
        {"\".\" 5 { print } enumfiles", "enumfiles : Invalid Operand Type"},
        {"5 \"*\" { print } enumfiles", "enumfiles : Invalid Operand Type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), "");
        EXPECT_EQ(Joined(), c.lines);
        EXPECT_EQ(fs::current_path(), dir_.path());
    }
}

}  // namespace
}  // namespace qorse::testing
