/*
 * Builds and drops the interpreter around each test, and turns script text into a typed stack
 * string and a joined log for comparison.
 */
#include "script_fixture.h"

#include "platform/message_box.h"

namespace qorse::testing {

void ScriptTest::SetUp() {
    platform::ClearMessageBoxAnswers();
    in_ = std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable());
    runner_.Attach(*in_);
}

// The interpreter closes its files before the folder goes.
void ScriptTest::TearDown() { in_.reset(); }

std::string ScriptTest::Stack() { return TypedStack(*in_); }

std::string ScriptTest::Run(std::string_view text) {
    runner_.Execute(text);
    return Stack();
}

std::vector<std::string> ScriptTest::Lines() { return runner_.Lines(); }

void ScriptTest::Check(const ScriptCase& c) {
    in_->ClearStack();
    // Reading the lines drops what earlier scripts wrote, so the row is compared with its own
    // output only.
    Lines();
    EXPECT_EQ(Run(c.text), c.stack) << c.text;
    EXPECT_EQ(Joined(), c.lines) << c.text;
}

std::string ScriptTest::Joined() { return JoinLines(Lines()); }

}  // namespace qorse::testing
