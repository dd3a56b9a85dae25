#!/usr/bin/env bash
# Runs every fuzz target of the build (each bin/fuzz_NAME but the seed writer) for a bounded
# time on a fresh corpus, in a scratch folder (scripts may create files). A corpus comes from
# the seed writer when it knows the target, else from our file writers or fuzz/corpus/NAME.
# The targets run side by side, as many at a time as JOBS (default: one per processor); each
# keeps its whole time, and a target that finds a fault does not stop the others. Every
# target's result is printed in the order of the targets once all have ended.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS [JOBS]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-$(nproc 2>/dev/null || echo 4)}
((jobs >= 1)) || jobs=1
src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fills the target's corpus; fails when no seed writer knows it and no corpus is kept.
make_corpus() {  # target corpus-folder
  local target=$1 corpus=$2 status=0
  "$build/bin/fuzz_seeds" "$target" "$corpus" || status=$?
  if ((status == 3)); then
    case $target in
      picture) "$build/bin/picwrite" corpus "$corpus" ;;  # written, not committed
      kel) "$build/bin/kelwrite" corpus "$corpus" ;;
      wave) "$build/bin/wavwrite" corpus "$corpus" ;;
      movie)
        "$build/bin/moviewrite" pattern "$corpus/small.avi" --width=8 --height=6 --frames=3 --palette-change=1 &&
        "$build/bin/wavwrite" tone "$corpus/not_a_movie.wav" --ms=5 ;;
      archive) (cd "$src/corpus/script" && "$build/bin/pkxpack" "$corpus/scripts.pkx" ./*.gs >/dev/null) ;;
      *) cp "$src/corpus/$target/"* "$corpus/" ;;
    esac
  elif ((status != 0)); then
    return 1
  fi
}

# One target from its corpus to its end; its result goes to the folder's "result" file
# ("ok", "no corpus" or "fault"), its output to "fuzz.log".
run_target() {  # program target
  local program=$1 target=$2 dir="$work/$2"
  mkdir -p "$dir/corpus"
  if ! make_corpus "$target" "$dir/corpus" > "$dir/corpus.log" 2>&1; then
    echo "no corpus" > "$dir/result"
    return
  fi
  if (cd "$dir" && "$program" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 corpus > fuzz.log 2>&1); then
    echo ok > "$dir/result"
  else
    echo fault > "$dir/result"
  fi
}

targets=()
running=0
for program in "$build"/bin/fuzz_*; do
  target=${program##*/fuzz_}
  [[ $target == seeds ]] && continue
  targets+=("$target")
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$program" "$target" &
  running=$((running + 1))
done
wait

failed=0
for target in "${targets[@]}"; do
  result=$(cat "$work/$target/result" 2>/dev/null || echo "no result")
  case $result in
    ok)
      echo "fuzz_$target: $(grep -E '^stat::number_of_executed_units' "$work/$target/fuzz.log" || true)" ;;
    fault)
      tail -60 "$work/$target/fuzz.log"
      echo "fuzz_$target found a fault" >&2
      failed=1 ;;
    *)
      cat "$work/$target/corpus.log" 2>/dev/null || true
      echo "fuzz_$target: $result" >&2
      failed=1 ;;
  esac
done
exit "$failed"
