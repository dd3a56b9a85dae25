#!/usr/bin/env bash
# The demo's capitol window played with a real keyboard and pointer: the game in its window in
# a virtual X server, driven by X input events from xdotool. "c" opens the window; text typed
# into its chat line reaches the script when Enter is pressed; the slider's thumb dragged to
# the left moves the production split toward crystals and every step keeps the total of 100;
# the Close button's tooltip shows after its delay below the button and goes after its time
# (two screenshots, read by the pixels that matter). Skipped (77) without Xvfb or xdotool.
#   xvfb_widgets_test.sh BIN_DIR DEMO_BUILD SCRIPT SCREENSHOT_TOOL KEEP_DIR
set -euo pipefail
source "$(dirname "$0")/../support/xvfb_play.sh" "$1" "$2" "$3" widgets
screenshot=$4 keep=$5

play() {
  start_game
  said() { tr -d '"\r' < "$out" 2>/dev/null | grep -E "$1"; }
  await() {  # pattern tenths-of-seconds what
    local n
    for ((n = 0; n < $2; n++)); do said "$1" >/dev/null && return 0; sleep 0.1; done
    stop "$3"
  }

  await '^ready$' 200 "the game never said it was ready"
  find_window

  point 40 40
  xdotool key c
  await "^The capitol's window is open$" 50 "c did not open the capitol's window"

  # The chat line has the keys while the window is open.
  xdotool type --delay 40 "hello there"
  xdotool key Return
  await '^chat hello there$' 50 "the typed line did not reach the script"

  # The thumb stands at x 315..324 of the bar from 220 (50 of 100 on 190 usable pixels).
  point 317 182
  xdotool mousedown 1
  local x
  for ((x = 310; x >= 260; x -= 10)); do point "$x" 182; sleep 0.05; done
  xdotool mouseup 1
  await '^split ' 30 "the slider told the script nothing"
  sleep 0.3
  said '^split ' > "$d/splits.txt"

  # The Close button's middle; its tooltip opens below it after a second, for three.
  point 320 220
  sleep 1.8
  "$screenshot" "$d/tip.ppm" || stop "no screenshot with the tooltip"
  sleep 4
  "$screenshot" "$d/gone.ppm" || stop "no screenshot after the tooltip's time"

  xdotool click 1
  sleep 0.3
  end_game
}
in_x_server play || fail "the capitol's window played with X input events did not do what was asked"

if ! python3 - "$d/splits.txt" "$d/tip.ppm" "$d/gone.ppm" $(cat "$d/viewport.txt") <<'PY'; then
import sys
splits_path, tip_path, gone_path = sys.argv[1:4]
left, top, scale = map(int, sys.argv[4:7])
failures = []
splits = [tuple(map(int, line.split()[1:3])) for line in open(splits_path) if line.startswith('split ')]
if any(g + c != 100 for g, c in splits):
    failures.append('a split that does not make 100: %r' % splits)
if not splits or splits[-1][0] >= 50:
    failures.append('the thumb dragged left did not move production to crystals: %r' % splits)
def shot(path):
    data = open(path, 'rb').read()
    head = data.split(b'\n', 3)
    width, _ = map(int, head[1].split())
    pixels = head[3]
    def at(x, y):
        wx, wy = left + x * scale + scale // 2, top + y * scale + scale // 2
        i = (wy * width + wx) * 3
        return tuple(pixels[i:i + 3])
    return at
def tooltip_pixels(at):  # the box's light yellow below the button (y from 232)
    return sum(1 for x in range(280, 361) for y in range(232, 252)
               if (lambda p: p[0] > 220 and p[1] > 220 and 110 < p[2] < 200)(at(x, y)))
shown, gone = tooltip_pixels(shot(tip_path)), tooltip_pixels(shot(gone_path))
if shown < 40:
    failures.append('no tooltip below the button after its delay (%d pixels of its colour)' % shown)
if gone > 4:
    failures.append('the tooltip is still there after its time (%d pixels of its colour)' % gone)
if failures:
    sys.exit('\n'.join('FAIL: ' + f for f in failures))
PY
  mkdir -p "$keep" && cp "$d/tip.ppm" "$keep/widgets_tip.ppm" && cp "$d/gone.ppm" "$keep/widgets_gone.ppm"
  fail "the widgets did not show what they should (screenshots kept in $keep)"
fi
echo "xvfb_widgets_test: typed into the chat line, dragged the slider keeping its total, saw the tooltip come and go"
