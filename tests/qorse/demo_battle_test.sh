#!/usr/bin/env bash
# The demo's battles, run headless from the demo's archives after the scenario and its armies:
# an army of each player meets the other's and the battle is resolved automatically by the
# script's rules; then two other armies meet and fight on the combat map with the orders the
# script gives, and the world map comes back with the winner standing and the loser gone; last,
# an army of the second player, which the computer plays with the demo's battle plays, is
# attacked by the first player's army, whose player gives no orders, and the computer wins.
# The outcomes printed are the ones those rules give.
#   demo_battle_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo battle_demo.gs '10 dict begin\n/mapnowalk true def\n/armiesnomarch true def\n"map.gs" run\n"scenario.gs" run\n"armies.gs" run\n"battle.gs" run\n"tactical.gs" run\n"tactics.gs" run\n"aibattle.gs" run\nend\nexitapp\n'
# The attacker's first unit falls, its other two stand; the defender's first falls and its
# second is taken prisoner; the winning army on the world map holds the two survivors. On the
# combat map the attacker's three figures strike harder than the defender's two: all three
# stand, both of the defender's fall, and the attacker's army is back on its cell with its
# three units while the defender's is gone. The computer's six figures beat the three that
# only stand their ground, and five of its units come back.
want='"The armies meet"
"A battle was resolved automatically"
"The winner is player"
0
"Units of the attacker that survived, died; of the defender that died, were captured:"
2
1
1
1
"On the world map the winning army has units:"
2
"The armies meet again"
"The battle is fought on the combat map"
"Figures of the attacker, of the defender:"
3
2
"A battle was fought on the combat map"
"The winner is player"
0
"Units of the attacker that survived, died; of the defender that died:"
3
0
2
"On the world map the attacking army stands at, with units:"
34
40
3
"The defending army is"
"gone"
"The army the computer plays is attacked"
"A battle was fought by the computer"
"The winner is player"
1
"The army the computer plays stands with units:"
4'
[[ "$out" == *"$want" ]] || fail "script output was [$out], expected it to end in [$want]"
echo "demo_battle_test: the three battles were fought and their outcomes applied"
