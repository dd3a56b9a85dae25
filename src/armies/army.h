#pragma once
// The army: the map object that carries up to fifteen units, with its order, its path and
// movement state, prisoner and stealth state and the animation players that draw it. It
// stands on the world map or a tactical map as a sprite of type ARMY, or inside a city,
// building or terrain sprite as its garrison; the Game keeps further fixed records for the
// sides of a battle and its outcome. Everything else names an army by its sprite id.
//
// Ownership: the army owns its units (and through them their extension records and lists),
// its shadow and overlay players, its mount layers and its aura. A shallow copy (`Assign`)
// shares all of these, and exactly one of the two keeps them: the other forgets them with
// `DetachUnits`.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "armies/army_aura.h"
#include "armies/army_path.h"
#include "armies/mount_layers.h"
#include "armies/order.h"
#include "armies/unit.h"
#include "world/sprite.h"

namespace qorse {

class Aura;
class FixedArmies;
class SoundService;
struct UnitGraphicsHost;
class World;
class Map;
class App;
class Game;
struct GameState;
class Interpreter;

// Army flag bits (ARMY_FLAG_BIT_...), in the sprite flag word.
inline constexpr uint32_t kArmyThinking = 0x2;
inline constexpr uint32_t kArmyCantGoAround = 0x4;
inline constexpr uint32_t kArmyPaused = 0x8;
inline constexpr uint32_t kArmyMoving = 0x10;
inline constexpr uint32_t kArmySelected = 0x20;
inline constexpr uint32_t kArmyLongMove = 0x40;
inline constexpr uint32_t kArmyConfused = 0x80;
inline constexpr uint32_t kArmyDeath = 0x100;
inline constexpr uint32_t kArmyShowDetect = 0x200;
inline constexpr uint32_t kArmyRetreated = 0x400;
inline constexpr uint32_t kArmyPrisoner = 0x800;
inline constexpr uint32_t kArmyMovedAsFarAsPossible = 0x1000;
inline constexpr uint32_t kArmyReachedDestination = 0x2000;
inline constexpr uint32_t kArmyStayInRegion = 0x4000;
inline constexpr uint32_t kArmyMergeAtDestination = 0x8000;
inline constexpr uint32_t kArmyEnterCombatAtDestination = 0x10000;
inline constexpr uint32_t kArmyEventAtDestination = 0x20000;
inline constexpr uint32_t kArmyDecisionPending = 0x40000;
inline constexpr uint32_t kArmyMergeEvent = 0x80000;
inline constexpr uint32_t kArmyCommonLocation = 0x100000;
inline constexpr uint32_t kArmyAttackWhenMerged = 0x200000;
inline constexpr uint32_t kArmyFromCity = 0x400000;
inline constexpr uint32_t kArmyBuildingArmy = 0x800000;
inline constexpr uint32_t kArmySpriteArmy = 0x1000000;
inline constexpr uint32_t kArmySpecialAction = 0x2000000;
inline constexpr uint32_t kArmyThroughDoorway = 0x4000000;
inline constexpr uint32_t kArmyCityGate = 0x8000000;
inline constexpr uint32_t kArmyAboardShip = 0x10000000;
inline constexpr uint32_t kArmyMovingStealthily = 0x20000000;
inline constexpr uint32_t kArmyDetectThief = 0x40000000;
inline constexpr uint32_t kArmyInRally = 0x80000000;
inline constexpr uint32_t kArmyOutOfPlay = 0x14000d00;
inline constexpr uint32_t kArmyContainerBits = 0x1c00000;
inline constexpr uint32_t kArmyStealthBits = kArmyMovingStealthily | kArmyDetectThief;

// What a MOVE_ARMY gives the army of its flag word (mask 0x3bc0c8), and what it clears.
inline constexpr uint32_t kArmyMoveTakenOver = kArmyPaused | kArmyLongMove | kArmyConfused | kArmyStayInRegion |
                                              kArmyMergeAtDestination | kArmyEnterCombatAtDestination |
                                              kArmyEventAtDestination | kArmyMergeEvent | kArmyCommonLocation |
                                              kArmyAttackWhenMerged;
inline constexpr uint32_t kArmyMoveCleared = kArmyThinking | kArmyMovedAsFarAsPossible | kArmyDecisionPending;

inline constexpr int kMaxUnits = kMaxUnitsInArmy;
inline constexpr int32_t kArmyWrittenVersion = 111;  // the version of the records this program writes

// Army actions (the numbers also index a unit type's sounds and name its sequences).
inline constexpr int32_t kArmyActionMove = 0;
inline constexpr int32_t kArmyActionRide = 1;
inline constexpr int32_t kArmyActionStand = 2;
inline constexpr int32_t kArmyActionMeleeAttack = 3;
inline constexpr int32_t kArmyActionRangedAttack = 4;
inline constexpr int32_t kArmyActionSubdueAttack = 5;
inline constexpr int32_t kArmyActionGetHit = 7;
inline constexpr int32_t kArmyActionDie = 8;
inline constexpr int32_t kArmyActionCorpse = 9;
inline constexpr int32_t kArmyActionRally = 13;
inline constexpr int32_t kArmyActionBerserk = 14;
// The acknowledgement lists a selected army speaks from.
inline constexpr int32_t kArmyActionSelect = 23;
inline constexpr int32_t kArmyActionMoveAcknowledge = 24;
inline constexpr int32_t kArmyActionAttackAcknowledge = 25;

// Movement classes (the map's location flag bits).
inline constexpr uint32_t kArmyMovesOnLand = 0x40000;

class Army : public Sprite {
public:
    Army();
    explicit Army(int32_t owner);
    ~Army() override;

    // The defaults of a new army; the units and players are left as they are.
    void Init();
    // Destroys the units, the players and the path; no unit remains.
    void Clear();
    // Forgets what the units own (another army owns it now). Bit 0: a squad record's
    // members were handed to separate figures, so the record itself is freed. Bit 1: the
    // players are freed rather than forgotten. -1.
    int32_t DetachUnits(int32_t flags);
    // A shallow copy of every field, the units' records included; the main player is not
    // taken, every other pointer is shared.
    void Assign(const Army& other);
    void CopySpriteBaseFields(const Army& other);

    // ---- units ----
    // Appends a copy, taking over what it owns; its index, -1 when full.
    int32_t AddUnit(const Unit& unit);
    // At the index (past the count: appended), the following units moving up.
    int32_t InsertUnit(const Unit& unit, int32_t index);
    // Takes the unit out, the rest moving down. 1 for an index that names no unit, and
    // without `destroy` (what it owned went elsewhere). With `destroy` it is freed: 0 while
    // units remain; 1 when the army was emptied and has left the map.
    int RemoveUnit(int32_t index, int destroy);
    Unit* UnitAt(int32_t index) {
        return index >= 0 && index < unit_count ? &units[static_cast<size_t>(index)] : nullptr;
    }
    const Unit* UnitAt(int32_t index) const {
        return index >= 0 && index < unit_count ? &units[static_cast<size_t>(index)] : nullptr;
    }
    // The unit drawn for the army, -1 when it has none.
    int32_t CurrentUnit() const { return drawn_unit >= 0 && drawn_unit < unit_count ? drawn_unit : -1; }

    int32_t CountChampions() const;
    int32_t CountShips() const;
    bool HasLeader() const;
    UnitExtension* FirstChampionRecord() const;
    // The unit that stands for the army: its first ship, else its player's leader, else its
    // most experienced champion, else its most experienced unit (the first of equals); 0
    // without units.
    int32_t ChooseDrawnUnit() const;
    bool HasUnits() const { return unit_count > 0; }
    // The least effective maximum movement points of the units; 0 without units.
    int32_t GetSlowestMaxMps() const;
    // The units' artifacts that the player knows of.
    int32_t CountArtifactsSeenBy(int32_t player) const;
    // Ready for a battle or location map: unseen by nobody, stopped, guarding, no stealth,
    // doorway, pause or selection left, its wielded artifacts' start-of-battle procedures
    // run and the marks its units' types do not allow taken off; a side played on this
    // computer by a person gets the group digit of its figure's group.
    void PrepareForBattleMap();
    int32_t GetAverageHealth();
    int32_t SumAiRatings(uint32_t unit_mask);
    int32_t SumBarterValues();
    bool CanCombine() const;
    int32_t GetAttackRecoveryTicks() const;
    int32_t GetHitRecoveryTicks() const;
    bool IsLeadUnitMissile() const;
    int32_t GetLeadMissileRange() const;
    int32_t GetFramesPerGrid() const;
    bool IsGate() const;
    bool IsLeadUnitFrozen() const;
    // The movement classes the units allow (land, water, air; several or none).
    uint32_t MovementMaskOfUnits(uint32_t unit_mask) const;
    void TakeHit();

    // ---- flags and owner ----
    bool IsOutOfPlay() const { return (flags & kArmyOutOfPlay) != 0; }
    bool HasRetreated() const { return (flags & kArmyRetreated) != 0; }
    bool HasPrisonerFlag() const { return (flags & kArmyPrisoner) != 0; }
    bool IsAboardShip() const { return (flags & kArmyAboardShip) != 0; }
    // No valid owner, the local view is the location screen, or the owner takes a side in a
    // battle. An army outside every map has no game to ask and counts as in combat only
    // without an owner.
    int IsInCombat() const;
    bool IsOnStrategicMap() const;
    bool IsOwnedLocally() const;
    bool IsOwnerHuman() const;
    bool IsOwnerControlledHere() const;

    // ---- path requests and MOVE_ARMY ----
    // 0 when another army stands on the location and this army is in combat; 1 otherwise.
    int CanEnterCellAt(int32_t location) const;
    // A private copy of the fields and of the units whose bit is set in the mask, as plain
    // records that own nothing, so that the copy can be kept, reused and freed at will (the
    // path worker reads no list). The copy is in no list and on no chain and has no path.
    void CopyUnitsTo(Army& other, uint32_t mask) const;
    // The unit order (a champion leads the units after it up to the next champion, its
    // group). Each gives 1 when it changed or accepted the order, 0 when refused: two units
    // exchange places; two champions exchange their groups (the units between staying
    // between); a unit that is no champion becomes the last of a champion's group.
    int SwapUnits(int32_t a, int32_t b);
    int SwapChampions(int32_t a, int32_t b);
    int MoveUnitToChampion(int32_t unit, int32_t champion);
    // A unit whose champion record is of its type's class.
    bool IsChampionAt(int32_t index) const;
    // One past the last unit of the champion's group.
    int32_t ChampionGroupEnd(int32_t champion) const;
    // The path in the pool of the army's game, replacing any it had; false without a pool or
    // room (the army then has none).
    bool SetPath(std::span<const uint8_t> steps);
    void ReleasePath();
    // Lets go of the path without freeing it (a copy whose original keeps it).
    void ForgetPath() {
        path_position = -1;
        path_pool_ = nullptr;
    }
    std::vector<uint8_t> PathSteps() const;

    // ---- script access by data id (army_data.cpp) ----
    // The workers of the get/set operators and of SET_ARMY_DATA and SET_UNIT_DATA: each
    // takes the army or none; a get pushes its value (integer 0 after an error), a set pops
    // the value the caller pushed, whatever it reports.
    static void GetData(Interpreter& in, Army* army, int32_t data_id);
    static void SetData(Interpreter& in, Army* army, int32_t data_id);
    static void GetUnitData(Interpreter& in, Army* army, int32_t unit, int32_t data_id);
    static void SetUnitData(Interpreter& in, Army* army, int32_t unit, int32_t data_id);
    // The drawn unit's own name, else its type's name; "" without a drawn unit.
    std::string GetChampionName(Interpreter* in) const;
    // Into the drawn unit's name field (31 characters kept); 0 without a drawn unit.
    int SetChampionName(std::string_view name);

    // ---- merging, splitting and unit order (army_merge.cpp) ----
    // -1 when the two may merge, else the first refusal code 0..10 in the fixed test order.
    int32_t GetMergeBlocker(const Army* other) const;
    bool CanMergeWith(const Army* other) const { return GetMergeBlocker(other) < 0; }
    // This army's units go into the other, which is then arranged; this army leaves the map
    // (it is freed at the next fixed point). 0, and nothing changed, when refused.
    int MergeInto(Army& other);
    // The same for an army that joins a container's garrison.
    int JoinInto(Army& other);
    // Keeps the units whose bit is set; the others go to a new army on the same cell. 0
    // (new id -1) when the mask keeps every unit or none, or no army can be added.
    int Split(uint32_t keep_mask, int32_t* new_id);
    // Champions, other units and ships into the three groups of five, the rest after them;
    // the units renumbered in that order. An index map's entries of the key follow their
    // unit to its new index.
    struct IndexMapEntry {
        int32_t value = 0;
        int32_t unit = -1;
        int32_t key = 0;
    };
    void ArrangeUnits(std::span<IndexMapEntry> index_map = {}, int32_t key = 0);
    // Spreads the points one at a time, round-robin, over the wounded units of the mask
    // until they are used up or no unit of the mask is wounded.
    void RestoreHealth(int32_t points, uint32_t mask);
    // The infection pass: each infecting modifier may spread to the army's other units and
    // to the healthy figures of its squad, as the scripts' infection procedure decides.
    void SpreadInfection();
    // Whether one more unit of the type may join; `is_ship` tells whether the type is a ship.
    bool CanAcceptUnitType(int32_t unit_type, bool* is_ship = nullptr) const;
    // The first champion takes the other units' artifacts (each unit's up to its first
    // invisible one).
    void GatherArtifactsOnChampion();
    // Every artifact that is not invisible goes to the other army's first champion (unit 0
    // without one); with `spoils` each is also entered in the spoils list.
    void GiveArtifactsTo(Army& other, bool spoils);
    // The artifact and its unit (units in index order); null and -1 when absent.
    Artifact* FindArtifact(int32_t unique_id, int32_t* unit) const;
    int32_t FindChampionForBuilding(int32_t building_type, bool put_first);

    // ---- containers, teleporting and splitting (army_containers.cpp) ----
    // Stops, falls silent, leaves its cell's chain, loses its followers and empties its slot
    // of the sprite list, without being freed (its container or its caller keeps it).
    void RemoveFromMap();
    // The army goes into the city, building or terrain sprite, or joins the army held there:
    // 1 when it did. Without `forced` a container of another active player refuses a
    // person's army (the ally warning runs for the local player's).
    int EnterContainer(Sprite& container, bool forced);
    // Out of the container that holds the army's id onto the free cell behind it (or onto
    // the cell given), with a new id: 1, or 0 when no container holds it.
    int LeaveContainer(int32_t cell = -1);
    // The army goes back into the container of the id as its garrison (the container holds
    // none); 1 when it did.
    int ReturnInto(int32_t container_id);
    // Whether the units of the mask may take the first step of the path together: with ships
    // a part of the army may leave the others for water or land only where its units can
    // go there.
    bool CanMoveUnitsTo(uint32_t mask, std::span<const uint8_t> steps) const;
    // To the cell, into an own container with room there; nonzero when it moved.
    int TeleportTo(int32_t cell);
    // The units of the mask go to a new army of the player beside this one; 0 for a mask
    // of every unit or none.
    int SplitToPlayer(uint32_t mask, int32_t player);

    // ---- prisoners (army_prisoners.cpp) ----
    // The army becomes the prisoner of the escort (its owner's, its visible artifacts given
    // to it); none gives it back to its owner.
    void BecomePrisonerOf(Army* escort);
    void RestoreFromPrisoner();
    // On the escort: its prisoner goes free and stops.
    void FreePrisoner();
    // The other prisoner army's units join this one up to three units; the rest are freed.
    void TakePrisonerUnits(Army& other);
    // The links checked lazily: a link to an army that is gone is cleared.
    bool IsPrisonerArmy();
    bool HasPrisonerArmy();
    bool MaskCoversAllUnits(uint32_t mask) const;
    void PrisonerTurnStart();
    // Outside combat: the prisoner's units may escape; else a leader is executed or the
    // former owner's attitude pays for the turn (each by a message).
    void CheckPrisonerEscape();
    // On the escort: its prisoner is knocked out for two turns.
    void KnockOutPrisoner();

    // ---- removing and dismissing units (army_units.cpp) ----
    // Removes the units whose bit (of the indexes at the start) is set; an army emptied so
    // leaves the map and the walk ends. A fixed record that only shares its units with an
    // army lets go of them instead of freeing them. 1.
    int RemoveUnits(uint32_t mask);
    // Sends the unit home: 1, or 0 for an index that names no unit.
    int DismissUnit(int32_t index);
    bool FindArtifactRecipient(int32_t skip, int32_t* army_id, int32_t* unit) const;
    bool FindArtifactRecipientElsewhere(int32_t* army_id, int32_t* unit) const;
    int TransformToUniqueUnit(int32_t unit_type);
    // The army's id as the lookups give it: the fixed ids for the fixed records.
    int32_t ScriptId() const;

    // ---- movement along the path (army_movement.cpp) ----
    // Cells and classes. The neighbour in the direction when the map admits the army's
    // classes there and it may enter it; else the location itself.
    int32_t StepTarget(int32_t from, int32_t direction) const;
    bool CanStep(int32_t from, int32_t direction) const;
    // Some neighbour reachable by a step costs no more than the points left.
    bool CanMoveAtAll();
    // The least points over the units that carry the army (the air and water units when it
    // has a ship, else all); 0 without units. Spending takes from the same units; a negative
    // amount gives points back.
    int32_t GetMovePointsLeft() const;
    void SpendMovePoints(int32_t amount);
    // What entering the location costs: the map's cost for the army, adjusted for a prisoner
    // in tow and stealthy movement.
    int32_t StepCost(int32_t at);
    int32_t AdjustMoveCost(int32_t cost) const;
    // 0 on the world map; under the tactical rules the largest delay of the units that carry
    // the army on the location's terrain.
    int32_t GetTerrainDelay(int32_t at) const;
    // Ticks of a step between two cells: frames per grid times their 3-D distance.
    int32_t GetStepTicks(int32_t from, int32_t to) const;
    int32_t GetMoveSpeedPercent() const;
    // A path request (FIND_MOVE) to the target; 1 when it was posted or is awaited, 0 when
    // refused.
    // A computer player's move onto a place, or of an army, that its scripts keep out of is
    // reported as a script error; the move goes on.
    void CheckLeaveAlone(Game& game, int32_t target);
    int RequestMove(int32_t target, uint32_t move_flags, uint32_t unit_mask, int32_t to_army, int32_t event,
                    uint32_t mode);
    // One tick of path following; 0 only when the army has no path.
    int AdvanceAlongPath();
    // The next cell on the world map: 0 free, 1 wait (an own army passes), 2 blocked, 3
    // blocked at the destination.
    int ClassifyNextCell(int32_t at);
    bool IsMovingAlongPath() const { return (flags & kArmyMoving) && path_position >= 0; }
    // One cell in the facing direction; `cost` is what was spent for it, given back when the
    // step is not taken.
    void StepToNextCell(int32_t cost);
    // A prisoner's step after its escort stepped off the cell: one step toward that cell,
    // in step with the escort (not on a tactical map, where it stays). 1 when it followed.
    int FollowEscort(int32_t escort_was_at);
    // Ends the move: no destination army or event, no path, standing at its location.
    void Stop(bool force = false);
    // Only the bookkeeping of Stop and the path.
    void ClearDestination();
    // The facing of every layer and of the army; in the first half of a tactical step the
    // step restarts. (The sprite's own SetFacing turns only the main animation.)
    int SetArmyFacing(int32_t direction);
    void TurnToward(int32_t direction);
    // The direction of the path's next step, 8 for none.
    int32_t PeekPathStep() const;

    // ---- tick and turn (army_tick.cpp) ----
    int Tick(int32_t arg) override;
    int EndTurn() override;
    // The upkeep of the units as per-turn changes; false when no unit contributes.
    int GetResourceDelta(std::array<int32_t, 5>* delta) override;
    // The turn start of the owner: healing, movement points, upkeep, the pause, the hooks.
    int BeginTurn();
    void TickDying();
    // The altitude floor, ceiling and climb of an army with an air unit.
    void PlanFlightAltitude();
    float LowestFlightAltitude() const;

    // ---- sprite operations ----
    // Hit tests, drawing, the screen position, the graphics, the tick, the tactical-map
    // reading, the resource delta and the end of turn keep the sprite's own behaviour until
    // the army's drawing, its tick and turn, its deployment and the container rules come.
    int Save(RecordWriter& out) override;
    // Reads the record (`LoadRecord`); where the army goes afterwards is the army kind's
    // placing of it.
    int Load(RecordReader& in) override;
    int LoadRecord(RecordReader& in, int32_t version);

    // ---- tactical deployment (army_deploy.cpp) ----
    // Slot 10: reads the record and puts one figure army per unit (per member of a squad)
    // onto the tactical map in the layout of the battle: by the siege origins on a siege
    // map, in the naval layout when the army has a ship, else by its unit groups. The
    // vessel itself keeps nothing and is freed by the list. 1.
    int LoadOntoTacticalMap(RecordReader& in) override;
    void DeployInGroups();
    void DeployNaval();
    void DeploySiege();
    // The origin (column, row) of the grouped and naval layouts for a facing.
    static void DeploymentOrigin(int32_t facing, int32_t* x, int32_t* y);
    // The siege origin, which also gives the facing the army takes: by the army's own facing
    // for the attacking side's owner, else by the attacking army's facing.
    static void SiegeDeploymentOrigin(bool attacking_owner, int32_t facing, int32_t* new_facing, int32_t* x,
                                      int32_t* y);
    // The free cells of a figure: near the location for the army's classes, in waters big
    // enough, or open around it; each the location itself when none exists.
    int32_t FindFreeCellNear(int32_t at) const;
    int32_t FindFreeCellInWaters(int32_t at, bool land, int32_t minimum_size) const;
    int32_t FindOpenCellAround(int32_t at) const;

    // ---- actions (army_action.cpp) ----
    // The action machine: the action recorded, the strike timing of attacks (a shot's at
    // its launch frame), the recovery of a hit, death with its corpse and the music's mood,
    // the action's sound, and the sequence restarted. Refused on a frozen or dead army, and
    // for DEFEND without a defend sequence.
    void StartAction(int32_t new_action);
    // The sprite's sequence for the action set directly (the walking and drawing code): a
    // walk's sound loops while the walk is seen; STAND also starts the STAND action. The
    // sequence's end flag, 0 without an animation.
    int SetKelAction(int32_t new_action);
    // The drawn unit's acknowledgement for SELECT, MOVE_ACKNOWLEDGE or ATTACK_ACKNOWLEDGE,
    // spoken in place of the last one.
    void PlayAcknowledgeSound(int32_t list_action);
    // The death of the drawn unit that leads its owner: the battle's side that lost its
    // leader, or the game's mark outside a battle.
    void MarkLeaderDeath();
    // A dead figure's switch to the death graphics of its unit type (by index).
    void TakeDeathGraphics(int32_t type_index);
    // Back from death: the death flag cleared, every unit at 1 hit point at least, a
    // revived leader no longer lost to its battle side, STAND pending (a dead army's DIE
    // refuses the direct request).
    void Revive();
    // A walking or riding army starts STAND; any other action is left alone.
    void StandStill();
    int32_t GetOwner() override { return owner; }
    int32_t GetSightRadius() override;

    // ---- where the army belongs ----
    // The armies part of the army's game: the one it was given, or the one of the game whose
    // map lists it; null when neither.
    FixedArmies* Home() const;
    void SetHome(FixedArmies* home) { home_ = home; }
    // The game of an army in no list (a garrison): its armies part becomes the home.
    void Adopt(Game* game);
    // Adopted by the game of another army (a copy judged in its place).
    void AdoptGameOf(const Army& other);
    Game* GetGame() const;
    // The world the army's lookups go to: the one whose map lists it, or the world of the
    // game it was adopted by; null when neither.
    World* GetWorld() const;
    // What the army's game keeps for the subsystems under it (null when there is no game),
    // and the runtime the game runs in (null for a game on its own).
    GameState* GetState() const;
    App* GetApp() const;
    const UnitTypeTable* Types() const;
    // What the unit rules read of this army's game (the version given for reading).
    UnitContext MakeUnitContext(int32_t version) const;

    // Fields after the sprite base, in the record's order.
    int32_t facing = 4;
    int32_t owner = -1;
    int32_t unit_count = 0;
    int32_t drawn_unit = 0;
    uint32_t movement_classes = kArmyMovesOnLand;
    int32_t attack_countdown = 0;
    int32_t turn_steps = 0;
    int32_t cast_countdown = 0;
    int32_t recovery_countdown = 0;
    Order order;
    std::array<uint8_t, 4> pending_order{};
    std::array<Unit, kMaxUnits> units{};
    int32_t path_position = -1;
    int32_t step_progress = 0;
    int32_t step_length = 0;
    int32_t action = kArmyActionStand;
    int32_t destination = 0;
    int32_t destination_army = -1;
    int32_t destination_event = -1;  // the computer player's order to report at the destination
    int32_t blocked_move_retries = 0;
    MountLayers mount_layers;
    ArmyAura aura;
    SpriteAnimation* shadow = nullptr;
    int32_t shadow_offset = 0;
    int32_t shadow_screen_row = 0;
    SpriteAnimation* overlay = nullptr;
    float altitude_floor = 1.5f;
    float altitude_ceiling = 1.5f;
    float climb_per_step = 0;
    float altitude = 1.5f;
    uint8_t combat_slot = 255;
    int32_t escort = -1;
    int32_t prisoner = -1;
    int32_t owner_before_capture = -1;
    int32_t knockout_turns = 0;
    int32_t turns_held = 0;
    int32_t knockouts = 0;
    uint8_t prisoner_turn_mark = 0;
    uint32_t hidden_from = 0;
    uint8_t detected_in_combat = 0;
    int32_t stealth_ticks = 0;
    uint8_t group_digit = 255;

    // ---- drawing (army_draw.cpp) ----
    // The drawn unit's animation with its shadow and overlay, placed by the army's cell (and
    // its step towards it), hit only where it is drawn. `Draw` ignores the light it is given:
    // the draw mode decides.
    bool HitTestPixel(int32_t x, int32_t y) override;
    bool HitTestRect(int32_t x, int32_t y) override;
    bool IntersectsRect(const ScreenRect& rect) override;
    int Draw(int32_t x, int32_t y, int32_t light) override;
    int UpdateScreenPosition() override;
    int UpdateGraphics() override { return SetAnim(-1); }
    void RefreshKel(const Kel* kel) override;
    void InvalidateRect(DirtyRectSink* list) override;
    int GetBounds(ScreenRect* rect) override;
    // The graphics of the drawn unit (a non-negative index chooses it); 0 when the drawn
    // unit has no type.
    int SetAnim(int32_t drawn);
    // The kel of the pool handle on the shadow or overlay player (made when missing); a
    // handle without a kel deletes the player. 1 when attached.
    int SetShadowKel(int32_t handle);
    int SetOverlayKel(int32_t handle);
    // With mount layers present the shadow plays the mount's action.
    void SetShadowAction(int32_t action);
    // The shadow's and the mount layers' sequences for the army's action.
    void SetLayersAction(int32_t action);
    // 0 not drawn, 2 drawn normally, 3 drawn as a visible stealthy army.
    int GetDrawMode();
    // The owner's flag over the army drawn at the screen point.
    void DrawBanner(int32_t x, int32_t y);
    // The owner's indicator aura when this figure shows it (in a battle, by the display
    // options), put on the figure's frame; null otherwise.
    Aura* OwnerAura();
    void DrawOwnerAuraLayer(Aura& owners, size_t layer, int32_t x, int32_t y);
    // The scripts' indicator images over a thinking, confused, stealthy or thief-detecting
    // army drawn at the screen point.
    void DrawIndicators(int32_t x, int32_t y);
    // A battle figure's health bar (the owner's big or small one, as the display options
    // choose) showing its average health, and beside it the local player's group digit.
    void DrawHealthBar(int32_t x, int32_t y);
    // Whether the display-option group (0 health bar .. 4 player halo) shows for this army.
    bool ShowsOptionGroup(int group) const;

    // ---- the aura (army_aura.cpp) ----
    // The aura takes the type (any type the table lacks clears it) with the owner data, no
    // sound; a frame of 0 or more is shown.
    void SetAura(int32_t type, int32_t owner_data, int32_t frame);
    // One-shot: the aura plays once and then asks for the standing one; otherwise the
    // standing aura is chosen again at once.
    void ShowAura(bool one_shot);
    // The standing aura: the one the drawn unit's modifiers ask for, with its sound.
    void UpdateAura();
    // The aura of a cast under way, anchored for the major (0) or minor (1) casting action.
    void SetCastingAura(int32_t aura_action);
    // Where the army's aura finds its types, kels and sound; `graphics_host` is filled for it.
    AuraHost AuraHostOf(UnitGraphicsHost* graphics_host) const;
    SoundService* Sound() const;

    // ---- formation figures (army_followers.cpp) ----
    // On the world map the further units walk beside the army as followers: missing ones
    // are made, surplus ones freed, and each is given its unit and its place in the
    // formation. Only when the army's units, place or facing changed since the last time;
    // the army's tick runs it, on every computer alike.
    void UpdateFollowers();
    bool FollowersOutOfDate() const;

private:
    void ReleasePlayers();
    void ForgetPlayers();

    // What the followers were last made for (not saved: a loaded army makes them again,
    // finding the loaded ones).
    struct FollowerKey {
        int32_t id = -1;
        int32_t location = -1;
        int32_t facing = -1;
        int32_t drawn = -1;
        int32_t count = -1;
        std::array<int32_t, kMaxUnits> types{};
        bool operator==(const FollowerKey&) const = default;
    };
    FollowerKey CurrentFollowerKey() const;
    FollowerKey follower_key_;

    FixedArmies* home_ = nullptr;
    Game* game_ = nullptr;  // for an army in no list
    ArmyPath* path_pool_ = nullptr;  // the pool `path_position` indexes
};

// `Army::BuildUnitGroups` with `UnitIndex2GroupPosition`: the group (0..2) and place (0..3,
// a ship reporting 3) of each unit in the generic group layout.
struct UnitGroupPlace {
    int32_t group = 2;
    int32_t place = 3;
};
std::array<UnitGroupPlace, kMaxUnits> BuildUnitGroups(const Army& army);

// `Game::DeleteArmy`: the map army of the id stops, loses its followers and leaves the map;
// 1, or 0 when there is none.
int DeleteArmy(Game& game, int32_t id);
int DeleteArmy(World& world, int32_t id);
// `Game::ChangeArmyOwner`: a leader loses the mark, a selected army leaves the local
// selection, and the owner changes. 1.
int ChangeArmyOwner(Game& game, Army& army, int32_t new_owner);
// `Game::CheckStepInto`, before every step: nonzero when the step onto the destination must
// not be made (the army merged with an own army there, or stops in front of what stands
// there, with a decision pending where it may raise one).
int CheckStepInto(Army& army, Map& map, int32_t next);
// `Game::ResolveArmyArrival` and `Game::HasPendingArmyDecision` (army_arrival.cpp).
void ResolveArmyArrival(Game& game);
bool HasPendingArmyDecision(Game& game);
// An army with a path that is neither paused nor moved as far as it can.
bool AnyArmyUnderWay(Game& game);
// `Game::ResolveArmyStacks`, after every army's turn end: an army that shares its cell
// merges with an own army there or enters the container there; one that cannot steps
// aside onto the next cell of its way, or the nearest free cell.
void ResolveArmyStacks(Game& game);
// No army of the player on the map is in play (alive, not through a doorway) and no gate.
bool PlayerHasNoArmies(Game& game, int32_t player);
bool PlayerHasArmyThroughDoorway(Game& game, int32_t player);
// The cell at the mean column and mean row (integer division) of the player's armies in play
// on the map, only those of the combat slot when it is not -1; -1 when there are none.
int32_t GetPlayerArmiesCenter(Game& game, int32_t player, int32_t slot);

}  // namespace qorse
