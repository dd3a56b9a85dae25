#!/usr/bin/env bash
# The demo's world map at a fixed view, captured by the headless game, must equal the golden
# picture made by this build's writers pixel for pixel (its size and the SHA-256 of its pixel
# rows, in map_golden.txt). A change that alters the rendering shows here; tools/update-golden
# makes a new golden on purpose. On a mismatch the capture is kept in KEEP_DIR.
#   map_golden_test.sh BIN_DIR DEMO_BUILD DEMO_SOURCE GOLDEN KEEP_DIR
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"
source "$(dirname "$0")/map_capture.sh"
demo_build=$2 demo_source=$3 golden=$4 keep=$5

capture_map "$demo_build" "$demo_source" "$work/map"
got=$(capture_digest "$work/map/MAP.BMP")
want=$(grep -v '^#' "$golden" || true)
if [[ "$got" != "$want" ]]; then
  mkdir -p "$keep"
  cp "$work/map/MAP.BMP" "$keep/map_capture.bmp"
  fail "the demo map's capture differs from the golden: [$got] against [$want]; the capture is $keep/map_capture.bmp (tools/update-golden makes a new golden)"
fi
echo "map_golden_test: the capture equals the golden"
