# Sourced by the shell tests of the game program, with the folder of the programs as its
# argument: a work folder of the test's own in $work (removed when the test ends), the
# headless drivers, no settings file of the user's, and the helpers below.
#   source game_run.sh BIN_DIR
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export QORSE_SETTINGS="$work/no-settings.ini"

fail() { echo "FAIL: $*" >&2; exit 1; }

# run_game FOLDER ARGUMENTS...: the game run in FOLDER with no input (ended after 90 seconds,
# long enough for the demo's battles on a loaded machine), its temporary files in
# FOLDER/tmp and its debug output in FOLDER/debug.txt; its exit status in $status.
run_game() {
  local dir=$1; shift
  mkdir -p "$dir/tmp"
  status=0
  (cd "$dir" && TMPDIR="$dir/tmp" QORSE_DEBUG_OUTPUT="$dir/debug.txt" \
     timeout 90 "$bin/qorse" "$@" < /dev/null) || status=$?
}

# expect_output FOLDER TEXT: what the scripts of the run in FOLDER printed (lines joined by
# \n, each written with CR LF) must be TEXT.
expect_output() {
  local got
  got=$(tr -d '\r' < "$1/tmp/QORGSOUT.TMP")
  [[ "$got" == "$2" ]] || fail "$1: script output was [$got], expected [$2]"
}
