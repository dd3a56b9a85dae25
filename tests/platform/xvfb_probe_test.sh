#!/bin/sh
# A window of ours in a virtual X server: the probe prints what it receives while the driver
# types, clicks and closes the window as a user and a window manager would. Passes when the
# expected lines came in order and the probe ended by itself after the close.
# Usage: xvfb_probe_test.sh PROBE DRIVER MATCH EXPECTED, where EXPECTED lists the lines
# separated by "|" and MATCH is "line" (each is a whole line of the output) or "prefix" (each
# starts a line). Exit 77 (skipped) without Xvfb.

probe=$1
driver=$2
match=$3
want=$4
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# A real display even where the environment asks for headless runs.
export SDL_VIDEODRIVER=x11

"$(dirname "$0")/../support/xvfb_run.sh" 1024x768x24 sh -c '
    "$1" >"$3" 2>&1 &
    pid=$!
    if ! "$2" "$3"; then
        kill "$pid" 2>/dev/null
        wait "$pid"
        exit 1
    fi
    # The probe ends by itself after the close: allow it 5 seconds.
    i=0
    while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the probe did not end after the close"
        kill "$pid"
        wait "$pid"
        exit 1
    fi
    wait "$pid"
' sh "$probe" "$driver" "$out"
rc=$?

echo "--- probe output"
cat "$out"
echo "---"
if [ "$rc" -ne 0 ]; then
    echo "FAILED: the probe or the driver ended with $rc"
    exit 1
fi

# The expected lines must come in this order.
if ! awk -v want="$want" -v mode="$match" '
    BEGIN { n = split(want, w, "|"); i = 1 }
    i <= n && ((mode == "line" && $0 == w[i]) || (mode != "line" && index($0, w[i]) == 1)) { i++ }
    END { if (i <= n) { print "FAILED: missing or out of order: " w[i]; exit 1 } }
' "$out"; then
    exit 1
fi
echo "passed"
