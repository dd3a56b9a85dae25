#pragma once
// The interface's order modes (`Interface::order_mode`): the command that the next map click
// completes. `startordermode` enters most of them from an ORDER_ code; the numbers between
// them name no mode, and a click in one of those does nothing.

#include <cstdint>

namespace qorse {

enum OrderModeId : int32_t {
    kOrderModeNone = 0,
    kOrderModeBusy = 1,  // around immediate orders and spell starts: clicks wait
    kOrderModeSpellAtLocation = 2,
    kOrderModeSpellAtTarget = 3,       // an army or a city
    kOrderModeSpellByProc = 4,         // a target that the spell's validity procedure accepts
    kOrderModeAttack = 5,              // `startattackmode`: attack with the current army
    kOrderModeDragBox = 6,             // the drag box on the combat map
    kOrderModeDefend = 7,              // ORDER_DEFEND
    kOrderModeGuardLocation = 8,       // ORDER_STAY_PUT
    kOrderModeMoveTo = 9,              // ORDER_GUARD
    kOrderModeMeleeAttack = 11,        // ORDER_NORMAL_ATTACK
    kOrderModeBerserk = 13,            // ORDER_BERSERK
    kOrderModeBreath = 15,             // ORDER_CAST_BREATH
    kOrderModeWeb = 16,                // ORDER_SPIT_WEB
    kOrderModeSubdue = 17,             // ORDER_SUBDUE_ATTACK
    kOrderModeAimedAttack = 18,        // ORDER_AIMED_ATTACK
    kOrderModeGroupSubdue = 21,        // ORDER_GROUP_SUBDUE
    kOrderModeGroupDefend = 22,        // ORDER_GROUP_DEFEND
    kOrderModeGroupAttack = 23,        // ORDER_GROUP_ATTACK
    kOrderModeAllOutAttack = 24,       // ORDER_GROUP_ALLOUTATTACK
    kOrderModeGroupMissile = 26,       // ORDER_GROUP_MISSILE
    kOrderModeZoomInTile = 27,         // ORDER_ZOOMINTILE: a battle at a map cell
    kOrderModeTeleport = 28,           // ORDER_TELEPORT
    kOrderModeTeleportArtifacts = 29,  // ORDER_TELEPORT_ARTIFACTS
};

// Modes 2 to 4: a spell is being targeted by the pointer.
inline bool IsSpellTargetingMode(int32_t mode) {
    return mode >= kOrderModeSpellAtLocation && mode <= kOrderModeSpellByProc;
}

}  // namespace qorse
