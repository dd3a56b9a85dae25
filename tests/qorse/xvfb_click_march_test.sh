#!/usr/bin/env bash
# The demo played with a real pointer and keyboard: the game in its window in a virtual X
# server, driven by X input events from xdotool. A left click on the first player's marching
# army selects it, a click on a cell plans its path there, a click on the path's end sends it,
# and it walks to that cell; a screenshot at the end shows its figure on that cell, none where
# it stood, and over open ground the pointer that the game draws itself in the shape of a move
# it could make (green arrow, brown badge), with its tip at the pointer's place; a screenshot
# of the planned path shows its balls where the game drew them. Every step
# waits for the game to say, on a key press, that it happened. Skipped (77) without Xvfb
# or xdotool.
#   xvfb_click_march_test.sh BIN_DIR DEMO_BUILD SCRIPT SCREENSHOT_TOOL KEEP_DIR
set -euo pipefail
source "$(dirname "$0")/../support/xvfb_play.sh" "$1" "$2" "$3" click
screenshot=$4 keep=$5

# Runs inside the X server: the game in the background, this shell as the player.
play() {
  start_game

  local i
  for ((i = 0; i < 200; i++)); do grep -q '^"ready' "$out" 2>/dev/null && break; sleep 0.1; done
  read -r _ army ax ay tx ty target hx hy hover < <(grep '^"ready' "$out" | tr -d '"\r') ||
    stop "the game never said it was ready"
  find_window
  # The state the game prints on "s" must come to match the pattern within the time.
  expect() {  # pattern tenths-of-seconds what
    local n
    for ((n = 0; n < $2; n++)); do
      xdotool key s
      sleep 0.1
      tr -d '"\r' < "$out" | grep '^state ' | tail -n 1 | grep -Eq "$1" && return 0
    done
    stop "$3; the last state was: $(tr -d '"\r' < "$out" | grep '^state ' | tail -n 1)"
  }
  expect "^state -1 ([0-9]+) \\1 0 0 $ax $ay " 50 "before any click the army is not selected and stands"
  read -r _ _ from _ < <(tr -d '"\r' < "$out" | grep '^state ' | tail -n 1)

  # Its body, above the point it stands on.
  point "$ax" $((ay - 20))
  xdotool click 1
  expect "^state $army $from $from 0 0 " 50 "a click on the army did not select it"

  point "$tx" "$ty"
  xdotool click 1
  expect "^state $army $from $target 1 " 50 "a click on the cell did not plan the army's path there"
  # The planned path shows as path balls: the pointer leaves them (it jumps onto the path's
  # end when that is first drawn), and the game says where they were drawn.
  point "$hx" $((hy + 60))
  sleep 0.5
  xdotool key p
  for ((i = 0; i < 30; i++)); do grep -q '^"balls' "$out" 2>/dev/null && break; sleep 0.1; done
  "$screenshot" "$d/path.ppm" || stop "no screenshot of the path"
  tr -d '"\r' < "$out" | grep '^balls ' | tail -n 1 > "$d/balls.txt"
  [[ -s "$d/balls.txt" ]] || stop "the game did not say where the path balls are"
  point "$tx" "$ty"
  # The next press there must not make a double click of the two.
  sleep 0.6
  xdotool click 1
  expect "^state $army $target $target 0 0 " 150 "the army did not walk to the cell it was sent to"

  point "$hx" "$hy"
  expect " $hover\$" 50 "the game did not see the pointer over open ground"
  "$screenshot" "$d/screen.ppm" || stop "no screenshot"
  tr -d '"\r' < "$out" | grep '^state ' | tail -n 1 > "$d/final.txt"
  end_game
}
in_x_server play || fail "the game played with X input events did not do what the clicks asked"

# The pixels that matter. A game pixel is the middle of its block of window pixels.
read -r _ army ax ay _ < <(grep '^"ready' "$d/tmp/QORGSOUT.TMP" | tr -d '"\r')
read -r _ _ _ _ _ _ fx fy _ < "$d/final.txt"
read -r _ _ _ _ _ _ _ hx hy _ < <(grep '^"ready' "$d/tmp/QORGSOUT.TMP" | tr -d '"\r')
if ! python3 - "$d/screen.ppm" $(cat "$d/viewport.txt") "$ax" "$ay" "$fx" "$fy" "$hx" "$hy" <<'PY'; then
import sys
path, left, top, scale, ax, ay, fx, fy, hx, hy = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
head = data.split(b'\n', 3)
width, height = map(int, head[1].split())
pixels = head[3]
def at(x, y):  # a game pixel as red, green, blue
    wx, wy = left + x * scale + scale // 2, top + y * scale + scale // 2
    i = (wy * width + wx) * 3
    return tuple(pixels[i:i + 3])
def near(x, y):
    return [at(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
def rider_red(p):  # the first player's colour on the rider's coat
    r, g, b = p
    return r > 120 and g < r // 2 and b < r // 2
failures = []
# The army's figure where it walked to, and no longer where it stood.
if not any(rider_red(p) for p in near(fx, fy - 20)):
    failures.append('no figure of the army at %d,%d where it walked to: %r' % (fx, fy, near(fx, fy - 20)))
if (fx, fy) == (ax, ay) or any(rider_red(p) for p in near(ax, ay - 20)):
    failures.append('the army still shows at %d,%d where it stood' % (ax, ay))
# The pointer: its tip (outline black) at the pointer's place, the arrow green (a move that
# works) and the badge brown (a march over land).
tip, fill, badge = at(hx, hy), at(hx + 2, hy + 7), at(hx + 16, hy + 16)
if max(tip) > 40:
    failures.append('the pointer tip at %d,%d is %r, not its black outline' % (hx, hy, tip))
if not (fill[1] > 200 and fill[0] < 60 and fill[2] < 60):
    failures.append('the pointer arrow is %r, not the green of a valid move' % (fill,))
if not (100 <= badge[0] <= 160 and 40 <= badge[1] <= 90 and badge[2] < 40):
    failures.append('the pointer badge is %r, not the brown of a march over land' % (badge,))
if failures:
    sys.exit('\n'.join('FAIL: ' + f for f in failures))
PY
  mkdir -p "$keep" && cp "$d/screen.ppm" "$keep/click_march.ppm"
  fail "the screenshot does not show it (kept in $keep/click_march.ppm)"
fi
# The path balls: each drawn one shows a ball's colour where the game drew it, and the last
# one, the end marker, lies toward the cell the army was sent to (right of and below it).
if ! python3 - "$d/path.ppm" $(cat "$d/viewport.txt") "$ax" "$ay" $(cut -d' ' -f2- "$d/balls.txt") <<'PY'; then
import sys
path, left, top, scale, ax, ay, *balls = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
head = data.split(b'\n', 3)
width, height = map(int, head[1].split())
pixels = head[3]
def at(x, y):
    wx, wy = left + x * scale + scale // 2, top + y * scale + scale // 2
    i = (wy * width + wx) * 3
    return tuple(pixels[i:i + 3])
drawn = [(balls[i], balls[i + 1]) for i in range(0, len(balls), 2) if 0 <= balls[i] < 640 and 0 <= balls[i + 1] < 384]
failures = []
if len(drawn) < 2:
    failures.append('%d path balls drawn, not a trail: %r' % (len(drawn), balls))
def ball(p):  # green (this turn), yellow (beyond it) or red (an end beyond it)
    r, g, b = p
    return b < 60 and ((g > 200 and r < 60) or (g > 200 and r > 200) or (r > 200 and g < 60))
for x, y in drawn:
    if not ball(at(x, y)):
        failures.append('the path ball at %d,%d is %r, not a ball colour' % (x, y, at(x, y)))
if drawn and not (drawn[-1][0] > ax and drawn[-1][1] > ay - 20):
    failures.append('the path ends at %r, not toward the cell it was sent to from %d,%d' % (drawn[-1], ax, ay))
if failures:
    sys.exit('\n'.join('FAIL: ' + f for f in failures))
PY
  mkdir -p "$keep" && cp "$d/path.ppm" "$keep/click_march_path.ppm"
  fail "the screenshot of the planned path does not show its balls (kept in $keep/click_march_path.ppm)"
fi
echo "xvfb_click_march_test: clicked, the army was selected, its path shown in balls, sent, walked there; the pointer shows the move"
