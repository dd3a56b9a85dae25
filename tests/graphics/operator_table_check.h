#pragma once
// A subsystem's operator table as the game sees it: its size, its first and last names, and
// each of its names once in the game's whole table.

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string_view>

#include "qorse/game_operator_table.h"
#include "script/interpreter.h"

namespace qorse::testing {

inline void ExpectInTheGameTableOnce(std::span<const OperatorEntry> table, size_t size,
                                     const char* first, const char* last) {
    ASSERT_EQ(table.size(), size);
    EXPECT_STREQ(table.front().name, first);
    EXPECT_STREQ(table.back().name, last);
    for (const OperatorEntry& mine : table) {
        int found = 0;
        for (const OperatorEntry& e : GameOperatorTable()) found += std::string_view(e.name) == mine.name;
        EXPECT_EQ(found, 1) << mine.name;
    }
}

}  // namespace qorse::testing
