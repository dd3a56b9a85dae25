#!/usr/bin/env bash
# The demo's world map at a fixed view, captured by the headless game, must equal the golden
# picture made by this build's writers pixel for pixel (its size and the SHA-256 of its pixel
# rows, in map_golden.txt). A change that alters the rendering shows here; tools/update-golden
# makes a new golden on purpose. On a mismatch the capture is kept in KEEP_DIR. Another
# script's capture (bolt_golden.gs, BOLT.BMP, against bolt_golden.txt) is compared alike,
# with the further command line ARGUMENTS given to the game (a fixed battle seed).
#   map_golden_test.sh BIN_DIR DEMO_BUILD DEMO_SOURCE GOLDEN KEEP_DIR [SCRIPT PICTURE [ARGUMENTS...]]
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
source "$(dirname "$0")/map_capture.sh"
demo_build=$2 demo_source=$3 golden=$4 keep=$5 script=${6:-map_golden.gs} picture=${7:-MAP.BMP}
shift $(( $# < 7 ? $# : 7 ))
name=${script%_golden.gs}

capture_map "$demo_build" "$demo_source" "$work/map" "$script" "$picture" "$@"
got=$(capture_digest "$work/map/$picture")
want=$(grep -v '^#' "$golden" || true)
if [[ "$got" != "$want" ]]; then
  mkdir -p "$keep"
  cp "$work/map/$picture" "$keep/${name}_capture.bmp"
  fail "the capture of $script differs from the golden: [$got] against [$want]; the capture is $keep/${name}_capture.bmp (tools/update-golden makes a new golden)"
fi
echo "map_golden_test: the capture of $script equals the golden"
