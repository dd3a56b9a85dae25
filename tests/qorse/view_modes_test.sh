#!/usr/bin/env bash
# A headless game switches view modes from its start script: each switch runs the mode's
# procedure and leaves the screen that the interface operators report; a mode's tick time is
# kept per mode; the location view needs a selected army.
#   view_modes_test.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"

cat > "$work/START.GS" <<'GS'
2 newgame
2 40 setmodeticktime
5 60 setmodeticktime
6 90 setmodeticktime
{ "map screen" print } gamemodeproc
{ "region screen" print } regionmodeproc
{ "world screen" print } worldmodeproc
currentscreen print
formationview currentscreen print getzoommode print inmainview print incombat print
regionview currentscreen print inmainview print
worldview currentscreen print inmainview print
2 getmodeticktime print 5 getmodeticktime print 6 getmodeticktime print
formationview currentscreen print
locationview
currentscreen print
exitapp
GS
run_game "$work" "/* /nopkx"
[[ $status -eq 0 ]] || fail "exit status $status"
# The intro screen first; each switch prints from its mode procedure before the screen is
# read; the location view, with no army selected, is refused and the screen stays.
want=$'0\n"map screen"\n2\n2\n-1\n0\n"region screen"\n5\n-1\n"world screen"\n6\n-1\n40\n60\n90'
want+=$'\n"map screen"\n2\nlocationview : locationview - no selection\n2'
expect_output "$work" "$want"
echo "view_modes_test: all passed"
