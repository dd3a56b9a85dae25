#!/usr/bin/env bash
# The lobby stub and the game's side of the hand-over:
# 1. started as the game starts it, the stub registers the game, has the lobby run it with
#    the arguments as its command line (the game then knows a lobby started it), waits for it
#    and removes the registration; the game started without "/*" starts the stub and ends;
# 2. a command line that is only the program's path hands empty arguments;
# 3. when the registration cannot be written, the game is started directly with "/* ";
#    a game that cannot be started at all is reported in the box of the error's name;
# 4. started by itself, the stub shows the improper-launch box;
# 5. with no stub beside it the game runs directly.
#   springboard_test.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
key='[Software\Microsoft\DirectPlay\Applications\Crown of Ashes]'
probe='kepisenabled? print "probe ran" print exitapp'

# Runs the stub in FOLDER with its arguments; waits for it (it waits for the game).
run_stub() {
  local dir=$1; shift
  mkdir -p "$dir/tmp"
  (cd "$dir" && TMPDIR="$dir/tmp" QORSE_DEBUG_OUTPUT="$dir/debug.txt" \
     timeout 30 "$bin/springboard" "$@" < /dev/null > "$dir/stub.txt" 2>&1) || fail "$dir: the stub ended badly"
}

# 1. Through the lobby. The game holds on until the test has seen the registration (or has
#    given up looking).
d="$work/lobby"; mkdir -p "$d"
printf '%s\n' 'kepisenabled? print "probe ran" print' \
  '{ "go.txt" fileexists { exit } if 20 sleep } loop exitapp' > "$d/probe.gs"
( for _ in $(seq 300); do
    # Path is the last value written.
    grep -qF "$key" "$QORSE_SETTINGS" 2>/dev/null && grep -q '^Path=' "$QORSE_SETTINGS" && break
    sleep 0.05
  done
  cp "$QORSE_SETTINGS" "$d/registered.ini" 2>/dev/null || true
  touch "$d/go.txt" ) &
run_stub "$d" "$bin/qorse" "/nopkx /s=probe.gs"
wait
grep -qF "$key" "$d/registered.ini" || fail "lobby: the game was not registered while it ran"
grep -qx "Path=$bin/" "$d/registered.ini" || fail "lobby: the registration names another folder"
grep -qx 'Guid={3E61D9B2-47AC-4C15-8F0E-B52A6C930D71}' "$d/registered.ini" || fail "lobby: no application GUID"
grep -qx 'CommandLine=' "$d/registered.ini" || fail "lobby: CommandLine is not empty"
expect_output "$d" $'-1\n"probe ran"'
grep -qF "$key" "$QORSE_SETTINGS" && fail "lobby: the registration outlived the game"

# The game started without "/*" and without a lobby starts the stub, which runs it again.
d="$work/spawned"; mkdir -p "$d/tmp"
printf '%s\n' "$probe" > "$d/probe.gs"
status=0
(cd "$d" && TMPDIR="$d/tmp" QORSE_DEBUG_OUTPUT="$d/debug.txt" timeout 20 "$bin/qorse" "/nopkx /s=probe.gs" < /dev/null) ||
  status=$?
[[ $status -eq 1 ]] || fail "spawned: the first game ended with $status, not 1"
for _ in $(seq 200); do grep -q "probe ran" "$d/tmp/QORGSOUT.TMP" 2>/dev/null && break; sleep 0.05; done
for _ in $(seq 100); do grep -qF "$key" "$QORSE_SETTINGS" || break; sleep 0.1; done
expect_output "$d" $'-1\n"probe ran"'

# 2. Only the path: the game's command line is empty, so it runs its start script.
d="$work/empty"; mkdir -p "$d"
printf '%s\n' '"empty arguments" print exitapp' > "$d/START.GS"
run_stub "$d" "$bin/qorse"
expect_output "$d" '"empty arguments"'

# 3. The registration cannot be written: the game starts directly and knows it.
d="$work/direct"; mkdir -p "$d"
printf '%s\n' "$probe" > "$d/probe.gs"
touch "$work/not-a-folder"
QORSE_SETTINGS="$work/not-a-folder/settings.ini" run_stub "$d" "$bin/qorse" "/nopkx /s=probe.gs"
for _ in $(seq 200); do grep -q "probe ran" "$d/tmp/QORGSOUT.TMP" 2>/dev/null && break; sleep 0.05; done
expect_output "$d" $'0\n"probe ran"'
# A program that is not there: the lobby cannot start it, nor can the stub.
d="$work/missing"; mkdir -p "$d"
run_stub "$d" "$work/nowhere/qorse" "/nopkx"
grep -q 'message box "ERROR_FILE_NOT_FOUND": Error respawning Crown of Ashes.' "$d/debug.txt" ||
  fail "missing: no error box [$(cat "$d/debug.txt")]"
grep -qF "$key" "$QORSE_SETTINGS" && fail "missing: the registration stayed"

# 4. Started wrongly.
for args in "" "/usr/bin/env /s=x.gs" "/tmp/qorsegame x"; do
  d="$work/improper"; rm -rf "$d"; mkdir -p "$d"
  # shellcheck disable=SC2086
  run_stub "$d" $args
  grep -q 'message box "springboard Error": springboard launched improperly.  You may not run this file yourself.' \
    "$d/debug.txt" || fail "improper [$args]: no box"
done

# 5. No stub beside the game: it runs at once, started neither by a lobby nor by the stub.
d="$work/alone"; mkdir -p "$d/bin" "$d/tmp"
cp "$bin/qorse" "$d/bin/qorse"
printf '%s\n' "$probe" > "$d/probe.gs"
status=0
(cd "$d" && TMPDIR="$d/tmp" QORSE_DEBUG_OUTPUT="$d/debug.txt" timeout 20 "$d/bin/qorse" "/nopkx /s=probe.gs" \
   < /dev/null) || status=$?
[[ $status -eq 0 ]] || fail "alone: exit status $status"
expect_output "$d" $'0\n"probe ran"'
echo "springboard_test: every road of the hand-over"
