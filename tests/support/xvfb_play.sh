# Sourced by the tests that play the game in its window in a virtual X server, driven by X
# input events from xdotool: skipped (77) without Xvfb or xdotool; a folder $d of the
# test's own holding the demo's archives and the test's script; the game's script output in
# $out; the functions below, which `in_x_server` hands to the function that plays.
#   source xvfb_play.sh BIN_DIR DEMO_BUILD SCRIPT NAME
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/game_run.sh" "$1"
d="$work/$4"; mkdir -p "$d/tmp"
cp "$2"/*.pkx "$d"/
play_script=$(basename "$3")
cp "$3" "$d/$play_script"
out="$d/tmp/QORGSOUT.TMP"
export SDL_VIDEODRIVER=x11
# The virtual display's GL driver, which a real window loads, keeps allocations of its own
# that the sanitizer build's leak checker would report at the end; the game's own memory is
# checked by every headless run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The game on the test's script in the background; it is killed when the playing shell ends.
start_game() {
  (cd "$d" && TMPDIR="$d/tmp" QORSE_DEBUG_OUTPUT="$d/debug.txt" exec "$bin/qorse" "/* /s=$play_script" \
     < /dev/null > "$d/stdout.txt" 2>&1) &
  game=$!
  trap 'kill "$game" 2>/dev/null || true' EXIT
}

stop() { echo "FAIL: $*" >&2; exit 1; }

# The game's window, focused; where the game's screen lies in it: the largest whole multiple
# of 640 x 480 that fits, in the middle (also written to $d/viewport.txt as "LEFT TOP SCALE").
find_window() {
  local window
  window=$(xdotool search --name "Crown of Ashes" | head -n 1)
  [[ -n "$window" ]] || stop "no window titled Crown of Ashes"
  xdotool windowfocus --sync "$window"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  scale=$((WIDTH / 640 < HEIGHT / 480 ? WIDTH / 640 : HEIGHT / 480))
  ((scale >= 1)) || stop "the window is ${WIDTH}x${HEIGHT}, smaller than the game's screen"
  left=$((X + (WIDTH - 640 * scale) / 2)) top=$((Y + (HEIGHT - 480 * scale) / 2))
  echo "$left $top $scale" > "$d/viewport.txt"
}

# point X Y: the pointer onto the middle of the game pixel (X, Y).
point() { xdotool mousemove --sync $((left + $1 * scale + scale / 2)) $((top + $2 * scale + scale / 2)); }

# "q" ends the game, which must end within five seconds with status 0.
end_game() {
  local i
  xdotool key q
  for ((i = 0; i < 50; i++)); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game" 2>/dev/null && stop "the game did not end on q"
  wait "$game" || stop "the game ended with status $?"
  trap - EXIT
}

# in_x_server FUNCTION: FUNCTION run in a shell of its own inside a new virtual X server, with
# the functions above; when it fails, the ends of the game's outputs are shown and the status
# is not 0. The display's runner starts a new shell, which does not see this one's functions.
in_x_server() {
  local status=0
  export d bin out play_script screenshot
  "$(dirname "${BASH_SOURCE[0]}")/xvfb_run.sh" 1600x1200x24 \
    bash -c "set -euo pipefail; $(declare -f start_game stop find_window point end_game "$1"); $1" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "--- the game's output"; tr -d '\r' < "$out" 2>/dev/null | grep -v '^.state' | tail -n 20 || true
    echo "--- debug output"; tail -n 20 "$d/debug.txt" 2>/dev/null || true
    echo "--- standard output and error"; tail -n 40 "$d/stdout.txt" 2>/dev/null || true
  fi
  return "$status"
}
