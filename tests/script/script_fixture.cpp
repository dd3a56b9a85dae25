#include "script_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/message_box.h"

namespace qorse::testing {

std::string TypedText(Interpreter& in, ScriptObject o) {
    char buf[64];
    switch (o.type()) {
        case kNull: return "null";
        case kInteger: return "int:" + std::to_string(o.as_int());
        case kFixed: return "fixed:" + std::to_string(o.as_int());
        case kReal: std::snprintf(buf, sizeof buf, "real:%g", static_cast<double>(o.as_real())); return buf;
        case kName:
            return (o.literal() ? "lit:/" : "name:") + (in.ValidName(o.value) ? in.NameText(o.as_int()) : "?");
        case kArray: {
            ArrayRec* a = in.GetArray(o);
            std::string n = a ? std::to_string(a->count) : "dead";
            return o.literal() ? "array[" + n + "]" : "proc[" + n + "]";
        }
        case kDict: {
            DictRec* d = in.GetDict(o);
            return "dict<" + (d ? std::to_string(d->capacity) : std::string("dead")) + ">";
        }
        case kString: return "str:\"" + std::string(in.StringText(o)) + "\"";
        case kOperator: return "op:" + in.ObjectText(o, false);
        case kFile: return "file:" + std::to_string(o.value);
        default:
            if (o.type() >= kMarkArrayOpen && o.type() <= kMarkDictClose) return "mark:" + in.ObjectText(o, false);
            return "tag:" + std::to_string(o.tag);
    }
}

void ScriptTest::SetUp() {
    static std::atomic<int> counter{0};
    old_cwd_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("qorse_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    platform::ClearMessageBoxAnswers();
    in_ = std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable());
    in_->SetOutputPath("out.log");
    in_->SetErrorLogPath("out.log");
    in_->post_quit = [] {};
    log_ = LogTail{};
}

void ScriptTest::TearDown() {
    in_.reset();
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string ScriptTest::Stack() {
    std::string s;
    for (int i = in_->Count() - 1; i >= 0; --i) {
        if (!s.empty()) s += ' ';
        s += TypedText(*in_, in_->Peek(i));
    }
    return s;
}

std::string ScriptTest::Run(std::string_view text) {
    in_->ExecuteText(text);
    return Stack();
}

std::vector<std::string> ScriptTest::Lines() { return log_.NewLines(dir_ / "out.log"); }

void ScriptTest::Check(const ScriptCase& c) {
    in_->ClearStack();
    Lines();
    EXPECT_EQ(Run(c.text), c.stack) << c.text;
    EXPECT_EQ(Joined(), c.lines) << c.text;
}

std::string ScriptTest::Joined() {
    std::string s;
    for (const auto& l : Lines()) {
        if (!s.empty()) s += '|';
        s += l;
    }
    return s;
}

}  // namespace qorse::testing
