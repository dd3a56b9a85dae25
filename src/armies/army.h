#pragma once
// The army sprite as the world core needs it until the armies subsystem exists: an owner,
// the flag word (kept in the sprite flags), a facing, a movement mask, its escort while it is
// a prisoner, the unit that represents it on the map, and up to fifteen unit records with
// their champion records (type, leader and heir marks). Its saved record is the sprite base
// record followed by the owner.

#include <array>
#include <cstdint>
#include <vector>

#include "world/sprite.h"

namespace qorse {

// Army flag bits (ARMY_FLAG_BIT_...), in the sprite flag word.
inline constexpr uint32_t kArmyThinking = 0x2;
inline constexpr uint32_t kArmyPaused = 0x8;
inline constexpr uint32_t kArmyMoving = 0x10;
inline constexpr uint32_t kArmySelected = 0x20;
inline constexpr uint32_t kArmyLongMove = 0x40;
inline constexpr uint32_t kArmyConfused = 0x80;
inline constexpr uint32_t kArmyDeath = 0x100;
inline constexpr uint32_t kArmyMovedAsFarAsPossible = 0x1000;
inline constexpr uint32_t kArmyStayInRegion = 0x4000;
inline constexpr uint32_t kArmyMergeAtDestination = 0x8000;
inline constexpr uint32_t kArmyEnterCombatAtDestination = 0x10000;
inline constexpr uint32_t kArmyEventAtDestination = 0x20000;
inline constexpr uint32_t kArmyDecisionPending = 0x40000;
inline constexpr uint32_t kArmyMergeEvent = 0x80000;
inline constexpr uint32_t kArmyCommonLocation = 0x100000;
inline constexpr uint32_t kArmyAttackWhenMerged = 0x200000;
inline constexpr uint32_t kArmyRetreated = 0x400;
inline constexpr uint32_t kArmyPrisoner = 0x800;
inline constexpr uint32_t kArmyFromCity = 0x400000;
inline constexpr uint32_t kArmyBuildingArmy = 0x800000;
inline constexpr uint32_t kArmySpriteArmy = 0x1000000;
inline constexpr uint32_t kArmyThroughDoorway = 0x4000000;
inline constexpr uint32_t kArmyAboardShip = 0x10000000;
inline constexpr uint32_t kArmyOutOfPlay = 0x14000d00;
inline constexpr uint32_t kArmyContainerBits = 0x1c00000;

// What a MOVE_ARMY gives the army of its flag word, and what it always clears.
inline constexpr uint32_t kArmyMoveTakenOver = kArmyPaused | kArmyLongMove | kArmyConfused | kArmyStayInRegion |
                                              kArmyMergeAtDestination | kArmyEnterCombatAtDestination |
                                              kArmyEventAtDestination | kArmyMergeEvent | kArmyCommonLocation |
                                              kArmyAttackWhenMerged;
inline constexpr uint32_t kArmyMoveCleared = kArmyThinking | kArmyMovedAsFarAsPossible | kArmyDecisionPending;

inline constexpr int kMaxUnits = 15;

// Bits of a unit's champion record (0 for units without one).
inline constexpr uint32_t kChampionLeader = 0x1;
inline constexpr uint32_t kChampionHeir = 0x2;

struct Unit {
    int32_t type = -1;
    int32_t serial = -1;  // unique id
    // The champion record: its champion type (0 wizard, 1 warrior, 2 thief; -1 for a unit
    // without a record) and its bits.
    int32_t champion_type = -1;
    uint32_t champion_flags = 0;

    bool HasChampionRecord() const { return champion_type >= 0; }
    int32_t GetChampionType() const { return champion_type; }
    bool IsLeader() const { return (champion_flags & kChampionLeader) != 0; }
    bool IsHeir() const { return (champion_flags & kChampionHeir) != 0; }
    // 0 for a unit without a champion record, which cannot carry the mark.
    int SetLeader(bool flag) { return SetMark(kChampionLeader, flag); }
    int SetHeir(bool flag) { return SetMark(kChampionHeir, flag); }

private:
    int SetMark(uint32_t bit, bool flag) {
        if (!HasChampionRecord()) return 0;
        champion_flags = flag ? (champion_flags | bit) : (champion_flags & ~bit);
        return 1;
    }
};

class Army : public Sprite {
public:
    Army() { type = kSpriteArmy; }
    explicit Army(int32_t owner_) : Army() { owner = owner_; }

    int32_t GetOwner() override { return owner; }
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;

    // Appends a copy of a unit; -1 when the army is full.
    int32_t AddUnit(const Unit& unit);
    // Forgets the units without destroying them (a copy shares them with its original).
    void DetachUnits(int32_t flags);
    // Destroys the units.
    void Clear();
    // Removes and destroys every unit whose bit (1 << index) is set; the others move down.
    void RemoveUnits(uint32_t mask);
    bool IsOutOfPlay() const { return (flags & kArmyOutOfPlay) != 0; }

    // ---- movement, reduced to what path requests and MOVE_ARMY need; the armies
    // subsystem replaces these with its path pool, stepping and container rules ----
    // Clears the destination, the target army, the pending event and the path, and the
    // moving and thinking flags: the army stands.
    void Stop();
    // 1 when the army has no owner, the local view is the location screen, or its owner
    // takes a side in a combat. An army outside every map has no game to ask and counts as
    // in combat only without an owner.
    int IsInCombat() const;
    // 0 when another army stands on the location and this army is in combat; 1 otherwise.
    int CanEnterCellAt(int32_t location) const;
    // Copies every field into the other army and keeps only the units whose bit is set in
    // the mask (bit n: unit n; the copy shares them: it never owns its units). The copy is in
    // no list and on no chain and has no path.
    void CopyUnitsTo(Army& other, uint32_t mask) const;
    // Exchange two units; 0 (nothing changed) for an index that names no unit.
    int SwapUnits(int32_t a, int32_t b);
    // Exchange two champions; 0 unless both indexes name units with champion records.
    int SwapChampions(int32_t a, int32_t b);
    // Puts the unit into the champion's group. Groups are laid out by the armies subsystem;
    // until then only the indexes are checked (1 when both name units, the champion one
    // with a champion record) and nothing moves.
    int MoveUnitToChampion(int32_t unit, int32_t champion);
    // 1 while one more unit may join (the unit limit; the type rules come with unit types).
    int CanAcceptUnitType(int32_t type) const { return unit_count < kMaxUnits ? 1 : 0; }
    // The unit drawn for the army, -1 when it has none.
    int32_t CurrentUnit() const { return current_unit >= 0 && current_unit < unit_count ? current_unit : -1; }

    int32_t owner = -1;
    int32_t facing = 0;
    int32_t movement_mask = 0;
    int32_t path_position = -1;  // the next step of `path`; -1 without a path
    std::vector<uint8_t> path;   // directions 0..7, one per step
    int32_t step_progress = 0;
    int32_t destination = -1;
    int32_t merge_target = -1;  // the army this one follows and merges with; -1 none
    int32_t order_id = -1;      // the computer player's order for the current move
    int32_t pending_event = -1;
    int32_t prisoner_id = -1;
    int32_t escort_id = -1;  // while the army is a prisoner: the army that escorts it
    int32_t unit_count = 0;
    int32_t current_unit = 0;  // chosen by the armies' drawing
    std::array<Unit, kMaxUnits> units{};
};

}  // namespace qorse
