#!/usr/bin/env bash
# The demo's library and shrine, run headless from the demo's archives after the scenario, its
# armies and its cities: the library under the wizards' tower researches its spell at twenty
# points a turn of its owner, and the owner knows the spell after the second turn, when the
# points reach its cost of forty; the shrine of Life heals both rested Life spearmen inside,
# the wounded one back to its twelve hit points.
#   demo_research_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo research_demo.gs '10 dict begin /mapnowalk true def /armiesnomarch true def\n"map.gs" run "scenario.gs" run "armies.gs" run\nend\n"cities.gs" run\n"research.gs" run\nexitapp\n'
got=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | sed -n '/^"The library researches"$/,$p')
want='"The library researches"
"Spring Rain"
"Research is possible there:"
-1
"The player knows the spell:"
0
"Research points:"
20
"Research points:"
40
"The research is done:"
-1
"The player knows the spell:"
-1
"Hit points before the blessing:"
5
"The shrine would bless the army:"
-1
"Units blessed:"
2
"Hit points after the blessing:"
12'
[[ "$got" == "$want" ]] || fail "the library and the shrine printed [$got], expected [$want] (all output in $d/tmp/QORGSOUT.TMP)"
echo "demo_research_test: the library researches its spell and the shrine heals the army inside"
