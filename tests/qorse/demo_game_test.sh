#!/usr/bin/env bash
# The demo's game played by two computer opponents, headless from the demo's archives after
# the scenario, its armies and its cities: both players are played by the brain of
# opponent.gs under the rules of game.gs for 100 turns or until a side has no city left,
# without a script error; the brains train units, give each other gold, their armies march
# and fight, and the second player's wizard curses the first player's armies; when the game
# ends, a city has fallen and a side holds none.
#   demo_game_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo game_demo.gs <<'GS'
10 dict begin /mapnowalk true def /armiesnomarch true def
"map.gs" run "scenario.gs" run "armies.gs" run
end
"cities.gs" run
100 dict begin
/battles 0 def
PROC_END_COMBAT { /battles battles 1 add def } setuserproc
"game.gs" run
% The first player takes the second's brain.
0 1 getturnaibrain setturnaibrain
0 1 setplayeraistatus
/cities { 0 exch { pop 1 add } enumplayercities } def
2 setticktime
gettickcount 50000 add /giveup exch def
{
    0 cities 0 eq 1 cities 0 eq or currentturn 100 ge or gettickcount giveup ge or { exit } if
    1 tick processgamemessages
} loop
"Turns:" print currentturn print
"Battles:" print battles print
"Cities:" print 0 cities print 1 cities print
end
exitapp
GS
# Every script error is a line "operator : message"; what the scripts print is quoted or a number.
errors=$(grep -E '^[^"].* : ' <<<"$out" || true)
[[ -z "$errors" ]] || fail "script errors: $(head -n 5 <<<"$errors")"
value() { sed -n "/^\"$1\"\$/{n;p}" <<<"$out"; }
turns=$(value "Turns:") battles=$(value "Battles:")
trained=$(grep -c '^"A unit is trained"$' <<<"$out" || true)
((trained >= 4)) || fail "the brains trained $trained units"
((battles >= 1)) || fail "no battle was fought in $turns turns"
gifts=$(grep -c '^"[A-Za-z]* gives [A-Za-z]* gold:"$' <<<"$out" || true)
((gifts >= 1)) || fail "no gift of gold was accepted in $turns turns"
casts=$(grep -c '^"Death casts Blight at an army of Life"$' <<<"$out" || true)
((casts >= 1)) || fail "the wizard cast no curse in $turns turns"
if grep -q '^"The game is over: ' <<<"$out"; then
  grep -q ' falls to ' <<<"$out" || fail "the game ended without a city falling"
  grep -A2 '^"Cities:"$' <<<"$out" | grep -qx 0 || fail "the game ended while both sides hold a city"
else
  ((turns >= 100)) || fail "the game stopped at turn $turns without an end"
fi
echo "demo_game_test: $turns turns, $battles battles, $trained units trained, $gifts gifts, $casts curses; $(grep '^"The game is over' <<<"$out" || echo "no end")"
