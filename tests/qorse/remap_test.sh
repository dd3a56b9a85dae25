#!/usr/bin/env bash
# Remaps in the running program: a headless game's start script saves a picture, adds its
# colour map as a reference palette and recolours a doodad toward it with remap and
# setremapdata; a palette number the table does not hold is refused.
#   remap_test.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"

cat > "$work/START.GS" <<'GS'
8 8 makepage
dup "ref.lbm" savelbm print
1 maxreferencepalettes
"ref.lbm" addreferencepalette print
0 0 8 8 doodad
dup 0 remap
dup print
dup getremapdata print print
1 0 setremapdata
5 remap print
exitapp
GS
run_game "$work" "/* /nopkx"
[[ $status -eq 0 ]] || fail "exit status $status"
# The picture is saved (-1) and becomes reference palette 0; the doodad (handle 1) gets
# remap 2 showing it with palette 0, setremapdata takes palette 0 without a word, and
# palette 5 does not exist.
want=$'-1\n0\n2\n0\n1\nremap : no palette\n-1'
expect_output "$work" "$want"
echo "remap_test: all passed"
