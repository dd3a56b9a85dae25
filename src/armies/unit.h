#pragma once
// A unit: one champion, creature, ship or squad of identical figures, held inline in an army
// (up to fifteen). It is a plain 76-byte record that is copied by value between armies; the
// copy takes over its extension record and its two lists, so exactly one record owns them at
// any time. The record does not free them when it goes: its owner (the army) calls Destroy,
// or Forget when another record took them over.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "armies/artifact.h"
#include "script/object.h"
#include "armies/unit_extension.h"
#include "armies/unit_modifier.h"
#include "armies/unit_registry.h"
#include "armies/unit_type.h"
#include "platform/record_io.h"

namespace qorse {

class Interpreter;

inline constexpr int32_t kMaxUnitsInArmy = 15;
inline constexpr int32_t kUnitImageSize = 76;
inline constexpr size_t kUnitNameSize = 32;  // 31 characters and a NUL

// Unit flags.
inline constexpr uint32_t kUnitMercenary = 0x1;
inline constexpr uint32_t kUnitFrozen = 0x2;
inline constexpr uint32_t kUnitVolunteer = 0x4;
inline constexpr uint32_t kUnitRatingStale = 0x8;
inline constexpr uint32_t kUnitPolymorphCopy = 0x100;
inline constexpr uint32_t kUnitReRegister = 0x200;
inline constexpr uint32_t kUnitMayRally = 0x200000;
inline constexpr uint32_t kUnitMayCastBreath = 0x400000;
inline constexpr uint32_t kUnitMaySpitWeb = 0x800000;
inline constexpr uint32_t kUnitConstructedFlags = kUnitRatingStale | kUnitMayRally;

// What the unit rules read of the game around a unit: its type table, the registry of units
// made, the unique-id counter, whether the local view is the combat screen, and the version
// of the file being read.
class World;

struct UnitContext {
    const UnitTypeTable* types = nullptr;
    UnitRegistry* registry = nullptr;
    int32_t* next_unique_id = nullptr;
    bool combat_view = false;
    int32_t version = 111;
    // Where the unit's army is: a squad figure polymorphed on the combat map leaves its
    // squad for a unit of its own in its side's combat-time army.
    World* world = nullptr;
};

struct Unit {
    int32_t type = -1;
    int32_t hit_points = 0;
    int32_t ai_rating = 1;
    int32_t movement_points = 0;
    int32_t experience = 0;  // 24.8
    UnitExtension* extension = nullptr;
    UnitModifier* modifiers = nullptr;
    Artifact* artifacts = nullptr;
    int32_t unique_id = -1;
    uint32_t flags = kUnitConstructedFlags;
    std::array<char, kUnitNameSize> name{};
    int32_t cached_level = -1;

    // Frees the extension record and both lists.
    void Destroy();
    // Lets go of them without freeing: another record owns them now.
    void Forget() {
        extension = nullptr;
        modifiers = nullptr;
        artifacts = nullptr;
    }
    // The record's values with no extension and no lists: a copy that owns nothing.
    Unit PlainCopy() const {
        Unit u = *this;
        u.Forget();
        return u;
    }

    // Fills a constructed unit from the type (the creator stamps the unique id before); 0 when
    // the type is not in the table or the unit already has an extension record, and 0 after
    // the type's fields were set when a champion type has several figures on the world map.
    int InitFromType(const UnitContext& context, int32_t type_index, uint32_t flags);
    const UnitType* GetType(const UnitTypeTable* types) const { return types ? types->Get(type) : nullptr; }

    // The saved record: the 76-byte image, then the extension, the modifiers and the
    // artifacts. 0 on a short or damaged record; the unit then has no extension record.
    int Save(RecordWriter& out) const;
    int Load(RecordReader& in, const UnitContext& context);

    // The own name, or the type's when it is empty (resolved by the interpreter that holds
    // the type's string; empty without one).
    std::string GetName(const UnitTypeTable* types, Interpreter* in) const;
    // Copies at most 31 characters; 0 for a null text.
    int SetName(const char* text);
    std::string_view OwnName() const;

    bool HasChampionRecord() const { return extension && extension->kind != kExtensionSquad; }
    UnitExtension* ChampionRecord() const { return HasChampionRecord() ? extension : nullptr; }
    SquadExtension* Squad() const {
        return extension && extension->kind == kExtensionSquad ? static_cast<SquadExtension*>(extension) : nullptr;
    }
    // The champion class 0..2 when the unit has a champion record of its type's class; -1
    // otherwise.
    int32_t GetChampionType(const UnitTypeTable* types) const;
    bool IsLeader() const { return HasChampionRecord() && (extension->flags & kChampionLeader); }
    bool IsHeir() const { return HasChampionRecord() && (extension->flags & kChampionHeir); }
    // 0 for a unit without a champion record, which cannot carry the mark.
    int SetChampionMark(uint32_t bit, bool on);

    // Script flag bits 0..7 (flag bits 24..31); other numbers are ignored and test false.
    void SetFlagBit(int32_t bit, bool on);
    bool TestFlagBit(int32_t bit) const;

    // Type accessors; each gives the "no type" value when the type is missing.
    bool IsAirUnit(const UnitTypeTable* t) const { return TypeHas(t, kUnitTypeAir); }
    bool IsLandUnit(const UnitTypeTable* t) const { return TypeHas(t, kUnitTypeLand); }
    bool IsWaterUnit(const UnitTypeTable* t) const { return TypeHas(t, kUnitTypeWater); }
    bool IsMissileUnit(const UnitTypeTable* t) const { return TypeHas(t, kUnitTypeMissile); }
    bool IsGateUnit(const UnitTypeTable* t) const { return TypeHas(t, kUnitTypeGate); }
    bool CanCombine(const UnitTypeTable* t) const { return GetType(t) && !TypeHas(t, kUnitTypeCantCombine); }
    bool HasNoDefendAnim(const UnitTypeTable* t) const { return TypeHas(t, kUnitTypeNoDefendAnim); }
    // A carrying capacity, water and neither land nor air.
    bool IsShip(const UnitTypeTable* t) const;
    int32_t GetCarryingCapacity(const UnitTypeTable* t) const;
    int32_t GetFramesPerGrid(const UnitTypeTable* t) const;
    int32_t GetFaith(const UnitTypeTable* t) const;
    int32_t GetTypeChampionType(const UnitTypeTable* t) const;
    float GetMinimumAltitude(const UnitTypeTable* t) const;
    bool HasFaithFlagBit(const UnitTypeTable* t) const;
    // The health bar offsets of the type; false (nothing set) without a type.
    bool GetHealthBarOffset(const UnitTypeTable* t, int32_t* x, int32_t* y) const;
    bool GetSmallHealthBarOffset(const UnitTypeTable* t, int32_t* x, int32_t* y) const;

    // Through the effective value (the type's field plus the modifiers), with the listed
    // default when that fails.
    int32_t GetTerrainDelay(const UnitTypeTable* t, int32_t terrain_class) const;
    int32_t GetSightRadius(const UnitTypeTable* t) const;
    int32_t GetMissileRange(const UnitTypeTable* t) const;
    int32_t GetAttackRecoveryTicks(const UnitTypeTable* t) const;
    int32_t GetHitRecoveryTicks(const UnitTypeTable* t) const;

    // Adds a copy of the modifier: merged into the squad members' lists outside the combat
    // view, else into the unit's own list. 0 when no memory was left for a node.
    int AddModifier(const UnitModifier& modifier, bool combat_view);

    // ---- modifiers and the unit's own values (unit_effective.cpp) ----
    // Removes the nodes of the own and the members' lists that the mask (-1: every node)
    // and the source (negative: any) select; the number removed.
    int32_t RemoveModifiers(uint32_t flag_mask, int32_t source_id);
    // Runs the procedure once per node (own list, then each member's), the node's seven
    // values pushed; ends early when the procedure exits. 1 when it ended so, else 0. A
    // procedure that changes the unit ends the walk at the next node it can no longer find.
    int EnumerateModifiers(Interpreter& in, ScriptObject procedure);
    // The aura and palette effect the unit's modifiers ask the army to show; -1 and 0 for
    // none.
    void GetDisplayEffects(int32_t* aura, int32_t* aura_parameter, int32_t* palette,
                           int32_t* palette_parameter) const;
    // The unit's own values by unit data id 150..160 (integer, and 24.8 for experience); 0
    // for an id they do not answer. Every set marks the rating stale and the level
    // uncomputed first, whether it succeeds or not.
    int GetData(const UnitTypeTable* types, int32_t data_id, int32_t* value) const;
    int GetFixedData(int32_t data_id, int32_t* value) const;
    int SetData(const UnitContext& context, int32_t data_id, int32_t value);
    int SetFixedData(const UnitContext& context, int32_t data_id, int32_t value);

    // A new type: the unit's records follow the type's champion class and figures. The
    // split of a squad's figure on a combat map comes with polymorph. 0 for a type not in
    // the table (the type unchanged).
    int ChangeType(const UnitContext& context, int32_t new_type);

    // ---- hit points and movement (unit_rules.cpp) ----
    // A squad's hit points are its members' sum, written back by each of these reads.
    int32_t GetHitPoints(const UnitTypeTable* types);
    // The maximum is one figure's effective maximum times the type's figures for a squad.
    void GetHitPointsAndMax(const UnitTypeTable* types, int32_t* hit_points, int32_t* maximum);
    int32_t GetHealthPercent(const UnitTypeTable* types);
    // The same without writing the squad's sum back.
    int32_t ComputeHealthPercent(const UnitTypeTable* types) const;
    // 1 when a squad regained a member figure.
    int Heal(const UnitTypeTable* types, int32_t amount);
    // Damage from an automatic combat, spread over the members from the last.
    void SetHitPointsSpread(int32_t new_hit_points);
    int32_t GetFigureCount() const;
    bool CanTransferArtifacts(const UnitTypeTable* types) const;

private:
    bool TypeHas(const UnitTypeTable* t, int32_t bit) const {
        const UnitType* ut = GetType(t);
        return ut && ut->HasFlag(bit);
    }
};

// Every rule reads a unit attribute through these (unit_effective.cpp): the type's field by
// data id (0..149) or the unit's own value (150 and up, `Unit::GetData`), plus the amounts
// of the unit's own modifiers for the id, plus the mean of its squad members' amounts. 0
// (failure, *value untouched) without a type or when the id's field is of another kind: an
// integer for EffectiveValue; a fixed or float field (and experience) in 24.8 for
// EffectiveFixedValue, whose amounts count as amount x 256.
int EffectiveValue(const Unit& unit, const UnitTypeTable* types, int32_t data_id, int32_t* value);
int EffectiveFixedValue(const Unit& unit, const UnitTypeTable* types, int32_t data_id, int32_t* value);
// EffectiveValue, or `fallback` when it fails.
int32_t EffectiveValueOr(const Unit& unit, const UnitTypeTable* types, int32_t data_id, int32_t fallback);

}  // namespace qorse
