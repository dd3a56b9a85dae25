// The quest list's saved form: a list longer than the half of its capacity that the block
// holds keeps every quest through a save and a load, and saves again to the same bytes.

#include <gtest/gtest.h>

#include <algorithm>

#include "game/quest_list.h"
#include "platform/record_io.h"

namespace qorse {
namespace {

TEST(QuestListTest, AListLongerThanTheSavedHalfKeepsEveryQuest) {
    for (int32_t count : {2, 75, 76, 150}) {
        SCOPED_TRACE(count);
        QuestList list;
        for (int32_t i = 0; i < count; ++i) list.entries[static_cast<size_t>(i)] = {i + 3, static_cast<int8_t>(i % 5)};
        list.count = count;
        RecordWriter out;
        list.Save(out);
        EXPECT_EQ(out.bytes().size(), 8 + 4 * static_cast<size_t>(std::max(150, 2 * count)));
        QuestList loaded;
        RecordReader in(out.bytes());
        ASSERT_TRUE(loaded.Load(in));
        ASSERT_EQ(loaded.count, count);
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(loaded.entries[static_cast<size_t>(i)], list.entries[static_cast<size_t>(i)]) << i;
        RecordWriter again;
        loaded.Save(again);
        EXPECT_EQ(again.bytes(), out.bytes());
    }
}

}  // namespace
}  // namespace qorse
