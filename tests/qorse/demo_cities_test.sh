#!/usr/bin/env bash
# The demo's cities, run headless from the demo's archives after the scenario and its armies:
# each player's capitol stands with the barracks it raised, each barracks trains a unit of
# its owner, each capitol yields nine gold a turn (its nine buildings at level 1), and the
# start of the second player's turn adds its capitol's and barracks' yield, less its seven
# units' upkeep, to its gold.
#   demo_cities_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo cities_demo.gs '10 dict begin\n/mapnowalk true def\n/armiesnomarch true def\n"map.gs" run\n"scenario.gs" run\n"armies.gs" run\nend\n"cities.gs" run\nexitapp\n'
got=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | sed -n '/^"Springhold"$/,$p')
want='"Springhold"
0
1
"It has a barracks"
"Barrowmere"
1
1
"It has a barracks"
"A unit is trained"
0
"A unit is trained"
1
"Springhold"
9
"Barrowmere"
9
"Gold before the turn:"
7
7
"The turn of player"
1
"Gold:"
7
10'
[[ "$got" == "$want" ]] || fail "the cities printed [$got], expected [$want] (all output in $d/tmp/QORGSOUT.TMP)"
echo "demo_cities_test: the cities produce and train"
