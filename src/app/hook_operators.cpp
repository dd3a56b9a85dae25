// The setters and getters of the hook slots of the App's three tables. A setter stores
// whatever it pops; the runners decide how a slot's object is run.

#include "app/app.h"

namespace qorse {

namespace {

// Picks which member array of the App or its Game a slot number indexes. SetHook's bounds check
// compares the first six by name and treats whatever remains as kSingleGlobal, so a new table
// needs its own arm there as well as a case in HookSlot.
enum HookTable {
    kModeTable, kUserTable, kRuleTable, kGameCallback, kInterfaceCallback, kMultiplayerCallback,
    kSingleGlobal,
};
// The single slots: in the App, in its movie player, in the Game's quest list, and the Game's
// two plain hooks.
enum SingleSlot { kMemoryWarning, kVideoShutdown, kQuestReset, kFaithCallback, kArmyStopMoving, kSingleSlots };

// Turns a table and slot number into the address of the live hook, so setters and getters share
// one mapping. It does no range check of its own: the templates prove their slot at compile time,
// and setuserproc and getuserproc test the id before they call. The result points into the App or
// its Game, so it must not outlive them.
ScriptObject* HookSlot(Interpreter& in, HookTable table, int slot) {
    App* app = HostOf(in);
    // An interpreter without a host App has no hooks. Null makes a setter drop the value it has
    // already popped, and makes a getter push nothing.
    if (!app) return nullptr;
    switch (table) {
    case kModeTable: return &app->ModeProcTable[static_cast<size_t>(slot)];
    case kUserTable: return &app->UserProcTable[static_cast<size_t>(slot)];
    case kRuleTable: return &app->RuleProcTable[static_cast<size_t>(slot)];
    case kGameCallback: return &app->game.CallbackSlots[static_cast<size_t>(slot)];
    case kInterfaceCallback: return &app->game.InterfaceCallbackSlots[static_cast<size_t>(slot)];
    case kMultiplayerCallback: return &app->game.MultiplayerCallbackSlots[static_cast<size_t>(slot)];
    // These hooks are separate members rather than an array, so the slot number is matched to a
    // member by hand.
    case kSingleGlobal:
        switch (slot) {
        case kMemoryWarning: return &app->MemoryWarningProc;
        case kVideoShutdown: return &app->VideoShutdownProc;
        case kQuestReset: return &app->game.QuestResetProc;
        case kFaithCallback: return &app->game.FaithCallbackProc;
        // Takes kArmyStopMoving, and would also take a newly added SingleSlot that has no case of
        // its own; give each new one a case above.
        default: return &app->game.ArmyStopMovingCallback;
        }
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return nullptr;
}

// Table and slot are template arguments, so each pair becomes a separate plain function that fits
// an OperatorEntry and needs no slot operand from the script.
template <HookTable T, int Slot>
void SetHook(Interpreter& in) {
    // A slot past the end of its table fails to compile instead of writing beyond the array.
    // kInterfaceCallbackSlots is 11, for example, so slot 10 builds and slot 11 does not.
    static_assert(Slot >= 0 && Slot < (T == kModeTable           ? kViewModes
                                       : T == kUserTable         ? kUserProcSlots
                                       : T == kRuleTable         ? kRuleProcSlots
                                       : T == kGameCallback      ? kGameCallbackSlots
                                       : T == kInterfaceCallback ? kInterfaceCallbackSlots
                                       : T == kMultiplayerCallback ? kMultiplayerCallbackSlots
                                                                   : kSingleSlots));
    // An empty stack reports the underflow and leaves the slot empty.
    const ScriptObject o = in.Pop();
    // The object is stored without a type check, and it replaces whatever the slot held.
    if (ScriptObject* s = HookSlot(in, T, Slot)) *s = o;
}

// Reads back through the same mapping as SetHook, so a script can save a hook, install another and
// later restore the first.
template <HookTable T, int Slot>
void GetHook(Interpreter& in) {
    // A slot that was never set is pushed too, as its empty object; a script gets a result
    // whenever there is an App.
    if (ScriptObject* s = HookSlot(in, T, Slot)) in.Push(*s);
}

// The id of setuserproc and getuserproc: "Invalid Operand Type" for a non-number.
bool PopProcId(Interpreter& in, int32_t* id) {
    // The operand is taken off first so that its type can be tested. On failure it stays consumed.
    const ScriptObject o = in.Pop();
    if (!o.is_number()) {
        in.RaiseError("Invalid Operand Type");
        return false;
    }
    // Goes back on the stack because PopInt, which does the conversion to an integer, reads from
    // there.
    in.Push(o);
    // When this function returns false, the id may be unset, so callers must return without
    // reading it.
    return in.PopInt(id);
}

// Expects the id below the procedure, as in "15 proc setuserproc", which fills the same slot as
// setbarterproc. Errors leave the table unchanged, though the operands are already consumed.
void op_setuserproc(Interpreter& in) {
    // The procedure lies on top, so it must come off before PopProcId can reach the id.
    const ScriptObject proc = in.Pop();
    int32_t id;
    if (!PopProcId(in, &id)) return;
    // The id comes from the script at run time, so this test does the work of SetHook's
    // static_assert; HookSlot would index the array with it directly.
    if (id < 0 || id >= kUserProcSlots) {
        in.RaiseError("setuserproc - no such procedure id");
        return;
    }
    if (ScriptObject* s = HookSlot(in, kUserTable, id)) *s = proc;
}

// Replaces the id on the stack with the hook in that slot; with a bad id it raises an error and
// pushes no hook.
void op_getuserproc(Interpreter& in) {
    int32_t id;
    if (!PopProcId(in, &id)) return;
    if (id < 0 || id >= kUserProcSlots) {
        in.RaiseError("getuserproc - no such procedure id");
        return;
    }
    if (ScriptObject* s = HookSlot(in, kUserTable, id)) in.Push(*s);
}

// Binds each script operator name to one slot. The numbers must agree with the index that the code
// running the hook uses: combatmodeproc, for instance, sits at 3, the value of kCombatScreen. User
// slots without a name here, such as 2 and 3, are still reachable by id through setuserproc and
// getuserproc.
constexpr OperatorEntry kHookOperators[] = {
    {"gamemodeproc", SetHook<kModeTable, 2>},
    {"combatmodeproc", SetHook<kModeTable, 3>},
    {"locationmodeproc", SetHook<kModeTable, 4>},
    {"regionmodeproc", SetHook<kModeTable, 5>},
    {"worldmodeproc", SetHook<kModeTable, 6>},
    {"selectnothingproc", SetHook<kUserTable, 0>},
    {"selectarmyproc", SetHook<kUserTable, 1>},
    {"newlocationproc", SetHook<kUserTable, 4>},
    {"selectcityproc", SetHook<kUserTable, 5>},
    {"armychangedproc", SetHook<kUserTable, 6>},
    {"selectvillageproc", SetHook<kUserTable, 7>},
    {"setbarterproc", SetHook<kUserTable, 15>},
    {"getbarterproc", GetHook<kUserTable, 15>},
    {"endcombatproc", SetHook<kUserTable, 16>},
    {"rallyproc", SetHook<kUserTable, 19>},
    {"rallyresult", SetHook<kUserTable, 20>},
    {"attackproc", SetHook<kUserTable, 21>},
    {"scrolling_get_percent_nonthief", SetHook<kUserTable, 23>},
    {"scrolling_get_percent_thief", SetHook<kUserTable, 24>},
    {"scrolling_get_percent_thiefindetectingmode", SetHook<kUserTable, 25>},
    {"combat_get_percent_nonthief", SetHook<kUserTable, 26>},
    {"combat_get_percent_thief", SetHook<kUserTable, 27>},
    {"combat_get_percent_thiefindetectingmode", SetHook<kUserTable, 28>},
    {"knockoutprisonerproc", SetHook<kUserTable, 29>},
    {"executeprisonerproc", SetHook<kUserTable, 30>},
    {"interrogateprisonerproc", SetHook<kUserTable, 31>},
    {"tortureprisonerproc", SetHook<kUserTable, 32>},
    {"freeprisonerproc", SetHook<kUserTable, 33>},
    {"thiefproc", SetHook<kUserTable, 34>},
    {"thiefresolveproc", SetHook<kUserTable, 35>},
    {"thiefnotificationeproc", SetHook<kUserTable, 36>},
    {"setdoknockoutprisonercallback", SetHook<kUserTable, 37>},
    {"setresetunitmodifiersproc", SetHook<kUserTable, 38>},
    {"freeprisonerpoleffectproc", SetHook<kUserTable, 40>},
    {"polattitudechangeproc", SetHook<kUserTable, 41>},
    {"armydieproc", SetHook<kUserTable, 42>},
    {"set_custom_play", SetHook<kUserTable, 43>},
    {"stealingfeedbackproc", SetHook<kUserTable, 44>},
    {"armybeginturnproc", SetHook<kRuleTable, 0>},
    {"citybeginturnproc", SetHook<kRuleTable, 1>},
    {"turnchangeproc", SetHook<kRuleTable, 3>},
    {"setcombathitproc", SetHook<kRuleTable, 4>},
    {"getcombathitproc", GetHook<kRuleTable, 4>},
    {"setmissilehitproc", SetHook<kRuleTable, 5>},
    {"getmissilehitproc", GetHook<kRuleTable, 5>},
    {"setsubdueproc", SetHook<kRuleTable, 6>},
    {"getsubdueproc", GetHook<kRuleTable, 6>},
    {"setfinishcombatproc", SetHook<kRuleTable, 7>},
    {"getfinishcombatproc", GetHook<kRuleTable, 7>},
    {"finishmagicproc", SetHook<kRuleTable, 8>},
    {"startmagicproc", SetHook<kRuleTable, 9>},
    {"setcombatmousetrackproc", SetHook<kRuleTable, 10>},
    {"genericproc", SetHook<kRuleTable, 11>},
    {"cant_combine_callback", SetHook<kGameCallback, 0>},
    {"reset_eoturn_callback", SetHook<kGameCallback, 1>},
    {"setdivergecallback", SetHook<kGameCallback, 2>},
    {"setdivergecleanupcallback", SetHook<kGameCallback, 3>},
    {"buildingdestroyedcallback", SetHook<kGameCallback, 4>},
    {"buildingupgradecallback", SetHook<kGameCallback, 5>},
    {"specialbuildingcallback", SetHook<kGameCallback, 6>},
    {"allywarningcallback", SetHook<kGameCallback, 7>},
    {"citydiplocallback", SetHook<kGameCallback, 8>},
    {"buildingdiplocallback", SetHook<kGameCallback, 9>},
    {"dungeondiplocallback", SetHook<kGameCallback, 10>},
    {"select_party_callback", SetHook<kInterfaceCallback, 0>},
    {"enter_town_callback", SetHook<kInterfaceCallback, 1>},
    {"enter_building_callback", SetHook<kInterfaceCallback, 2>},
    {"enter_combat_callback", SetHook<kInterfaceCallback, 3>},
    {"leave_combat_callback", SetHook<kInterfaceCallback, 4>},
    {"enter_library_callback", SetHook<kInterfaceCallback, 5>},
    {"enter_gt_callback", SetHook<kInterfaceCallback, 6>},
    {"liberate_gt_callback", SetHook<kInterfaceCallback, 7>},
    {"enter_barter_callback", SetHook<kInterfaceCallback, 8>},
    {"receive_artifact_callback", SetHook<kInterfaceCallback, 9>},
    {"building_help_callback", SetHook<kInterfaceCallback, 10>},
    {"setmultichatcallbackproc", SetHook<kMultiplayerCallback, 0>},
    {"setmultioptionscallbackproc", SetHook<kMultiplayerCallback, 1>},
    {"setleaderdoodadcallbackproc", SetHook<kMultiplayerCallback, 2>},
    {"setfaithpalcallbackproc", SetHook<kMultiplayerCallback, 3>},
    {"set_memory_warning_callback", SetHook<kSingleGlobal, kMemoryWarning>},
    {"video_shutdown_callback", SetHook<kSingleGlobal, kVideoShutdown>},
    {"setquestresetproc", SetHook<kSingleGlobal, kQuestReset>},
    {"setfaithcallback", SetHook<kSingleGlobal, kFaithCallback>},
    {"armystopmovingcallback", SetHook<kSingleGlobal, kArmyStopMoving>},
    {"setuserproc", op_setuserproc},
    {"getuserproc", op_getuserproc},
};

}  // namespace

void App::RunVideoShutdownCallback(int32_t end_argument) {
    // A negative argument is the movie player's "no end procedure"; an empty slot takes no
    // argument, or it would stay on the stack.
    if (end_argument < 0 || !interpreter || VideoShutdownProc.is_null()) return;
    // Pushed before the call so that the procedure finds it on top of the stack. Zero is a valid
    // argument: 0 is pushed and the hook runs, while -1 has already returned above.
    interpreter->PushInt(end_argument);
    interpreter->Execute(VideoShutdownProc);
}

// The table is private to this file and this is its way out. The span takes its length from the
// array, so a new row needs no count changed, and it stays valid for the whole run.
std::span<const OperatorEntry> HookOperators() { return kHookOperators; }

}  // namespace qorse
