#!/usr/bin/env bash
# Whole games between processes: N `qorse` processes on the loopback address play the demo's
# network script headless for a number of lockstep ticks while the host marches the armies;
# halfway an army of the first player attacks one of the second and the battle is resolved
# automatically. The divergence checks must report nothing, every computer must see the same
# battle at the same tick, and the game every computer kept at the same moment must be the
# same bytes.
#   network_game_test.sh BIN_DIR DEMO_BUILD COMPUTERS TICKS [MODE]
# MODE: plain (default); tactical (the battle is fought on every computer's combat map with
# the host's orders); outside (multiplayer option 8 at 0: the second player is the second
# computer's, the battle is fought on the combat maps of the first two computers alone, each
# giving its side's orders, and the others wait for its outcome on the world map); delay (one computer's frames are held 20 to 50 ms); kill (the last
# computer is killed once the game runs: the others go on without it); hostkill (the host is
# killed once the game runs: the lowest-numbered remaining computer hosts and plays its
# players, and the others go on with it); battlehostkill (the battle is fought on every
# computer's combat map and the host, which fights both sides, is killed once the last
# computer is there: the computer that hosts after it ends the battle on every combat map,
# no outcome is applied, and the game goes on with the same world everywhere); diverge (the last computer reports a different
# random seed: every computer names the difference); flood (while the game runs, strangers
# flood the host from local sockets for 8 s: endless frames of no known kind, a joiner's hello
# to the closed game followed by more of them, and connections that say nothing; the game is
# played as without them, every computer keeps the same bytes, and the host's memory and log
# stay small); cut (of four computers, the second cuts its link to the third once the game
# runs: the host lets the third go, which leaves the game, and the other three go on with the
# same game); joinhostkill (the host stops answering once all but the last computer are in,
# the last asks it to join and the host is killed: the last joins the computer that hosts
# after it, which begins the game, and the game goes on). A mode starting with "veld" (veld, veldhostkill) meets through the online
# service's test library instead of the Tarn network: each computer is started by the lobby
# stub, which has the lobby run the game, and the lobby's session carries the game.
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
build=$2; n=$3; ticks=$4; mode=${5:-plain}
via=tarn
if [[ $mode == veld* ]]; then via=veld; mode=${mode#veld}; mode=${mode:-plain}; fi
export QORSE_NET_DIR="$work/rendezvous"
mkdir -p "$QORSE_NET_DIR"
pids=()
[[ -n ${KEEP_NET_WORK:-} ]] && work=$KEEP_NET_WORK && mkdir -p "$work" && export QORSE_NET_DIR="$work/rendezvous" && mkdir -p "$QORSE_NET_DIR"
flooders=()
# Through the service each game is its lobby stub's child: it goes first.
cleanup() {
  for p in "${pids[@]}"; do
    for child in $(ps -o pid= --ppid "$p" 2>/dev/null); do kill "$child" 2>/dev/null || true; done
    kill "$p" 2>/dev/null || true
  done
  for p in "${flooders[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n ${KEEP_NET_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

start() {  # start COMPUTER [ENV...]
  local c=$1; shift
  local d="$work/c$c"
  mkdir -p "$d/tmp"
  cp "$build"/*.pkx "$d"/
  printf '/netcomputers %d def\n/netticks %d def\n' "$n" "$ticks" > "$d/netconfig.gs"
  if [[ $mode == tactical || $mode == outside || $mode == battlehostkill ]]; then printf '/nettactical true def\n' >> "$d/netconfig.gs"; fi
  if [[ $mode == outside ]]; then printf '/netcombatcomputers 0 def\n' >> "$d/netconfig.gs"; fi
  # exec: the pid is the game's own (or, through the service, its lobby stub's), so that the
  # kill below reaches it. The script gives up by itself after a minute, and the trap ends
  # whatever is left.
  if [[ $via == veld ]]; then
    printf '/netveld true def\n' >> "$d/netconfig.gs"
    (cd "$d" && exec env "$@" TMPDIR="$d/tmp" QORSE_DEBUG_OUTPUT="$d/debug.txt" QORSE_SETTINGS="$d/settings.ini" \
       QORSE_VELD_DIR="$work/veld" QORSE_VELD_PLAYERS="$n" QORSE_VELD_NAME="Computer $c" \
       "$bin/springboard" "$bin/qorse" "/s=network.gs" < /dev/null > "$d/stdout.txt" 2>&1) &
  else
    (cd "$d" && exec env "$@" TMPDIR="$d/tmp" QORSE_DEBUG_OUTPUT="$d/debug.txt" \
       "$bin/qorse" "/* /s=network.gs" < /dev/null > "$d/stdout.txt" 2>&1) &
  fi
  pids+=($!)
}

start 1
# The joiners look for the host's game only once it is there; through the service, once the
# host has taken the service's first place.
first_file="$QORSE_NET_DIR/game-*.txt"
[[ $via == veld ]] && first_file="$work/veld/place-0.txt"
for _ in $(seq 200); do ls $first_file >/dev/null 2>&1 && break; sleep 0.05; done
ls $first_file >/dev/null 2>&1 || fail "the host did not open its game"
for c in $(seq 2 "$n"); do
  if [[ $c -eq $n && $mode == joinhostkill ]]; then
    # Everyone else knows everyone (a computer hears of those that join after it): then the
    # host goes still, with the last one's hello waiting at its door, and is killed.
    for _ in $(seq 1200); do
      all=1
      for k in $(seq "$((n - 1))"); do
        [[ $(grep -c OnPlayerJoin "$work/c$k/debug.txt" 2>/dev/null) -ge $((n - 1 - k)) ]] || all=0
      done
      [[ $all -eq 1 ]] && break
      sleep 0.05
    done
    [[ $all -eq 1 ]] || fail "the first $((n - 1)) computers did not meet"
    kill -STOP "${pids[0]}"
    start "$c"
    for _ in $(seq 1200); do grep -q "to let us join" "$work/c$c/debug.txt" 2>/dev/null && break; sleep 0.05; done
    grep -q "to let us join" "$work/c$c/debug.txt" 2>/dev/null || fail "computer $c never asked to join"
    kill -9 "${pids[0]}"
    continue
  fi
  # A computer's number in the session is its place in the order of joining: each one starts
  # once the host has taken the one before it, so that the numbers are the order of starting
  # however loaded the machine is.
  if [[ $via != veld && $c -ge 3 ]]; then
    for _ in $(seq 1200); do
      [[ $(grep -c OnPlayerJoin "$work/c1/debug.txt" 2>/dev/null) -ge $((c - 2)) ]] && break
      sleep 0.05
    done
  fi
  extra=()
  if [[ $c -eq $n && $mode == delay ]]; then extra=(QORSE_NET_DELAY=20:30); fi
  if [[ $c -eq $n && $mode == diverge ]]; then extra=(QORSE_TEST_DIVERGE=1); fi
  # The third computer is the session's player 2.
  if [[ $c -eq 2 && $mode == cut ]]; then extra=(QORSE_NET_CUT=2); fi
  start "$c" "${extra[@]}"
  sleep 0.3
done

killed=0
[[ $mode == kill ]] && killed=$n
# The computer the others go on without, though it is not killed.
dropped=0
if [[ $mode == cut ]]; then
  for _ in $(seq 1200); do grep -q "The game begins" "$work/c$n/tmp/QORGSOUT.TMP" 2>/dev/null && break; sleep 0.05; done
  grep -q "The game begins" "$work/c$n/tmp/QORGSOUT.TMP" 2>/dev/null || fail "computer $n never printed \"The game begins\""
  sleep 1
  dropped=3
  kill -USR1 "${pids[1]}"
fi
[[ $mode == hostkill || $mode == battlehostkill || $mode == joinhostkill ]] && killed=1
if [[ $killed -ne 0 && $mode != joinhostkill ]]; then
  # Once the last computer plays (or fights), the killed one goes without a word.
  mark="The game begins"; [[ $mode == battlehostkill ]] && mark="The battle is fought on the combat map"
  for _ in $(seq 1200); do grep -q "$mark" "$work/c$n/tmp/QORGSOUT.TMP" 2>/dev/null && break; sleep 0.05; done
  grep -q "$mark" "$work/c$n/tmp/QORGSOUT.TMP" 2>/dev/null || fail "computer $n never printed \"$mark\""
  [[ $mode == battlehostkill ]] || sleep 1
  victim=${pids[$((killed - 1))]}
  # Through the service the game is the lobby stub's child.
  [[ $via == veld ]] && victim=$(ps -o pid= --ppid "$victim" | head -1)
  kill -9 $victim 2>/dev/null || true
fi

if [[ $mode == flood ]]; then
  for _ in $(seq 400); do grep -q "The game begins" "$work/c$n/tmp/QORGSOUT.TMP" 2>/dev/null && break; sleep 0.05; done
  address=$(sed -n 3p "$QORSE_NET_DIR"/game-*.txt | head -1)
  port=${address##*:}
  [[ -n $port ]] || fail "no address of the host to flood"
  # A frame of a length any frame may have and a kind none has, 4096 times over; a joiner's
  # hello ("QNT1", a name, an address).
  { printf '\x03\x01\x63\x00\x00'; head -c 256 /dev/zero; } > "$work/flood.bin"
  for _ in $(seq 12); do cat "$work/flood.bin" "$work/flood.bin" > "$work/flood2.bin"; mv "$work/flood2.bin" "$work/flood.bin"; done
  { printf '\x26\x00\x01\xff\x00QNT1Mallory'; head -c 18 /dev/zero; printf '\x7f\x00\x00\x01\x01\x00'; } > "$work/hello.bin"
  until=$((SECONDS + 8))
  for f in 1 2 3 4; do
    (
      while (( SECONDS < until )); do
        case $f in
          1|2) while (( SECONDS < until )) && cat "$work/flood.bin"; do :; done > "/dev/tcp/127.0.0.1/$port" ;;
          3) cat "$work/hello.bin" "$work/flood.bin" > "/dev/tcp/127.0.0.1/$port" ;;
          4) sleep 1 > "/dev/tcp/127.0.0.1/$port" ;;
        esac
      done
    ) 2>/dev/null &
    flooders+=($!)
  done
  # The host's memory when the flood begins and at its largest while it lasts, in kB: the
  # growth is what the flood may cost (a sanitizer build starts far higher than a plain one).
  base=$(awk '/^VmRSS/ { print $2 }' "/proc/${pids[0]}/status" 2>/dev/null || echo 0)
  peak=0
  while (( SECONDS < until )) && kill -0 "${pids[0]}" 2>/dev/null; do
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/${pids[0]}/status" 2>/dev/null || echo 0)
    (( ${rss:-0} > peak )) && peak=$rss
    sleep 0.2
  done
  for p in "${flooders[@]}"; do wait "$p" 2>/dev/null || true; done
  echo "the host's memory during the flood: $base kB at its start, at most $peak kB"
fi

status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { [[ $((i + 1)) -eq $killed ]] || status=1; }
done
for c in $(seq "$n"); do
  echo "--- computer $c"; tr -d '\r' < "$work/c$c/tmp/QORGSOUT.TMP" 2>/dev/null || true
done
[[ $status -eq 0 ]] || { for c in $(seq "$n"); do tail -30 "$work/c$c/debug.txt"; done; fail "a computer ended badly"; }

first=1; [[ $killed -eq 1 ]] && first=2
for c in $(seq "$first" "$n"); do
  [[ $c -eq $killed ]] && continue
  if [[ $c -eq $dropped ]]; then
    grep -q '"This computer is out of the game"' "$work/c$c/tmp/QORGSOUT.TMP" || fail "computer $c did not leave the game"
    continue
  fi
  out=$(tr -d '\r' < "$work/c$c/tmp/QORGSOUT.TMP")
  grep -q '"The game begins"' <<< "$out" || fail "computer $c: the game did not begin"
  if [[ $mode == diverge ]]; then
    grep -q "now has a different 'Random-Seed' than computer" "$work/c$c/debug.txt" ||
      fail "computer $c: the divergence was not reported"
    grep -q '"The computers diverged"' <<< "$out" || fail "computer $c: the divergence procedure did not run"
    continue
  fi
  grep -q '"The game is kept"' <<< "$out" || { tail -40 "$work/c$c/debug.txt"; fail "computer $c did not reach tick $ticks"; }
  if grep -q "Computer #.* than computer #" "$work/c$c/debug.txt"; then
    grep -A3 "Computer #" "$work/c$c/debug.txt" | head -20
    fail "computer $c reported a divergence"
  fi
  cmp "$work/c$first/NETGAME.QOR" "$work/c$c/NETGAME.QOR" || fail "computer $c kept another game than computer $first"
  if [[ $mode == battlehostkill ]]; then
    # The battle's outcome went with the attacker's computer.
    [[ $(grep -A1 '"Battles:"' <<< "$out" | tail -1) == 0 ]] || fail "computer $c applied an outcome"
    grep -q "computer 1 left the game" "$work/c$c/debug.txt" || fail "computer $c did not see the host leave"
    continue
  fi
  # The battle: its tick and its outcome (winner; the attacker's survivors and dead; the
  # defender's dead and captured; the winning army's units, which lead the prisoner).
  battle=$(grep -A8 '"A battle was resolved at tick"' <<< "$out" | tr '\n' ' ')
  [[ -n $battle ]] || fail "computer $c saw no battle"
  [[ $(grep -A1 '"Battles:"' <<< "$out" | tail -1) == 1 ]] || fail "computer $c did not see exactly one battle"
  outcome=$(grep -A8 '"A battle was resolved at tick"' <<< "$out" | sed -n 4,9p | tr '\n' ' ')
  # On the combat map the attacker's three figures strike harder than the defender's two:
  # all three stand and both of the defender's fall.
  want="0 2 1 1 1 2 "; [[ $mode == tactical || $mode == outside ]] && want="0 3 0 2 0 3 "
  [[ $outcome == "$want" ]] || fail "computer $c: the battle ended [$outcome]"
  if [[ $c -eq $first ]]; then first_battle=$battle; elif [[ $battle != "$first_battle" ]]; then
    fail "computer $c saw the battle [$battle], computer $first [$first_battle]"
  fi
done
if [[ $mode == diverge ]]; then
  [[ -s "$work/c1/multisav/multi" ]] || fail "the host did not keep the diverged game"
fi
if [[ $mode == flood ]]; then
  grep -q "before its hello: unknown frame kind" "$work/c1/debug.txt" || fail "the host did not refuse the flood"
  (( peak - base < 100000 )) || fail "the host's memory grew from $base to $peak kB under the flood"
  log=$(wc -c < "$work/c1/debug.txt")
  (( log < 200000 )) || fail "the host's log grew to $log bytes under the flood"
fi
if [[ $mode == outside ]]; then
  # Only the computers of the battle's two sides were on the combat map.
  for c in $(seq "$n"); do
    fought=no; tr -d '\r' < "$work/c$c/tmp/QORGSOUT.TMP" | grep -q '"The battle is fought on the combat map"' && fought=yes
    expected=no; (( c <= 2 )) && expected=yes
    [[ $fought == "$expected" ]] || fail "computer $c: on the combat map: $fought"
  done
fi
if [[ $mode == cut ]]; then
  grep -q "players 1 and 2 no longer reach each other: the game goes on without player 2" "$work/c1/debug.txt" ||
    fail "the host did not let the third computer go"
  for c in 1 2 4; do
    grep -q "computer 3 left the game" "$work/c$c/debug.txt" || fail "computer $c did not see computer 3 leave"
  done
fi
if [[ $mode == kill ]]; then
  grep -q "computer $n left the game" "$work/c1/debug.txt" || fail "the host did not see computer $n leave"
fi
if [[ $mode == joinhostkill ]]; then
  grep -q "left before it answered: joining" "$work/c$n/debug.txt" || fail "computer $n did not follow the game to its next host"
fi
if [[ $mode == hostkill || $mode == joinhostkill ]]; then
  # Through the service a computer's number is its place in the service's order, which need
  # not be the order the computers were started in: the one that hosts now names itself.
  new_hosts=()
  for c in $(seq 2 "$n"); do
    # The last one to join never met the first host.
    [[ $mode == joinhostkill && $c -eq $n ]] ||
      grep -q "computer 1 left the game" "$work/c$c/debug.txt" || fail "computer $c did not see the host leave"
    hosts=$(tr -d '\r' < "$work/c$c/tmp/QORGSOUT.TMP" | { grep -A1 '"This computer hosts now"' || true; } | tail -1)
    [[ -z $hosts ]] || new_hosts+=("$hosts")
  done
  [[ ${new_hosts[*]:-} == 2 ]] || fail "not computer 2 alone, the lowest-numbered left, became the host: [${new_hosts[*]:-}]"
fi
if [[ $via == veld ]]; then
  for c in $(seq "$first" "$n"); do
    grep -q "MonitorThread-GameStart" "$work/c$c/debug.txt" || fail "computer $c: the service's game did not start"
    grep -q "VELDEndThread thread terminated AOK" "$work/c$c/debug.txt" || fail "computer $c: the monitor did not end"
    grep -q "That's me!" "$work/c$c/debug.txt" || fail "computer $c: the session did not name this computer"
  done
fi
echo "network_game_test: $n computers, $ticks ticks, $mode, through $via: the same game everywhere"
