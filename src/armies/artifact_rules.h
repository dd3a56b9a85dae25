#pragma once
// The rules of the artifacts units carry: creating and destroying them, the hands they are
// wielded in, whether a unit may wield or use one, the procedures of their types run for
// them, moving them between units and armies, the search of the world for one, and the
// spoils list of the last battle.

#include <cstdint>

#include "armies/artifact_type.h"
#include "script/object.h"

namespace qorse {

class Army;
class FixedArmies;
class Game;
class World;
struct Unit;

// ---- one unit's list ----
Artifact* FindArtifact(const Unit& unit, int32_t unique_id);
// The newest of the type; null when none.
Artifact* FindArtifactOfType(const Unit& unit, int32_t type);
// Unlinks the node (not freed); null when the unit does not carry it.
Artifact* RemoveArtifact(Unit& unit, int32_t unique_id);
void AddArtifact(Unit& unit, Artifact* node);
int DestroyArtifact(Unit& unit, int32_t unique_id);
bool HasScrollOfSpell(const Unit& unit, const ArtifactTypeTable& types, int32_t spell);
// The newest artifact in the left hand (or both) and the newest in the right hand alone.
Artifact* GetLeftHandArtifact(const Unit& unit);
Artifact* GetRightHandArtifact(const Unit& unit);

// ---- the armies' artifact rules ----
// A new artifact of the type at the head of the unit's list, its charges and mana full and
// the next unique id; null for a type not in the table or no memory.
Artifact* CreateArtifact(Game& game, FixedArmies& armies, Unit& unit, int32_t type);
// Runs the procedure for the artifact with the context set to it (restored afterwards); a
// null procedure runs nothing.
void RunArtifactProc(Game& game, FixedArmies& armies, int32_t army_id, int32_t unit, int32_t unique_id,
                     ScriptObject proc);
// Wield 1 wields by the hand rules, 0 unwields; the procedures of the types run. 1 when
// done, 0 when refused or the artifact is not the unit's.
int WieldArtifact(Army& army, int32_t unit, int32_t unique_id, int wield);
bool HasRoomToWield(const Unit& unit, const ArtifactTypeTable& types, const Artifact& artifact);
// Whether the unit of the army (any kind of army) may wield or use the artifact.
int CanWield(Game& game, const Artifact& artifact, int32_t army_id, int32_t unit);
int CanUse(Game& game, const Artifact& artifact, int32_t army_id, int32_t unit, bool check_view);

// The procedure of every wielded artifact of the unit (newest first); at the begin of a
// turn every artifact's mana is refilled first.
enum class ArtifactRun {
    kBeginTurn,
    kEndTurn,
    kStartCombat,
    kEndCombat,
    kAutocalcEnd,
    kAttackMod,
    kDefendMod,
};
void RunUnitArtifactProcs(Army& army, int32_t unit, ArtifactRun run);
void RunArmyArtifactProcs(Army& army, ArtifactRun run);

// ---- moving artifacts ----
// From unit s of army S to unit d of army D: unwielded first (its procedure runs), known
// to the new owner (and the old one when they differ), wielded again when invisible. 0
// when a unit or the artifact is not there.
int MoveArtifact(Game& game, Army& source, int32_t s, Army& destination, int32_t d, int32_t unique_id);
// The same by army ids (0 when either is gone); the second wields it on the new unit by the
// hand rules and tells only the new owner.
int TransferArtifact(Game& game, int32_t source, int32_t s, int32_t destination, int32_t d, int32_t unique_id);
int TransferAndWieldArtifact(Game& game, int32_t source, int32_t s, int32_t destination, int32_t d,
                             int32_t unique_id);
// The first holder in the world's list: an army, or the army held by a city, building or
// terrain sprite under the holder's id. Null (-1 and -1) when no unit carries it.
Artifact* FindArtifactHolder(World& world, int32_t unique_id, int32_t* holder, int32_t* unit);
// Every artifact of the target army becomes known to the spy's owner.
void SpyArmyArtifacts(World& world, const Army& spy, int32_t target);

// ---- spoils ----
int AddSpoil(FixedArmies& armies, const Artifact& artifact);
// Empties the spoils list and names the army that receives the spoils.
void StartSpoilsList(Game& game, int32_t receiver);
// Names the army that received the spoils, keeping the list (the world's id of the army that
// took them on the combat map).
void SetSpoilsArmy(Game& game, int32_t receiver);
// The end of a battle on the combat map, on each computer that fought it: the wielded
// artifacts of every unit there run their end-of-combat procedures, then the artifacts are
// gathered (`GatherArtifactsInCombat`).
void EndCombatArtifacts(Game& game);
// After a battle on the combat map: the first army still in play receives the artifacts of
// every dead or captured army, entered in the spoils list when they came from another
// owner. 0 when no army is in play.
int GatherArtifactsInCombat(Game& game);

}  // namespace qorse
