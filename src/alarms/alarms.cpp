// The alarm lists, their firing rules, the champion brains and the alarm save section.

#include "alarms/alarms.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

#include "app/game_scripts.h"
#include "armies/army.h"
#include "platform/debug_output.h"
#include "platform/record_io.h"
#include "state/game_state.h"
#include "state/player.h"
#include "world/map.h"
#include "world/sprite.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

// A stored name of this length or more is a damaged record.
constexpr uint32_t kMaxStoredName = 200;
// The limit is 65536 records for each list, applied to a stored count before any record is read.
constexpr uint32_t kMaxStoredRecords = 1u << 16;

// Indexed by the list number that LoadAlarms keeps, so the order here must stay the order in which
// the lists are read.
const char* const kLoadFailures[] = {
    "error loading tick_alarm_list\r\n",    "error loading turn_alarm_list\r\n",
    "error loading event_alarm_list\r\n",   "error loading move_alarm_list\r\n",
    "error loading discover_alarm_list\r\n", "error loading champion_brain_list\r\n",
};

// What the running alarm reads and what a cancel inside it changes; put back afterwards, so
// that an alarm fired from inside another one's run leaves the outer one's state as it was.
struct RunScope {
    int32_t& slot;
    int32_t saved;
    RunScope(int32_t& s, int32_t value) : slot(s), saved(s) { slot = value; }
    ~RunScope() { slot = saved; }
};

}  // namespace

Interpreter* AlarmSystem::scripts() { return ScriptsOf(game_); }

World* AlarmSystem::world() const { return WorldOf(game_); }

void PushArguments(Interpreter& in, const AlarmArguments& args) {
    // Pushing from the last value down puts values[0] back on top, where it was when popped. A
    // script that wrote 7 then 9 is stored as {9, 7}, and the procedure again finds 9 above 7.
    for (int32_t i = args.count; i-- > 0;) in.PushInt(args.values[static_cast<size_t>(i)]);
}

bool PopProcedureAndArguments(Interpreter& in, ScriptObject* proc, AlarmArguments* args) {
    *args = AlarmArguments{};
    // There is no count on the stack: every number down to the first executable name is an
    // argument, and the name ends the list. On failure the objects popped so far are not put back.
    for (;;) {
        const ScriptObject o = in.Pop();
        if (o.is_null()) return false;
        if (IsExecutableName(o)) {
            *proc = o;
            return true;
        }
        if (!o.is_number()) {
            in.RaiseError("invalid arg");
            return false;
        }
        // Tested only when another number turns up, so a full set of arguments followed by the
        // name is still accepted.
        if (args->count == kAlarmArguments) {
            in.RaiseError("too many args");
            return false;
        }
        args->values[static_cast<size_t>(args->count++)] = IntegerPart(o);
    }
}

void AlarmSystem::Run(ScriptObject proc, const AlarmArguments& args, int32_t id) {
    Interpreter* in = scripts();
    if (!in) return;
    // The id lets a cancel inside the procedure recognise its own alarm. The self-cancel flag is
    // cleared before the run and left as the procedure set it, because the caller reads it
    // afterwards to decide whether the record goes. Callers pass a copy of the arguments, since
    // the procedure may change the list that holds the record.
    current_id_ = id;
    self_cancel_ = false;
    PushArguments(*in, args);
    in->ExecuteChecked(proc, -args.count);
    current_id_ = -1;
}

// ---------------------------------------------------------------- clearing and cancelling

void AlarmSystem::ClearAlarmLists() {
    // A procedure may get here from inside a walk; the walk then sees that the list's generation
    // has changed and stops. Champion brains are kept apart and are not cleared with the alarms.
    tick_.Clear();
    turn_.Clear();
    event_.Clear();
    move_.Clear();
    discover_.Clear();
}

// Brains have no generation to compare: RunTurnBrains stops when it no longer finds the champion
// it has just run.
void AlarmSystem::ClearChampionBrains() { brains_.clear(); }

template <class Record>
int AlarmSystem::Cancel(AlarmList<Record>& list, int32_t id) {
    // While a list is walked nothing may be erased under the walk's index. The running alarm can
    // only mark itself, and the walk removes it after the run; a cancel of another alarm in that
    // list is refused with 0. FireEvent does not mark its list as firing, so event alarms can be
    // cancelled from inside one another.
    if (list.firing) {
        if (id != current_id_ || current_id_ < 0) return 0;
        self_cancel_ = true;
        return 1;
    }
    const int at = list.Find(id);
    if (at < 0) return 0;
    list.records.erase(list.records.begin() + at);
    return 1;
}

int AlarmSystem::CancelTick(int32_t id) { return Cancel(tick_, id); }
int AlarmSystem::CancelTurn(int32_t id) { return Cancel(turn_, id); }
int AlarmSystem::CancelEvent(int32_t id) { return Cancel(event_, id); }
int AlarmSystem::CancelMove(int32_t id) { return Cancel(move_, id); }
int AlarmSystem::CancelDiscover(int32_t id) { return Cancel(discover_, id); }

// ---------------------------------------------------------------- tick and turn alarms

TickAlarm* AlarmSystem::CurrentTick() {
    if (current_tick_ < 0) return nullptr;
    const int at = tick_.Find(current_tick_);
    // The pointer leads into the vector and holds only until a record is added or removed, so it
    // must not be kept across a script call.
    return at < 0 ? nullptr : &tick_.records[static_cast<size_t>(at)];
}

TurnAlarm* AlarmSystem::CurrentTurn() {
    if (current_turn_ < 0) return nullptr;
    const int at = turn_.Find(current_turn_);
    return at < 0 ? nullptr : &turn_.records[static_cast<size_t>(at)];
}

// After a run the record is found again by its id: the procedure may have set alarms (they
// come after it and are not reached) or cleared the list (the walk ends). Returns the index
// to go on below, or -1 to stop.
namespace {

template <class Record>
int FoundAgain(const AlarmList<Record>& list, int32_t id, uint32_t generation) {
    // The generation is compared before the id because a list that was cleared and filled again,
    // as LoadAlarms does, may hold a different alarm under the same id.
    return list.generation == generation ? list.Find(id) : -1;
}

// The rule shared by tick, turn and move alarms after a run: self-cancelled or at an end of
// combat it goes; a repeat count of 0 stays; otherwise it is counted down and goes below 1.
bool RemoveAfterRun(bool self_cancel, bool end_of_combat, int32_t* repeat) {
    if (self_cancel || end_of_combat) return true;
    // A count of 3 goes to 2, then 1, then 0, and so gives three runs; a count of 1 gives one. A
    // negative count such as -5 becomes -6 and the alarm goes after its first run.
    if (*repeat == 0) return false;
    *repeat = WrapSub(*repeat, 1);
    return *repeat < 1;
}

}  // namespace

void AlarmSystem::FireTickAlarms(int32_t tick, uint32_t mask) {
    if (tick_.firing) return;  // a walk is running: the procedure fired again from inside it
    // Ticks are compared unsigned. A due tick that a script gave as -1 is 4294967295 here, so such
    // an alarm is in practice reached only through its mask.
    const uint32_t now = static_cast<uint32_t>(tick);
    tick_.firing = true;
    const uint32_t generation = tick_.generation;
    // Walked from the end, so the newest alarm runs first, records appended by a procedure lie
    // behind the walk, and an erase at i shifts only records already passed.
    for (int i = static_cast<int>(tick_.records.size()) - 1; i >= 0; --i) {
        {
            const TickAlarm& a = tick_.records[static_cast<size_t>(i)];
            if (!(a.due <= now || (mask & a.mask) != 0)) continue;
        }
        // A copy, because a procedure that sets an alarm may make the vector reallocate, which
        // would leave a reference dangling during the run.
        const TickAlarm a = tick_.records[static_cast<size_t>(i)];
        {
            RunScope scope(current_tick_, a.id);
            Run(a.proc, a.args, a.id);
        }
        i = FoundAgain(tick_, a.id, generation);
        if (i < 0) break;
        TickAlarm& r = tick_.records[static_cast<size_t>(i)];
        // The next due tick counts from the last due tick, not from now: due 100 with interval 50,
        // run late at tick 120, is next due at 150. An alarm several intervals behind still runs
        // once a call. One fired through its mask is moved on in the same way.
        r.due += static_cast<uint32_t>(r.interval);
        // The end-of-combat test looks at the caller's mask, not the alarm's. In such a call each
        // alarm that ran is removed whatever its repeat count, including one that ran only because
        // it was due.
        if (RemoveAfterRun(self_cancel_, (mask & kTickAlarmEndOfCombat) != 0, &r.repeat))
            tick_.records.erase(tick_.records.begin() + i);
        self_cancel_ = false;
    }
    tick_.firing = false;
}

void AlarmSystem::FireTurnAlarms(int32_t turn, int32_t player) {
    if (turn_.firing) return;
    turn_.firing = true;
    const uint32_t generation = turn_.generation;
    for (int i = static_cast<int>(turn_.records.size()) - 1; i >= 0; --i) {
        {
            const TurnAlarm& a = turn_.records[static_cast<size_t>(i)];
            // Turn and player must match exactly, so a turn alarm whose turn has passed is not
            // caught up later, unlike a tick alarm.
            if (a.turn != turn || a.player != player) continue;
        }
        const TurnAlarm a = turn_.records[static_cast<size_t>(i)];
        {
            RunScope scope(current_turn_, a.id);
            Run(a.proc, a.args, a.id);
        }
        i = FoundAgain(turn_, a.id, generation);
        if (i < 0) break;
        TurnAlarm& r = turn_.records[static_cast<size_t>(i)];
        // An alarm for turn 5 with a repeat turn of 3 is next set for turn 8. With a repeat turn
        // of 0 it stays on turn 5, and fires again only if that turn and player are fired again.
        r.turn = WrapAdd(r.turn, r.repeat_turn);
        if (RemoveAfterRun(self_cancel_, false, &r.repeat)) turn_.records.erase(turn_.records.begin() + i);
        self_cancel_ = false;
    }
    turn_.firing = false;
}

// ---------------------------------------------------------------- event alarms

int32_t AlarmSystem::AddEvent(const EventAlarm& a, int32_t type) {
    EventAlarm r = a;
    // The low byte of an event alarm's id is its type, and the counter above it moves in steps of
    // 256. With the counter at 512 and type 3 the id is 515 and the counter goes to 768; a type of
    // 300 keeps only its low byte, 44.
    r.id = static_cast<int32_t>(static_cast<uint32_t>(event_.next_id) | (static_cast<uint32_t>(type) & 0xffu));
    event_.next_id = WrapAdd(event_.next_id, 256);
    event_.records.push_back(r);
    return r.id;
}

void AlarmSystem::ReceiveEvent(const EventAlarm& a) {
    if (event_.Find(a.id) >= 0) return;
    event_.records.push_back(a);
    // The counter is raised past the received id so that alarms set here later do not reuse its
    // number. An id of 515 has base 512, so the counter becomes at least 768; a counter already
    // higher is kept.
    const int32_t base = WrapAdd(static_cast<int32_t>(static_cast<uint32_t>(a.id) & ~0xffu), 256);
    if (event_.next_id < base) event_.next_id = base;
}

void AlarmSystem::FireEvent(int32_t id) {
    const int at = event_.Find(id);
    if (at < 0) return;
    const EventAlarm a = event_.records[static_cast<size_t>(at)];
    // Erased before the run, so an event alarm runs once: firing or cancelling the same id from
    // inside its procedure finds nothing. The copy above keeps the procedure and its arguments
    // alive. An id not in the list is passed over without an error.
    event_.records.erase(event_.records.begin() + at);
    Run(a.proc, a.args, a.id);
}

int32_t AlarmSystem::FindEventByProcedure(ScriptObject name) const {
    // Searched from the end, so the newest of several alarms with the same procedure is found.
    // Only the name's number is compared, the caller having checked that it is an executable name.
    for (auto it = event_.records.rbegin(); it != event_.records.rend(); ++it)
        if (it->proc.value == name.value) return it->id;
    return -1;
}

// ---------------------------------------------------------------- move and discover alarms

void AlarmSystem::FireMoveAlarms(int32_t army) {
    Interpreter* in = scripts();
    if (!in || move_.firing) return;
    move_.firing = true;
    const uint32_t generation = move_.generation;
    for (int i = static_cast<int>(move_.records.size()) - 1; i >= 0; --i) {
        const MoveAlarm a = move_.records[static_cast<size_t>(i)];
        // The test is given the army's id on the stack and must leave a number there. Zero, or no
        // number at all, means that the alarm does not fire for this army.
        in->PushInt(army);
        in->ExecuteChecked(a.test, 0);
        int32_t answer = 0;
        if (!in->PopInt(&answer) || answer == 0) {
            // The test is a script too and may have set alarms or cleared the list, so the index
            // is looked up again even when nothing fired. The repeat count is not touched in that
            // case.
            i = FoundAgain(move_, a.id, generation);
            if (i < 0) break;
            continue;
        }
        Run(a.proc, a.args, a.id);
        i = FoundAgain(move_, a.id, generation);
        if (i < 0) break;
        MoveAlarm& r = move_.records[static_cast<size_t>(i)];
        if (RemoveAfterRun(self_cancel_, false, &r.repeat)) move_.records.erase(move_.records.begin() + i);
        self_cancel_ = false;
    }
    move_.firing = false;
}

bool AlarmSystem::AdmittedPlayer(int32_t player, int32_t flags) const {
    if (player < 0 || player >= kWanderingMonsterPlayer) return false;
    const bool computer = (state_.Players[static_cast<size_t>(player)].flags & kPlayerComputer) != 0;
    // Each kind of player needs its own flag, so an alarm with neither flag admits nobody, and one
    // with both admits every player in the range.
    return computer ? (flags & kDiscoverAiPlayers) != 0 : (flags & kDiscoverUserPlayers) != 0;
}

bool AlarmSystem::RefreshPlayerMask(DiscoverAlarm& a) const {
    uint32_t admitted = 0;
    for (int32_t p = 0; p < kWanderingMonsterPlayer; ++p)
        if (AdmittedPlayer(p, a.flags)) admitted |= 1u << p;
    // The mask can only lose players here, never gain them: a mask of 7 with only players 0 and 2
    // admitted becomes 5. A player who is dropped does not return if admitted again later.
    a.player_mask &= admitted;
    return a.player_mask != 0;
}

void AlarmSystem::FireDiscoverAlarms(int32_t army_id) {
    World* world = this->world();
    Map* map = world ? &world->map() : nullptr;
    if (!map || discover_.firing) return;
    const Sprite* army = map->sprites.GetSprite(army_id);
    if (!army || army->type != kSpriteArmy) return;
    const int32_t owner = static_cast<const Army*>(army)->owner;
    // The owner is used as a shift count for the player mask below, so it must lie within the
    // players that the mask covers.
    if (owner < 0 || owner >= kWanderingMonsterPlayer) return;
    discoverer_ = army_id;
    discover_.firing = true;
    const uint32_t generation = discover_.generation;
    for (int i = static_cast<int>(discover_.records.size()) - 1; i >= 0; --i) {
        DiscoverAlarm& r = discover_.records[static_cast<size_t>(i)];
        Sprite* watched = map->sprites.GetSprite(r.sprite);
        // Upkeep for every alarm the walk reaches, whether or not it could fire: those whose
        // sprite is gone or whose mask has emptied are erased without running. The mask is
        // narrowed in the stored record itself.
        if (!watched || !RefreshPlayerMask(r)) {
            discover_.records.erase(discover_.records.begin() + i);
            continue;
        }
        // The army may have been removed by an earlier alarm of this walk: none fires then.
        army = map->sprites.GetSprite(army_id);
        if (!army) break;
        if (!(r.player_mask & (1u << owner)) || !map->IsExplored(watched->location, owner)) continue;
        // The distance is rounded to the nearest whole number before it is held against the sight
        // radius. With a radius of 6, a distance of 6.4 becomes 6 and is in sight, while 6.5
        // becomes 7 and is not.
        const int32_t reach = TruncToInt32(static_cast<double>(map->EuclideanDistance(watched->location, army->location)) + 0.5);
        if (const_cast<Sprite*>(army)->GetSightRadius() < reach) continue;
        const DiscoverAlarm a = r;
        Run(a.proc, a.args, a.id);
        i = FoundAgain(discover_, a.id, generation);
        if (i >= 0) {
            DiscoverAlarm& after = discover_.records[static_cast<size_t>(i)];
            // The discovering player is taken out so that each player sets the alarm off at most
            // once. The record goes when no player is left in the mask, when the procedure
            // cancelled it, or after the first discovery if the flags say so.
            after.player_mask &= ~(1u << owner);
            if (self_cancel_ || after.player_mask == 0 || (after.flags & kDiscoverFirstPlayer))
                discover_.records.erase(discover_.records.begin() + i);
        }
        self_cancel_ = false;
        break;  // one alarm a step
    }
    discover_.firing = false;
}

// ---------------------------------------------------------------- champion brains

ChampionBrain* AlarmSystem::FindBrain(int32_t champion) {
    for (ChampionBrain& b : brains_)
        if (b.champion == champion) return &b;
    return nullptr;
}

int32_t AlarmSystem::SetBrain(const ChampionBrain& b) {
    // A champion has at most one brain, so setting another replaces it. The killer fields of the
    // old record are kept over those given, so that a champion already recorded as dead stays so.
    if (ChampionBrain* old = FindBrain(b.champion)) {
        const int32_t killer_player = old->killer_player, killer_champion = old->killer_champion;
        *old = b;
        old->killer_player = killer_player;
        old->killer_champion = killer_champion;
        return b.champion;
    }
    brains_.push_back(b);
    return b.champion;
}

int AlarmSystem::RemoveBrain(int32_t champion) {
    // The rule of Cancel: during RunTurnBrains only the brain being run can remove itself, through
    // the flag. Outside that walk, which includes a brain run through RunArmyBrain, the record is
    // erased at once.
    if (brains_firing_) {
        if (champion != current_id_ || current_id_ < 0) return 0;
        self_cancel_ = true;
        return 1;
    }
    for (size_t i = 0; i < brains_.size(); ++i)
        if (brains_[i].champion == champion) {
            brains_.erase(brains_.begin() + static_cast<ptrdiff_t>(i));
            return 1;
        }
    return 0;
}

ChampionBrain* AlarmSystem::FindArmyBrain(const Army& army, int32_t* unit) {
    return const_cast<ChampionBrain*>(std::as_const(*this).FindArmyBrain(army, unit));
}

const ChampionBrain* AlarmSystem::FindArmyBrain(const Army& army, int32_t* unit) const {
    // The army's unit order decides, not the order of the brains: with brains for units 1 and 3,
    // unit 1's is found and the other is passed over.
    for (int32_t u = 0; u < army.unit_count; ++u) {
        const int32_t champion = army.UnitAt(u)->unique_id;
        for (const ChampionBrain& b : brains_)
            if (b.champion == champion) {
                *unit = u;
                return &b;
            }
    }
    *unit = -1;
    return nullptr;
}

namespace {

int32_t UnitIndexOf(const Army* army, int32_t unique_id) {
    // Accepts null so that callers can hand over the result of an army search unchecked.
    if (!army) return -1;
    for (int32_t u = 0; u < army->unit_count; ++u)
        if (army->UnitAt(u)->unique_id == unique_id) return u;
    return -1;
}

}  // namespace

Army* AlarmSystem::FindBrainArmy(ChampionBrain& b, int32_t* unit) {
    *unit = -1;
    // A killer player of 0 or more marks the champion as dead, so there is no army to look for.
    if (b.killer_player >= 0) return nullptr;
    constexpr int32_t kAnyKind = kFindSpriteArmy | kFindCityArmy | kFindBuildingArmy | kFindTerrainArmy | kFindLookOnly;
    World* world = this->world();
    if (!world) return nullptr;
    // The army id kept in the brain is only a hint from the last time. It counts only if that army
    // still holds the champion; otherwise all armies, cities, buildings and trees are searched in
    // that order, and the hint is renewed.
    if (b.army >= 0) {
        Army* a = world->FindArmy(b.army, kAnyKind);
        if ((*unit = UnitIndexOf(a, b.champion)) >= 0) return a;
    }
    Map* map = &world->map();
    for (int32_t type : {kSpriteArmy, kSpriteCity, kSpriteBuilding, kSpriteTree})
        for (int32_t id = map->sprites.NextIdOfType(-1, type); id >= 0; id = map->sprites.NextIdOfType(id, type)) {
            Army* a = world->FindArmy(id, kAnyKind);
            if ((*unit = UnitIndexOf(a, b.champion)) >= 0) {
                b.army = id;
                return a;
            }
        }
    *unit = -1;
    return nullptr;
}

void AlarmSystem::RunBrain(ChampionBrain& b, Army* army, int32_t unit) {
    Interpreter* in = scripts();
    if (!in) return;
    // Copied because the procedure may remove or replace its own brain, or set others and move the
    // vector. For the same reason b must not be used once the script has run.
    const ScriptObject proc = b.proc;
    const AlarmArguments args = b.args;
    current_id_ = b.champion;
    self_cancel_ = false;
    if (army) {
        // The army's own sprite id: the game's id of the army whose turn begins is its
        // turn-army alias, which names no army once the turn has moved on.
        World* world = this->world();
        b.army = army->id >= 0 ? army->id : world ? world->GetSpriteId(army) : -1;
        champion_army_ = b.army;
        champion_unit_ = unit;
    } else {
        champion_army_ = champion_unit_ = -1;
    }
    PushArguments(*in, args);
    in->ExecuteChecked(proc, -args.count);
    current_id_ = -1;
    // The champion's army and unit are known only during the run; ArmyBrainRunning relies on their
    // being -1 at other times.
    champion_army_ = champion_unit_ = -1;
}

void AlarmSystem::RunArmyBrain(Army& army) {
    int32_t unit = -1;
    if (ChampionBrain* b = FindArmyBrain(army, &unit)) RunBrain(*b, &army, unit);
}

ScriptObject AlarmSystem::ArmyBrainProcedure(const Army& army) {
    int32_t unit = -1;
    const ChampionBrain* b = FindArmyBrain(army, &unit);
    return b ? b->proc : kNullObject;
}

// The first test keeps an army whose id is -1 from matching the idle value.
bool AlarmSystem::ArmyBrainRunning(const Army& army) { return champion_army_ >= 0 && champion_army_ == army.id; }

void AlarmSystem::RemoveChampionBrains(const Army& army, uint32_t unit_mask) {
    // The limit of 32 keeps the shift within the mask's width. A mask of 5 removes the brains of
    // units 0 and 2; units without a brain are passed over.
    for (int32_t u = 0; u < army.unit_count && u < 32; ++u)
        if (unit_mask & (1u << u)) RemoveBrain(army.UnitAt(u)->unique_id);
}

void AlarmSystem::RecordChampionDeaths(const Army& dead, int32_t killer_player, const Army* killers) {
    int32_t killer_champion = -1;
    // The first killing unit that has a brain is credited, and the loop ends once an id of 0 or
    // more is found. With no killing army, or none of its units holding a brain, the champion
    // stays -1.
    if (killers)
        for (int32_t u = 0; u < killers->unit_count && killer_champion < 0; ++u)
            if (FindBrain(killers->UnitAt(u)->unique_id)) killer_champion = killers->UnitAt(u)->unique_id;
    for (int32_t u = 0; u < dead.unit_count; ++u) {
        if (ChampionBrain* b = FindBrain(dead.UnitAt(u)->unique_id)) {
            // A killer player of 0 or more makes this brain one that RunTurnBrains runs, and ends
            // the search for its army. The record itself is kept.
            b->killer_player = killer_player;
            b->killer_champion = killer_champion;
        }
    }
}

void AlarmSystem::RunTurnBrains() {
    if (brains_firing_) return;
    brains_firing_ = true;
    for (int i = static_cast<int>(brains_.size()) - 1; i >= 0; --i) {
        // Only brains of dead champions run here, and without an army. Such a brain runs again at
        // each call until it removes itself.
        if (brains_[static_cast<size_t>(i)].killer_player < 0) continue;
        const int32_t champion = brains_[static_cast<size_t>(i)].champion;
        RunBrain(brains_[static_cast<size_t>(i)], nullptr, -1);
        // Found again: the brain may have set other brains (appended, not reached here).
        int at = -1;
        for (size_t k = 0; k < brains_.size(); ++k)
            if (brains_[k].champion == champion) at = static_cast<int>(k);
        if (at < 0) break;
        if (self_cancel_) brains_.erase(brains_.begin() + at);
        self_cancel_ = false;
        // Going on from the place where the record was found keeps the walk right if its index
        // moved during the run. After an erase, only brains already passed have shifted down.
        i = at;
    }
    brains_firing_ = false;
}

// ---------------------------------------------------------------- the save section

namespace {

bool WriteName(RecordWriter& out, Interpreter* in, ScriptObject proc) {
    // On failure nothing is written for the name. SaveAlarms goes on through the remaining records
    // and reports the failure at the end by returning 0.
    if (!in || !IsExecutableName(proc) || !in->ValidName(proc.value)) return false;
    std::string_view text = in->NameText(static_cast<int32_t>(proc.value));
    // A single closing NUL is left out, so the stored length counts the text alone.
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    out.WriteI32(static_cast<int32_t>(text.size()));
    out.WriteBytes(text);
    return true;
}

bool ReadName(RecordReader& r, Interpreter* in, ScriptObject* proc) {
    uint32_t length = 0;
    if (!r.ReadCount(kMaxStoredName - 1, 1, &length)) return false;
    std::string text(length, '\0');
    if (!r.ReadBytes(reinterpret_cast<uint8_t*>(text.data()), length)) return false;
    if (!in) return false;
    // Names are stored as text because their numbers belong to the running interpreter's own
    // table; interning gives the number that is valid now.
    const int32_t id = in->Intern(text);
    if (id < 0) return false;
    *proc = ScriptObject{kName, static_cast<uint32_t>(id)};
    return true;
}

void WriteArgs(RecordWriter& out, const AlarmArguments& a) {
    out.WriteI32(a.count);
    // Only the arguments in use are written: three take 16 bytes, the count and three words.
    for (int32_t i = 0; i < a.count; ++i) out.WriteI32(a.values[static_cast<size_t>(i)]);
}

bool ReadArgs(RecordReader& r, AlarmArguments* a) {
    int32_t n = 0;
    // The count is checked before the loop because it bounds the writes into the fixed array.
    if (!r.ReadI32(&n) || n < 0 || n > kAlarmArguments) return false;
    a->count = n;
    for (int32_t i = 0; i < n; ++i)
        if (!r.ReadI32(&a->values[static_cast<size_t>(i)])) return false;
    return true;
}

bool ReadU(RecordReader& r, uint32_t* v) { return r.ReadU32(v); }

}  // namespace

int AlarmSystem::SaveAlarms(RecordWriter& out) {
    Interpreter* in = scripts();
    bool ok = true;
    // Each list is written as its count and then its records, last one first. Field order and
    // widths must match LoadAlarms exactly, as nothing in the data marks where a field begins.
    auto count = [&out](size_t n) { out.WriteI32(static_cast<int32_t>(n)); };
    count(tick_.records.size());
    for (auto it = tick_.records.rbegin(); it != tick_.records.rend(); ++it) {
        out.WriteU32(it->due);
        out.WriteI32(it->interval);
        out.WriteI32(it->repeat);
        out.WriteU32(it->mask);
        // The write stands before the && so that it still happens after an earlier name has
        // failed.
        ok = WriteName(out, in, it->proc) && ok;
        WriteArgs(out, it->args);
        out.WriteI32(it->id);
    }
    count(turn_.records.size());
    for (auto it = turn_.records.rbegin(); it != turn_.records.rend(); ++it) {
        out.WriteI32(it->turn);
        out.WriteI32(it->player);
        out.WriteI32(it->repeat_turn);
        out.WriteI32(it->repeat);
        out.WriteI32(it->flags);
        ok = WriteName(out, in, it->proc) && ok;
        WriteArgs(out, it->args);
        out.WriteI32(it->id);
    }
    count(event_.records.size());
    for (auto it = event_.records.rbegin(); it != event_.records.rend(); ++it) {
        ok = WriteName(out, in, it->proc) && ok;
        WriteArgs(out, it->args);
        out.WriteI32(it->id);
    }
    count(move_.records.size());
    for (auto it = move_.records.rbegin(); it != move_.records.rend(); ++it) {
        ok = WriteName(out, in, it->test) && ok;
        out.WriteI32(it->repeat);
        ok = WriteName(out, in, it->proc) && ok;
        WriteArgs(out, it->args);
        out.WriteI32(it->id);
    }
    count(discover_.records.size());
    for (auto it = discover_.records.rbegin(); it != discover_.records.rend(); ++it) {
        out.WriteU32(it->player_mask);
        out.WriteI32(it->flags);
        out.WriteI32(it->sprite);
        ok = WriteName(out, in, it->proc) && ok;
        WriteArgs(out, it->args);
        out.WriteI32(it->id);
    }
    // The champion's id takes the place an alarm id has in the other lists. The brain's army is
    // not stored.
    count(brains_.size());
    for (auto it = brains_.rbegin(); it != brains_.rend(); ++it) {
        out.WriteI32(it->response_code);
        out.WriteI32(it->killer_player);
        out.WriteI32(it->killer_champion);
        out.WriteI32(it->flags);
        ok = WriteName(out, in, it->proc) && ok;
        WriteArgs(out, it->args);
        out.WriteI32(it->champion);
    }
    return ok ? 1 : 0;
}

int AlarmSystem::LoadAlarms(RecordReader& in, int32_t version) {
    Interpreter* scripts_in = scripts();
    const size_t start = in.position();
    // Read whole into fresh lists first: a damaged section leaves the running game as it was.
    AlarmList<TickAlarm> tick;
    AlarmList<TurnAlarm> turn;
    AlarmList<EventAlarm> event;
    AlarmList<MoveAlarm> move;
    AlarmList<DiscoverAlarm> discover;
    std::vector<ChampionBrain> brains;
    int list = 0;
    // Puts the reader back where the section began and names the list being read at the time.
    // Nothing in the running game has changed when this is called, except that names already read
    // stay interned.
    auto fail = [&]() {
        platform::DebugOutput(kLoadFailures[list]);
        in.Rewind(start);
        return 0;
    };
    uint32_t n = 0;
    // The least record of each list: its fixed words, a name's length, the count and the id.
    list = 0;
    // 28 bytes is four fixed words (16), the name's length (4), the argument count (4) and the id
    // (4), for an empty name and no arguments. The other lists add up the same way, a move alarm
    // having two name lengths.
    if (!in.ReadCount(kMaxStoredRecords, 28, &n)) return fail();
    for (uint32_t k = 0; k < n; ++k) {
        TickAlarm a;
        int32_t id = 0;
        // An id that occurs twice in one list fails the whole section, since cancelling and
        // finding again after a run both rely on an id naming one record.
        if (!ReadU(in, &a.due) || !in.ReadI32(&a.interval) || !in.ReadI32(&a.repeat) || !ReadU(in, &a.mask) ||
            !ReadName(in, scripts_in, &a.proc) || !ReadArgs(in, &a.args) || !in.ReadI32(&id) ||
            tick.Find(id) >= 0)
            return fail();
        tick.Insert(a, id);
    }
    list = 1;
    if (!in.ReadCount(kMaxStoredRecords, 32, &n)) return fail();
    for (uint32_t k = 0; k < n; ++k) {
        TurnAlarm a;
        int32_t id = 0;
        if (!in.ReadI32(&a.turn) || !in.ReadI32(&a.player) || !in.ReadI32(&a.repeat_turn) || !in.ReadI32(&a.repeat) ||
            !in.ReadI32(&a.flags) || !ReadName(in, scripts_in, &a.proc) || !ReadArgs(in, &a.args) ||
            !in.ReadI32(&id) || turn.Find(id) >= 0)
            return fail();
        turn.Insert(a, id);
    }
    list = 2;
    if (!in.ReadCount(kMaxStoredRecords, 12, &n)) return fail();
    for (uint32_t k = 0; k < n; ++k) {
        EventAlarm a;
        if (!ReadName(in, scripts_in, &a.proc) || !ReadArgs(in, &a.args) || !in.ReadI32(&a.id) ||
            event.Find(a.id) >= 0)
            return fail();
        // Stored with its id as read, because the low byte holds the type; the counter then
        // follows the rule of ReceiveEvent.
        event.records.push_back(a);
        const int32_t base = WrapAdd(static_cast<int32_t>(static_cast<uint32_t>(a.id) & ~0xffu), 256);
        if (event.next_id < base) event.next_id = base;
    }
    list = 3;
    if (!in.ReadCount(kMaxStoredRecords, 20, &n)) return fail();
    for (uint32_t k = 0; k < n; ++k) {
        MoveAlarm a;
        int32_t id = 0;
        if (!ReadName(in, scripts_in, &a.test) || !in.ReadI32(&a.repeat) || !ReadName(in, scripts_in, &a.proc) ||
            !ReadArgs(in, &a.args) || !in.ReadI32(&id) || move.Find(id) >= 0)
            return fail();
        move.Insert(a, id);
    }
    list = 4;
    // A save below version 69 holds no discover alarms. The fresh list stays empty, and the
    // running game's list is still replaced by it below.
    if (version >= 69) {
        if (!in.ReadCount(kMaxStoredRecords, 24, &n)) return fail();
        for (uint32_t k = 0; k < n; ++k) {
            DiscoverAlarm a;
            int32_t id = 0;
            if (!ReadU(in, &a.player_mask) || !in.ReadI32(&a.flags) || !in.ReadI32(&a.sprite) ||
                !ReadName(in, scripts_in, &a.proc) || !ReadArgs(in, &a.args) || !in.ReadI32(&id) ||
                discover.Find(id) >= 0)
                return fail();
            discover.Insert(a, id);
        }
    }
    list = 5;
    if (version >= 70) {
        if (!in.ReadCount(kMaxStoredRecords, 28, &n)) return fail();
        for (uint32_t k = 0; k < n; ++k) {
            ChampionBrain b;
            if (!in.ReadI32(&b.response_code) || !in.ReadI32(&b.killer_player) || !in.ReadI32(&b.killer_champion) ||
                !in.ReadI32(&b.flags) || !ReadName(in, scripts_in, &b.proc) || !ReadArgs(in, &b.args) ||
                !in.ReadI32(&b.champion))
                return fail();
            auto old = std::find_if(brains.begin(), brains.end(),
                                    [&b](const ChampionBrain& o) { return o.champion == b.champion; });
            // A champion that occurs twice does not fail the load, unlike a repeated alarm id: the
            // later record replaces the earlier one.
            if (old != brains.end()) *old = b;
            else brains.push_back(b);
        }
    }
    // The ids go on above every loaded one, and a list's counter never goes back.
    auto keep_counter = [](auto& to, const auto& from) {
        // Cleared rather than simply assigned, so that a walk running on this list notices and
        // stops. The higher counter wins: 900 in the game and 768 from the save leaves 900.
        to.Clear();
        to.records = from.records;
        to.next_id = std::max(to.next_id, from.next_id);
    };
    keep_counter(tick_, tick);
    keep_counter(turn_, turn);
    keep_counter(event_, event);
    keep_counter(move_, move);
    keep_counter(discover_, discover);
    brains_ = brains;
    // The unit serial is raised above every loaded champion, so that a number taken from it later
    // does not match a loaded brain. With the serial at 38, a champion of 40 moves it to 41.
    for (const ChampionBrain& b : brains_)
        if (state_.WorldUnitSerial <= b.champion) state_.WorldUnitSerial = WrapAdd(b.champion, 1);
    return 1;
}

}  // namespace qorse
