#!/usr/bin/env bash
# Operands at the ends of what a script can give (extreme_operands.gs): each table sized
# beyond the memory bound is refused with its operator's own failure, the camera turns, limits,
# mood and picks at the ends of the integers report nothing, and the game goes on to its last
# line and ends with status 0. Under the sanitizer build a signed overflow or an uncaught
# allocation failure ends the game, and the test with it.
#   extreme_operands_test.sh BIN_DIR DEMO_BUILD DEMO_SOURCE
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2 source=$3 d="$work/extreme"
mkdir -p "$d"
cp "$build"/*.TIL "$build"/*.LBM "$build"/*.KEL "$build"/*.H "$d"/
cp "$source"/*.gs "$d"/
cp "$(dirname "$0")/extreme_operands.gs" "$d"/
run_game "$d" "/* /nopkx /s=extreme_operands.gs"
[[ $status -eq 0 ]] || fail "exit status $status (debug output in $d/debug.txt, script output in $d/tmp/QORGSOUT.TMP)"
got=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP" | sed -n '/^maxterrainspritetypes : /,$p')
want='maxterrainspritetypes : maxtreetypes failed
createbuildinginfolist : failed to create building info list
createbuildingrequirementslist : failed to create building requirements list
maxreferencepalettes : maxreferencepalettes failed
maxunittypes : maxunittypes failed
0
0
0
0
"the game goes on"'
[[ "$got" == "$want" ]] || fail "the rows printed [$got], expected [$want]"
echo "extreme_operands_test: refused and went on"
