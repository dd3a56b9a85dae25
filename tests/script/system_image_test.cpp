// Interpreters made from one SystemImage start alike and share nothing that changes: names
// interned, the system dictionary changed or storage made in one never show in another.

#include <gtest/gtest.h>

#include <string>

#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "script/interpreter.h"

namespace qorse::testing {
namespace {

void Quiet(Interpreter& in) {
    in.SetOutputPath("");
    in.SetErrorLogPath("");
    in.post_quit = [] {};
}

std::string Top(Interpreter& in) {
    if (in.Count() == 0) return "empty";
    const ScriptObject o = in.Peek(0);
    if (o.type() == kInteger) return std::to_string(o.as_int());
    return "tag " + std::to_string(o.tag);
}

TEST(SystemImageTest, InterpretersFromOneImageShareNothingThatChanges) {
    const SystemImage image(GameOperatorTable(), ConstantTable());
    Interpreter plain(GameOperatorTable(), ConstantTable());
    Interpreter a(image);
    Interpreter b(image);
    for (Interpreter* in : {&plain, &a, &b}) Quiet(*in);

    // They start alike: the same names, ids and memory counts.
    ASSERT_EQ(a.NameCount(), plain.NameCount());
    EXPECT_EQ(a.memory, plain.memory);
    for (int32_t id = 0; id < plain.NameCount(); id += 97) EXPECT_EQ(a.NameText(id), plain.NameText(id));
    EXPECT_EQ(a.Intern("add"), plain.Intern("add"));

    // Names made in one are not in the other, even with the same next id; and the texts the
    // two write after the shared ones do not overwrite each other.
    const int32_t first = a.NameCount();
    ASSERT_EQ(a.Intern("only_in_a"), first);
    ASSERT_EQ(b.Intern("only_in_b"), first);
    EXPECT_EQ(a.NameText(first), "only_in_a");
    EXPECT_EQ(b.NameText(first), "only_in_b");
    EXPECT_EQ(b.NameCount(), first + 1);
    EXPECT_EQ(b.Intern("only_in_a"), first + 1);
    for (int i = 0; i < 3000; ++i) a.Intern("a" + std::to_string(i));  // new chunks, slot growth
    EXPECT_EQ(b.NameText(first), "only_in_b");
    EXPECT_EQ(a.NameText(a.Intern("a2999")), "a2999");
    EXPECT_EQ(a.Intern("add"), plain.Intern("add"));

    // The system dictionary is each interpreter's own.
    a.ExecuteText("systemdict /add 7 put");
    a.ExecuteText("1 2 add");
    EXPECT_EQ(Top(a), "7");
    b.ExecuteText("1 2 add");
    EXPECT_EQ(Top(b), "3");
    Interpreter c(image);
    Quiet(c);
    c.ExecuteText("1 2 add");
    EXPECT_EQ(Top(c), "3");
    EXPECT_EQ(c.NameCount(), first);
}

}  // namespace
}  // namespace qorse::testing
