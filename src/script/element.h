#pragma once
// What running an object does, decided here for every path that runs objects: Execute, the
// procedure loop, the values that names find, and the loop decoder. The procedure loop tests
// its commonest tags first; the static_asserts beside it hold those shortcuts to this rule.

#include <array>
#include <cstdint>

#include "script/object.h"

namespace qorse {

enum class Action : uint8_t {
    kNothing,           // null
    kPush,              // data: numbers, files, strings, dictionaries, arrays, opening marks
    kPushLiteralName,   // recorded as the object being executed, then pushed
    kLookUp,            // an executable name: recorded, looked up, its value executed
    kCall,              // an operator: recorded, its handler called
    kRun,               // a procedure outside a procedure: its elements run
    kCloseArray,        // "]"
    kCloseProc,         // "}"
    kCloseDict,         // ">>"
    kUnknownType,       // 19 "Unknown Operand Type"
};

// The rule: by the type (the tag's low byte) and the literal bit; inside a procedure a
// procedure is data.
constexpr Action ActionRule(uint32_t tag, bool in_procedure) {
    const uint32_t type = tag & 0xff;
    const bool literal = (tag & kLiteralBit) != 0;
    switch (type) {
        case kNull: return Action::kNothing;
        case kName: return literal ? Action::kPushLiteralName : Action::kLookUp;
        case kArray: return literal || in_procedure ? Action::kPush : Action::kRun;
        case kOperator: return Action::kCall;
        case kMarkArrayClose: return Action::kCloseArray;
        case kMarkProcClose: return Action::kCloseProc;
        case kMarkDictClose: return Action::kCloseDict;
        default: return type < 16 ? Action::kPush : Action::kUnknownType;
    }
}

namespace element_detail {
inline constexpr uint32_t kTableTags = 2 * (kLiteralBit);  // every tag without stray bits
template <bool kInProcedure>
constexpr std::array<Action, kTableTags> MakeTable() {
    std::array<Action, kTableTags> t{};
    for (uint32_t tag = 0; tag < kTableTags; ++tag) t[tag] = ActionRule(tag, kInProcedure);
    return t;
}
inline constexpr std::array<Action, kTableTags> kOutside = MakeTable<false>();
inline constexpr std::array<Action, kTableTags> kInside = MakeTable<true>();
}  // namespace element_detail

// The rule, read from a table for the tags that scripts make.
constexpr Action ActionOf(uint32_t tag, bool in_procedure) {
    using namespace element_detail;
    if (tag < kTableTags) return in_procedure ? kInside[tag] : kOutside[tag];
    return ActionRule(tag, in_procedure);
}

}  // namespace qorse
