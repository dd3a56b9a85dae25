#!/usr/bin/env bash
# The demo's army panel, run headless from the demo's archives after the magic, as the demo
# runs it: the panel's three kinds of artifacts join the staff of the magic in the table of
# artifact types, and the first player's army that carries them has the ruby and the ring on
# its first unit (the newest first) and the amulet on its second, with no script error on the
# way. Dragging them is played in a real window by xvfb_armypanel_test.sh.
#   demo_armypanel_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2
d="$work/demo"; mkdir -p "$d"
cp "$build"/*.pkx "$d"/
cat > "$d/armypanel_demo.gs" <<'GS'
10 dict begin
/mapnowalk true def
/armiesnomarch true def
/magicnoplay true def
/keptbearer 1 array def
"map.gs" run
"scenario.gs" run
"armies.gs" run
"magic.gs" run
8 maxdialogs
8 setmaxhotkeys
"The panel is made" print
"armypanel.gs" run
{ ARTIFACT_NAME getartifacttypedata print } enumartifacttypes
/bearer keptbearer 0 get def
bearer {
    /u exch def
    u print
    bearer u { ARTIFACT_NAME getcurrentartifactdata print } enumunitartifacts
} enumunits
end
exitapp
GS
run_game "$d" "/* /s=armypanel_demo.gs"
[[ $status -eq 0 ]] || fail "exit status $status (debug output in $d/debug.txt)"
got=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | sed -n '/^"The panel is made"$/,$p')
want='"The panel is made"
"Staff of Wards"
"Ruby of Embers"
"Ring of Tides"
"Amulet of Stars"
0
"Ring of Tides"
"Ruby of Embers"
1
"Amulet of Stars"'
[[ "$got" == "$want"* ]] || fail "the panel's artifacts: [$got], expected [$want] and the army's other units (all output in $d/tmp/QORGSOUT.TMP)"
echo "demo_armypanel_test: the panel's artifacts are made beside the magic's and carried by the first player's army"
