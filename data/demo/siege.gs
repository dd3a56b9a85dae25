% A siege: an army of the first player attacks the second player's capitol, Barrowmere, whose
% keep is raised so that the city has walls and a gate. The battle is fought on the combat map
% around the city, which this script makes a siege map when the combat map is entered: the
% city's ground is levelled and marked, its front wall is built along its south side with the
% gate in the middle and two ladders against it, and the city's defenders stand on the wall
% walk either side of the gate. A ram batters the gate until it breaks, the spearmen climb the
% ladders to the defenders on the walls, the attacker's champion shows the glow of its
% blessing, and an archer who has seen enough runs from the field and leaves the battle.
%
% The rules of the battle are the script's: every blow hits, the ram's blows take 50 of the
% gate's 200 hit points, the attacker's other blows take 6 and the defender's 1.

100 dict begin
"notice.gs" run
/faithname [ "Life" "Death" ] def

% ---- the pieces of the siege ----
% The walls and ladders are terrain sprites on the combat map; the gate is an army of one
% unit of a gate type, which the siege places and which falls when its hit points are gone.
/piecetype { 0 addterrainspritetype dup TT_KELFILE_PROC 4 -1 roll setterrainspritetypedata } def
/walltype "WALL.KEL" piecetype def
/laddertype "LADDER.KEL" piecetype def
/unittypeof {                         % kel-file faith hit-points -- type
    /hp exch def /faith exch def /file exch def
    unittype /type exch def
    type UNITTYPE_KELFILE_PROC file setunittypedata
    type UNITTYPE_FAITH faith setunittypedata
    type UNITTYPE_MAX_HIT_POINTS hp setunittypedata
    type UNITTYPE_MAX_MPS 4 setunittypedata
    type UNITTYPE_MILITARY_UNITS 1 setunittypedata
    type
} def
/gatetype "GATE.KEL" DEATH 200 unittypeof def
gatetype UNITTYPE_FLAGS UNITTYPEGATE setunittypedata
/ramtype "RIDER_R.KEL" LIFE 30 unittypeof def
% The champion is a unit type of the champion class: each of its units is a champion.
/championtype "SPEAR_R.KEL" LIFE 20 unittypeof def
championtype UNITTYPE_SPECIAL_UNIT_TYPE CHAMPION_CLASS setunittypedata
% The crossbowmen on the walls shoot: their units lead the missile armies the siege puts
% either side of the gate.
/crossbowtype "ARCHER_B.KEL" DEATH 10 unittypeof def
crossbowtype UNITTYPE_FLAGS UNITTYPEMISSILE setunittypedata
walltype walltype walltype laddertype laddertype setcitywallpieces
gatetype -1 -1 setgatepieces

% ---- the aura ----
% One aura type: a ring of light drawn under the figure. A unit modifier that names it makes
% the army that holds the unit show it, on the world map and on the combat map.
4 maxauratypes
/glow 0 -1 0 0 "AURA.KEL" 0 addauratype def

% ---- the besieged city ----
% A keep of level 3 gives a city the walls of the second grade, which have a gate.
DEATH findcityoffaith /city exch def
city KEEP 3 setcitybuilding
getgametick 8 add /until exch def
gettickcount 60000 add /giveup exch def
{ getgametick until ge gettickcount giveup ge or { exit } if 1 tick processgamemessages } loop
% Its garrison: three crossbowmen and a spearman, gathered beside the city and installed in it.
-1 [ crossbowtype crossbowtype 3 crossbowtype ] { /t exch def pop 47 30 t 1 0 addunitnow pop } forall
/garrison exch def
city garrison installregent
"The city and its garrison:" print city 0 CITY_NAME getcitydata print
0 city { pop 1 add } enumunits print

% ---- the besiegers ----
% Beside the city, south of it: the champion, the ram, three spearmen and an archer.
/besiegers -1 def
[ championtype ramtype 0 0 0 1 ] {
    /t exch def
    47 32 t 0 0 addunitnow pop /besiegers exch def
} forall
% The champion's blessing: a modifier of no amount that shows the glow.
besiegers 0 UNIT_HIT_POINTS 0 1 0 glow 0 1 addunitmodifier
"The besiegers:" print 0 besiegers { pop 1 add } enumunits print
"Champions among them:" print besiegers championsinarmy print

% ---- the combat map ----
"SUBTYPE.LBM" "SUBHGT.LBM" loadsubmappages
{ pop pop 0 } setautocalcshouldbeusedproc
3 66 setmodeticktime
3 0.09 setmodescale
% A siege is seen from as far as any other battle.
0.09 setcitycombatscale
{ rendermap } combatmodeproc
30 setcombatcountdown

% ---- the rules of the battle ----
/gatefell -1 def
{
    /victim exch def /striker exch def
    victim 0 UNIT_HIT_POINTS
    victim 0 UNIT_HIT_POINTS getunitdata
    striker 0 UNIT_TYPE getunitdata ramtype eq { 50 } {
        striker anythingowner 0 eq { 6 } { 1 } ifelse
    } ifelse sub
    setunitdata
    1
} setcombathitproc

% ---- the siege map and the orders ----
% The city stands on the middle of the combat map's nine cells. Its ground is columns 14 to
% 34 and rows 12 to 28; the front wall runs along row 28 facing south, in pieces of three
% cells, with the gate at column 24 and ladders at columns 18 and 30.
/figuresof {                          % player -- [figures]
    /p exch def [ { dup anythingowner p ne { pop } if } enumarmies ]
} def
/typeof { 0 UNIT_TYPE getunitdata } def
/figureoftype {                       % [figures] type -- figure
    /t exch def -1 exch { dup typeof t eq { exch pop } { pop } ifelse } forall
} def
{
    "The siege is fought on the combat map" print
    "The city's wall level:" print defendingcitywalllevel print
    14 12 34 28 24 28 4 6 5 preparecitybattlemap
    [ 15 21 27 33 ] { 28 placefrontcitywall } forall
    [ 18 30 ] { 28 placefrontladder } forall
    24 28 4 placecitywall_gate
    preparedefendingcity
    "The gate stands at:" print getgateinfo 3 -1 roll print exch print print
    "The gate is closed:" print iscitygateclose? print
    /ours 0 figuresof def
    /theirs [ 1 figuresof { dup getgatearmy eq { pop } if } forall ] def
    "Figures of the besiegers, of the defenders:" print ours length print theirs length print
    "Defenders on the wall walk:" print
    0 theirs { anythinglocation xy_to_x_y 27 eq { pop 1 add } { pop } ifelse } forall print
    /ram ours ramtype figureoftype def
    /runner ours 1 figureoftype def
    ram getgatearmy -1 ORDER_NORMAL_ATTACK 0 specialorder
    /standing theirs length def
    charge
    runner armyflee
} enter_combat_callback
% The besiegers but the runner, and the ram while the gate stands, attack the first defender
% still standing; they are ordered again whenever a defender falls or the gate breaks.
/alive? { dup isarmy? { 0 UNIT_HIT_POINTS getunitdata 0 gt } { pop false } ifelse } def
/livingdefenders { 0 theirs { alive? { 1 add } if } forall } def
/charge {
    /target -1 def
    theirs { dup alive? target -1 eq and { /target exch def } { pop } ifelse } forall
    target -1 ne {
        ours {
            /f exch def
            f runner ne f ram ne isgatedestroy? or and f alive? and {
                f target -1 ORDER_NORMAL_ATTACK 0 specialorder
            } if
        } forall
    } if
} def
/fought false def
PROC_END_COMBAT { /fought true def } setuserproc

% ---- the siege ----
% The game ticks while the battle lasts; the gate's fall is noted at the tick it is seen.
"The city is besieged" print
besiegers city startcombat
/runnerleft false def
/runner -1 def
gettickcount 60000 add /giveup exch def
{
    fought gettickcount giveup ge or { exit } if
    1 tick processgamemessages
    gatefell -1 eq { isgatedestroy? { /gatefell getgametick def charge } if } if
    gatefell -1 ne { livingdefenders standing ne { /standing livingdefenders def charge } if } if
    runnerleft not { runner isarmy? { runner isarmyretreated? { /runnerleft true def } if } if } if
} loop

% ---- the outcome ----
fought {
    "The siege is over" print
    "The gate was broken:" print gatefell -1 ne print
    "The archer left the battle:" print runnerleft print
    "The winner is player" print getcombatwinner print
    /line 80 string def
    line "The siege of Barrowmere is over: " strcpy
    line faithname getcombatwinner get strcat
    line " wins." strcat
    line 5000 notice
} { "No siege was fought" print } ifelse

0 setautocalcshouldbeusedproc
0 setcombathitproc
0 enter_combat_callback
PROC_END_COMBAT 0 setuserproc
end
