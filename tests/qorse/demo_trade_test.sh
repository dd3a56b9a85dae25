#!/usr/bin/env bash
# The demo's game with a person against the computer, headless from the demo's archives: the
# person (the first player, played by this script) ends its turns and never moves; the
# computer's brain of opponent.gs offers the person the knowledge of its curse for eight gold,
# and the script answers in the trade dialog of barter.gs: it declines the first offer, lets
# the second lapse as the dialog's time-out does, and accepts the third. The computer goes on
# with its turns after each answer; the accepted trade moves the gold and the spell.
#   demo_trade_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo trade_demo.gs <<'GS'
10 dict begin /mapnowalk true def /armiesnomarch true def
"map.gs" run "scenario.gs" run "armies.gs" run
end
"cities.gs" run
% Room for the dialogs of the game: its end message and the trade.
8 maxdialogs
% Six spearmen beside the person's city hold it for a while against the computer, and the
% person's treasury pays for them and the trades.
-1 6 { pop 27 24 0 0 0 addunitnow } repeat pop
0 CURRENT GOLD 100 setplayerdata
100 dict begin
% The answers: the dialog's Decline, its time-out (a close without an answer), its Accept.
/offers [ 0 ] def
/answeredturn [ -1 ] def
/tradeanswer {                          % dialog accept decline --
    offers 0 offers 0 get 1 add put
    answeredturn 0 currentturn put
    [ { exch pop exch pop exec } { pop pop closedialog } { pop exch pop exec } ]
    offers 0 get 1 sub dup 2 gt { pop 2 } if get exec
} def
"game.gs" run
"Gold before:" print 0 CURRENT GOLD getplayerdata cvi print
/cities { 0 exch { pop 1 add } enumplayercities } def
/ended -1 def
2 setticktime
gettickcount 50000 add /giveup exch def
{
    % Two turns after the third answer is enough.
    0 cities 0 eq 1 cities 0 eq or currentturn 40 ge or gettickcount giveup ge or { exit } if
    offers 0 get 3 ge currentturn answeredturn 0 get 2 add ge and { exit } if
    currentplayer 0 eq currentturn ended ne and { /ended currentturn def endturn } if
    1 tick processgamemessages
} loop
"Turns:" print currentturn print
"Offers:" print offers 0 get print
"Knows:" print 0 getnumspells 1 sub isspellknown? print
"Answered in turn:" print answeredturn 0 get print
end
exitapp
GS
errors=$(grep -E '^[^"].* : ' <<<"$out" || true)
[[ -z "$errors" ]] || fail "script errors: $(head -n 5 <<<"$errors")"
value() { sed -n "/^\"$1\"\$/{n;p}" <<<"$out"; }
turns=$(value "Turns:")
[[ $(value "Offers:") == 3 ]] || fail "the person was offered $(value "Offers:") trades in $turns turns, expected 3"
grep -c '^"Death offers Blight for 8 gold"$' <<<"$out" | grep -qx 3 || fail "the offers were not told as three"
answers=$(grep -E '^"The (person declines the trade|trade lapses|person accepts the trade)"$' <<<"$out" | tr -d '"' | paste -sd '|')
[[ "$answers" == "The person declines the trade|The trade lapses|The person accepts the trade" ]] || fail "the answers were [$answers]"
grep -q '^"Life gives Death gold:"$' <<<"$out" || fail "the accepted trade moved no gold"
[[ $(value "Knows:") == -1 ]] || fail "the person does not know the curse after the trade"
# The computer played on after the last answer: its turns went by.
answered=$(value "Answered in turn:")
((turns > answered)) || fail "the game stopped at turn $turns, when the last offer was answered"
echo "demo_trade_test: $turns turns; $answers"
