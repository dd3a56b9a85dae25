#!/usr/bin/env bash
# Remaps in the running program: a headless game's start script saves a picture, adds its
# colour map as a reference palette and recolours a doodad toward it with remap and
# setremapdata; a palette number the table does not hold is refused.
#   remap_test.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export QORSE_SETTINGS="$work/no-settings.ini"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/tmp"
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
status=0
(cd "$work" && TMPDIR="$work/tmp" QORSE_DEBUG_OUTPUT="$work/debug.txt" \
   timeout 20 "$bin/qorse" "/* /nopkx" < /dev/null) || status=$?
[[ $status -eq 0 ]] || fail "exit status $status"
got=$(tr -d '\r' < "$work/tmp/QORGSOUT.TMP")
# The picture is saved (-1) and becomes reference palette 0; the doodad (handle 1) gets
# remap 2 showing it with palette 0, setremapdata takes palette 0 without a word, and
# palette 5 does not exist.
want=$'-1\n0\n2\n0\n1\nremap : no palette\n-1'
[[ "$got" == "$want" ]] || fail "script output was [$got], expected [$want]"
echo "remap_test: all passed"
