#!/usr/bin/env bash
# The demo's game saved, loaded and saved again gives the same bytes: the world map as the
# demo builds it, the game after the demo's two battles (one resolved automatically, one
# fought on the combat map), and after its intrigue (a prisoner, a thief, followers). A difference is reported by section and offset.
#   demo_save_load_save_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2

# check NAME SCRIPTS...: runs the scripts, then saves a.qor, loads it and saves b.qor.
check() {
  local name=$1; shift
  local d="$work/$name"; mkdir -p "$d"
  cp "$build"/*.pkx "$d"/
  {
    printf '10 dict begin\n/mapnowalk true def\n/armiesnomarch true def\n'
    for s in "$@"; do printf '"%s" run\n' "$s"; done
    printf '"a.qor" savegame { "saved" print } if\n"a.qor" loadgame { "loaded" print } if\n'
    printf '"b.qor" savegame { "saved again" print } if\nend\nexitapp\n'
  } > "$d/run.gs"
  run_game "$d" "/* /s=run.gs"
  [[ $status -eq 0 ]] || fail "$name: exit status $status (debug output in $d/debug.txt)"
  local out
  out=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP")
  [[ "$out" == *'"saved"'*'"loaded"'*'"saved again"' ]] || fail "$name: script output was [$out]"
  python3 - "$d/a.qor" "$d/b.qor" "$name" <<'PY'
import sys
a, b = (open(p, 'rb').read() for p in sys.argv[1:3])
if a == b:
    sys.exit(0)
tags = [b"LS_VER_", b"LS_MULT", b"LS_MAP_", b"LS_SPR_", b"LS_USER", b"LS_GAME", b"LS_PLR_", b"LS_REGN", b"LS_ALRM"]
def sections(x):
    out, start = [], 0
    for t in tags:
        i = x.find(t + b"\0", start)
        if i >= 0:
            out.append((t.decode(), i))
            start = i + 8
    return out
at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
where = [s for s in sections(a) if s[1] <= at]
name, start = where[-1] if where else ("(before the first section)", 0)
sys.exit(f"{sys.argv[3]}: the second save differs in {name} at offset {at - start} (sizes {len(a)}, {len(b)})")
PY
}

check world map.gs
check battles map.gs scenario.gs armies.gs battle.gs tactical.gs
# A garrison, a prisoner led by its escort, a thief in hiding and an army with followers.
check intrigue map.gs scenario.gs armies.gs cities.gs intrigue.gs
echo "demo_save_load_save_test: the demo's world, the game after its battles and after its intrigue save the same bytes again"
