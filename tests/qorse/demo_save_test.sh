#!/usr/bin/env bash
# The demo's world map saved by its script and loaded again: the file-activity procedure
# prints the percentages of both, the file is there, and the game reads it back.
#   demo_save_test.sh BIN_DIR DEMO_BUILD DEMO_SOURCE
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2 source=$3
d="$work/demo"; mkdir -p "$d"
cp "$build"/*.TIL "$build"/*.LBM "$build"/*.KEL "$build"/*.H "$d"/
cp "$source"/*.gs "$d"/
printf '10 dict begin\n/mapnowalk true def\n"map.gs" run\n"save.gs" run\nend\nexitapp\n' > "$d/savedemo.gs"
run_game "$d" "/* /nopkx /s=savedemo.gs"
[[ $status -eq 0 ]] || fail "exit status $status (debug output in $d/debug.txt)"
[[ -s "$d/lastsave.qor" ]] || fail "no lastsave.qor"
out=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP")
python3 - "$out" <<'PY' || fail "script output: $out"
import sys
lines = sys.argv[1].split('\n')
assert '"saved"' in lines and '"loaded"' in lines, lines
cut = lines.index('"saved"')
for kind, part in (('"saving"', lines[:cut]), ('"loading"', lines[cut + 1:lines.index('"loaded"')])):
    numbers = [int(part[i + 1]) for i in range(0, len(part), 2) if part[i] == kind]
    assert len(numbers) * 2 == len(part), (kind, part)
    assert numbers[0] == 0 and numbers[-1] == 100 and len(numbers) > 3, (kind, numbers)
    assert numbers == sorted(set(numbers)), (kind, numbers)
PY
echo "demo_save_test: saved and loaded with their progress"
