% A battle: an army of the first player meets an army of the second on the next cell and
% attacks it; the battle is resolved at once by the automatic resolution, whose procedure
% gives every unit its fate; the outcome is applied on the world map and printed.
%
% Units are 0 and 1 (Life's spearman and archer) against 3 and 4 (Death's spearman and
% archer), as armies.gs defines them. The outcome is also shown on the screen, in a message
% that waits for the player (notice.gs).

100 dict begin
"notice.gs" run
/faithname [ "Life" "Death" ] def

% ---- the two armies ----
/armyof {                             % x y player [types] -- army
    /types exch def /owner exch def /ay exch def /ax exch def
    -1
    types { /t exch def pop ax ay t owner 0 addunitnow pop } forall
} def
/attacker 36 35 0 [0 0 1] armyof def
/defender 37 35 1 [3 4] armyof def
/unitsof { 0 exch { pop 1 add } enumunits } def   % army -- count

% ---- the rules of the battle ----
% Every battle that is asked for is resolved automatically.
{ pop pop 1 } setautocalcshouldbeusedproc
% The attacker's first unit falls and the others stand; the defender's first unit falls and
% the second is taken prisoner.
{
    AUTOCALC_ATTACKER 0 WILL_BE_KILLED setunitfate
    1 1 AUTOCALC_ATTACKER unitsof 1 sub { AUTOCALC_ATTACKER exch WILL_SURVIVE setunitfate } for
    AUTOCALC_DEFENDER 0 WILL_BE_KILLED setunitfate
    AUTOCALC_DEFENDER 1 WILL_BE_CAPTURED setunitfate
} setautocalcproc
/fought false def
PROC_END_COMBAT { /fought true def } setuserproc

% ---- the attack ----
% The battle is asked for; the game's messages are taken in as the frame would take them
% while this script waits for the battle to be over.
"The armies meet" print
attacker defender startcombat
gettickcount 5000 add /until exch def
{ fought gettickcount until ge or { exit } if 1 tick processgamemessages } loop

% ---- the outcome ----
fought {
    "A battle was resolved automatically" print
    "The winner is player" print getcombatwinner print
    "Units of the attacker that survived, died; of the defender that died, were captured:" print
    ATTACKER_ARMY unitsof print KILLED_ATTACKER unitsof print
    KILLED_DEFENDER unitsof print CAPTURED_DEFENDER unitsof print
    % On the world map: the winner's army holds its survivors and leads the prisoners.
    "On the world map the winning army has units:" print getwinningarmy unitsof print
    /line 80 string def
    line "The battle is over: " strcpy
    line faithname getcombatwinner get strcat
    line " wins, " strcat
    line KILLED_DEFENDER unitsof CAPTURED_DEFENDER unitsof add 4 string cvs strcat
    line " of the foe fell or were taken." strcat
    line 5000 notice
} { "No battle was fought" print } ifelse

0 setautocalcshouldbeusedproc
0 setautocalcproc
PROC_END_COMBAT 0 setuserproc
end
