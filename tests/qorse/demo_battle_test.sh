#!/usr/bin/env bash
# The demo's battle, run headless from the demo's archives after the scenario and its armies:
# an army of each player meets the other's, the battle is resolved automatically by the
# script's rules, and the outcome it prints is the one those rules give.
#   demo_battle_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2
d="$work/demo"; mkdir -p "$d"
cp "$build"/*.pkx "$d"/
printf '10 dict begin\n/mapnowalk true def\n/armiesnomarch true def\n"map.gs" run\n"scenario.gs" run\n"armies.gs" run\n"battle.gs" run\nend\nexitapp\n' > "$d/battle_demo.gs"
run_game "$d" "/* /s=battle_demo.gs"
[[ $status -eq 0 ]] || fail "exit status $status (debug output in $d/debug.txt)"
out=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP")
# The attacker's first unit falls, its other two stand; the defender's first falls and its
# second is taken prisoner; the winning army on the world map holds the two survivors.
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
2'
[[ "$out" == *"$want" ]] || fail "script output was [$out], expected it to end in [$want]"
echo "demo_battle_test: the battle was resolved and its outcome applied"
