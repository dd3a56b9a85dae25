#!/usr/bin/env bash
# SIGTERM and SIGINT end the game within a second, with its usual shutdown, whatever it is
# doing: a start script that loops on its own (a busy loop, one that waits), or the frame
# loop with the console on the terminal. A start script that is missing or does not scan is
# said in the debug output, and the game still ends on a signal.
#   signals_test.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
# Job control, so that the games started in the background take SIGINT as a terminal's
# foreground program does (a shell without it starts background jobs ignoring SIGINT).
set -m

# start_game FOLDER ARGUMENTS...: the game started in the background in FOLDER, its standard
# input a pipe that this script holds open (the console on the terminal reads it); its
# process in $pid, the pipe's end in $input.
start_game() {
  local dir=$1; shift
  mkdir -p "$dir/tmp"
  mkfifo "$dir/input"
  (cd "$dir" && exec env TMPDIR="$dir/tmp" QORSE_DEBUG_OUTPUT="$dir/debug.txt" \
     "$bin/qorse" "$@" < "$dir/input") &
  pid=$!
  exec {input}> "$dir/input"
}

# wait_for FILE TEXT: waits up to 10 s for TEXT to appear in FILE.
wait_for() {
  for _ in $(seq 200); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "$1 never showed [$2]"
}

# end_by SIGNAL WHAT: sends the signal to the game and expects it to end within a second
# with status 0, after the usual shutdown.
end_by() {
  local signal=$1 what=$2 dir=$3
  kill -s "$signal" "$pid"
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    fail "$what: still running a second after SIG$signal"
  fi
  local status=0
  wait "$pid" || status=$?
  exec {input}>&-
  [[ $status -eq 0 ]] || fail "$what: exit status $status after SIG$signal"
  for line in "A signal asks the game to end" "Received WM_CLOSE" "TFileDestroy not called"; do
    grep -qF "$line" "$dir/debug.txt" || fail "$what: no [$line] in the debug output"
  done
}

# 1. A start script that loops on its own: busy loops of every kind, and one that waits; the
#    two signals in turn.
n=0
for loop in '{ } loop' '{ 1 pop } loop' '1 1 2000000000 { pop 1 1 2000000000 { pop } for } for' '{ 5 sleep } loop' \
            '{ { 1 pop } loop } loop' '{ 1 pop } loop'; do
  signal=TERM; ((n % 2 == 0)) || signal=INT
  n=$((n + 1))
  d="$work/loop$n"; mkdir -p "$d"
  printf '"looping" print\n%s\n"after the loop" print\n' "$loop" > "$d/START.GS"
  start_game "$d" "/* /nopkx"
  wait_for "$d/tmp/QORGSOUT.TMP" "looping"
  sleep 0.2
  end_by "$signal" "[$loop]" "$d"
  ! grep -q "after the loop" "$d/tmp/QORGSOUT.TMP" || fail "[$loop]: the script went on after the signal"
done

# 2. The frame loop with the console on the terminal, after a start script that ended.
for signal in INT TERM; do
  d="$work/frame-$signal"; mkdir -p "$d"
  printf '"started" print\n' > "$d/START.GS"
  start_game "$d" "/* /nopkx"
  wait_for "$d/debug.txt" "Before WinMain message loop"
  sleep 0.2
  end_by "$signal" "the frame loop" "$d"
done

# 3. A start script that is missing, or one that does not scan, is said in the debug output.
d="$work/missing"; mkdir -p "$d"
start_game "$d" "/* /nopkx /s=nosuch.gs"
wait_for "$d/debug.txt" "the start script nosuch.gs was not found"
end_by TERM "a missing start script" "$d"

d="$work/empty"; mkdir -p "$d"
start_game "$d" "/*"
wait_for "$d/debug.txt" "the start script START.GS was not found"
end_by INT "an empty folder" "$d"

d="$work/unclosed"; mkdir -p "$d"
printf '"not run" print\n3 print {\n' > "$d/START.GS"
start_game "$d" "/* /nopkx"
wait_for "$d/debug.txt" "the start script START.GS cannot be scanned (scan failed: START.GS: line 2 column 9)"
end_by TERM "an unclosed brace" "$d"
grep -q "Syntax Error" "$d/tmp/QORGSOUT.TMP" || fail "unclosed: no Syntax Error in the script output"
! grep -q "not run" "$d/tmp/QORGSOUT.TMP" || fail "unclosed: part of the file ran"
echo "signals_test: all passed"
