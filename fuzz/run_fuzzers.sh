#!/usr/bin/env bash
# Runs every fuzz target of the build (each bin/fuzz_NAME but the seed writer) for a bounded
# time on a fresh corpus, in a scratch folder (scripts may create files). A corpus comes from
# the seed writer when it knows the target, else from our file writers or fuzz/corpus/NAME.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in "$build"/bin/fuzz_*; do
  target=${program##*/fuzz_}
  [[ $target == seeds ]] && continue
  corpus="$work/$target/corpus"
  mkdir -p "$corpus"
  status=0
  "$build/bin/fuzz_seeds" "$target" "$corpus" || status=$?
  if ((status == 3)); then
    case $target in
      picture) "$build/bin/picwrite" corpus "$corpus" ;;  # written, not committed
      kel) "$build/bin/kelwrite" corpus "$corpus" ;;
      wave) "$build/bin/wavwrite" corpus "$corpus" ;;
      movie)
        "$build/bin/moviewrite" pattern "$corpus/small.avi" --width=8 --height=6 --frames=3 --palette-change=1
        "$build/bin/wavwrite" tone "$corpus/not_a_movie.wav" --ms=5 ;;
      archive) (cd "$src/corpus/script" && "$build/bin/pkxpack" "$corpus/scripts.pkx" ./*.gs >/dev/null) ;;
      *) cp "$src/corpus/$target/"* "$corpus/" ;;
    esac
  elif ((status != 0)); then
    exit 1
  fi
  (cd "$work/$target" && "$program" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 corpus > fuzz.log 2>&1) || {
    tail -60 "$work/$target/fuzz.log"
    echo "fuzz_$target found a fault" >&2
    exit 1
  }
  echo "fuzz_$target: $(grep -E '^stat::number_of_executed_units' "$work/$target/fuzz.log" || true)"
done
