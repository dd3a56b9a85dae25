#!/usr/bin/env bash
# Runs a command under a virtual X server of its own, as `xvfb-run` does, but the server picks
# a free display itself (-displayfd), so that tests started together never share one (two
# `xvfb-run -a` started together can pick the same number). The command's status is the
# script's; 77 (skipped) without Xvfb.
#   xvfb_run.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENTS...]
set -uo pipefail
screen=$1; shift
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$number"' EXIT
# The server writes its display's number once it takes connections.
written() { [[ -s $number && $(tail -c1 "$number" | wc -l) -eq 1 ]]; }
for ((n = 0; n < 300; n++)); do
  written && break
  kill -0 "$server" 2>/dev/null || { echo "the virtual X server did not start" >&2; exit 1; }
  sleep 0.1
done
written || { echo "the virtual X server gave no display" >&2; exit 1; }
DISPLAY=:$(tr -d '\n' < "$number") "$@"
