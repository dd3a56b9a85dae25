#!/usr/bin/env bash
# A spell cast with a real pointer and keyboard: the game in its window in a virtual X server,
# driven by X input events from xdotool. A left click on the sage of the demo's magic selects
# it, "m" starts the targeting of its thunderbolt, and over the enemy band the pointer takes
# the shape of a spell that may strike there (green arrow, violet badge), which a screenshot
# shows before the click; the click on the band casts the spell, the band's spearman loses the
# bolt's hit points and the targeting ends. Every step waits for the game to say, on a key
# press, that it happened. Skipped (77) without Xvfb or xdotool.
#   xvfb_spell_click_test.sh BIN_DIR DEMO_BUILD SCRIPT SCREENSHOT_TOOL KEEP_DIR
set -euo pipefail
source "$(dirname "$0")/../support/xvfb_play.sh" "$1" "$2" "$3" spell
screenshot=$4 keep=$5

# Runs inside the X server: the game in the background, this shell as the player.
play() {
  start_game

  local i
  for ((i = 0; i < 200; i++)); do grep -q '^"ready' "$out" 2>/dev/null && break; sleep 0.1; done
  read -r _ sage sx sy band bx by < <(grep '^"ready' "$out" | tr -d '"\r') ||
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
  expect "^state -1 0 [0-9]+ " 50 "before any click the sage is selected or a spell waits"
  read -r _ _ _ hp _ < <(tr -d '"\r' < "$out" | grep '^state ' | tail -n 1)

  # The sage's body, above the point it stands on.
  point "$sx" $((sy - 20))
  xdotool click 1
  expect "^state $sage 0 $hp " 50 "a click on the sage did not select it"
  xdotool key m
  expect "^state $sage 1 $hp " 50 "m did not start the targeting of the sage's spell"
  # Over the band, the pointer shows the spell it would cast there.
  point "$bx" $((by - 20))
  sleep 0.5
  xdotool key s
  sleep 0.2
  "$screenshot" "$d/aim.ppm" || stop "no screenshot of the aim"
  # The next press there must not make a double click of the selection's.
  sleep 0.6
  xdotool click 1
  expect "^state $sage 0 $((hp - 4)) " 150 "the click on the band did not cast the thunderbolt at it"
  end_game
}
in_x_server play || {
  [[ -f "$d/aim.ppm" ]] && mkdir -p "$keep" && cp "$d/aim.ppm" "$keep/spell_click.ppm"
  fail "the spell targeted with X input events was not cast as the clicks asked"
}

# The pixels that matter. A game pixel is the middle of its block of window pixels. The
# pointer's tip is where the pointer was moved to: over the band's body.
read -r _ _ _ _ _ bx by < <(grep '^"ready' "$d/tmp/QORGSOUT.TMP" | tr -d '"\r')
if ! python3 - "$d/aim.ppm" $(cat "$d/viewport.txt") "$bx" $((by - 20)) <<'PY'; then
import sys
path, left, top, scale, px, py = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
head = data.split(b'\n', 3)
width, height = map(int, head[1].split())
pixels = head[3]
def at(x, y):  # a game pixel as red, green, blue
    wx, wy = left + x * scale + scale // 2, top + y * scale + scale // 2
    i = (wy * width + wx) * 3
    return tuple(pixels[i:i + 3])
failures = []
tip, fill, badge = at(px, py), at(px + 2, py + 7), at(px + 16, py + 16)
if max(tip) > 40:
    failures.append('the pointer tip at %d,%d is %r, not its black outline' % (px, py, tip))
if not (fill[1] > 200 and fill[0] < 60 and fill[2] < 60):
    failures.append('the pointer arrow is %r, not the green of a spell that may strike there' % (fill,))
if not (100 <= badge[0] <= 160 and badge[1] < 40 and badge[2] > 200):
    failures.append('the pointer badge is %r, not the violet of a spell' % (badge,))
if failures:
    sys.exit('\n'.join('FAIL: ' + f for f in failures))
PY
  mkdir -p "$keep" && cp "$d/aim.ppm" "$keep/spell_click.ppm"
  fail "the screenshot does not show the spell pointer over the band (kept in $keep/spell_click.ppm)"
fi
echo "xvfb_spell_click_test: the sage selected by a click, its spell's pointer over the band, the click cast the bolt"
