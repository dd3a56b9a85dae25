#!/usr/bin/env bash
# Four `qorse` processes on the loopback address play the demo's network game at the default
# tick time (100 ms) for TICKS lockstep ticks. For each computer: the milliseconds it took,
# how many of them it waited beyond the ticks' own time, and how far it trailed the fastest
# computer. The target: on loopback the tick never waits for the network.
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
  (cd "$d" && exec env TMPDIR="$d/tmp" QORSE_DEBUG_OUTPUT="$d/debug.txt" "$build/bin/qorse" "/* /s=network.gs" \
     < /dev/null > /dev/null 2>&1) &
  pids+=($!)
  if [[ $c -eq 1 ]]; then
    for _ in $(seq 200); do ls "$QORSE_NET_DIR"/game-*.txt >/dev/null 2>&1 && break; sleep 0.05; done
  fi
done
for p in "${pids[@]}"; do wait "$p" || true; done
fastest=
for c in $(seq "$n"); do
  out=$(tr -d '\r' < "$work/c$c/tmp/QORGSOUT.TMP")
  kept=$(grep -A2 '"The game is kept"' <<< "$out" | tail -2 | tr '\n' ' ')
  read -r tick ms <<< "$kept"
  [[ -n ${ms:-} ]] || { echo "computer $c did not finish"; continue; }
  [[ -z $fastest || $ms -lt $fastest ]] && fastest=$ms
  echo "$c $tick $ms" >> "$work/results"
done
echo "computer  tick  ms  waited_ms  trailed_ms"
while read -r c tick ms; do
  echo "$c  $tick  $ms  $((ms - tick * 100))  $((ms - fastest))"
done < "$work/results"
