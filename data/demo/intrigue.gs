% Intrigue on the world map, after the cities stand (cities.gs): an army of the first player
% marches into its capitol, becoming the city's garrison, and out again; a thief of the first
% player hides beside the second player's capitol and steals gold from it, which the robbed
% player hears of at the start of the thief's turn; a battle takes a soldier prisoner, and the
% winner leads the prisoner home behind it; and a large army marches with its further units
% walking beside it as followers.
%
% Unit types by number, as armies.gs defines them: 0 Life's spearman, 1 archer, 2 rider; 3
% Death's spearman, 4 archer, 5 rider.

100 dict begin

/settle {                             % ticks -- ; the game ticks that many times
    % Counted in game ticks, so that a slow or busy machine waits as long; the clock only
    % bounds a game whose ticks have stopped.
    getgametick add /until exch def
    gettickcount 30000 add /giveup exch def
    { getgametick until ge { exit } if gettickcount giveup ge { exit } if 1 tick processgamemessages } loop
} def
/armyof {                             % x y player [types] -- army
    /types exch def /owner exch def /ay exch def /ax exch def
    -1
    types { /t exch def pop ax ay t owner 0 addunitnow pop } forall
} def
/unitsof { 0 exch { pop 1 add } enumunits } def   % army -- count
/wherexy { anythinglocation xy_to_x_y } def       % id -- x y

/home LIFE findcityoffaith def
/foe DEATH findcityoffaith def

% ---- into the capitol and out again ----
% The army walks onto the capitol's cell and goes in: from then on the city's id names it.
/visitor 30 24 0 [1] armyof def
visitor 28 24 movearmy pop
60 settle
"The visitor is inside the capitol:" print home isinside? print
"The capitol's garrison has units:" print home unitsof print
% The garrison is sent out, eastwards: it leaves the city under a new id.
home -1 32 24 x_y_to_xy longmovetolocation
80 settle
"The capitol holds an army:" print home hasarmy? print
"The army that came out stands at:" print 32 24 x_y_to_xy armyat dup wherexy exch print print
"It is inside:" print isinside? print

% ---- the thief ----
% A thief is a champion of kind 2; this one walks stealthily beside the foe's capitol.
numunittypes /thieftype exch def
unittype pop
thieftype UNITTYPE_NAME "Cutpurse" setunittypedata
thieftype UNITTYPE_KELFILE_PROC "ARCHER_R.KEL" setunittypedata
thieftype UNITTYPE_FAITH LIFE setunittypedata
thieftype UNITTYPE_SPECIAL_UNIT_TYPE 2 setunittypedata
thieftype UNITTYPE_FLAGS UNITTYPELAND setunittypedata
thieftype UNITTYPE_MAX_HIT_POINTS 10 setunittypedata
thieftype UNITTYPE_MAX_MPS 6 setunittypedata
/thief 44 31 0 [thieftype] armyof def
"The thief may hide:" print thief canstealth? print
thief startmovingstealthily
10 settle
"The thief hides:" print thief ismovingstealthily? print
"The second player sees it:" print thief 1 isseen? print
thief 46 31 movearmy pop
60 settle
% Beside the capitol it takes five gold of the second player's and tells every computer.
1 CURRENT GOLD getplayerdata cvi /purse exch def
1 CURRENT GOLD purse 5 sub setplayerdata
0 CURRENT GOLD 0 CURRENT GOLD getplayerdata 5 add setplayerdata
0 1 GOLD 5 sendthiefstoleresource
10 settle
"The thief stole from the second player:" print 0 1 isplayerstealingmyresource? print
{
    /p exch def pop
    "The thief's player hears what was stolen:" print
    p 1 { print print } enumstolenresource
} stealingfeedbackproc

% ---- a prisoner ----
% The first player's army beats the second's; the second's archer is taken prisoner.
/captor 36 29 0 [0 0] armyof def
/captive 37 29 1 [3 4] armyof def
{ pop pop 1 } setautocalcshouldbeusedproc
{
    0 1 AUTOCALC_ATTACKER unitsof 1 sub { AUTOCALC_ATTACKER exch WILL_SURVIVE setunitfate } for
    AUTOCALC_DEFENDER 0 WILL_BE_KILLED setunitfate
    AUTOCALC_DEFENDER 1 WILL_BE_CAPTURED setunitfate
} setautocalcproc
/fought false def
PROC_END_COMBAT { /fought true def } setuserproc
captor captive startcombat
gettickcount 5000 add /until exch def
{ fought gettickcount until ge or { exit } if 1 tick processgamemessages } loop
0 setautocalcshouldbeusedproc
0 setautocalcproc
PROC_END_COMBAT 0 setuserproc
/winner getwinningarmy def
"The winner leads a prisoner:" print winner hasprisoners? print
/prisoner winner getprisoner def
"The prisoner is a prisoner:" print prisoner isprisoner? print
% Home, westwards: the prisoner walks behind its escort.
winner 31 29 movearmy pop
150 settle
"The escort is home at:" print winner wherexy exch print print
"The prisoner walked behind it to:" print prisoner wherexy exch print print

% ---- followers ----
% Five units in a row: the four that are not drawn walk beside the army as its followers,
% one cell apart on each side.
-1 0 1 0 -1 1 1 1 0 -1 5 setformation
/host 30 33 0 [0 0 1 1 0] armyof def
host 34 33 movearmy pop
120 settle
/followers 0 def
0 1 2000 { dup spritetype 7 eq { pop /followers followers 1 add def } { pop } ifelse } for
"The large army's followers:" print followers print
"It stands at:" print host wherexy exch print print

end
