#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on a copy of its corpus, in a scratch folder
# (scripts may create files). Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in script picture archive kel sprite_file settings debug_data game_message tile_set map_file player_section config region_section; do
  mkdir -p "$work/$target/corpus"
  if [[ $target == sprite_file ]]; then
    "$build/bin/fuzz_seeds" sprite "$work/$target/corpus"
  elif [[ $target == settings ]]; then
    "$build/bin/fuzz_seeds" settings "$work/$target/corpus"
  elif [[ $target == debug_data ]]; then
    "$build/bin/fuzz_seeds" debug "$work/$target/corpus"
  elif [[ $target == tile_set ]]; then
    "$build/bin/fuzz_seeds" tiles "$work/$target/corpus"
  elif [[ $target == game_message ]]; then
    "$build/bin/fuzz_seeds" messages "$work/$target/corpus"
  elif [[ $target == map_file ]]; then
    "$build/bin/fuzz_seeds" map "$work/$target/corpus"
  elif [[ $target == player_section ]]; then
    "$build/bin/fuzz_seeds" players "$work/$target/corpus"
  elif [[ $target == config ]]; then
    "$build/bin/fuzz_seeds" config "$work/$target/corpus"
  elif [[ $target == region_section ]]; then
    "$build/bin/fuzz_seeds" regions "$work/$target/corpus"
  elif [[ $target == picture ]]; then
    "$build/bin/picwrite" corpus "$work/$target/corpus"  # written, not committed
  elif [[ $target == kel ]]; then
    "$build/bin/kelwrite" corpus "$work/$target/corpus"
  elif [[ $target == archive ]]; then
    (cd "$src/corpus/script" && "$build/bin/pkxpack" "$work/$target/corpus/scripts.pkx" ./*.gs >/dev/null)
  else
    cp "$src/corpus/$target/"* "$work/$target/corpus/"
  fi
  (cd "$work/$target" && "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 corpus > fuzz.log 2>&1) || {
    tail -60 "$work/$target/fuzz.log"
    echo "fuzz_$target found a fault" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$work/$target/fuzz.log" || true
done
