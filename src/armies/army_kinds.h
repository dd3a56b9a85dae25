#pragma once
// The armies' part of the game and of the world: the army and follower kinds of the sprite
// list, and the armies part that the Game owns: the fixed combat-time armies it answers for
// with negative ids, the unit-type table, the pool of path steps and the registry of units.

#include <array>
#include <vector>

#include "armies/army.h"
#include "armies/aura_types.h"
#include "armies/army_path.h"
#include "armies/artifact_type.h"
#include "armies/custom_leader.h"
#include "armies/formation.h"
#include "armies/mount_type.h"
#include "armies/unit_group_operators.h"
#include "armies/unit_registry.h"
#include "armies/unit_rules.h"
#include "armies/unit_type.h"
#include "game/game_parts.h"
#include "world/sprite_kinds.h"

namespace qorse {

void RegisterArmyKinds(SpriteKinds& kinds);

// The armies part of the interpreter's game, for the armies' operators; null without an App
// or with a part of another kind (a test's).
FixedArmies* FixedArmiesOf(Interpreter& in);

// Fixed army ids and their index among the fixed records (ids -4 .. -12).
inline constexpr int32_t kKilledAttackerId = -6;
inline constexpr int32_t kKilledDefenderId = -7;
inline constexpr int32_t kRetreatedAttackerId = -8;
inline constexpr int32_t kRetreatedDefenderId = -9;
inline constexpr int32_t kCapturedAttackerId = -10;
inline constexpr int32_t kCapturedDefenderId = -11;
constexpr int FixedArmyIndex(int32_t id) { return kAttackerArmyId - id; }

class FixedArmies : public ArmiesPart {
public:
    FixedArmies();

    Army* FixedArmy(int index) override {
        return index >= 0 && index < kFixedArmyCount ? &armies_[static_cast<size_t>(index)] : nullptr;
    }
    Army* FixedArmyOfId(int32_t id) { return FixedArmy(FixedArmyIndex(id)); }
    void ResetFixedArmies() override;
    void ClearUnitRegistry() override { unit_registry.Clear(); }
    std::vector<std::array<int32_t, 3>>* UnitHistory() override { return unit_registry.history(); }
    // -1 while the table has no room (no table present).
    int32_t UnitTypeCount() override { return unit_types.has_room() ? unit_types.count() : -1; }
    bool GetUnitType(int32_t type, UnitTypeFacts* facts) override;
    int32_t AuraTypeCount() override { return aura_types.Capacity() > 0 ? aura_types.Count() : -1; }
    bool GetAuraType(Game& game, int32_t type, AuraTypeFacts* facts) override;
    int32_t FindLeaderType(int32_t faith, int32_t champion_type) override {
        return unit_types.FindLeaderType(faith, champion_type);
    }
    bool UnitTypeValue(int32_t type, int32_t data_id, int32_t* value) override;
    void ReleaseUnitTypeKels(Game& game) override;

    // The army rules of the game-core messages (army_rules.cpp).
    void StopArmy(Army& army) override { army.Stop(); }
    int ApplyPathOrder(Game& game, Army& army, const PathOrder& order) override;
    int SwapUnits(Army& army, int32_t a, int32_t b) override { return army.SwapUnits(a, b); }
    int SwapChampions(Army& army, int32_t a, int32_t b) override { return army.SwapChampions(a, b); }
    int MoveUnitToChampion(Army& army, int32_t unit, int32_t champion) override {
        return army.MoveUnitToChampion(unit, champion);
    }
    int AddUnitOnMap(Game& game, int32_t x, int32_t y, int32_t player, int32_t unit_type, int32_t facing,
                     int32_t roster_slot, int32_t* army_id, int32_t* unit_index) override;
    int AddSpriteUnit(Game& game, Army& army, int32_t unit_type, int32_t* unit_index) override;
    // Every army of the map made ready for a battle or location map
    // (`Army::PrepareForBattleMap`), in sprite order.
    void PrepareArmiesForBattleMap(Game& game) override;
    // AddUnitOnMap on the combat screen.
    int AddCombatFigure(Game& game, Map& map, int32_t location, int32_t player, int32_t unit_type, int32_t facing,
                        int32_t roster_slot, int32_t* army_id, int32_t* unit_index);
    // Ids -4, -5 and -8 to -11 (and the scratch army) share their units with the armies they
    // were copied from: what they hold is never theirs to free.
    bool SharesUnits(const Army& army) const;
    int MergeArmies(Army& army, Army& other) override { return army.MergeInto(other); }
    int EnterContainer(Army& army, Sprite& container, bool forced) override {
        return army.EnterContainer(container, forced);
    }
    int32_t OwnerOf(Army& army) override { return army.owner; }
    int32_t LocationOf(Army& army) override { return army.location; }
    uint32_t FlagsOf(Army& army) override { return army.flags; }
    void SetFlags(Army& army, uint32_t flags) override { army.flags = flags; }
    int IsInCombat(Army& army) override { return army.IsInCombat(); }
    void SetCombatSides(Army& army) override;
    void ResolveArmyArrival(Game& game) override { qorse::ResolveArmyArrival(game); }
    bool HasPendingArmyDecision(Game& game) override { return qorse::HasPendingArmyDecision(game); }
    bool AnyArmyUnderWay(Game& game) override { return qorse::AnyArmyUnderWay(game); }
    void HideStealthedArmiesOf(Game& game, int32_t player) override;
    void ResolveArmyStacks(Game& game) override { qorse::ResolveArmyStacks(game); }

    // Declared before every army, which may hold a path in it, so that it outlives them.
    ArmyPath paths;
    UnitTypeTable unit_types;
    AuraTypeTable aura_types;
    // The UNITTYPE_ data ids, bound each time a table is made (`maxunittypes`).
    DataIdTable unit_type_fields;
    UnitRegistry unit_registry;
    // The scripts' answers to the unit rules (setunitcostproc and its siblings).
    UnitRuleHooks unit_hooks;
    // The armies module's scratch army, which a reset also makes forget its units.
    Army static_army;
    // What is drawn around every army (`setarmycombatdisplayoptions`): five groups of four
    // bits (health bar, small health bar, player flag, player aura, player halo).
    uint32_t display_options = 1;
    // What `setarmystealthticksproc` stored: the stealth ticks of an attacking thief.
    ScriptObject stealth_ticks_proc{};
    // Where the followers of an army stand around it (`setformation`).
    FormationTable formations;
    // The artifact types and their fields by data id (bound by `setmaxartifacttypes`: no id
    // is valid before), the artifact the running artifact procedure is for, and the spoils
    // of the last battle with the army that received them.
    ArtifactTypeTable artifact_types;
    DataIdTable artifact_type_fields;
    DataIdTable artifact_fields;
    CurrentArtifact current_artifact;
    static constexpr int kSpoilsRoom = 20;
    std::array<Artifact, kSpoilsRoom> spoils{};
    int32_t spoil_count = 0;
    int32_t spoils_army = -1;
    // The spell definitions as the artifacts see them, given by the magic rules; without
    // them no spell exists.
    ArtifactSpellSource* spells = nullptr;
    // The mount types the unit types name (`maxmounttypes`, `addmounttype`).
    MountTypeTable mount_types;
    // The player whose tactical scripts the combat computer player runs now (-1 none).
    int32_t combat_ai_player = -1;
    // The unit group layouts: the panel's selection and the generic one the group
    // operators read; each fill overwrites its table, whichever army it is for.
    UnitLayout selection_layout{}, generic_layout{};
    // The scripts' infection procedure (`setinfectproc`); null runs no infection pass.
    ScriptObject infect_proc;
    // The images drawn over thinking, confused, stealthy and thief-detecting armies: the
    // doodad's pool handle (-1 none) and, for the first two, the offsets from the army's
    // screen point.
    struct IndicatorImage {
        int32_t doodad = -1;
        int32_t x = 0;
        int32_t y = 0;
    };
    IndicatorImage thinking_image, confused_image, stealth_seen_image, detect_thief_image;
    // The custom leader screen's workbench, which lives as long as the program; after the
    // path pool, whose paths its army may hold.
    VirtualArmy virtual_army;

private:
    std::array<Army, kFixedArmyCount> armies_;
};

}  // namespace qorse
