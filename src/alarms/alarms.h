#pragma once
// Script alarms: tick, turn, event, move and discover alarms, the champion brains that share
// their running convention and save section, and the current alarm that a running tick or
// turn alarm reads and changes. The lists are the game's computer-player part, so the tick,
// the turn change, a battle's end and an army's step fire them through it; every computer
// holds the same lists and fires them at the same lockstep moment.
//
// A list is kept oldest first in a vector and walked from its end, so that it runs newest
// first and an alarm set during a walk (appended) is first considered on the next walk. A
// walk holds its place by the id of the record it ran, found again after each run: a
// procedure that clears the list or loads a game ends the walk instead of reading a freed
// record.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "game/game_parts.h"
#include "script/interpreter.h"
#include "script/object.h"

namespace qorse {

class Army;
class Game;
struct GameState;
class World;
class RecordReader;
class RecordWriter;

inline constexpr int kAlarmArguments = 10;

// Tick alarm event-mask bits.
inline constexpr uint32_t kTickAlarmEndOfCombat = 1;
inline constexpr uint32_t kTickAlarmReturnToWorld = 2;

// Discover alarm flags.
inline constexpr int32_t kDiscoverFirstPlayer = 1;
inline constexpr int32_t kDiscoverUserPlayers = 4;
inline constexpr int32_t kDiscoverAiPlayers = 8;

// The arguments stored with a procedure; [0] is the one the script wrote last.
struct AlarmArguments {
    std::array<int32_t, kAlarmArguments> values{};
    int32_t count = 0;
    bool operator==(const AlarmArguments&) const = default;
};

struct TickAlarm {
    uint32_t due = 0;
    int32_t interval = 0;
    int32_t repeat = 0;
    uint32_t mask = 0;
    ScriptObject proc{};
    AlarmArguments args;
    int32_t id = -1;
};

struct TurnAlarm {
    int32_t turn = 0;
    int32_t player = 0;
    int32_t repeat_turn = 0;
    int32_t repeat = 0;
    int32_t flags = 0;
    ScriptObject proc{};
    AlarmArguments args;
    int32_t id = -1;
};

struct EventAlarm {
    ScriptObject proc{};
    AlarmArguments args;
    int32_t id = -1;
    bool operator==(const EventAlarm&) const = default;
};

struct MoveAlarm {
    ScriptObject test{};
    int32_t repeat = 0;
    ScriptObject proc{};
    AlarmArguments args;
    int32_t id = -1;
};

struct DiscoverAlarm {
    uint32_t player_mask = 0;
    int32_t flags = 0;
    int32_t sprite = -1;
    ScriptObject proc{};
    AlarmArguments args;
    int32_t id = -1;
};

// Champion brain flag bits.
inline constexpr int32_t kBrainAvailable = 1;
inline constexpr int32_t kBrainRemove = 2;

struct ChampionBrain {
    int32_t response_code = -1;
    int32_t champion = -1;  // the unit's unique id
    int32_t killer_player = -1;
    int32_t killer_champion = -1;
    int32_t flags = 0;
    ScriptObject proc{};
    AlarmArguments args;
    int32_t army = -1;  // where the champion was last found
    bool operator==(const ChampionBrain&) const = default;
};

// One kind's records and the state of its walk.
template <class Record>
struct AlarmList {
    std::vector<Record> records;  // oldest first
    int32_t next_id = 0;
    bool firing = false;
    uint32_t generation = 0;  // grows when the list is cleared or loaded: a walk then ends

    void Clear() {
        records.clear();
        ++generation;
    }

    // The index of the record with the id, or -1.
    int Find(int32_t id) const {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].id == id) return static_cast<int>(i);
        return -1;
    }
    // Stores a copy under a new id (id < 0) or under the given one, raising the counter
    // above it; the id.
    int32_t Insert(Record r, int32_t id) {
        if (id < 0) {
            id = next_id;
            next_id = WrapAdd(next_id, 1);
        } else if (next_id <= id) {
            next_id = WrapAdd(id, 1);
        }
        r.id = id;
        records.push_back(r);
        return id;
    }
};

class AlarmSystem : public ComputerPlayersPart {
public:
    // `state`: the game's own state (the Game is its owner).
    AlarmSystem(Game& game, GameState& state) : game_(game), state_(state) {}

    // ---- ComputerPlayersPart ----
    void ClearAlarmLists() override;
    void ClearChampionBrains() override;
    int SaveAlarms(RecordWriter& out) override;
    int LoadAlarms(RecordReader& in, int32_t version) override;
    void FireTickAlarms(int32_t tick, uint32_t mask = 0) override;
    void FireTurnAlarms(int32_t turn, int32_t player) override;
    void FireMoveAlarms(int32_t army) override;
    void FireDiscoverAlarms(int32_t army) override;
    void RunArmyBrain(Army& army) override;
    ScriptObject ArmyBrainProcedure(const Army& army) override;
    bool ArmyBrainRunning(const Army& army) override;
    void RunTurnBrains() override;

    // A battle's outcome: every unit of `dead` (a side's fallen) that has a brain records the
    // killer player and the first unit of `killers` (the other side's survivors) with a brain.
    void RecordChampionDeaths(const Army& dead, int32_t killer_player, const Army* killers);
    // The brains of the units of the army in the mask (bit i: unit i) go.
    void RemoveChampionBrains(const Army& army, uint32_t unit_mask) override;

    // ---- creating, cancelling, firing by id ----
    int32_t AddTick(const TickAlarm& a) { return tick_.Insert(a, -1); }
    int32_t AddTurn(const TurnAlarm& a) { return turn_.Insert(a, -1); }
    // id = counter | (type & 0xff); the counter grows by 256.
    int32_t AddEvent(const EventAlarm& a, int32_t type);
    // A replicated event alarm: stored under its id unless that id is already held.
    void ReceiveEvent(const EventAlarm& a);
    int32_t AddMove(const MoveAlarm& a) { return move_.Insert(a, -1); }
    int32_t AddDiscover(const DiscoverAlarm& a) { return discover_.Insert(a, -1); }
    int CancelTick(int32_t id);
    int CancelTurn(int32_t id);
    int CancelEvent(int32_t id);
    int CancelMove(int32_t id);
    int CancelDiscover(int32_t id);
    // Runs and removes the event alarm of the id; nothing when there is none.
    void FireEvent(int32_t id);
    int32_t FindEventByProcedure(ScriptObject name) const;
    // The mask refreshed by who still may watch (players 0..14 the flags admit); false when
    // empty.
    bool RefreshPlayerMask(DiscoverAlarm& a) const;

    // ---- the current alarm ----
    int32_t current_alarm_id() const { return current_id_; }
    int32_t army_that_discovered() const { return discoverer_; }
    TickAlarm* CurrentTick();
    TurnAlarm* CurrentTurn();

    // ---- champion brains ----
    ChampionBrain* FindBrain(int32_t champion);
    // Replaces the brain of the champion (keeping its killer fields and place) or adds one;
    // the champion id.
    int32_t SetBrain(const ChampionBrain& b);
    int RemoveBrain(int32_t champion);
    // The first unit of the army, in unit order, whose champion has a brain; its index.
    ChampionBrain* FindArmyBrain(const Army& army, int32_t* unit);
    const ChampionBrain* FindArmyBrain(const Army& army, int32_t* unit) const;
    // Where the champion is: an army and its unit index, or null (dead, or not found).
    Army* FindBrainArmy(ChampionBrain& b, int32_t* unit);
    void RunBrain(ChampionBrain& b, Army* army, int32_t unit);
    const std::vector<ChampionBrain>& brains() const { return brains_; }  // oldest first
    bool brains_firing() const { return brains_firing_; }
    int32_t champion_army() const { return champion_army_; }
    int32_t champion_unit() const { return champion_unit_; }

    Game& game() { return game_; }
    GameState& state() { return state_; }
    Interpreter* scripts();
    // The world that holds the game's map; null while there is none.
    World* world() const;

    // The kinds' lists, for the tests and the saved form.
    const AlarmList<TickAlarm>& ticks() const { return tick_; }
    const AlarmList<TurnAlarm>& turns() const { return turn_; }
    const AlarmList<EventAlarm>& events() const { return event_; }
    const AlarmList<MoveAlarm>& moves() const { return move_; }
    const AlarmList<DiscoverAlarm>& discovers() const { return discover_; }

private:
    template <class Record>
    int Cancel(AlarmList<Record>& list, int32_t id);
    // Pushes the arguments so that the first written is deepest and runs the procedure,
    // expecting it to take exactly them.
    void Run(ScriptObject proc, const AlarmArguments& args, int32_t id);
    bool AdmittedPlayer(int32_t player, int32_t flags) const;

    Game& game_;
    GameState& state_;
    AlarmList<TickAlarm> tick_;
    AlarmList<TurnAlarm> turn_;
    AlarmList<EventAlarm> event_;
    AlarmList<MoveAlarm> move_;
    AlarmList<DiscoverAlarm> discover_;
    int32_t current_id_ = -1;
    bool self_cancel_ = false;
    int32_t discoverer_ = -1;
    int32_t current_tick_ = -1;  // id of the tick alarm being run, -1 none
    int32_t current_turn_ = -1;
    std::vector<ChampionBrain> brains_;  // oldest first
    bool brains_firing_ = false;
    int32_t champion_army_ = -1;
    int32_t champion_unit_ = -1;
};

// The game's alarm system, or null when its computer players keep none.
AlarmSystem* AlarmsOf(Game* game);
AlarmSystem* AlarmsOf(Interpreter& in);

// Collects a procedure and up to ten arguments as the alarm operators do: objects are popped
// until the first executable name; numbers before it are the arguments, the one written last
// stored first. False when nothing is to be made: a null ended it silently, or "too many
// args" / "invalid arg" was reported.
bool PopProcedureAndArguments(Interpreter& in, ScriptObject* proc, AlarmArguments* args);
// Pushes them back so that the script's order is kept (the first written deepest).
void PushArguments(Interpreter& in, const AlarmArguments& args);
inline bool IsExecutableName(ScriptObject o) { return o.type() == kName && !o.literal(); }

std::span<const OperatorEntry> AlarmOperators();
std::span<const OperatorEntry> ChampionBrainOperators();
std::span<const MessageHandlerEntry<Game>> AlarmMessageHandlers();

}  // namespace qorse
