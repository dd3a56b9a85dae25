// The quests: the table of their definitions, the game's list of quests met and their
// states, and whether a quest is being played.

#include "app/app.h"
#include "diplomacy/diplomacy_operators.h"
#include "game/game.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// Keeps two tables for the scripts: the quest definitions, where a quest's number is its position,
// and the list of quests met, each with a state. setmaxquesttypes has to size the definitions
// before addquestdefinition can fill them, and the operators that add, change or look up a single
// quest accept only numbers the definitions hold. Whether a quest is being played is a separate
// flag that neither table affects.
constexpr int32_t kQuestInvalid = -1;

void op_setmaxquesttypes(Interpreter& in) {
    int32_t n = 0;
    if (!in.PopInt(&n) || n <= 0) return;
    Game* g = GameOf(in);
    if (!g) return;
    // Each entry is a script object's eight bytes: a table beyond the script memory bound
    // is refused as the interpreter refuses its own.
    if (!FitsMemoryBound(in, n, sizeof(ScriptObject))) {
        in.RaiseCode(kErrNoMemory);
        return;
    }
    // Sizing the table again drops the definitions it held, and numbering restarts at 0. The list
    // of quests met is not touched.
    g->QuestDefinitions.entries.assign(static_cast<size_t>(n), kNullObject);
    g->QuestDefinitions.count = 0;
}

// Pushes the new quest's number, or -1 on failure. With a table of three, the calls give 0, 1 and
// 2, and a fourth gives -1.
void op_addquestdefinition(Interpreter& in) {
    ScriptObject s;
    if (!PopString(in, &s)) {
        in.PushInt(-1);
        return;
    }
    Game* g = GameOf(in);
    QuestDefinitionTable* t = g ? &g->QuestDefinitions : nullptr;
    if (!t || t->count >= static_cast<int32_t>(t->entries.size())) {
        in.PushInt(-1);
        return;
    }
    t->entries[static_cast<size_t>(t->count)] = s;
    in.PushInt(t->count++);
}

// A quest without a definition gives the integer 0 instead of a string.
void op_getquestdefinition(Interpreter& in) {
    int32_t quest = 0;
    if (!in.PopInt(&quest)) {
        in.PushInt(0);
        return;
    }
    Game* g = GameOf(in);
    if (g && g->QuestDefinitions.Valid(quest)) in.Push(g->QuestDefinitions.entries[static_cast<size_t>(quest)]);
    else in.PushInt(0);
}

// The index of the first entry of the quest in the list, or -1.
int32_t FindQuest(const QuestList& list, int32_t quest) {
    for (int32_t i = 0; i < list.count && i < list.capacity(); ++i)
        if (list.entries[static_cast<size_t>(i)].number == quest) return i;
    return -1;
}

// Does not look for an earlier entry, so a quest can be listed twice; FindQuest then returns the
// first one. A full list ignores the addition.
void op_addquest(Interpreter& in) {
    int32_t state = 0, quest = 0;
    if (!in.PopInt(&state) || !in.PopInt(&quest)) return;
    Game* g = GameOf(in);
    if (!g || !g->QuestDefinitions.Valid(quest)) return;
    QuestList& list = g->Quests;
    if (list.count < 0 || list.count >= list.capacity()) return;
    list.entries[static_cast<size_t>(list.count++)] = QuestEntry{quest, static_cast<int8_t>(state & 0xff)};
}

void op_setqueststatus(Interpreter& in) {
    int32_t state = 0, quest = 0;
    if (!in.PopInt(&state) || !in.PopInt(&quest)) return;
    Game* g = GameOf(in);
    if (!g) return;
    if (g->QuestDefinitions.Valid(quest)) {
        const int32_t at = FindQuest(g->Quests, quest);
        if (at >= 0) g->Quests.entries[static_cast<size_t>(at)].state = static_cast<int8_t>(state & 0xff);
    }
    // Runs after the state is stored, so the procedure sees the new one. It runs for state 1 even
    // if the quest is not in the list.
    if (state == 1 && !g->QuestResetProc.is_null()) in.Execute(g->QuestResetProc);
}

// Gives kQuestInvalid for a quest that is undefined or not met.
void op_getqueststatus(Interpreter& in) {
    int32_t quest = 0;
    if (!in.PopInt(&quest)) {
        in.PushInt(kQuestInvalid);
        return;
    }
    Game* g = GameOf(in);
    const int32_t at = g && g->QuestDefinitions.Valid(quest) ? FindQuest(g->Quests, quest) : -1;
    in.PushInt(at >= 0 ? g->Quests.entries[static_cast<size_t>(at)].state : kQuestInvalid);
}

void op_removequest(Interpreter& in) {
    int32_t quest = 0;
    if (!in.PopInt(&quest)) return;
    Game* g = GameOf(in);
    if (!g || !g->QuestDefinitions.Valid(quest)) return;
    QuestList& list = g->Quests;
    const int32_t at = FindQuest(list, quest);
    if (at < 0) return;
    // Closes the gap and keeps the order: removing 7 from 4, 7, 9 leaves 4, 9, and the freed last
    // slot is then reset.
    for (int32_t i = at; i + 1 < list.count; ++i)
        list.entries[static_cast<size_t>(i)] = list.entries[static_cast<size_t>(i + 1)];
    list.entries[static_cast<size_t>(list.count - 1)] = QuestEntry{};
    --list.count;
}

void op_clearquests(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    // Resets the whole capacity, including slots beyond the count.
    for (QuestEntry& e : g->Quests.entries) e = QuestEntry{};
    g->Quests.count = 0;
}

void op_enumquests(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    Game* g = GameOf(in);
    if (!g) return;
    // Entry by entry as the list stands when each is reached: the procedure may change it.
    for (int32_t i = 0; i < g->Quests.count && i < g->Quests.capacity(); ++i) {
        // Copied before the procedure runs, since that may change the list. The procedure finds
        // the state on top and the quest number beneath it.
        const QuestEntry e = g->Quests.entries[static_cast<size_t>(i)];
        if (e.number < 0) continue;
        in.PushInt(e.number);
        in.PushInt(e.state);
        in.Execute(proc);
        if (in.stop_flag) break;
    }
}

void op_isplayingquest(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushBool(g && g->PlayingQuest != 0);
}

// Stores 1 for any value other than 0.
void op_setplayingquest(Interpreter& in) {
    int32_t value = 0;
    if (!in.PopInt(&value)) return;
    if (Game* g = GameOf(in)) g->PlayingQuest = value != 0 ? 1 : 0;
}

constexpr OperatorEntry kQuestOperators[] = {
    {"setmaxquesttypes", op_setmaxquesttypes},
    {"addquestdefinition", op_addquestdefinition},
    {"getquestdefinition", op_getquestdefinition},
    {"addquest", op_addquest},
    {"setqueststatus", op_setqueststatus},
    {"getqueststatus", op_getqueststatus},
    {"removequest", op_removequest},
    {"clearquests", op_clearquests},
    {"enumquests", op_enumquests},
    {"isplayingquest", op_isplayingquest},
    {"setplayingquest", op_setplayingquest},
};

}  // namespace

std::span<const OperatorEntry> QuestOperators() { return kQuestOperators; }

}  // namespace qorse
