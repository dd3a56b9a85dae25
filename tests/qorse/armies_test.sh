#!/usr/bin/env bash
# The demo's armies, drawn by the headless game over its world map: each army is drawn where
# its cell projects into the map view, and its figure's pixels appear there (the capture
# with the armies differs from the one without them just above the army's drawing point,
# where the figure's body is), while a cell far from every army is unchanged. Skipped (77)
# while the game cannot add units.
#   armies_test.sh BIN_DIR DEMO_BUILD DEMO_SOURCE
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2 source=$3 dir="$work/armies"
mkdir -p "$dir"
cp "$build"/*.TIL "$build"/*.LBM "$build"/*.KEL "$build"/*.H "$dir"/
cp "$source"/*.gs "$dir"/
cp "$(dirname "$0")/armies_capture.gs" "$dir"/
run_game "$dir" "/* /nopkx /s=armies_capture.gs"
[[ $status -eq 0 ]] || fail "the capture run ended with status $status"
if grep -q "cannot add units" "$dir/tmp/QORGSOUT.TMP" 2>/dev/null; then
  echo "armies_test: skipped, the game has no addunitnow yet"
  exit 77
fi
[[ -s "$dir/MAP.BMP" && -s "$dir/ARMIES.BMP" ]] || fail "the run left no captures (debug output in $dir/debug.txt)"
python3 - "$dir" <<'PY' || fail "see above (debug output in $dir/debug.txt)"
import struct, sys
folder = sys.argv[1]
def load(name):
    data = open(folder + '/' + name, 'rb').read()
    offset, = struct.unpack_from('<I', data, 10)
    width, height = struct.unpack_from('<ii', data, 18)
    bits, = struct.unpack_from('<H', data, 28)
    stride = (width * bits // 8 + 3) // 4 * 4
    def pixel(x, y):
        row = y if height < 0 else abs(height) - 1 - y
        at = offset + row * stride + x * bits // 8
        return data[at:at + bits // 8]
    return width, abs(height), pixel
w, h, before = load('MAP.BMP')
_, _, after = load('ARMIES.BMP')
lines = [l.strip() for l in open(folder + '/tmp/QORGSOUT.TMP', encoding='latin-1').read().split('\n') if l.strip()]
numbers = [int(l) for l in lines[-8:]]
places = list(zip(numbers[0::2], numbers[1::2]))
if len(places) != 4:
    sys.exit('FAIL: expected four armies, got %r' % lines)
for x, y in places:
    if not (0 <= x < 640 and 12 <= y < 384):
        sys.exit('FAIL: an army was drawn at %d,%d, outside the map view' % (x, y))
    changed = sum(before(x + dx, y - dy) != after(x + dx, y - dy) for dx in (-1, 0, 1) for dy in range(8, 13))
    if changed < 10:
        sys.exit('FAIL: the army drawn at %d,%d left the map under it unchanged' % (x, y))
far = [(5, 5), (634, 5), (5, 378), (634, 378)]
if any(before(x, y) != after(x, y) for x, y in far if all(abs(x - ax) > 40 or abs(y - ay) > 60 for ax, ay in places)):
    sys.exit('FAIL: the armies changed the map far from every army')
print('armies_test: four armies drawn where their cells project')
PY
