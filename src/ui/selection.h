#pragma once
// The selection rules of a player seat: picking map objects into its thirty slots, widening
// a pick to a whole unit or a champion's band, cycling through the player's armies and
// cities, switching the local seat, the highlight marks and following moving armies. Every
// slot holds a sprite id and every query looks the sprite up again, so that nothing here
// outlives the object it names.

#include <cstdint>
#include <span>

#include "app/app.h"

namespace qorse {

class Army;
struct OperatorEntry;

inline constexpr int32_t kHighlightSelf = 0;
inline constexpr int32_t kHighlightOther = 1;
inline constexpr int32_t kHighlightInvalid = 2;

// The selected mark of a city, building or terrain sprite (sprite flag bit 1).
inline constexpr uint32_t kSpriteSelectedMark = 0x2;

// The user procedure slots these rules run.
inline constexpr int kProcSelectArmy = 1;
inline constexpr int kProcSelectBuilding = 2;
inline constexpr int kProcSelectDungeon = 3;
inline constexpr int kProcSelectCity = 5;
inline constexpr int kProcArmyReplaced = 6;
inline constexpr int kProcSelectVillage = 7;
inline constexpr int kProcAttack = 21;

// Bit 0x100 of `SelectArmy`'s flags: a click on an own army in the attack mode.
inline constexpr int32_t kSelectFromAttackMode = 0x100;

class SelectionRules final : public SelectionRulesService {
public:
    int SelectArmy(App& app, Selection& s, int32_t id, int32_t flags) override;
    int AddArmy(App& app, Selection& s, int32_t id) override;
    void SelectArmyList(App& app, Selection& s, const int32_t* ids, int32_t n) override;
    void AddSameGroupArmies(App& app, Selection& s) override;
    int ReplaceArmy(App& app, Selection& s, int32_t old_id, int32_t new_id) override;
    void Clear(App& app, Selection& s) override;
    int SelectSprite(App& app, Selection& s, int32_t id) override;
    int SetCurrentSelection(App& app, int32_t index) override;
    int RunSpellCommand(App& app, Selection& s, int32_t code) override;
};

namespace selection {

// ---- queries ----
// The army of the first slot that holds one; a dead army of a battle loses its slot on the
// way. Null when none.
Army* CurrentArmy(App& app, Selection& s);
int32_t CurrentArmyId(App& app, Selection& s);
int32_t CurrentUnitBits(App& app, const Selection& s);
int32_t CurrentCityId(App& app, const Selection& s);
int32_t CurrentBuildingId(App& app, const Selection& s);
// The first slot whose sprite exists at all.
int32_t FirstSpriteId(App& app, const Selection& s);
// The one unit picked when exactly one army is: 0 for an army of one unit, else the index of
// the only set bit among its units; -1 otherwise.
int32_t GetSingleSelectedUnit(App& app, const Selection& s);
int32_t CountOwnArmies(App& app, const Selection& s);
int SpansSeveralUnits(App& app, const Selection& s);
// The army that speaks for the selection, judged by the local seat's player.
Army* GetPrimaryArmy(App& app, const Selection& s);
int CanCurrentSelectionMove(App& app, Selection& s);
int32_t HighlightColorOf(App& app, Selection& s, int32_t id);
// The location a screen point names: the top sprite's (a follower's army's), else the
// terrain's under it.
int32_t TargetLocationAt(App& app, int32_t x, int32_t y);
// The army a sprite id stands for: an army sprite's, or the army a follower follows.
Army* ArmyUnder(App& app, int32_t sprite_id, int32_t* army_id);
// Any kind of army an id may name: on the map, held by a place, or a battle's fixed army;
// nullptr for -1 and for an id that names none.
Army* AnyArmy(App& app, int32_t id);

// ---- changing the selection ----
int SelectSprite(App& app, Selection& s, int32_t id);
int SelectCity(App& app, Selection& s, int32_t id);
int SelectBuilding(App& app, Selection& s, int32_t id);
int SelectTerrainSprite(App& app, Selection& s, int32_t id);
int SetUnitBits(App& app, Selection& s, int32_t bits);
void SetHighlight(App& app, Selection& s, bool on);
void SelectCombatUnits(App& app, Selection& s, uint32_t bits);
int ReselectCurrentArmy(App& app, Selection& s);

// ---- cycling (direction +1 next, -1 previous) ----
int NextArmy(App& app, Selection& s, int direction);
int NextArmyWithMoves(App& app, Selection& s, int direction);
int NextCity(App& app, Selection& s, int direction);

// ---- seats, centring ----
int SetCurrentSelection(App& app, int32_t index);
void CenterOnMovingArmy(App& app, Selection& s, Army& army);
int AttackWithCurrentArmy(App& app, Selection& s, int32_t target);
// The army speaks acknowledgement `n` (23 select, 24 move, 25 attack) of its drawn unit type.
void PlayAcknowledgeSound(App& app, Army& army, int32_t n);
// Runs a user procedure slot when it holds a procedure (no arguments, unchecked).
void RunUserProc(App& app, int slot);

}  // namespace selection

std::span<const OperatorEntry> SelectionOperators();

}  // namespace qorse
