#pragma once
// The player record: its slot number, flags, race, faith and leader, its resource stocks,
// its known spells, and what is drawn over its armies (flag, aura, colour, bars). Relations
// and brains join it with their subsystems.
//
// The leader and the heirs are units of the player's armies, which the record reaches by
// sprite id through the world part of its Game; the flag kel lives in the graphic pool,
// reached through the Game's kel service. The record holds ids and slot numbers only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/player_aura.h"
#include "game/player_records.h"
#include "game/spell_knowledge.h"
#include "script/object.h"

namespace qorse {

class ComputerPlayersPart;
class Game;
class Interpreter;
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

    // ---- historic events (diplomacy.cpp) ----
    // Merges the event into the first of the list with its type, who and what, or puts a
    // copy at the head. 1.
    int AddHistoricEvent(const HistoricEvent& event);
    void ClearHistoricEvents() { historic_events.clear(); }
    // The event of that serial, or null (it was freed).
    const HistoricEvent* FindHistoricEvent(uint64_t serial) const;

    // ---- the diplomatic brain's runs with this player as me (diplomacy.cpp) ----
    // After a barter between `first` and `second`; `market_value` (judging player, side) is
    // the barter session's market value of a side as that player judges it.
    void RunBarterDiplomacyBrain(int32_t first, int32_t second,
                                 const std::function<int32_t(int32_t judge, int32_t side)>& market_value);
    void RunCombatDiplomacyBrain();
    void RunTurnDiplomacyBrain();

    // ---- the saved record (player_save.cpp) ----
    // Writes the record of the current save format. 1.
    int Save(RecordWriter& out) const;
    // Reads a record of the save format `version` whole before anything changes: a short or
    // damaged record, or one of another slot, is refused (0) and leaves the player as it
    // was. Fields that an older format lacks keep their values. Sets the prediction out of
    // date. `spell_definitions` is the current number of spell definitions.
    int Load(RecordReader& in, int32_t version, int32_t spell_definitions);

    // ---- leader and heirs (player_leader.cpp) ----
    // Where the leader is: the id of its army (as `Game::FindArmy` knows it, the holder's id
    // for an army in a city, building or terrain sprite) and its unit index; -1 and -1 when
    // the player has none. Finding it updates the leader army, type and unit type.
    void FindLeader(int32_t* army_id, int32_t* unit_index);
    // A negative type only in a network game, and then nothing else changes. Otherwise, with
    // a unit-type table, the type must be in it and gives the leader type, faith and race;
    // while no table is present any type that is not negative is taken as it is.
    int SetLeaderUnitType(int32_t unit_type, bool network_game);
    // The unit has become the leader: the leader type and unit type are its, and the race and
    // faith its type's.
    void SetLeaderFromUnit(int32_t army_id, int32_t unit_index);
    // The heir takes the leader's mark, the leader (if any) the heir's. No message is sent and
    // the leader fields stay: the next search finds the new leader. 0 when the unit is no heir.
    int SetHeirAsLeader(int32_t army_id, int32_t unit_index);
    // Runs the procedure with (army id, unit index) of every heir in the player's armies that
    // are not prisoners, until a pass ends with `exit`.
    void EnumHeirs(Interpreter& in, ScriptObject proc);

    // ---- the flag (player_flag.cpp) ----
    // Stores the source (a file name, or a procedure that answers one for a graphics set) and
    // the offsets, and plays the kel it names; 0 when there is no such kel or no player.
    int SetFlagKel(ScriptObject source, int32_t offset_x, int32_t offset_y);
    // The graphic-pool slot of the flag kel for the current graphics set, made or reloaded
    // first when needed (the source procedure runs then); -1 when there is none.
    int32_t GetFlagKel();
    // Unloads the flag kel; its slot is kept for the next one.
    void ReleaseFlagKel();

    Game* game = nullptr;  // the Game whose slot this is; set by the Game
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
    bool NameFlagFile(int32_t graphics_set, std::string* name);
    // Set while the flag source runs: a source that sets or asks for the flag again gets the
    // slot as it is, and nothing is made or reloaded under the outer call.
    bool naming_flag_ = false;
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
