#!/usr/bin/env bash
# A headless hot-seat game of three players driven by its start script: stocks set with
# setplayerdata, a turn-change procedure that prints the player whose turn begins, the end
# of turn asked with endturn by the player the interface shows and carried out by the ticks,
# and the turn-start charge of a negative stock.
#   turns_test.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/../support/game_run.sh" "$1"

cat > "$work/START.GS" <<'GS'
3 newgame
15 1 setplayeraistatus
2 1 setmodeticktime
gamemode
0 1 2 10 setplayerdata
1 1 0 -3 setplayerdata
1 1 3 2.5 setplayerdata
{ "deficit" print print print } setnegativeresourcesproc
{ "turn of" print currentplayer print } turnchangeproc
currentplayer print
endturn
{ currentplayer 1 eq { exit } if 1 tick processgamemessages } loop
1 1 0 getplayerdata cvi print
1 0 0 getplayerdata cvi print
1 1 3 getplayerdata cvi print
0 1 2 getplayerdata cvi print
endturn
{ currentplayer 2 eq { exit } if 1 tick processgamemessages } loop
endturn
{ currentplayer 15 eq { exit } if 1 tick processgamemessages } loop
{ currentplayer 0 eq { exit } if 1 tick processgamemessages } loop
exitapp
GS
run_game "$work" "/* /nopkx"
[[ $status -eq 0 ]] || fail "exit status $status"
# Player 0 begins; its end-of-turn request passes the turn to player 1, whose FOOD of -3 is
# charged: the negative-resources procedure gets the player and one deficit turn, and the
# stock is 0 afterwards while the turn-start copy keeps -3. CRYSTALS 2.5 and player 0's
# GOLD stay. The interface then shows player 1, whose own request passes the turn to player
# 2, and player 2's to player 15, who is always in the game. Player 15 is a computer player
# without a brain: its turn brain runs its schedule, ends the turn, and player 0's next turn
# begins. Each wait ends only on the ticks
# that carry the request out: with the interface left on player 0, the run times out.
want=$'0\n"deficit"\n1\n1\n"turn of"\n1\n0\n-3\n2\n10\n"turn of"\n2\n"turn of"\n15\n"turn of"\n0'
expect_output "$work" "$want"
! grep -q "EndTurn by wrong player" "$work/debug.txt" || fail "an end of turn came from a player whose turn it was not"
echo "turns_test: all passed"
