#pragma once
// The player record: its slot number, flags, race, faith and leader, its resource stocks
// and its known spells. Relations, brains and flag graphics join it with their subsystems.

#include <array>
#include <cstdint>
#include <vector>

#include "app/spell_knowledge.h"

namespace qorse {

inline constexpr int kPlayerCount = 16;
inline constexpr int32_t kWanderingMonsterPlayer = 15;

inline constexpr int kResourceCount = 5;
enum Resource : int32_t { kFood = 0, kFame = 1, kGold = 2, kCrystals = 3, kInitiates = 4 };
// The three stocks a resource slot may name.
enum ResourceKind : int32_t { kTurnStartStock = 0, kStock = 1, kPredictedStock = 2 };

// Player flag bits.
inline constexpr uint32_t kPlayerActive = 0x1;
inline constexpr uint32_t kPlayerComputer = 0x2;
inline constexpr uint32_t kPlayerAttackingSide = 0x8;
inline constexpr uint32_t kPlayerDefendingSide = 0x10;
inline constexpr uint32_t kPlayerNeutral = 0x20;
inline constexpr uint32_t kPlayerPredictionStale = 0x40;
inline constexpr uint32_t kPlayerSwornFealty = 0x80;
inline constexpr uint32_t kPlayerEndTurnRequested = 0x10000;

// The player's indicator aura as the record keeps it until auras are drawn: the type and the
// owner-data word that `setplayerindicatoraura` stores, and the action last selected.
struct PlayerAura {
    int32_t type = -1;  // -1: no aura
    int32_t owner_data = 0;
    int32_t action = 0;

    // A negative type clears the aura and leaves the owner data as it was; until the aura
    // type table exists every other type is taken as given.
    void SetType(int32_t type_, int32_t owner_data_) {
        type = type_ < 0 ? -1 : type_;
        if (type_ >= 0) owner_data = owner_data_;
    }
    void SetAction(int32_t action_) { action = action_; }
    void Clear() { type = -1; }
};

// What this player's relation record with one player holds so far: the contact counter.
struct PlayerRelation {
    int32_t contact_count = 0;
    void Reset() { contact_count = 0; }
};

class Player {
public:
    void Init(int32_t index_, int32_t race_, int32_t faith_) {
        index = index_;
        race = race_;
        faith = faith_;
        deficit_turns = 0;
    }
    // A new game: the slot forgets its leader, its spells and its sworn fealty; the stocks
    // stay for the scenario to set.
    void Reset(int32_t spell_count = 0) {
        leader_unit_type = -1;
        spells.Resize(spell_count);
        ResetTreaties();
        deficit_turns = 0;
        flags &= ~kPlayerSwornFealty;
    }

    // The stock a (resource, kind) pair names, or null.
    int32_t* GetResourceSlot(int32_t resource, int32_t kind) {
        if (resource < 0 || resource >= kResourceCount) return nullptr;
        const auto r = static_cast<size_t>(resource);
        switch (kind) {
        case kTurnStartStock: return &turn_start_stocks[r];
        case kStock: return &stocks[r];
        case kPredictedStock: return &predicted_stocks[r];
        default: return nullptr;
        }
    }
    int GetResourceValue(int32_t resource, int32_t kind, int32_t* value) {
        const int32_t* slot = GetResourceSlot(resource, kind);
        if (!slot) return 0;
        *value = *slot;
        return 1;
    }
    int SetResourceValue(int32_t resource, int32_t kind, int32_t value) {
        int32_t* slot = GetResourceSlot(resource, kind);
        if (!slot) return 0;
        *slot = value;
        return 1;
    }
    // Turn-start income of the map objects: no clamp, no prediction mark.
    void AddResources(const int32_t* deltas);
    // One-off gains and losses: a stock never goes below 0 here. True when any delta was
    // nonzero (the caller then notifies).
    bool AddResourceDeltas(const int32_t* deltas);
    int32_t GetFoodStock() const { return stocks[kFood] >> 8; }
    int32_t GetGoldStock() const { return stocks[kGold] >> 8; }
    int32_t GetCrystalStock() const { return stocks[kCrystals] >> 8; }
    // Controlled here: this computer decides for the player, or the view has no lockstep
    // phase (intro, setup, faith selection).
    bool IsControlledHere(int this_computer, int net_phase) const {
        return controlling_computer == this_computer || net_phase == 0;
    }
    // The log line is the caller's, which knows whether a network exists.
    void SetControllingComputer(int32_t computer) { controlling_computer = computer; }
    // The game is reset: what the player holds outside its record is released.
    void Clear() { aura.Clear(); }
    // Graphic-pool slots of the two bar graphs drawn over the player's armies.
    int SetBars(int32_t first, int32_t second) {
        first_bar = first;
        second_bar = second;
        return 1;
    }
    int32_t GetContactCount(int32_t other) const {
        return other >= 0 && other < kPlayerCount ? relations[static_cast<size_t>(other)].contact_count : 0;
    }
    int AddContact(int32_t other) {
        if (other < 0 || other >= kPlayerCount) return 0;
        ++relations[static_cast<size_t>(other)].contact_count;
        return 1;
    }
    void ResetTreaties() {
        for (PlayerRelation& r : relations) r.Reset();
    }
    // Without the unit-type table any type that is not negative is taken as it is; a negative
    // one only in a network game.
    int SetLeaderUnitType(int32_t unit_type, bool network_game) {
        if (unit_type < 0 && !network_game) return 0;
        leader_unit_type = unit_type;
        return 1;
    }

    PlayerAura aura;
    int32_t indicator_colour = 0;  // low 16 bits: a pixel of the screen format
    int32_t index = 0;
    int32_t race = 0;
    int32_t faith = 0;
    int32_t leader_type = -1;
    int32_t leader_unit_type = -1;
    int32_t leader_army = -1;
    int32_t group_number_object = -1;  // graphic-pool slot of the group digit's object
    int32_t first_bar = -1;
    int32_t second_bar = -1;
    uint32_t flags = 0;
    int32_t controlling_computer = 1;
    int32_t deficit_turns = 0;
    int32_t fame_from_actions = 0;  // 24.8
    std::array<char, 31> name{};
    std::array<int32_t, kResourceCount> turn_start_stocks{};  // 24.8, as all stocks
    std::array<int32_t, kResourceCount> stocks{};
    std::array<int32_t, kResourceCount> predicted_stocks{};
    SpellKnowledge spells;
    std::array<PlayerRelation, kPlayerCount> relations{};
};

inline void Player::AddResources(const int32_t* deltas) {
    if (!deltas) return;
    for (size_t r = 0; r < kResourceCount; ++r)
        stocks[r] = static_cast<int32_t>(static_cast<uint32_t>(stocks[r]) + static_cast<uint32_t>(deltas[r]));
}

inline bool Player::AddResourceDeltas(const int32_t* deltas) {
    if (!deltas) return false;
    bool any = false;
    for (size_t r = 0; r < kResourceCount; ++r) {
        if (deltas[r] == 0) continue;
        any = true;
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(stocks[r]) + static_cast<uint32_t>(deltas[r]));
        stocks[r] = v < 0 ? 0 : v;
        if (r == kFame)
            fame_from_actions = static_cast<int32_t>(static_cast<uint32_t>(fame_from_actions) +
                                                     static_cast<uint32_t>(deltas[r]));
        flags |= kPlayerPredictionStale;
    }
    return any;
}

}  // namespace qorse
