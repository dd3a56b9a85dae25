#!/usr/bin/env bash
# The demo's intrigue, run headless from the demo's archives after the scenario, its armies and
# its cities: an archer goes into its capitol as the garrison and comes out under a new id onto
# the cell it was sent to; a battle takes a prisoner, who walks behind its escort to the cell
# the escort left last; a large army's four further units walk beside it as followers; a thief
# hides from the other player, steals five gold beside its capitol, and its player hears of it
# at the start of its turn; the turns come back to the second player.
#   demo_intrigue_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo intrigue_demo.gs '10 dict begin\n/mapnowalk true def\n/armiesnomarch true def\n"map.gs" run\n"scenario.gs" run\n"armies.gs" run\nend\n"cities.gs" run\n"intrigue.gs" run\nexitapp\n'
got=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | sed -n '/^"The archer is inside the capitol:"$/,$p')
want='"The archer is inside the capitol:"
-1
"The capitol'"'"'s garrison has units:"
1
"The capitol still holds an army:"
0
"The army that came out stands at:"
49
31
"It is inside:"
0
"The winner leads a prisoner:"
-1
"The prisoner is a prisoner:"
-1
"The escort is home at:"
32
29
"The prisoner walked behind it to:"
33
29
"The large army'"'"'s followers:"
4
"It stands at:"
41
27
"The thief may hide:"
-1
"The thief hides:"
-1
"The second player sees it:"
0
"The first player steals from the second:"
-1
"The first player'"'"'s thieves took gold:"
5
"The turn of player"
0
"The turn of player"
1'
[[ "$got" == "$want" ]] || fail "the intrigue printed [$got], expected [$want] (all output in $d/tmp/QORGSOUT.TMP)"
echo "demo_intrigue_test: the garrison, the prisoner, the followers and the thief"
