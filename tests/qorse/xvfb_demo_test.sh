#!/usr/bin/env bash
# The demo as a person starts it: `./build.sh run`'s command line in a copy of build/demo, the
# game in its window in a virtual X server, played with X input events from xdotool. The
# title stays on the screen until a key; 20 seconds after the start the world map fills the
# screen with both players' armies on it; while the battle on the combat map runs, the screen
# shows the combat map; each battle's outcome is a message on the screen; at the end F1 opens
# the script console, and once it is closed again a click on "End turn" passes the turn at
# once; `exitapp` typed in the console ends the game, which leaves no temporary files behind.
# The screenshots are checked for what they show (how much is drawn, the colours of the
# ground and of the two players' figures), not for exact pixels, and every wait is generous,
# so that a loaded machine passes. Skipped (77) without Xvfb or xdotool.
#   xvfb_demo_test.sh BIN_DIR DEMO_BUILD SCREENSHOT_TOOL KEEP_DIR
set -euo pipefail
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2 screenshot=$3 keep=$4
d="$work/demo"; mkdir -p "$d/tmp"
cp -r "$build"/. "$d"/
here=$(cd "$(dirname "$0")" && pwd)
export SDL_VIDEODRIVER=x11
# The virtual display's GL driver keeps allocations of its own that the sanitizer build's
# leak checker would report at the end; the game's own memory is checked by the headless runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Runs inside the X server: the game in the background, this shell as the player.
play() {
  set -euo pipefail
  local out="$d/tmp/QORGSOUT.TMP" seen="$d/seen.txt" base="$d/base.txt" start
  : > "$seen"; : > "$base"
  start=$SECONDS
  (cd "$d" && TMPDIR="$d/tmp" QORSE_DEBUG_OUTPUT="$d/debug.txt" exec "$bin/qorse" "/*" \
     < /dev/null > "$d/stdout.txt" 2>&1) &
  game=$!
  trap 'kill "$game" 2>/dev/null || true' EXIT
  stop() { echo "FAIL: $*" >&2; exit 1; }
  # What the scripts printed so far. The console takes the output file's lines once it is
  # open, so what was printed before it opens is kept in $base.
  gather() { { cat "$base"; if [[ -f "$out" ]]; then tr -d '"\r' < "$out" || true; fi; } > "$seen"; }
  keep_seen() { gather; cp "$seen" "$base"; }
  # A line the scripts print, within the time in tenths of a second.
  expect_line() {  # text tenths what
    local n
    for ((n = 0; n < $2; n++)); do
      gather
      grep -qxF "$1" "$seen" && return 0
      kill -0 "$game" 2>/dev/null || stop "the game ended while waiting: $3"
      sleep 0.1
    done
    stop "$3 (waited for the line [$1])"
  }
  shot() { "$screenshot" "$d/$1.ppm" || stop "no screenshot $1"; }
  # The keyboard to a window: without a window manager the focus is asked for until it holds.
  focus() {  # window what
    local n
    for ((n = 0; n < 50; n++)); do
      timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null && return 0
      sleep 0.1
    done
    stop "$2 did not take the keyboard"
  }
  # What the game shows in a screenshot, judged by xvfb_demo_check.py.
  judge() {  # name what...
    local name=$1; shift
    python3 "$here/xvfb_demo_check.py" "$d/$name.ppm" $(cat "$d/viewport.txt") "$@" ||
      { mkdir -p "$keep" && cp "$d/$name.ppm" "$keep/demo_$name.ppm"; stop "the screenshot $name (kept in $keep/demo_$name.ppm)"; }
  }

  expect_line "The title screen is in TITLE.BMP" 300 "the title was never drawn"
  # The game's window and where the game's screen lies in it, looked for anew before each
  # part of the play: the window may be made again when it goes full screen, and it may be
  # listed before it is shown. The keyboard goes to it once it holds the focus.
  local window="" left top scale i
  locate() {
    local n geometry WIDTH HEIGHT X Y
    for ((n = 0; n < 100; n++)); do
      window=$(xdotool search --onlyvisible --name "Crown of Ashes" 2>/dev/null | head -n 1 || true)
      geometry=""
      if [[ -n "$window" ]] && timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null; then
        geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || true)
      fi
      if [[ "$geometry" == *WIDTH=* && "$geometry" == *HEIGHT=* ]]; then
        eval "$geometry"
        # The game pixel's middle in the window, as the game maps its window: the largest
        # whole multiple of 640 x 480 that fits, in the middle.
        scale=$((WIDTH / 640 < HEIGHT / 480 ? WIDTH / 640 : HEIGHT / 480))
        ((scale >= 1)) || stop "the window is ${WIDTH}x${HEIGHT}, smaller than the game's screen"
        left=$((X + (WIDTH - 640 * scale) / 2)) top=$((Y + (HEIGHT - 480 * scale) / 2))
        echo "$left $top $scale" > "$d/viewport.txt"
        return 0
      fi
      sleep 0.1
    done
    stop "no window titled Crown of Ashes took the keyboard"
  }
  locate
  point() { xdotool mousemove --sync $((left + $1 * scale + scale / 2)) $((top + $2 * scale + scale / 2)); }

  # The title waits for the player.
  sleep 1
  gather
  grep -qxF "The title screen was shown" "$seen" && stop "the title went away before a key was pressed"
  locate
  shot title
  judge title title
  xdotool key space
  expect_line "The title screen was shown" 50 "a key did not close the title"

  # 20 seconds after the start: the world map with both players' armies. A machine too busy
  # to have begun the scenario by then is waited for, and given two seconds to place them.
  expect_line "The game runs on the map screen" 1200 "the scenario did not begin"
  local wait=$((start + 20 - SECONDS))
  ((wait < 2)) && wait=2
  sleep "$wait"
  locate
  shot world
  judge world world

  # The battle on the combat map, while it is fought.
  expect_line "The battle is fought on the combat map" 900 "the battle on the combat map never began"
  sleep 1.5
  locate
  shot combat
  judge combat combat
  expect_line "A battle was fought on the combat map" 600 "the battle on the combat map did not end"
  sleep 1.5
  locate
  shot outcome
  judge outcome message

  # The end of the demo: the panel on the map, the console closed.
  expect_line "The message was closed" 900 "the demo did not reach its panel"
  expect_line "F1 opens the script console. Type script lines; exitapp quits." 100 "the demo did not say how to open the console"
  sleep 1
  [[ -z "$(xdotool search --onlyvisible --name "Script Window" || true)" ]] || stop "the console is open before F1"
  locate
  shot panel
  judge panel world panel

  # F1 opens the console; `closescriptwindow` closes it again.
  keep_seen
  locate
  point 320 200
  xdotool key F1
  local console=""
  for ((i = 0; i < 100; i++)); do
    console=$(xdotool search --onlyvisible --name "Script Window" | head -n 1 || true)
    [[ -n "$console" ]] && break
    sleep 0.1
  done
  [[ -n "$console" ]] || stop "F1 did not open the console"
  shot console
  focus "$console" "the console"
  xdotool type --delay 20 "closescriptwindow"
  xdotool key Return
  for ((i = 0; i < 100; i++)); do
    [[ -z "$(xdotool search --onlyvisible --name "Script Window" || true)" ]] && break
    sleep 0.1
  done
  [[ -z "$(xdotool search --onlyvisible --name "Script Window" || true)" ]] || stop "closescriptwindow did not close the console"

  # With the console closed, a click on "End turn" passes the turn at once.
  locate
  : > "$base"
  gather
  grep -q "The turn ends" "$seen" && stop "the turn ended before the click"
  point 568 432
  xdotool click 1
  expect_line "The turn ends" 30 "a click on End turn did nothing"
  local n
  for ((n = 0; n < 30; n++)); do
    gather
    grep -q '^Gold: Life' "$seen" && break
    sleep 0.1
  done
  grep -q '^Gold: Life' "$seen" || stop "the click on End turn did not pass the turn (no new line of gold)"
  sleep 1
  shot next
  judge next world panel

  # exitapp in the console ends the game.
  keep_seen
  locate
  point 320 200
  xdotool key F1
  for ((i = 0; i < 100; i++)); do
    console=$(xdotool search --onlyvisible --name "Script Window" | head -n 1 || true)
    [[ -n "$console" ]] && break
    sleep 0.1
  done
  [[ -n "$console" ]] || stop "F1 did not open the console again"
  focus "$console" "the console"
  xdotool type --delay 20 "exitapp"
  xdotool key Return
  for ((i = 0; i < 100; i++)); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game" 2>/dev/null && stop "exitapp in the console did not end the game"
  wait "$game" || stop "the game ended with status $?"
  trap - EXIT
}
export d bin screenshot keep here

status=0
# The display's runner starts a new shell, which does not see this one's functions.
"$(dirname "$0")/../support/xvfb_run.sh" 1024x768x24 bash -c "$(declare -f play); play" || status=$?
if [[ $status -ne 0 ]]; then
  echo "--- the game's output"; tail -n 30 "$d/seen.txt" 2>/dev/null || true
  echo "--- debug output"; tail -n 20 "$d/debug.txt" 2>/dev/null || true
  echo "--- standard output and error"; tail -n 40 "$d/stdout.txt" 2>/dev/null || true
  fail "the demo did not show what a person must see"
fi
# The work files of the run go with it; the scripts' output stays for the person to read.
for f in QORD0007.TMP QOR_TSPR.TMP; do
  [[ ! -e "$d/tmp/$f" ]] || fail "the game left its temporary file $f behind"
done
echo "xvfb_demo_test: the title, the world map with the armies, the combat map, the outcome, the console on F1 and End turn at once"
