#!/usr/bin/env bash
# The game program starts headless, runs its start script from loose files or from the
# script archive, leaves what the script printed in the temporary folder's script-output
# file, and ends with status 0 when the script runs `exitapp`.
#   start_test.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"

# 1. Loose files only.
d="$work/loose"; mkdir -p "$d"
printf '"from a loose file" print\n1 2 add print\nexitapp\n' > "$d/first.gs"
run_game "$d" "/* /nopkx /s=first.gs"
[[ $status -eq 0 ]] || fail "loose: exit status $status"
expect_output "$d" $'"from a loose file"\n3'
grep -q "exitapp" "$d/debug.txt" || fail "loose: no exitapp line in the debug output"
[[ -d "$d/custldr" ]] || fail "loose: custldr was not created"

# 2. The start script from the script archive; the loose copy of the same name is not read.
d="$work/archive"; mkdir -p "$d"
printf '"from the archive" print\n"more.gs" run\nexitapp\n' > "$d/START.GS"
printf '"second file, also packed" print\n' > "$d/more.gs"
(cd "$d" && "$bin/pkxpack" gs.pkx START.GS more.gs)
printf '"loose copy: wrong" print\nexitapp\n' > "$d/START.GS"
run_game "$d" "/*"
[[ $status -eq 0 ]] || fail "archive: exit status $status"
expect_output "$d" $'"from the archive"\n"second file, also packed"'
"$bin/pkxpack" --list "$d/gs.pkx" | grep -q "MORE.GS" || fail "archive: --list does not show MORE.GS"

# 3. A damaged archive is refused with a debug line; scripts then come from loose files.
for damage in truncate pastend noend; do
  d="$work/damaged-$damage"; mkdir -p "$d"
  printf '"loose after a bad archive" print\nexitapp\n' > "$d/START.GS"
  (cd "$d" && "$bin/pkxpack" gs.pkx START.GS)
  python3 - "$d/gs.pkx" "$damage" <<'PY'
import struct, sys
path, damage = sys.argv[1], sys.argv[2]
data = bytearray(open(path, 'rb').read())
if damage == 'truncate':
    data = data[:len(data) - 5]
elif damage == 'pastend':
    # the first entry: u16 name length, the name, u32 offset, u32 size
    n = struct.unpack_from('<H', data, 12)[0]
    struct.pack_into('<I', data, 14 + n + 4, 0x7fffffff)
elif damage == 'noend':
    struct.pack_into('<H', data, 12, 0xffff)
open(path, 'wb').write(data)
PY
  run_game "$d" "/*"
  [[ $status -eq 0 ]] || fail "$damage: exit status $status"
  expect_output "$d" '"loose after a bad archive"'
  grep -q "gs.pkx" "$d/debug.txt" || fail "$damage: the refusal left no debug line"
done

# 4. Stale temporary files of an earlier run are gone after start-up.
d="$work/stale"; mkdir -p "$d/tmp"
echo old > "$d/tmp/QORXFERG.TMP"; echo old > "$d/tmp/QORD-0001.TMP"
printf 'exitapp\n' > "$d/START.GS"
run_game "$d" "/* /nopkx"
[[ ! -e "$d/tmp/QORXFERG.TMP" && ! -e "$d/tmp/QORD-0001.TMP" ]] || fail "stale: temporary files of kinds 2 and 7 survived"
echo "start_test: all passed"
