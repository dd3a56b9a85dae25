#!/bin/sh
# The script console in its own window under a virtual X server: the probe prints what the
# console holds while the driver types, edits, recalls a line and closes the window as a user
# would. Passes when the console ran the commands as typed, in order, and the probe ended by
# itself after the close.
# Usage: xvfb_console_test.sh PROBE DRIVER. Exit 77 (skipped) without xvfb-run.

probe=$1
driver=$2
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed: skipped"
    exit 77
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# A real display even where the environment asks for headless runs.
export SDL_VIDEODRIVER=x11

xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    "$1" >"$3" 2>&1 &
    pid=$!
    if ! "$2" "$3"; then
        kill "$pid" 2>/dev/null
        wait "$pid"
        exit 1
    fi
    # The probe ends by itself once the console is hidden: allow it 5 seconds.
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

# Each expected line must be a whole line of the output, in this order.
if ! awk -v want='READY|ACTIVE 1|LINE 0>1 2 add|STACK 1|LINE 1>3 4 mul|STACK 2|COMMAND 1 2 add|LINE 2>1 2 add|STACK 3|ACTIVE 0|HIDDEN' '
    BEGIN { n = split(want, w, "|"); i = 1 }
    i <= n && $0 == w[i] { i++ }
    END { if (i <= n) { print "FAILED: missing or out of order: " w[i]; exit 1 } }
' "$out"; then
    exit 1
fi
echo "passed"
