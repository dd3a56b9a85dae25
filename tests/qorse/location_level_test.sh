#!/usr/bin/env bash
# The location view and the dungeon level, each from a script run headless by the game:
#  1. a saved world with a selected army enters the location view around it (a 48 x 48 map
#     that does not wrap, on the location screen) and comes back to the world as it was;
#  2. the demo's cave leads down to the level of its level files: reading the chain reaches
#     level 7, the level is kept for its battle, entered and recorded as explored, and its
#     file goes when the game ends.
#   location_level_test.sh BIN_DIR DEMO_BUILD DEMO_SOURCE
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2 source=$3

d="$work/location"; mkdir -p "$d"
cp "$build"/*.TIL "$build"/*.LBM "$d"/
"$bin/location_fixture" "$d/world.qor" || fail "the fixture could not be written"
cat > "$d/START.GS" <<'GS'
"world.qor" loadgame print
"SUBTYPE.LBM" "SUBHGT.LBM" loadsubmappages
currentscreen print mapw print maph print
locationview
currentscreen print mapw print maph print
0 0 getgridflags 512 and print 24 24 getgridflags 512 and print
cityviewtoworld
currentscreen print mapw print maph print
exitapp
GS
run_game "$d" "/* /nopkx"
[[ $status -eq 0 ]] || fail "location: exit status $status (debug output in $d/debug.txt)"
# Loaded (the screen as the save left it, the intro) at 16 x 12; the location map is 48 x 48,
# blocked outside the battle's round area (none outside a battle: all but the centre); back
# on the map screen with the world's size.
expect_output "$d" $'-1\n0\n16\n12\n4\n48\n48\n512\n0\n2\n16\n12'
[[ -s "$d/savegame/lastsave.qor" ]] || fail "location: the world was not saved on entering"

d="$work/level"; mkdir -p "$d"
cp "$build"/*.TIL "$build"/*.LBM "$build"/*.KEL "$build"/*.H "$build"/*.QOR "$d"/
cp "$source"/*.gs "$d"/
printf '10 dict begin\n/mapnowalk true def\n"map.gs" run\n"dungeon.gs" run\nend\nexitapp\n' > "$d/START.GS"
run_game "$d" "/* /nopkx"
[[ $status -eq 0 ]] || fail "level: exit status $status (debug output in $d/debug.txt)"
want=$'"the cave leads down to level"\n7\n"nobody holds it"\n"level 7 is kept for its battle"'
want+=$'\n"entered level 7"\n"level 7 is explored"'
expect_output "$d" "$want"
# The level's file was read back to enter it; it is a work file of the run, gone at its end.
! ls "$d/tmp" | grep -qi "^qord0007.tmp$" || fail "level: the file of level 7 stayed after the game ended"
echo "location_level_test: all passed"
