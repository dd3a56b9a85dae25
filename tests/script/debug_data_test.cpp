// The debug-data records: what the writer puts down the lookup finds again, across file
// records and groups of other procedures, and a file cut short anywhere gives either no
// position or the right one, never a position of a neighbouring group.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "platform/record_io.h"
#include "script/debug_data.h"

namespace qorse {
namespace {

// Two scripts: procedure 1 of three elements in the first, procedure 2 of one element and
// procedure 3 of two in the second.
std::vector<uint8_t> TwoScripts() {
    RecordWriter w;
    WriteDebugFileRecord(w, "MAIN.GS");
    for (int32_t e = 2; e >= 0; --e) WriteDebugPositionRecord(w, 10 + e, 100 + e);  // last element first
    WriteDebugIdentityRecord(w, 1);
    WriteDebugFileRecord(w, std::string(300, 'x'));  // cut to the field
    WriteDebugPositionRecord(w, 20, 200);
    WriteDebugIdentityRecord(w, 2);
    WriteDebugPositionRecord(w, 31, 301);
    WriteDebugPositionRecord(w, 30, 300);
    WriteDebugIdentityRecord(w, 3);
    return w.Take();
}

struct Lookup {
    int32_t count;
    uint32_t serial;
    int32_t element;
    std::string file;
    int32_t line, column;
};

const Lookup kLookups[] = {
    {3, 1, 0, "MAIN.GS", 10, 100},
    {3, 1, 2, "MAIN.GS", 12, 102},
    {1, 2, 0, std::string(259, 'x'), 20, 200},
    {2, 3, 0, std::string(259, 'x'), 30, 300},
    {2, 3, 1, std::string(259, 'x'), 31, 301},
};

TEST(DebugData, WrittenPositionsAreFoundAgain) {
    const std::vector<uint8_t> file = TwoScripts();
    for (const Lookup& l : kLookups) {
        DebugPosition p;
        ASSERT_TRUE(FindDebugPosition(file, l.count, l.serial, l.element, &p)) << l.serial << "/" << l.element;
        EXPECT_EQ(p.file, l.file);
        EXPECT_EQ(p.line, l.line);
        EXPECT_EQ(p.column, l.column);
    }
    DebugPosition p;
    EXPECT_FALSE(FindDebugPosition(file, 1, 4, 0, &p));
}

TEST(DebugData, AFileCutShortGivesNoPositionOrTheRightOne) {
    const std::vector<uint8_t> file = TwoScripts();
    for (size_t cut = 0; cut < file.size(); ++cut) {
        const std::span<const uint8_t> part(file.data(), cut);
        for (const Lookup& l : kLookups) {
            DebugPosition p;
            if (!FindDebugPosition(part, l.count, l.serial, l.element, &p)) continue;
            EXPECT_EQ(p.line, l.line) << "cut at " << cut;
            EXPECT_EQ(p.column, l.column) << "cut at " << cut;
        }
    }
}

TEST(DebugData, AnUnknownRecordTypeEndsTheSearch) {
    std::vector<uint8_t> file = TwoScripts();
    file.insert(file.begin() + 1 + kDebugNameFieldSize, 7);  // behind the first file record
    DebugPosition p;
    EXPECT_FALSE(FindDebugPosition(file, 3, 1, 0, &p));
}

TEST(DebugData, ANameFieldWithoutItsZeroIsCutAsOurNamesAre) {
    RecordWriter w;
    w.WriteU8(kDebugFileRecord);
    w.WriteBytes(std::string(kDebugNameFieldSize, 'y'));
    WriteDebugPositionRecord(w, 5, 6);
    WriteDebugIdentityRecord(w, 9);
    DebugPosition p;
    ASSERT_TRUE(FindDebugPosition(w.bytes(), 1, 9, 0, &p));
    EXPECT_EQ(p.file, std::string(kDebugNameFieldSize - 1, 'y'));
    EXPECT_EQ(p.line, 5);
    EXPECT_EQ(p.column, 6);
}

}  // namespace
}  // namespace qorse
