/*
 * Turns an interpreter's operand stack into text and runs script text on it, so that a test can
 * compare one string. Output and errors of an attached interpreter land in one log; a run executes
 * its text, then reads the lines added since the last read. Attach must come first, because the
 * runs go through the pointer it stores. Lines that an earlier Execute left unread turn up in the
 * next run's result.
 */
#include "support/script_runner.h"

#include <cstdio>

namespace qorse::testing {

std::string TypedText(Interpreter& in, ScriptObject o) {
    char buf[64];
    switch (o.type()) {
        case kNull: return "null";
        case kInteger: return "int:" + std::to_string(o.as_int());
        case kFixed: return "fixed:" + std::to_string(o.as_int());
        case kReal: std::snprintf(buf, sizeof buf, "real:%g", static_cast<double>(o.as_real())); return buf;
        case kName:
            return (o.literal() ? "lit:/" : "name:") + (in.ValidName(o.value) ? std::string(in.NameText(o.as_int())) : "?");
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

std::string TypedStack(Interpreter& in) {
    std::string s;
    // Peek(0) is the top, so counting down from Count() - 1 puts the bottom first: after 1 2 the
    // text is "int:1 int:2".
    for (int i = in.Count() - 1; i >= 0; --i) {
        if (!s.empty()) s += ' ';
        s += TypedText(in, in.Peek(i));
    }
    return s;
}

std::string IntegerStack(Interpreter& in) {
    std::string s;
    for (int i = in.Count() - 1; i >= 0; --i) {
        if (!s.empty()) s += ' ';
        // There is no type check: a name or an array prints as its bare value, just like an
        // integer.
        s += std::to_string(static_cast<int32_t>(in.Peek(i).value));
    }
    return s;
}

void ScriptRunner::Attach(Interpreter& in) {
    in_ = &in;
    const std::string file = log_.file().string();
    in.SetOutputPath(file);
    in.SetErrorLogPath(file);
    in.post_quit = [] {};
}

bool ScriptRunner::Execute(std::string_view text) { return in_->ExecuteText(text); }

std::string ScriptRunner::Run(std::string_view text) {
    Execute(text);
    return JoinLines(Lines());
}

std::string ScriptRunner::RunOnEmptyStack(std::string_view text,
                                          std::string (*stack_text)(Interpreter&)) {
    in_->ClearStack();
    Execute(text);
    // The stack text comes before the lines, so an empty stack with one error line gives " | " and
    // then that line.
    std::string out = stack_text(*in_);
    for (const std::string& line : Lines()) out += " | " + line;
    return out;
}

std::string ScriptRunner::RunForIntegers(std::string_view text) {
    return RunOnEmptyStack(text, IntegerStack);
}

std::string ScriptRunner::RunForTypes(std::string_view text) {
    return RunOnEmptyStack(text, TypedStack);
}

}  // namespace qorse::testing
