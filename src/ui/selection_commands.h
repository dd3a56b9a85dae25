#pragma once
// What a seat's selected armies are told to do: a map click moves them (on the campaign map
// as one FIND_MOVE request per army, which every computer runs at the same tick; a request
// that repeats the last one within five seconds is not sent again), paused moves are
// released by UNPAUSE messages, and the combat group keys assign and recall groups.

#include <cstdint>
#include <span>

#include "app/app.h"

namespace qorse {

struct OperatorEntry;
enum class SpellKind;

namespace selection {

// Moves every army of the seat's player to the place under the screen point (map column and
// row when `cells`); `aim` aims at the army under the point, `at_once` starts the move
// instead of planning it paused. 1 when some army was commanded.
int MoveTo(App& app, Selection& s, int32_t x, int32_t y, int aim, int at_once, int cells);
// 1 when the request repeats the seat's last one (Selection::last_move) within 5000 ms.
int IsRepeatedMoveRequest(const Selection& s, const PathRequestHead& request, uint32_t now);
int UnpauseCurrentArmy(App& app, Selection& s);
int UnpauseArmy(App& app, int32_t army);
int UnpauseAllArmies(App& app, Selection& s);
// Keys 1000..1009 assign, 2000..2009 select and centre, 3000..3009 add, 4000..4009 select;
// only on the combat screen. 1 for a handled key.
int HandleCombatGroupKey(App& app, Selection& s, int32_t key);

// The spell commands on the seat's current army of its own player: the artifact in the left
// or right hand of its selected unit is used when the unit may use it here; the wizard's
// current spell of the kind starts its targeting. 1 when the targeting started.
int UseLeftArtifact(App& app, Selection& s);
int UseRightArtifact(App& app, Selection& s);
int CastChampionSpell(App& app, Selection& s, SpellKind kind);
// By ORDER_ code (the two artifact uses and the four spell casts); 0 for another code.
int RunSpellCommand(App& app, Selection& s, int32_t code);

}  // namespace selection

std::span<const OperatorEntry> SelectionCommandOperators();

}  // namespace qorse
