// The champion brain operators.

#include <vector>

#include "alarms/alarm_messages.h"
#include "alarms/alarms.h"
#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"

namespace qorse {

namespace {

// The argument a script numbers by the order it wrote them (0: the first written).
int32_t* BrainArg(ChampionBrain& b, int32_t index) {
    if (index < 0 || index >= b.args.count) return nullptr;
    // The arguments are stored with the last written first, so the index counts back from the end.
    // With 7 8 9 written, values holds 9, 8, 7 and count is 3; index 0 reads values[2], which is
    // 7.
    return &b.args.values[static_cast<size_t>(b.args.count - 1 - index)];
}

// The two ways to fail stay apart: `popped` false means no champion id could be taken, so the
// caller pushes no result; true with a null return means the id was taken but it has no brain, or
// there is no alarm system to ask.
ChampionBrain* PopBrain(Interpreter& in, bool* popped) {
    int32_t champion = 0;
    *popped = in.PopInt(&champion);
    AlarmSystem* alarms = AlarmsOf(in);
    return *popped && alarms ? alarms->FindBrain(champion) : nullptr;
}

// The brain of an operator that needs one: a champion without one is the script's error, with
// a 0 in the result's place. Null then, as when no champion could be taken.
ChampionBrain* PopNeededBrain(Interpreter& in) {
    bool popped = false;
    ChampionBrain* b = PopBrain(in, &popped);
    if (popped && !b) {
        in.RaiseError("no brain");
        in.PushInt(0);
    }
    return b;
}

// The brain's argument slot of the index, or the script's error with a 0 in its place.
int32_t* NeededArg(Interpreter& in, ChampionBrain& b, int32_t index) {
    int32_t* arg = BrainArg(b, index);
    if (!arg) {
        in.RaiseError("bad arg #");
        in.PushInt(0);
    }
    return arg;
}

// Operands come off the top as response code, champion, procedure name and then the arguments. If
// one of these steps fails, nothing is stored and the operator returns early.
void op_setchampionbrain(Interpreter& in) {
    ChampionBrain b;
    if (!in.PopInt(&b.response_code) || !in.PopInt(&b.champion)) return;
    if (!PopProcedureAndArguments(in, &b.proc, &b.args)) return;
    AlarmSystem* alarms = AlarmsOf(in);
    in.PushInt(alarms ? alarms->SetBrain(b) : -1);
}

// Posts the brain's present state as a game message and changes nothing here. A champion without a
// brain is sent as a default record with only its id and kBrainRemove set, so the lack of a brain
// is announced too.
void op_championbrainnotify(Interpreter& in) {
    int32_t champion = 0;
    if (!in.PopInt(&champion)) return;
    AlarmSystem* alarms = AlarmsOf(in);
    ChampionBrainMessage m;
    if (const ChampionBrain* b = alarms ? alarms->FindBrain(champion) : nullptr) {
        m.brain = *b;
    } else {
        m.brain.champion = champion;
        m.brain.flags = kBrainRemove;
    }
    Post(HostOf(in), m);
}

void op_removechampionbrain(Interpreter& in) {
    int32_t champion = 0;
    if (!in.PopInt(&champion)) return;
    AlarmSystem* alarms = AlarmsOf(in);
    if (!alarms || !alarms->RemoveBrain(champion)) in.RaiseError("delete failed");
}

void op_championbrainarmyunit(Interpreter& in) {
    AlarmSystem* alarms = AlarmsOf(in);
    in.PushInt(alarms ? alarms->champion_army() : -1);
    in.PushInt(alarms ? alarms->champion_unit() : -1);
}

// The unit index that FindArmyBrain reports is dropped, as the callers need only the brain. Null
// covers a missing army, a missing alarm system and an army without a brain alike.
const ChampionBrain* ArmyBrain(Interpreter& in, Army* army) {
    AlarmSystem* alarms = AlarmsOf(in);
    int32_t unit = -1;
    return alarms && army ? alarms->FindArmyBrain(*army, &unit) : nullptr;
}

void op_armyhasbrain(Interpreter& in) {
    Army* army = PopArmy(in);
    if (!army) return;
    in.PushBool(ArmyBrain(in, army) != nullptr);
}

void op_championhasbrain(Interpreter& in) {
    bool popped = false;
    const ChampionBrain* b = PopBrain(in, &popped);
    if (popped) in.PushBool(b != nullptr);
}

void op_armyresponsecode(Interpreter& in) {
    Army* army = PopArmy(in);
    if (!army) return;
    const ChampionBrain* b = ArmyBrain(in, army);
    // A brain may itself carry the code -1, so this result alone does not prove that the army has
    // no brain.
    in.PushInt(b ? b->response_code : -1);
}

void op_championbrainresponsecode(Interpreter& in) {
    bool popped = false;
    const ChampionBrain* b = PopBrain(in, &popped);
    if (popped) in.PushInt(b ? b->response_code : -1);
}

void op_getchampionbrainarg(Interpreter& in) {
    int32_t index = 0;
    if (!in.PopInt(&index)) return;
    if (ChampionBrain* b = PopNeededBrain(in))
        if (const int32_t* arg = NeededArg(in, *b, index)) in.PushInt(*arg);
}

void op_ischampionbrainargvalid(Interpreter& in) {
    int32_t index = 0;
    if (!in.PopInt(&index)) return;
    bool popped = false;
    ChampionBrain* b = PopBrain(in, &popped);
    if (popped) in.PushBool(b && BrainArg(*b, index));
}

void op_setchampionbrainarg(Interpreter& in) {
    int32_t value = 0, index = 0;
    if (!in.PopInt(&value) || !in.PopInt(&index)) return;
    // The slot lies inside the stored brain, so the write changes the brain itself. The count
    // stays as it is: an argument can be replaced but not added.
    if (ChampionBrain* b = PopNeededBrain(in))
        if (int32_t* arg = NeededArg(in, *b, index)) *arg = value;
}

void op_getchampionbrainavailable(Interpreter& in) {
    if (const ChampionBrain* b = PopNeededBrain(in)) in.PushBool((b->flags & kBrainAvailable) != 0);
}

void op_setchampionbrainavailable(Interpreter& in) {
    int32_t value = 0;
    if (!in.PopInt(&value)) return;
    // The champion is taken even when the value is 0, so the operand leaves the stack and a
    // missing brain is still reported.
    ChampionBrain* b = PopNeededBrain(in);
    if (b && value != 0) b->flags |= kBrainAvailable;  // nothing clears it
}

void op_findmatchingbrain(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (proc.is_null()) return;
    int32_t mask = 0;
    if (!in.PopInt(&mask)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    AlarmSystem* alarms = AlarmsOf(in);
    int32_t found = -1;
    if (alarms) {
        const std::vector<ChampionBrain>& brains = alarms->brains();
        // Brains are tried newest first, so the result belongs to the newest match and not to the
        // lowest unit. With mask 10 (units 1 and 3), an older brain on unit 1 and a newer one on
        // unit 3, both with this procedure, the result is 3 and the walk stops.
        for (auto it = brains.rbegin(); it != brains.rend() && found < 0; ++it) {
            if (it->proc.value != proc.value) continue;
            // The mask has 32 bits, and shifting by 32 or more would be undefined, so units past
            // index 31 are not looked at.
            for (int32_t u = 0; u < army->unit_count && u < 32; ++u)
                if ((static_cast<uint32_t>(mask) & (1u << u)) && army->UnitAt(u)->unique_id == it->champion) {
                    found = u;
                    break;
                }
        }
    }
    in.PushInt(found);
}

void op_enummatchingchampionbrains(Interpreter& in) {
    const ScriptObject enum_proc = in.Pop();
    const ScriptObject match = in.Pop();
    AlarmSystem* alarms = AlarmsOf(in);
    if (enum_proc.is_null() || match.is_null() || !alarms) return;
    // The champions to visit, newest first, taken before any procedure runs: a procedure may
    // remove brains, and one removed before its turn is not visited.
    std::vector<int32_t> champions;
    const std::vector<ChampionBrain>& brains = alarms->brains();
    for (auto it = brains.rbegin(); it != brains.rend(); ++it)
        if (it->proc.value == match.value) champions.push_back(it->champion);
    for (int32_t champion : champions) {
        // Looked up again by id on each turn, because the procedure run before may have changed
        // the list and left an earlier pointer dangling. The match is not repeated: a champion
        // given a different brain meanwhile is still visited.
        ChampionBrain* b = alarms->FindBrain(champion);
        if (!b) continue;
        int32_t unit = -1;
        Army* army = alarms->FindBrainArmy(*b, &unit);
        // The procedure finds the champion id on top, the unit index below it and the army
        // deepest; a champion found in no army gives -1 for both.
        in.PushInt(army ? b->army : -1);
        in.PushInt(army ? unit : -1);
        in.PushInt(champion);
        in.Execute(enum_proc);
        if (in.LoopShouldEnd() || in.stop_flag) break;
    }
}

void PushBrainName(Interpreter& in, const ChampionBrain* b) {
    if (!b) {
        in.RaiseError("no such brain");
        in.PushInt(0);
        return;
    }
    in.Push(b->proc);
}

void op_getchampionbrainname(Interpreter& in) {
    bool popped = false;
    const ChampionBrain* b = PopBrain(in, &popped);
    if (popped) PushBrainName(in, b);
}

void op_getarmybrainname(Interpreter& in) {
    Army* army = PopArmy(in);
    if (army) PushBrainName(in, ArmyBrain(in, army));
}

void op_rerunbrain(Interpreter& in) {
    bool popped = false;
    ChampionBrain* b = PopBrain(in, &popped);
    if (!popped) return;
    if (!b) {
        in.RaiseError("no such brain");
        in.PushInt(0);
        return;
    }
    // This needs no null test: PopBrain returns a brain only when there is an alarm system.
    AlarmSystem* alarms = AlarmsOf(in);
    int32_t unit = -1;
    Army* army = alarms->FindBrainArmy(*b, &unit);
    alarms->RunBrain(*b, army, unit);
}

constexpr OperatorEntry kChampionBrainOperators[] = {
    {"setchampionbrain", op_setchampionbrain},
    {"championbrainnotify", op_championbrainnotify},
    {"removechampionbrain", op_removechampionbrain},
    {"championbrainarmyunit", op_championbrainarmyunit},
    {"armyhasbrain?", op_armyhasbrain},
    {"championhasbrain?", op_championhasbrain},
    {"armyresponsecode", op_armyresponsecode},
    {"championbrainresponsecode", op_championbrainresponsecode},
    {"getchampionbrainarg", op_getchampionbrainarg},
    {"ischampionbrainargvalid?", op_ischampionbrainargvalid},
    {"setchampionbrainarg", op_setchampionbrainarg},
    {"getchampionbrainavailable", op_getchampionbrainavailable},
    {"setchampionbrainavailable", op_setchampionbrainavailable},
    {"findmatchingbrain", op_findmatchingbrain},
    {"enummatchingchampionbrains", op_enummatchingchampionbrains},
    {"getchampionbrainname", op_getchampionbrainname},
    {"getarmybrainname", op_getarmybrainname},
    {"rerunbrain", op_rerunbrain},
};

}  // namespace

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const OperatorEntry> ChampionBrainOperators() { return kChampionBrainOperators; }

}  // namespace qorse
