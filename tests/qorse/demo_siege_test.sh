#!/usr/bin/env bash
# The demo's siege, run headless from the demo's archives after the scenario, its armies, its
# cities and the battle on the combat map: the first player's army besieges the second
# player's capitol, whose walls, ladders and gate are built on the combat map and whose
# defenders stand on the wall walk; the ram breaks the gate, the champion shows its aura, an
# archer flees and leaves the battle, and the besiegers win.
#   demo_siege_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo siege_demo.gs '10 dict begin\n/mapnowalk true def\n/armiesnomarch true def\n"map.gs" run\n"scenario.gs" run\n"armies.gs" run\n"cities.gs" run\n"tactical.gs" run\n"siege.gs" run\nend\nexitapp\n'
# The keep of level 3 gives walls of the second grade with a gate at the middle of the front
# wall; the two crossbowmen guard the gate from the wall walk; the ram breaks the gate, the
# runner leaves the battle and the besiegers win.
want='"The city and its garrison:"
"Barrowmere"
4
"The besiegers:"
6
"Champions among them:"
1
"The city is besieged"
"The siege is fought on the combat map"
"The city'"'"'s wall level:"
2
"The gate stands at:"
24
28
4
"The gate is closed:"
-1
"Figures of the besiegers, of the defenders:"
6
4
"Defenders on the wall walk:"
2
"The siege is over"
"The gate was broken:"
-1
"The archer left the battle:"
-1
"The winner is player"
0'
[[ "$out" == *"$want" ]] || fail "script output was [$out], expected it to end in [$want]"
echo "demo_siege_test: the city was besieged, its gate broken and the besiegers won"
