#!/usr/bin/env bash
# The demo's armies while the turns pass, run headless from the demo's archives: the first
# player ends its turn, the second ends its own, and the wandering monsters' turn ends by
# itself, so the turns go round. At each start of the first player's turn its wounded
# spearman, who stands still, heals by two hit points, and the player pays one gold for each
# of its five units. The alarms watching the march say what they saw.
#   demo_armies_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo armies_demo.gs '10 dict begin\n/mapnowalk true def\n"map.gs" run\n"scenario.gs" run\n"armies.gs" run\nend\nexitapp\n'
# Each line group: whose turn it is, the spearman's hit points, the first player's gold;
# first before the march, then after each of the four ends of turn.
got=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | grep -v '^"alarms:' | tail -n 15 | tr '\n' ' ')
want='0 6 20 1 6 20 0 8 15 1 8 15 0 10 10 '
[[ "$got" == "$want" ]] || fail "turns, hit points and gold were [$got], expected [$want] (debug output in $d/debug.txt)"
# The alarms of alarms.gs: the treaty, the rider's brain at each of its army's turns, the
# marchers' crossing that completes the quest, and the third turn announced.
alarms=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | grep '^"alarms:' | tr -d '"' | sort -u | tr '\n' '|')
want_alarms="alarms: the marchers crossed and the quest is completed|alarms: the rider's brain runs with its army|alarms: the two players keep a treaty|alarms: turn 3 begins|"
[[ "$alarms" == "$want_alarms" ]] || fail "the alarms said [$alarms], expected [$want_alarms] (debug output in $d/debug.txt)"
! grep -q "EndTurn by wrong player" "$d/debug.txt" || fail "an end of turn came from a player whose turn it was not"
echo "demo_armies_test: the turns go round, the wounded heal and the armies cost their upkeep"
