#!/usr/bin/env bash
# The demo's army panel played with a real keyboard and pointer: the game in its window in a
# virtual X server, driven by X input events from xdotool. "a" opens the panel of the selected
# army; the artifact in the first unit's first slot, dragged onto the second unit's row, moves
# to the second unit in the game (the state that "s" prints, read from the game's armies), and
# the panel then shows it there, with the units' health bars beside (a screenshot read by the
# pixels that matter). Skipped (77) without Xvfb or xdotool.
#   xvfb_armypanel_test.sh BIN_DIR DEMO_BUILD SCRIPT SCREENSHOT_TOOL KEEP_DIR
set -euo pipefail
source "$(dirname "$0")/../support/xvfb_play.sh" "$1" "$2" "$3" armypanel
screenshot=$4 keep=$5

play() {
  start_game
  said() { tr -d '"\r' 2>/dev/null < "$out" | grep -E "$1"; }
  await() {  # pattern tenths-of-seconds what
    local n
    for ((n = 0; n < $2; n++)); do said "$1" >/dev/null && return 0; sleep 0.1; done
    stop "$3"
  }
  # The state that "s" prints must come to match the pattern within the time.
  expect() {  # pattern tenths-of-seconds what
    local n
    for ((n = 0; n < $2; n++)); do
      xdotool key s
      sleep 0.1
      said '^state' | tail -n 1 | grep -Eq "$1" && return 0
    done
    stop "$3; the last state was: $(said '^state' | tail -n 1)"
  }

  await '^ready$' 200 "the game never said it was ready"
  find_window
  point 40 40
  expect '^state [0-9]+ [0-9]+ \| [0-9]+( \|.*)?$' 50 "the army does not carry two artifacts on its first unit and one on its second"
  local ring ruby amulet
  read -r _ ring ruby _ amulet _ < <(said '^state' | tail -n 1)
  xdotool key a
  await '^The army panel is open$' 50 "a did not open the army panel"
  # The panel says so as it opens; its slots answer the pointer once they have been drawn.
  sleep 0.5

  # The slots stand from (310, 180) on the screen, 34 pixels apart; the first unit's first
  # slot holds its newest artifact. It is dragged onto the second unit's second slot.
  point 327 197
  xdotool mousedown 1
  sleep 0.1
  local step
  for step in 1 2 3 4 5; do point $((327 + step * 7)) $((197 + step * 7)); sleep 0.05; done
  xdotool mouseup 1
  expect "^state $ruby \\| $ring $amulet( \\|.*)?\$" 50 "the dragged artifact did not move to the second unit"
  point 40 40
  sleep 0.5
  "$screenshot" "$d/moved.ppm" || stop "no screenshot of the panel after the move"
  xdotool key Escape
  end_game
}

in_x_server play || fail "the army panel played with X input events did not move the artifact"

if ! python3 - "$d/moved.ppm" $(cat "$d/viewport.txt") <<'PY'; then
import sys
path, left, top, scale = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
head = data.split(b'\n', 3)
width, _ = map(int, head[1].split())
pixels = head[3]
def at(x, y):  # a game pixel as red, green, blue
    wx, wy = left + x * scale + scale // 2, top + y * scale + scale // 2
    i = (wy * width + wx) * 3
    return tuple(pixels[i:i + 3])
def slot(r, k):  # the middle of a slot's picture
    return at(310 + k * 34 + 17, 180 + r * 34 + 17)
def near(p, q):
    return all(abs(a - b) < 40 for a, b in zip(p, q))
ruby, ring, amulet, empty = (200, 30, 40), (230, 200, 40), (60, 90, 230), (20, 24, 40)
failures = []
for (r, k), want, what in [((0, 0), ruby, 'the ruby left alone on the first unit'),
                           ((0, 1), empty, 'the first unit\'s second slot, empty now'),
                           ((1, 0), ring, 'the ring, newest on the second unit'),
                           ((1, 1), amulet, 'the amulet beside it')]:
    if not near(slot(r, k), want):
        failures.append('%s: slot %d,%d shows %r, not %r' % (what, r, k, slot(r, k), want))
# Health bars: the first unit's ten segments are full (green from the bar's left to its
# right); a row without a unit shows none.
green = lambda p: p[1] > 150 and p[0] < 120 and p[2] < 120
bar_y = lambda r: 150 + r * 34 + 44 + 6
if not all(green(at(200 + 4 + i * 8, bar_y(0))) for i in range(10)):
    failures.append('the first unit\'s health bar is not full: %r' % [at(204 + i * 8, bar_y(0)) for i in range(10)])
if any(green(at(200 + 4 + i * 8, bar_y(3))) for i in range(10)):
    failures.append('a health bar is drawn on a row without a unit')
if failures:
    sys.exit('\n'.join('FAIL: ' + f for f in failures))
PY
  mkdir -p "$keep" && cp "$d/moved.ppm" "$keep/armypanel.ppm"
  fail "the army panel does not show the move (screenshot kept in $keep/armypanel.ppm)"
fi
echo "xvfb_armypanel_test: dragged an artifact from one unit's slot to another's; the game moved it and the panel shows it"
