% Intrigue on the world map, after the cities stand (cities.gs), in the second player's turn:
% an archer of the second player walks into its capitol, becoming the city's garrison, and is
% sent out again by the city's id; a battle takes a soldier of the second player's prisoner,
% and the winner leads the prisoner home behind it; a large army marches with its four
% further units walking beside it as followers; and a thief of the first player hides beside
% the second player's capitol and steals gold from it, which the first player hears of at the
% start of its turn. The turns then pass back to the second player.
%
% Unit types by number, as armies.gs defines them: 0 Life's spearman, 1 archer, 2 rider; 3
% Death's spearman, 4 archer, 5 rider. The thief's type is made here.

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
% It is the second player's turn. Its archer walks up to its capitol and goes in: from then on
% the city's id names it, as the capitol's garrison.
/visitor 50 31 1 [4] armyof def
visitor 48 31 movearmy
60 settle
visitor foe enterbuildingcommand
10 settle
"The archer is inside the capitol:" print foe isinside? print
"The capitol's garrison has units:" print foe unitsof print
% The garrison is sent out, eastwards, by its city's id: it comes out under a new id.
foe -1 49 31 x_y_to_xy longmovetolocation
80 settle
"The capitol still holds an army:" print foe hasarmy? print
/out 49 31 armyat def
"The army that came out stands at:" print out wherexy exch print print
"It is inside:" print out isinside? print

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
% Home, westwards as far as its moves go: the prisoner walks behind its escort.
winner 32 29 movearmy
150 settle
"The escort is home at:" print winner wherexy exch print print
"The prisoner walked behind it to:" print prisoner wherexy exch print print

% ---- followers ----
% Five units in a row: the four that are not drawn walk beside the army as its followers,
% one cell apart on each side.
/countfollowers {                     % -- count of the follower figures on the map
    0 0 1 2000 { spritetype 7 eq { 1 add } if } for
} def
countfollowers /before exch def
-1 0 1 0 -1 1 1 1 0 -1 5 setformation
/host 38 27 0 [0 0 1 1 0] armyof def
host 41 27 movearmy
120 settle
"The large army's followers:" print countfollowers before sub print
"It stands at:" print host wherexy exch print print

% ---- the thief ----
% A thief is a champion of kind 2; this one of the first player's walks stealthily up to the
% second player's capitol.
numunittypes /thieftype exch def
unittype pop
thieftype UNITTYPE_NAME "Cutpurse" setunittypedata
thieftype UNITTYPE_KELFILE_PROC "ARCHER_R.KEL" setunittypedata
thieftype UNITTYPE_FAITH LIFE setunittypedata
thieftype UNITTYPE_SPECIAL_UNIT_TYPE 2 setunittypedata
thieftype UNITTYPE_FLAGS UNITTYPELAND setunittypedata
thieftype UNITTYPE_MAX_HIT_POINTS 10 setunittypedata
thieftype UNITTYPE_MAX_MPS 6 setunittypedata
/thief 44 33 0 [thieftype] armyof def
"The thief may hide:" print thief canstealth? print
thief startmovingstealthily
10 settle
"The thief hides:" print thief ismovingstealthily? print
"The second player sees it:" print thief 1 isseen? print
thief 46 32 movearmy
60 settle
% Beside the capitol it takes five gold of the second player's, and every computer records
% the theft.
1 CURRENT GOLD 1 CURRENT GOLD getplayerdata cvi 5 sub setplayerdata
0 CURRENT GOLD 0 CURRENT GOLD getplayerdata cvi 5 add setplayerdata
0 1 GOLD 5 sendthiefstoleresource
10 settle
"The first player steals from the second:" print 0 1 isplayerstealingmyresource? print
% At the start of the thief's player's turn it hears what its thieves took.
{
    pop /p exch def
    "The first player's thieves took gold:" print
    p 1 { pop print } enumstolenresource
} stealingfeedbackproc
/turnto {                             % player -- ; the turns pass until it is the player's
    /next exch def
    endturn
    getgametick 300 add /until exch def
    gettickcount 30000 add /giveup exch def
    { currentplayer next eq { exit } if getgametick until ge { exit } if gettickcount giveup ge { exit } if
      1 tick processgamemessages } loop
    "The turn of player" print currentplayer print
} def
0 turnto
% The turn comes back to the second player, whose turn it was when this began.
0 stealingfeedbackproc
1 turnto

end
