#pragma once
// The records a player embeds for the diplomacy and the computer players: one relation record
// per other player, the turn brain's and the tactical brain's saved state, the stolen-resource
// records and the historic events. Until those subsystems exist the records hold what a save
// game carries of them, with the values they are built with, so that a game saved and loaded
// keeps them byte for byte. Their saved forms are written and read in player_save.cpp.

#include <array>
#include <cstdint>
#include <vector>

#include "state/spell_knowledge.h"

namespace qorse {

inline constexpr int kIntelLevels = 10;
inline constexpr int kIntelReserved = 3;
inline constexpr int32_t kIntelRecordSize = 100;

// What one player knows of another: levels 0..100, the interface's display values, three
// reserved words that are saved, the countdown to the next raise and the display flag.
struct IntelRecord {
    std::array<int32_t, kIntelLevels> levels = [] {
        std::array<int32_t, kIntelLevels> l{};
        l.fill(50);
        return l;
    }();
    std::array<int32_t, kIntelLevels> display{};
    std::array<int32_t, kIntelReserved> reserved{};
    int32_t countdown = 2;
    int32_t display_flag = 0;
    // The FOOD, GOLD and CRYSTALS this player knows the other to hold, as barters tell it.
    std::array<int32_t, 3> known_amounts{};
    friend bool operator==(const IntelRecord&, const IntelRecord&) = default;

    static int32_t Clamp(int64_t v, int32_t floor) { return static_cast<int32_t>(v < floor ? floor : v > 100 ? 100 : v); }
    // Levels 0..9 only; the floor is the least a level holds.
    void SetLevel(int32_t info, int32_t value, int32_t floor) {
        if (info >= 0 && info < kIntelLevels) levels[static_cast<size_t>(info)] = Clamp(value, floor);
    }
    void ChangeLevel(int32_t info, int32_t delta, int32_t floor) {
        if (info >= 0 && info < kIntelLevels)
            levels[static_cast<size_t>(info)] = Clamp(int64_t{levels[static_cast<size_t>(info)]} + delta, floor);
    }
    // The first five levels are raised to at least the floor.
    void RaiseFirstFive(int32_t floor) {
        for (size_t i = 0; i < 5; ++i)
            if (levels[i] < floor) levels[i] = floor;
        countdown = 2;
        display_flag = 0;
    }
    // A turn of the player: every second one the first five levels rise to the floor.
    void TurnUpdate(int32_t floor) {
        countdown = countdown - 1;
        if (countdown <= 0) {
            for (size_t i = 0; i < 5; ++i)
                if (levels[i] < floor) levels[i] = floor;
            countdown = 2;
        }
        display_flag = 0;
    }
};

struct Promise {
    int32_t kind = 7;  // a fresh record's kind is none of the seven
    int32_t target = 0;
    int32_t amount = 0;
    int32_t start_turn = 0;
    int32_t progress = 0;
    friend bool operator==(const Promise&, const Promise&) = default;
};

// This player's relation record with one player (its treaty with it).
struct PlayerRelation {
    int32_t me = -1;
    int32_t you = -1;
    int32_t treaty_bits = 0;
    int32_t diplomatic_level = -1;
    int32_t attitude = -1;  // not saved
    int32_t contact_count = 0;
    IntelRecord intel;
    SpellKnowledge spells;
    std::vector<Promise> promises;  // list order, the head first

    // The first promise of the kind and target, or null.
    Promise* FindPromise(int32_t kind, int32_t target) {
        for (Promise& p : promises)
            if (p.kind == kind && p.target == target) return &p;
        return nullptr;
    }
    // Adds to the promise of the kind and target, or makes one at the head; its start turn
    // is the given one either way.
    Promise& AddPromise(int32_t kind, int32_t target, int32_t amount, int32_t start_turn) {
        Promise* p = FindPromise(kind, target);
        if (p) {
            p->amount = static_cast<int32_t>(static_cast<uint32_t>(p->amount) + static_cast<uint32_t>(amount));
        } else {
            promises.insert(promises.begin(), Promise{kind, target, amount, start_turn, 0});
            p = &promises.front();
        }
        p->start_turn = start_turn;
        return *p;
    }

    // A new game: me, you and the treaty bits stay.
    void Reset(int32_t spell_count = 0) {
        spells.Resize(spell_count);
        promises.clear();
        diplomatic_level = -1;
        attitude = -1;
        contact_count = 0;
        intel = IntelRecord{};
    }
};

inline constexpr int kResponseCodes = 22;

// What a save game keeps of the turn brain.
struct TurnAIRecord {
    int32_t player = -1;
    int32_t state = 0;
    int32_t region_count = 1;  // at least 1; kept only for the save game
    std::array<int32_t, kResponseCodes> response_codes = [] {
        std::array<int32_t, kResponseCodes> r{};
        r.fill(-1);
        return r;
    }();
    std::array<int32_t, 16> relationships{};
    friend bool operator==(const TurnAIRecord&, const TurnAIRecord&) = default;
};

// What a save game keeps of the tactical brain: the player it plays.
struct CombatAIRecord {
    int32_t player = -1;
    friend bool operator==(const CombatAIRecord&, const CombatAIRecord&) = default;
};

inline constexpr int kStolenAmounts = 3;
inline constexpr int kStolenRecordWords = 50;

// Per other player: three stolen amounts, then 47 ids (-1 free).
struct StolenResourceRecord {
    std::array<int32_t, kStolenRecordWords> words = [] {
        std::array<int32_t, kStolenRecordWords> w{};
        w.fill(-1);
        for (int i = 0; i < kStolenAmounts; ++i) w[static_cast<size_t>(i)] = 0;
        return w;
    }();
    friend bool operator==(const StolenResourceRecord&, const StolenResourceRecord&) = default;
};

// One entry of a player's history. Difference and total are not saved. `serial` names the
// event for the walks and the current event: a node can be freed by a script that runs while
// a walk holds its place, so nothing keeps a pointer to one.
struct HistoricEvent {
    int32_t type = 0;
    int32_t who = 0;
    int32_t what = 0;
    int32_t first_time = 0;
    int32_t last_time = 0;
    int32_t difference = 0;
    int32_t total = 0;
    int32_t count = 0;
    uint64_t serial = 0;

    // Data ids HIST_TYPE 0 .. HIST_COUNT 7; false for another id.
    bool GetData(int32_t id, int32_t* out) const {
        switch (id) {
        case 0: *out = type; return true;
        case 1: *out = who; return true;
        case 2: *out = what; return true;
        case 3: *out = first_time; return true;
        case 4: *out = last_time; return true;
        case 5: *out = difference; return true;
        case 6: *out = total; return true;
        case 7: *out = count; return true;
        default: return false;
        }
    }
    // The same type, who and what: the other's last time, difference and total added, one
    // more time. False, nothing changed, when the keys differ.
    bool Merge(const HistoricEvent& other) {
        if (type != other.type || who != other.who || what != other.what) return false;
        last_time = other.last_time;
        difference = static_cast<int32_t>(static_cast<uint32_t>(difference) + static_cast<uint32_t>(other.difference));
        total = static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(other.total));
        count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
        return true;
    }
};

}  // namespace qorse
