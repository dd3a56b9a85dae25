#!/usr/bin/env bash
# The demo's champion, run headless from the demo's archives after the scenario and its
# armies: the wizard Aldra with her mana and an artifact in each hand beats the bearer of a
# crown, which is the battle's spoils and ends in her pack; a spearman of hers is polymorphed
# into a rider and turned back by the posted message; two of her units swap places through
# the posted message; her army strikes, is hit and stands, with her type's sounds.
#   demo_champions_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo champions_demo.gs '10 dict begin\n/mapnowalk true def\n/armiesnomarch true def\n"map.gs" run\n"scenario.gs" run\n"armies.gs" run\n"champions.gs" run\nend\nexitapp\n'
out=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | sed -n '/^"The champion, her mana:"/,$p')
# Types: 0 spearman, 1 archer, 2 rider, 6 the wizard; the sounds are the effects 4 (fire) and
# 6 (drip); a true flag prints as -1.
want='"The champion, her mana:"
"Aldra"
40
"In her left hand, in her right:"
"Sword of Dawn"
"Shield of Noon"
"The spoils of the battle:"
"Crown of Dusk"
"The crown is carried by the champion:"
-1
"Polymorphed, into, from:"
-1
2
0
"Turned back:"
0
0
"Unit types before and after the swap:"
6
0
1
6
1
0
"The champion'"'"'s sounds for a strike, a hit and a fall:"
4
6
6'
[[ "$out" == "$want" ]] || fail "the champion demo printed [$out], expected [$want] (debug output in $d/debug.txt)"
! grep -q "Error\|error" "$d/tmp/QORGSOUT.TMP" || fail "a script error (see $d/tmp/QORGSOUT.TMP)"
echo "demo_champions_test: the champion wields, wins spoils, turns back from a polymorph, swaps units and acts"
