#pragma once
// The orders a click in an order mode gives the seat's selected armies on the army or the
// place it names. None applies anything itself: each stores the army's pending order (or
// posts it), which every computer applies at the same tick.

#include <cstdint>

#include "app/app.h"

namespace qorse::selection {

// Each gives its order to every army sprite of the selection's player in the thirty slots
// and answers how many took it. An own target takes no attack: a plain click on it selects
// it instead (`AttackTarget`); a city gate is not attacked by the special attacks.
int AttackTarget(App& app, Selection& s, int32_t target);
int MeleeAttackTarget(App& app, Selection& s, int32_t target);
int SubdueTarget(App& app, Selection& s, int32_t target);
int AimedAttackTarget(App& app, Selection& s, int32_t target);
int BerserkTarget(App& app, Selection& s, int32_t target);
int AllOutAttackTarget(App& app, Selection& s, int32_t target);
int GroupSubdueTarget(App& app, Selection& s, int32_t target);
int GroupMissileTarget(App& app, Selection& s, int32_t target);
// Breath and webs may be aimed at anyone's army.
int CastBreathAt(App& app, Selection& s, int32_t target);
int SpitWebAt(App& app, Selection& s, int32_t target);
// The clicked own army parries; the others defend it.
int DefendArmy(App& app, Selection& s, int32_t friend_id);
int GuardLocation(App& app, Selection& s, int32_t location);
int MoveToCell(App& app, Selection& s, int32_t location);

// The first slot's army of the selection's player within ten cells of the location (the army
// inside a special building, named by the building's id) flies there through its building's
// action; with `act` false only the answer, for the pointer. 1 when an army is in range.
int TeleportTo(App& app, Selection& s, int32_t location, bool act);
// The first slot's army of the player other than the clicked own army, within three cells of
// it, sends its artifacts to it; with `act` false only the answer. 1 when one is in range.
int TeleportArtifactsTo(App& app, Selection& s, int32_t clicked_army, bool act);

// The selection's army whose first unit is the thief champion of the highest level (above
// 0; the earlier slot on a tie); -1 when none.
int32_t BestThiefArmy(App& app, const Selection& s);

}  // namespace qorse::selection
