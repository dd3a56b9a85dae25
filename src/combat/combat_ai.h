#pragma once
// The tactical computer player: what a computer-controlled side of a battle keeps between the
// script procedures that play it. Every judgement is the scripts': the engine runs the
// prepare procedure on the battle's first tick, then the due play items and the play
// procedure once per game tick, remembers the armies given roles (play slots) and the ten
// army groups with their formation orders, and aims missile armies at the most urgent
// target. Orders go out through the battle's order setters and senders, so that they reach
// every computer as a person's orders do; every computer runs the same procedures at the
// same ticks.
//
// Armies are named by sprite id only and looked up again at every use.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "script/object.h"

namespace qorse {

class Army;
class Game;
class World;
class Interpreter;
struct OperatorEntry;

inline constexpr int kPlayItems = 25;
inline constexpr int kArmyGroups = 10;
inline constexpr int kPlayArmies = 144;
inline constexpr int kFormations = 20;
inline constexpr int kFormationSlots = 20;
inline constexpr uint8_t kNoFormationSlot = 255;
inline constexpr int32_t kOrderFlagWizardDontMove = 2048;

struct PlayItem {
    int32_t tick = 0;
    ScriptObject procedure{};
};

struct GroupNode {
    int32_t army = -1;
    uint8_t formation_slot = kNoFormationSlot;
};

struct ArmyGroup {
    std::vector<GroupNode> nodes;  // in the order the armies were added
    uint8_t facing = 255;          // 0..7, 8 when anchor and toward cell coincide, 255 none
    uint8_t formation = 255;
    int32_t toward = -1;
    int32_t anchor = -1;
    void Clear() { *this = ArmyGroup{}; }
};

struct CombatFormationSlot {
    int32_t dx = 0;  // east
    int32_t dy = 0;  // north: subtracted from the row
};

// The formations scripts define once for the whole run; indices are handed out in order and
// never given back.
class CombatFormationTable {
public:
    // -1 when there are no slots, more than 20, or the table holds 20 formations already.
    int32_t Add(std::span<const CombatFormationSlot> slots);
    bool IsValid(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(formations_.size()); }
    std::span<const CombatFormationSlot> Slots(int32_t index) const {
        return IsValid(index) ? std::span<const CombatFormationSlot>(formations_[static_cast<size_t>(index)])
                              : std::span<const CombatFormationSlot>();
    }
    int32_t Count() const { return static_cast<int32_t>(formations_.size()); }

private:
    std::vector<std::vector<CombatFormationSlot>> formations_;
};

class CombatAI {
public:
    // ---- the play ----
    // The battle begins (or starts again) for this computer-controlled side: a fresh play,
    // the prepare procedure pending.
    void Start(World& world);
    void ResetPlay(World& world);
    // Every army sprite of the map, in ascending id order, either side, in play or not.
    void CollectArmies(World& world);
    bool PlaySlotOfArmy(int32_t army, int32_t* slot) const;
    bool ArmyOfPlaySlot(int32_t slot, int32_t* army) const;
    // A slot belongs to at most one army; false (nothing changed) for an army not listed.
    bool AssignPlaySlot(int32_t slot, int32_t army);
    // An army listed and without a slot; armies not listed count as not in the play only
    // where a query says so.
    bool IsListedWithoutSlot(int32_t army) const;

    // ---- groups ----
    void ClearGroups();
    bool AddToGroup(int32_t army, int32_t group);
    bool RemoveFromGroups(int32_t army);
    // -1 -1 when the army is in no group; formation and facing are the group's.
    bool FindArmyGroup(int32_t army, int32_t* group, int32_t* position, int32_t* formation, int32_t* facing) const;
    int32_t GroupSize(int32_t group) const;
    int32_t ArmyAtGroupPosition(int32_t group, int32_t position) const;
    const ArmyGroup* Group(int32_t group) const {
        return group >= 0 && group < kArmyGroups ? &groups[static_cast<size_t>(group)] : nullptr;
    }
    bool IsGroupBeingAttacked(World& world, int32_t group) const;
    bool IsGroupAttackingOrAttacked(World& world, int32_t group) const;
    bool IsGroupInFormation(World& world, int32_t group) const;
    void GetGroupIntoFormation(World& world, const CombatFormationTable& formations, int32_t group, int32_t anchor,
                               int32_t toward, int32_t formation, int32_t flags);

    int32_t prepare_pending = 0;
    int32_t last_tick = -1;
    int32_t current_play = -1;
    std::vector<int32_t> army_ids;
    std::vector<int32_t> play_slots;
    int32_t play_start_tick = 0;
    ScriptObject prepare_proc{};
    ScriptObject select_new_play_proc{};
    std::array<PlayItem, kPlayItems> items{};
    ScriptObject play_proc{};
    int32_t item_count = 0;
    std::array<ArmyGroup, kArmyGroups> groups{};
};

// The tactical computer players of the sixteen players, the run's formations and the player
// whose procedure runs now.
struct TacticalAI {
    std::array<CombatAI, 16> players{};
    CombatFormationTable formations;
    int32_t current_player = -1;

    CombatAI* Of(int32_t player) {
        return player >= 0 && player < 16 ? &players[static_cast<size_t>(player)] : nullptr;
    }
    CombatAI* Current() { return Of(current_player); }
    // The side's tick work, once per game tick of the combat screen.
    void Tick(Game& game, int32_t player);
    void Start(World& world, int32_t player);
};

// The game's tactical computer players; null without a combat part.
TacticalAI* TacticalAIOf(Game& game);
TacticalAI* TacticalAIOf(World& world);
TacticalAI* TacticalAIOf(Interpreter& in);

// `FindArmyGroupOfOwner`: -1 -1 255 255 preset, then the group of the army's owner.
void FindArmyGroupOfOwner(World& world, const Army& army, int32_t* group, int32_t* position, int32_t* formation,
                          int32_t* facing);

// Missile targets: lower is more urgent, -1 without a unit type, 99 for codes of no rank.
int32_t MissileTargetPriority(const Army& army);
int32_t FindMissileTarget(World& world, const Army& army);
// A missile army of the side, not a gate, with a target found: a pending normal attack on it.
void TargetWithMissiles(World& world, Army& army);

// `Map::IsArmyBeingAttacked` and `Map::IsArmyAttackingOrAttacked`, by the armies' order marks.
bool IsArmyBeingAttacked(World& world, int32_t army);
bool IsArmyAttackingOrAttacked(World& world, int32_t army);
// Some army of another owner in play has the army as its second target with a struck or
// damaged mark.
bool IsAttackedByAnother(World& world, const Army& army);

std::span<const OperatorEntry> CombatAIOperators();
std::span<const OperatorEntry> CombatQueryOperators();
std::span<const OperatorEntry> ArmyGroupOperators();
std::span<const OperatorEntry> CombatOrderOperators();

}  // namespace qorse
