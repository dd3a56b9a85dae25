#pragma once
// The player record: its slot number, flags, race, faith and leader, its resource stocks,
// its known spells, its relations and historic events, the saved records of its brains, and
// what is drawn over its armies (flag, aura, colour, bars).
//
// The record holds ids and slot numbers only: the leader and the heirs are units of the
// player's armies and the flag kel lives in the graphic pool, so finding the leader or making
// the flag are the game's rules over the record (game/player.h).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "script/object.h"
#include "state/owned_kel_player.h"
#include "state/player_aura.h"
#include "state/player_records.h"
#include "state/spell_knowledge.h"

namespace qorse {

class RecordReader;
class RecordWriter;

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

class Player {
public:
    void Init(int32_t index_, int32_t race_, int32_t faith_) {
        index = index_;
        race = race_;
        faith = faith_;
        combat_ai.player = index_;
        turn_ai.player = index_;
        deficit_turns = 0;
    }
    // A new game: the slot forgets its leader, its spells and its sworn fealty; the stocks
    // stay for the scenario to set.
    void Reset(int32_t spell_count = 0) {
        leader_unit_type = -1;
        ClearHistoricEvents();
        spells.Resize(spell_count);
        ResetTreaties(spell_count);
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
    // The game is reset: what the player holds outside its record is released. The flag
    // kel's slot and source stay, for the next flag to reuse.
    void Clear() {
        ClearHistoricEvents();
        flag_player.reset();
        aura.Clear();
    }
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
    void ResetTreaties(int32_t spell_count = 0) {
        for (PlayerRelation& r : relations) r.Reset(spell_count);
    }
    // Sets every stolen-resource record empty (amounts 0, ids -1).
    void ClearStolenResources() { stolen_resources.fill(StolenResourceRecord{}); }

    // ---- historic events ----
    // Merges the event into the first of the list with its type, who and what, or puts a
    // copy at the head. 1.
    int AddHistoricEvent(const HistoricEvent& event);
    void ClearHistoricEvents() { historic_events.clear(); }
    // The event of that serial, or null (it was freed).
    const HistoricEvent* FindHistoricEvent(uint64_t serial) const;

    // ---- the saved record (player_save.cpp) ----
    // Writes the record of the current save format. 1.
    int Save(RecordWriter& out) const;
    // Reads a record of the save format `version` whole before anything changes: a short or
    // damaged record, or one of another slot, is refused (0) and leaves the player as it
    // was. Fields that an older format lacks keep their values. Sets the prediction out of
    // date. `spell_definitions` is the current number of spell definitions.
    int Load(RecordReader& in, int32_t version, int32_t spell_definitions);

    Aura aura;
    int32_t indicator_colour = 0;  // low 16 bits: a pixel of the screen format
    int32_t index = 0;
    int32_t race = 0;
    int32_t faith = 0;
    int32_t leader_type = -1;
    int32_t leader_unit_type = -1;
    int32_t leader_army = -1;  // sprite id of the army the leader was last found in
    std::unique_ptr<OwnedKelPlayer> flag_player;
    ScriptObject flag_source{};
    int32_t flag_kel = -1;           // graphic-pool slot
    int32_t flag_graphics_set = -1;  // the set the flag kel was loaded for
    int32_t flag_offset_x = 0;       // where the flag goes when the animation has no flag spot
    int32_t flag_offset_y = 0;
    // Set while the flag source runs: a source that sets or asks for the flag again gets the
    // slot as it is, and nothing is made or reloaded under the outer call.
    bool naming_flag = false;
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
    std::array<StolenResourceRecord, kPlayerCount> stolen_resources{};
    std::vector<HistoricEvent> historic_events;  // newest first: the list's head is [0]
    CombatAIRecord combat_ai;
    TurnAIRecord turn_ai;

private:
    uint64_t next_event_serial_ = 1;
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
