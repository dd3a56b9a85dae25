#!/usr/bin/env bash
# The demo's main panel, run headless from the demo's archives after the cities: the panel's
# line of gold is written again each time the turn passes: to the second player, played here
# by a computer player without a brain whose turn simply ends, and back to the first player, whose capitol and barracks
# have produced and whose units have been paid. The message closes by itself meanwhile.
#   demo_panels_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo panels_demo.gs <<'GS'
10 dict begin
/mapnowalk true def
/armiesnomarch true def
"map.gs" run
"scenario.gs" run
"armies.gs" run
end
"cities.gs" run
"panels.gs" run
10 dict begin
1 1 setplayeraistatus
endturn
gettickcount 1500 add /until exch def
{ gettickcount until ge { exit } if 1 tick processgamemessages } loop
end
exitapp
GS
got=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | sed -n '/^"The message was closed"$/,$p')
want='"The message was closed"
"Gold: Life 7   Death 10"
"Gold: Life 11   Death 10"'
[[ "$got" == "$want" ]] || fail "the panel printed [$got], expected [$want] (all output in $d/tmp/QORGSOUT.TMP)"
echo "demo_panels_test: the panel follows the players' gold"
