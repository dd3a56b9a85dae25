#pragma once
// Every message's field list, named once above all the subsystems that own them, and every
// field of every built payload in payload order, derived from the lists. The checks of the
// type table and the tests walk them.

#include <array>
#include <cstddef>

#include "alarms/alarm_messages.h"
#include "armies/army_messages.h"
#include "armies/prisoner_messages.h"
#include "armies/thief_messages.h"
#include "cities/barter.h"
#include "cities/building_messages.h"
#include "cities/city_messages.h"
#include "cities/faith_building.h"
#include "combat/combat_messages.h"
#include "combat/order_messages.h"
#include "diplomacy/intel_messages.h"
#include "game/game_messages.h"
#include "game/game_settings.h"
#include "game/network_start.h"
#include "game/scenario.h"
#include "magic/missile.h"
#include "magic/spell_context.h"
#include "messages/wire_fields.h"
#include "net/multiplayer.h"
#include "net/pulse_message.h"
#include "world/sprite_unit_messages.h"
#include "world/terrain_sprite_messages.h"

namespace qorse {

template <const auto&... Lists>
struct WireLists {
    static constexpr auto kRows = JoinRows(LayoutRowsOf<Lists>()...);
    // Calls `f` with each list in turn.
    template <class F>
    static void ForEach(F&& f) {
        (f(Lists), ...);
    }
};

using ProgramWireLists = WireLists<
    // the cities
    kAddCapitolWire, kBuyUnitWire, kSetCityInitiatesWire, kSetCityBuildingDataWire, kDestroyCityWire,
    kInstallRegentWire, kSetCityDataWire, kSetCityNameWire, kBarterProposeWire, kSpecialBuildingActionWire,
    // the buildings
    kAddBuildingWire, kDestroyBuildingWire, kSetBuildingDataWire, kSetCityBuildingWire,
    // the combat
    kStartCombatWire, kEndCombatWire, kLeaveCombatWire, kGoWire, kOrdersWire, kBatchOrdersWire,
    // the armies
    kSetArmyDataWire, kSetUnitDataWire, kRemoveUnitWire, kDismissUnitWire, kTransformUnitWire,
    kUnpauseArmyWire, kUnpauseAllArmiesWire, kUnpolymorphWire, kArmyAnimWire, kArmyKillUnitWire,
    kTransferArtifactWire, kWieldArtifactWire, kTeleportArtifactsWire,
    // the prisoners, the containers and the thieves
    kRemovePrisonersWire, kExePrisonersWire, kGetArmyOutWire, kMoveArmyStealthilyWire, kDetectThiefWire,
    kThiefMessageWire, kThiefStolenResourceWire, kPrisonerEscapeWire, kPrisonerEscortWire, kMaintainPrisonerWire,
    kEnterBuildingWire,
    // the game core
    kSetElevationWire, kSetTerrainWire, kAddUnitWire, kSwitchUnitsWire, kSwitchCommandersWire,
    kSetUnitCommanderWire, kMoveArmyWire, kFindMoveWire, kStopArmyWire, kEndTurnWire, kPaintElevationWire,
    kPaintTerrainWire, kTickTimeWire, kSetPlayerDataWire, kSetPlayerNameWire, kSetLeaderWire, kReenterWire,
    kNetMergeWire, kAddTreeWire, kDestroyTreeWire, kAddSpriteUnitWire, kSetSpriteProcWire, kGameSetupWire,
    // the network game's start
    kRequestStartGameWire, kRequestScenarioWire, kStartGameWire, kComputersAssignedWire, kGameStartedWire,
    kRequestGameWire, kSetPlayerWire, kXferProgressWire, kAutoplayWire,
    // the alarms
    kEventAlarmWire, kChampionBrainWire, kScriptCallbackWire,
    // the magic and what a battle's spells teach
    kAddSpellWire, kMissileLaunchWire, kSpellsUsedInCombatWire,
    // the multiplayer session
    net::kChecksumWire, net::kXferWire, net::kRequestLeaderWire, net::kAssignLeaderWire, net::kJustEnteredWire,
    net::kSavedGuidsWire, net::kChatWire, net::kOptionsWire,
    // the lockstep clock
    net::kPulseWire>;

inline constexpr auto kPayloadLayouts = ProgramWireLists::kRows;

static_assert(LayoutRowsAgreeWithTable(kPayloadLayouts));

}  // namespace qorse
