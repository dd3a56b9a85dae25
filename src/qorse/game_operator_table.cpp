/*
 * Gathers the operator lists of the subsystems into one vector that lives as long as the program.
 * Each subsystem exposes a function returning a span of its rows; the first call to
 * GameOperatorTable runs through those functions from top to bottom and copies their rows behind
 * one another. Later calls hand out the same vector without touching the lists again. In the
 * program, main assigns the table to the App before it enters WinMain.
 */
#include "qorse/game_operator_table.h"

#include "net/lockstep_operators.h"
#include "net/multiplayer_operators.h"

#include "alarms/alarms.h"
#include "ai/computer_players.h"
#include "app/app.h"
#include "diplomacy/diplomacy_operators.h"
#include "armies/army_data.h"
#include "armies/follower.h"
#include "armies/army_units_operators.h"
#include "armies/champion_operators.h"
#include "armies/artifact_operators.h"
#include "armies/unit_group_operators.h"
#include "armies/mount_type.h"
#include "armies/army_query_operators.h"
#include "armies/army_predicate_operators.h"
#include "armies/thief_operators.h"
#include "armies/army_prisoners.h"
#include "armies/unit_rule_operators.h"
#include "armies/army_selection_operators.h"
#include "armies/unit_type_operators.h"
#include "armies/custom_leader.h"
#include "audio/movie_operators.h"
#include "audio/sound_operators.h"
#include "cities/building_operators.h"
#include "cities/city_operators.h"
#include "cities/barter.h"
#include "cities/research.h"
#include "cities/faith_building.h"
#include "armies/aura_type_operators.h"
#include "combat/army_placement.h"
#include "combat/battlefield_operators.h"
#include "combat/siege_operators.h"
#include "combat/combat_ai.h"
#include "combat/combat_operators.h"
#include "combat/close_combat.h"
#include "combat/order_replication.h"
#include "game/diplomacy.h"
#include "game/file_progress.h"
#include "game/game_core_operators.h"
#include "game/game_map_operators.h"
#include "game/game_settings.h"
#include "game/interface_operators.h"
#include "game/query_operators.h"
#include "game/utility_operators.h"
#include "game/view_modes.h"
#include "game/scenario.h"
#include "game/faith_selection.h"
#include "graphics/display_operators.h"
#include "graphics/effect_palette.h"
#include "graphics/faith_skulls.h"
#include "graphics/font_operators.h"
#include "graphics/graphics_operators.h"
#include "graphics/kel_operators.h"
#include "graphics/memory_statistics.h"
#include "graphics/terrain_operators.h"
#include "magic/magic.h"
#include "qorse/config_operators.h"
#include "script/game_operators.h"
#include "ui/interface.h"
#include "ui/cursor_manager.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "ui/selection_commands.h"
#include "world/map_file.h"
#include "world/visibility_operators.h"
#include "world/map_operators.h"
#include "world/map_script_operators.h"
#include "world/path_operators.h"
#include "world/placeholder_scan.h"
#include "world/region_operators.h"
#include "world/dungeon_operators.h"
#include "world/scenario_map.h"
#include "world/faith_selection_screen.h"
#include "world/tactical_operators.h"
#include "world/terrain_sprite_operators.h"

namespace qorse {

// The caller gets a reference to the shared vector, not a vector of its own, and it is const
// because every caller sees the same rows. Whoever needs a different set of operators has to copy
// it first.
const std::vector<OperatorEntry>& GameOperatorTable() {
    // A static inside the function is built when control first reaches it, and the language lets
    // only one thread build it while others wait. Building on first use also keeps the table
    // independent of the order in which globals of different source files are initialised. The
    // lambda is called on the spot, so the vector can be filled step by step and still end up
    // const.
    static const std::vector<OperatorEntry> table = [] {
        // The vector grows as lists are added and may move its rows, so no pointer or iterator
        // into it may be kept from one append to the next.
        std::vector<OperatorEntry> t;
        // Rows are copied, so a span has to stay valid only during its own call. An empty list
        // adds nothing. Names are not compared: two rows with the same name would both stand in
        // the table, in the order of their lists.
        auto append = [&t](std::span<const OperatorEntry> part) { t.insert(t.end(), part.begin(), part.end()); };
        // The order of these calls is the order of the rows: a list's rows stay together, and its
        // place decides the index of every row after it. Moving a line therefore renumbers rows
        // even when no list changes.
        append(ScriptEngineGameOperators());
        append(AppGameOperators());
        append(GameCoreOperators());
        append(HookOperators());
        append(ServiceOperators());
        append(PlayerOperators());
        append(PlayerEconomyOperators());
        append(FileProgressOperators());
        append(SaveGameOperators());
        append(DiplomacyOperators());
        append(MapFileOperators());
        append(SpellOperators());
        append(CastOperators());
        append(SpellEffectOperators());
        append(MissileOperators());
        append(LightningOperators());
        append(ArmySpellOperators());
        // This list and the next are declared in the nested net namespace, hence the qualifier.
        append(net::LockstepOperators());
        append(net::MultiplayerOperators());
        append(DisplayOperators());
        append(GraphicsOperators());
        append(FontOperators());
        append(EffectPaletteOperators());
        append(KelOperators());
        append(VisibilityOperators());
        append(MapScreenOperators());
        append(TerrainOperators());
        append(PathOperators());
        append(MapOperators());
        append(TerrainSpriteOperators());
        append(GameSettingsOperators());
        append(UtilityOperators());
        append(FaithSkullOperators());
        append(MemoryStatisticsOperators());
        append(SoundOperators());
        append(MovieOperators());
        append(PlaceholderScanOperators());
        // Six rows come from here, two of which, "vorlachdeathcounter" and "cheatvorlach", run the
        // same function; the table keeps one row for each name. A seventh row in that list would
        // push the rows from RegionOperators onward up by one index.
        append(ConfigOperators());
        append(RegionOperators());
        append(TacticalMapOperators());
        append(UnitTypeOperators());
        append(ArmyDataOperators());
        append(ArmyUnitsOperators());
        append(ChampionOperators());
        append(ArtifactOperators());
        append(UnitGroupOperators());
        append(MountOperators());
        append(UnitRuleOperators());
        append(ArmySelectionOperators());
        append(ViewModeOperators());
        append(InterfaceStateOperators());
        append(DungeonOperators());
        append(SpriteQueryOperators());
        append(ArmyQueryOperators());
        append(ArmyPredicateOperators());
        append(ThiefOperators());
        append(PrisonerOperators());
        append(FollowerOperators());
        append(GameMapOperators());
        append(MapScriptOperators());
        append(ScenarioOperators());
        append(ScenarioMapOperators());
        append(CustomLeaderOperators());
        append(FaithSelectionOperators());
        append(FaithSelectionScreenOperators());
        append(BuildingOperators());
        append(BuildingPlaceOperators());
        append(BuildingLevelOperators());
        append(ResearchOperators());
        append(BarterOperators());
        append(SpecialBuildingOperators());
        append(CombatOperators());
        append(CombatAIOperators());
        append(CombatQueryOperators());
        append(ArmyGroupOperators());
        append(CombatOrderOperators());
        append(CombatActionOperators());
        // A subsystem may spread its operators over several lists, as the dialogs do here with
        // two. Each list needs its own line, since appending one does not bring in its neighbours.
        append(DialogOperators());
        append(DialogStackOperators());
        append(KeyboardOperators());
        append(HotkeyOperators());
        append(ButtonOperators());
        append(CityOperators());
        append(CityModOperators());
        append(TrainingOperators());
        append(OrderOperators());
        append(CloseCombatOperators());
        append(SiegeOperators());
        append(BattlefieldOperators());
        append(AuraTypeOperators());
        append(PlacementOperators());
        append(SelectionOperators());
        append(SelectionCommandOperators());
        append(OrderModeOperators());
        append(CursorOperators());
        append(TooltipOperators());
        append(DisplayModeOperators());
        append(EditBoxOperators());
        append(SliderOperators());
        append(BarGraphOperators());
        append(SelectionBoxOperators());
        append(ContainerOperators());
        append(HelpPanelOperators());
        append(EditInputOperators());
        append(PathIndicatorOperators());
        append(AlarmOperators());
        append(ChampionBrainOperators());
        append(TurnAIOperators());
        append(TurnAIEventOperators());
        append(TurnAIMovementOperators());
        append(TreatyOperators());
        append(QuestOperators());
        append(IntelOperators());
        // A list added after this one leaves the index of every earlier row as it was.
        append(EstimateOperators());
        return t;
    }();
    // The reference stays good until static objects are destroyed at program exit, and nothing in
    // this function changes the rows after the first call.
    return table;
}

}  // namespace qorse
