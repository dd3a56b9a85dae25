#!/usr/bin/env bash
# The demo's magic, run headless from the demo's archives after the scenario and its armies:
# the sage, selected, starts its thunderbolt's targeting and the band picked as its target is
# struck by the bolt and wounded; the sage uses its staff, whose ward lies on the cell picked
# for the three turns of its player that it lasts and is gone after them; two bowmen fight two spearmen on
# the combat map and their arrows fly to the spearmen as missiles and hit them.
#   demo_magic_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo magic_demo.gs '10 dict begin\n/mapnowalk true def\n/armiesnomarch true def\n"map.gs" run\n"scenario.gs" run\n"armies.gs" run\n"magic.gs" run\nend\nexitapp\n'
out=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | sed -n '/The sage is selected/,$p')
# The band's first spearman loses the bolt's four hit points; the ward's turn procedure runs
# at the start of each of the three turns it lasts, and it is gone after the third; the
# bowmen's arrows kill both spearmen, which only ever wound a bowman by a blow of one.
want='"The sage is selected and casts its thunderbolt at the band"
"The sage'\''s spell waits for its target"
"The band is the target"
"The thunderbolt strikes the band"
"The band'\''s first spearman had and has hit points:"
12
8
"The sage uses its staff"
"The staff'\''s spell waits for its cell"
"A ward lies on the cell"
"The ward holds"
"The ward is still there"
"The ward holds"
"The ward is still there"
"The ward holds"
"The ward is gone"
"The ward is gone"
"The bowmen meet the spearmen"
"The battle was fought on the combat map; the winner is player"
0
"Arrows that hit:"
7
"The bowmen'\''s arrows flew as missiles and hit"'
[[ "$out" == "$want" ]] || fail "the demo's magic printed [$out], expected [$want]"
echo "demo_magic_test: the bolt struck the band, the ward lasted its three turns, the arrows flew and hit"
