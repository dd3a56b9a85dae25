% A battle that a computer player fights: the second player is played by the computer, with
% the plays of tactics.gs, while an army of the first player attacks it on the grassland and
% its player gives no orders at all. The computer's figures form up, close in and win; the
% first player's figures only strike back where they stand.
%
% Units are 0 (Life's spearman) against 3 and 4 (Death's spearman and archer), as armies.gs
% defines them.

100 dict begin
/armyof {                             % x y player [types] -- army
    /types exch def /owner exch def /ay exch def /ax exch def
    -1
    types { /t exch def pop ax ay t owner 0 addunitnow pop } forall
} def
/unitsof { 0 exch { pop 1 add } enumunits } def   % army -- count
/attacker 34 43 0 [0 0 0] armyof def
/defender 35 43 1 [3 3 3 4 3 3] armyof def

% Every blow hits and takes three hit points, whoever strikes it.
{
    /victim exch def pop
    victim 0 UNIT_HIT_POINTS victim 0 UNIT_HIT_POINTS getunitdata 3 sub setunitdata
    1
} setcombathitproc
{ pop pop 0 } setautocalcshouldbeusedproc
1 1 setplayeraistatus
/fought false def
PROC_END_COMBAT { /fought true def } setuserproc

"The army the computer plays is attacked" print
attacker defender startcombat
gettickcount 60000 add /until exch def
{ fought gettickcount until ge or { exit } if 1 tick processgamemessages } loop

fought {
    "A battle was fought by the computer" print
    "The winner is player" print getcombatwinner print
    "The army the computer plays stands with units:" print
    defender isarmy? { defender unitsof } { 0 } ifelse print
} { "No battle was fought" print } ifelse

1 0 setplayeraistatus
0 setautocalcshouldbeusedproc
0 setcombathitproc
PROC_END_COMBAT 0 setuserproc
end
