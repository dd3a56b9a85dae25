#!/usr/bin/env bash
# Four `qorse` processes on the loopback address play the demo's network game at the default
# tick time (100 ms) for TICKS lockstep ticks. For each computer: the milliseconds it took,
# how many of them it waited beyond the ticks' own time, how far it trailed the fastest
# computer, and the processor time it used (user and system, in ms and as a share of one
# core over its whole run). The targets: on loopback the tick never waits for the network,
# and a computer that waits for its next tick sleeps, as a game on one computer does.
#   bench/net_processes_bench.sh [BUILD_DIR] [TICKS] [COMPUTERS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd); ticks=${2:-300}; n=${3:-4}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QORSE_SETTINGS="$work/none.ini" QORSE_NET_DIR="$work/r"
mkdir -p "$QORSE_NET_DIR"
pids=()
for c in $(seq "$n"); do
  d="$work/c$c"; mkdir -p "$d/tmp"; cp "$build"/demo/*.pkx "$d"/
  printf '/netcomputers %d def\n/netticks %d def\n/netticktime 100 def\n/netseconds %d def\n' \
    "$n" "$ticks" $((ticks / 10 + 60)) > "$d/netconfig.gs"
  # The subshell's `times` gives the processor time of the game it waited for (its child).
  (cd "$d" && start=$(date +%s%N) &&
   { env TMPDIR="$d/tmp" QORSE_DEBUG_OUTPUT="$d/debug.txt" "$build/bin/qorse" "/* /s=network.gs" \
       < /dev/null > /dev/null 2>&1 || true; } &&
   echo "$(( ($(date +%s%N) - start) / 1000000 ))" > "$d/wall.txt" && times > "$d/times.txt") &
  pids+=($!)
  if [[ $c -eq 1 ]]; then
    for _ in $(seq 200); do ls "$QORSE_NET_DIR"/game-*.txt >/dev/null 2>&1 && break; sleep 0.05; done
  fi
done
for p in "${pids[@]}"; do wait "$p" || true; done
# "0m1.234s" -> milliseconds
to_ms() { local m=${1%%m*} s=${1#*m}; s=${s%s}; awk -v m="$m" -v s="$s" 'BEGIN { printf "%d", m * 60000 + s * 1000 }'; }
fastest=
for c in $(seq "$n"); do
  out=$(tr -d '\r' < "$work/c$c/tmp/QORGSOUT.TMP")
  kept=$(grep -A2 '"The game is kept"' <<< "$out" | tail -2 | tr '\n' ' ')
  read -r tick ms <<< "$kept"
  [[ -n ${ms:-} ]] || { echo "computer $c did not finish"; continue; }
  [[ -z $fastest || $ms -lt $fastest ]] && fastest=$ms
  read -r user sys < <(sed -n 2p "$work/c$c/times.txt")
  cpu=$(( $(to_ms "$user") + $(to_ms "$sys") ))
  echo "$c $tick $ms $cpu $(cat "$work/c$c/wall.txt")" >> "$work/results"
done
echo "computer  tick  ms  waited_ms  trailed_ms  cpu_ms  wall_ms  cpu_%"
while read -r c tick ms cpu wall; do
  echo "$c  $tick  $ms  $((ms - tick * 100))  $((ms - fastest))  $cpu  $wall  $((cpu * 100 / wall))"
done < "$work/results"
