% A battle on the combat map: another army of each player meets the other's on the grassland
% south of the forest, and this battle is fought on the tactical map around the defender,
% where each army stands as one figure per unit. The script gives the orders when the combat
% map is entered: the attacker's figures attack the defender's, and the defender's strike
% back. The combat hit procedure decides what each blow does; the battle ends when one side
% has no figure standing, the world map comes back, and the outcome is applied there and
% printed: the winner's army stands where it stood with what the battle left of it, and the
% loser's army is gone.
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
/attacker 34 40 0 [0 0 1] armyof def
/defender 35 40 1 [3 4] armyof def
/unitsof { 0 exch { pop 1 add } enumunits } def   % army -- count

% ---- the combat map ----
% The combat map is the close-up of the cells around the defender, built from the submap
% pictures of the tile set. Every battle that is asked for is fought there, at the pace of the
% world map's ticks so that it can be watched, seen from closer than the world map; the armies
% may act once a short countdown has run out. The combat screen draws itself whenever it is
% entered.
"SUBTYPE.LBM" "SUBHGT.LBM" loadsubmappages
{ pop pop 0 } setautocalcshouldbeusedproc
3 66 setmodeticktime
3 0.09 setmodescale
{ rendermap } combatmodeproc
30 setcombatcountdown

% ---- the rules of the battle ----
% Every blow hits (the procedure answers 1): a blow of the first player's figures takes 6
% hit points, one of the second player's 1, so that the attacker wins.
{
    /victim exch def /striker exch def
    victim 0 UNIT_HIT_POINTS
    victim 0 UNIT_HIT_POINTS getunitdata striker anythingowner 0 eq { 6 } { 1 } ifelse sub
    setunitdata
    1
} setcombathitproc

% ---- the orders ----
% On the combat map every figure of one player attacks the first figure of the other. The
% orders are given here and applied at a later tick on every computer alike.
/figuresof {                          % player -- [figures]
    /p exch def [ { dup anythingowner p ne { pop } if } enumarmies ]
} def
{
    "The battle is fought on the combat map" print
    /ours 0 figuresof def
    /theirs 1 figuresof def
    "Figures of the attacker, of the defender:" print ours length print theirs length print
    ours { theirs 0 get -1 ORDER_NORMAL_ATTACK 0 specialorder } forall
    theirs { ours 0 get -1 ORDER_MELEE_ATTACK 0 specialorder } forall
} enter_combat_callback
/fought false def
PROC_END_COMBAT { /fought true def } setuserproc

% ---- the attack ----
% The battle is asked for; the game ticks, and its messages are taken in as the frame would
% take them, while this script waits for the battle to be over.
"The armies meet again" print
attacker defender startcombat
gettickcount 30000 add /until exch def
{ fought gettickcount until ge or { exit } if 1 tick processgamemessages } loop

% ---- the outcome ----
fought {
    "A battle was fought on the combat map" print
    "The winner is player" print getcombatwinner print
    "Units of the attacker that survived, died; of the defender that died:" print
    ATTACKER_ARMY unitsof print KILLED_ATTACKER unitsof print KILLED_DEFENDER unitsof print
    % On the world map the winner's army stands where it stood; the loser's is gone.
    "On the world map the attacking army stands at, with units:" print
    attacker isarmy? {
        attacker anythinglocation xy_to_x_y exch print print attacker unitsof print
    } { "nowhere" print } ifelse
    "The defending army is" print
    defender isarmy? { "still there" } { "gone" } ifelse print
    /line 80 string def
    line "The battle on the combat map is over: " strcpy
    line faithname getcombatwinner get strcat
    line " wins." strcat
    line 5000 notice
} { "No battle was fought" print } ifelse

0 setautocalcshouldbeusedproc
0 setcombathitproc
0 enter_combat_callback
PROC_END_COMBAT 0 setuserproc
end
