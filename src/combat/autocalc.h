#pragma once
// The automatic resolution of a battle: the two pseudo-armies AUTOCALC_ATTACKER (-13) and
// AUTOCALC_DEFENDER (-14) that the autocalc hook reads like any army, one fate per unit
// slot that the hook decides, and the result armies built from the fates.
//
// Ownership: while the hook of a whole automatic battle runs, the pseudo-armies' units are
// the live armies' own (shared); once the outcome takes the live armies off the map the
// pseudo-armies hold them alone, and each unit moved into a result army is forgotten here.
// A pseudo-army that is refilled forgets its old units, it never frees them.

#include <array>
#include <cstdint>

#include "armies/army.h"
#include "game/game_parts.h"
#include "script/object.h"

namespace qorse {

class World;
class Interpreter;

inline constexpr int32_t kFateUnknown = 0;
inline constexpr int32_t kFateKilled = 1;
inline constexpr int32_t kFateRetreat = 2;
inline constexpr int32_t kFateCaptured = 3;
inline constexpr int32_t kFateSurvive = 4;

class Autocalc {
public:
    Autocalc();
    ~Autocalc();
    Autocalc(const Autocalc&) = delete;
    Autocalc& operator=(const Autocalc&) = delete;

    Army& Pseudo(int side) { return armies_[side == 0 ? 0 : 1]; }
    // 0 for a side outside 0..1 or an index outside the side's units.
    int SetFate(int side, int32_t index, int32_t fate);
    int GetFate(int side, int32_t index, int32_t* fate) const;
    // The units of the side whose fate is the value and their mask; -1 for a bad side.
    int32_t FateBits(int side, int32_t fate, uint32_t* mask) const;

    // Copies both armies into the pseudo-armies (sharing their units), clears the fates and
    // runs the hook. 0 without a hook.
    int Prepare(Interpreter& in, const Army& attacker, const Army& defender);
    // The figures still on the combat map after a tactical battle gathered by slot, the
    // fates of the fallen preset, the hook run for the rest and the fates written back to
    // the figures. 0 without a hook.
    int Resolve(World& world, Interpreter& in, bool die_action);
    // The units of the side with the fate into one army: the fixed army for the killed, a
    // new army on the map (or in the container of the defender) for the others. The result
    // army's id in *army_id (-1 when none was made); 0 when none was built.
    int BuildResultArmy(World& world, int side, int32_t fate, CombatRecord& table, Army* fixed, int32_t location,
                        int32_t container_id, int32_t* army_id);
    // The should-be-used hook asked about the two ids; 0 without it, or without the
    // autocalc hook (an automatic battle needs the autocalc hook to decide its fates).
    int ShouldBeUsed(Interpreter& in, int32_t attacker_id, int32_t defender_id);
    // Units whose fate is none of 1..4 end in no army: what they own is freed here.
    void DestroyUnplacedUnits();
    // Both pseudo-armies forget their units (they belong to other armies).
    void Forget();

    ScriptObject hook{};
    ScriptObject should_be_used_hook{};
    std::array<std::array<int32_t, kMaxUnits>, 2> fates{};

private:
    std::array<Army, 2> armies_;
};

}  // namespace qorse
