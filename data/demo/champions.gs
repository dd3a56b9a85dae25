% Champions and their artifacts: a wizard of the first player with a name and mana, a sword
% in the left hand and a shield in the right, leads a small army. It beats an army of the
% second player whose spearman carries a crown: the crown is the spoils of the battle, and
% the winner's champion picks it up. Then one of the wizard's spearmen is turned into a
% rider and back, two of its units swap places, and the army strikes, is hit and stands
% again, each action with its sound. At the end the armies leave the map, so that the
% scripts after this one find it as they left it.
%
% Units of the types of armies.gs: 0 Life's spearman, 1 its archer, 2 its rider, 3 Death's
% spearman.

100 dict begin
/armyof {                             % x y player [types] -- army
    /types exch def /owner exch def /ay exch def /ax exch def
    -1
    types { /t exch def pop ax ay t owner 0 addunitnow pop } forall
} def
/typesof { /of exch def [ of { of exch UNIT_TYPE getunitdata } enumunits ] } def   % army -- [types]
% The game's messages are taken in for a few game ticks, as the frame would take them while
% this script holds it; the clock only bounds a game whose ticks have stopped.
/settle {                             % ticks --
    getgametick add /until exch def
    gettickcount 10000 add /giveup exch def
    { getgametick until ge gettickcount giveup ge or { exit } if 1 tick processgamemessages } loop
} def

% ---- sounds ----
% The effects of the sound archive, in the order in which sound.gs lists them again for the
% rest of the game, so that the numbers given here stay the same sounds after it.
32 setmaxsoundfx
"CLICK.WAV" addsoundfx pop
/fx_march "MARCH.WAV" addsoundfx def
"WATER.WAV" addsoundfx pop
"WIND.WAV" addsoundfx pop
/fx_fire "FIRE.WAV" addsoundfx def
/fx_bird "BIRD.WAV" addsoundfx def
/fx_drip "DRIP.WAV" addsoundfx def

% ---- the wizard ----
% A champion is a unit whose type names its kind: a wizard carries mana (its type's
% maximum when it is made) and the spells it may cast.
unittype /wizard exch def
wizard UNITTYPE_KELFILE_PROC "RIDER_R.KEL" setunittypedata
wizard UNITTYPE_FAITH LIFE setunittypedata
wizard UNITTYPE_MAX_HIT_POINTS 20 setunittypedata
wizard UNITTYPE_MAX_MPS 6 setunittypedata
wizard UNITTYPE_MILITARY_UNITS 1 setunittypedata
wizard UNITTYPE_SPECIAL_UNIT_TYPE WIZARD setunittypedata
wizard UNITTYPE_MAXIMUM_MANA 40 setunittypedata
% Its sounds, by action: the walk's loops while it walks, a strike, a hit, a fall, and what
% it says when it is selected.
wizard MOVE fx_march setunittypesound
wizard MELEE_ATTACK fx_fire setunittypesound
wizard GET_HIT fx_drip setunittypesound
wizard DIE fx_drip setunittypesound
wizard SELECT fx_bird setunittypesound

% ---- the artifacts ----
% Three kinds: a sword for the left hand, a shield for the right, a crown that is carried.
% Any faith and any champion may wield them. The table of artifact types is made anew here;
% no artifact of it is left once this script's armies have gone, so a later script may make
% a table of its own.
3 setmaxartifacttypes
/artifactof {                         % name hands -- type
    /hands exch def /name exch def
    artifacttype /a exch def
    a ARTIFACT_NAME name setartifacttypedata
    a ARTIFACT_TYPE_FLAGS hands setartifacttypedata
    a ARTIFACT_WIELD_FAITH_BITS -1 setartifacttypedata
    a ARTIFACT_WIELD_CHAMPION_BITS -1 setartifacttypedata
    a
} def
/sword "Sword of Dawn" ARTIFACT_WIELD_LEFT artifactof def
/shield "Shield of Noon" ARTIFACT_WIELD_RIGHT artifactof def
/crown "Crown of Dusk" 0 artifactof def
/artifactname {                       % army unit uniqueid -- name (or "nothing")
    dup 0 lt { pop pop pop "nothing" } { ARTIFACT_NAME getartifactdata } ifelse
} def

% ---- the champion's army ----
/champions 37 43 0 [wizard 0 1] armyof def
champions 0 "Aldra" setchampionname
"The champion, her mana:" print
champions 0 getchampionname print
champions 0 getunitmana print
% Each artifact is made in her pack and taken in hand.
[sword shield] {
    /t exch def
    champions 0 t createartifactnow /made exch def
    champions 0 made wieldartifactifroom
} forall
"In her left hand, in her right:" print
champions 0 champions 0 getunitleftartifact artifactname print
champions 0 champions 0 getunitrightartifact artifactname print

% ---- a battle that leaves spoils ----
% The crown's bearer falls in a battle resolved at once; the winner takes what the fallen of
% the other side carried, and the artifacts it took are the battle's spoils.
/bearer 38 43 1 [3] armyof def
bearer 0 crown createartifactnow /crownid exch def
{ pop pop 1 } setautocalcshouldbeusedproc
{
    AUTOCALC_ATTACKER 0 WILL_SURVIVE setunitfate
    AUTOCALC_ATTACKER 1 WILL_SURVIVE setunitfate
    AUTOCALC_ATTACKER 2 WILL_SURVIVE setunitfate
    AUTOCALC_DEFENDER 0 WILL_BE_KILLED setunitfate
} setautocalcproc
/fought false def
PROC_END_COMBAT { /fought true def } setuserproc
champions bearer startcombat
gettickcount 5000 add /until exch def
{ fought gettickcount until ge or { exit } if 1 tick processgamemessages } loop
"The spoils of the battle:" print
{ ARTIFACT_NAME getcurrentartifactdata print } enumartifactswon
"The crown is carried by the champion:" print
crownid findartifact /holder exch def
champions eq holder 0 eq and print
0 setautocalcshouldbeusedproc
0 setautocalcproc
PROC_END_COMBAT 0 setuserproc

% ---- a polymorph and its return ----
% The first spearman becomes a rider; the unit's history remembers what it was made, and
% unpolymorph (a message, run on every computer) turns it back.
champions 1 UNIT_TYPE 2 setunitdata
"Polymorphed, into, from:" print
champions 1 ispolymorphed? print
champions 1 UNIT_TYPE getunitdata print
champions 1 originalunittype print
champions 1 unpolymorph pop
2 settle
"Turned back:" print
champions 1 ispolymorphed? print
champions 1 UNIT_TYPE getunitdata print

% ---- units that swap places ----
% The spearman and the archer change places through a message, on every computer at the
% same tick. The console (F1) does the same to the army selected with the mouse:
% "currentarmy 1 2 switchunits" swaps its second and third units.
"Unit types before and after the swap:" print
champions typesof { print } forall
champions 1 2 switchunits
2 settle
champions typesof { print } forall

% ---- army actions and their sounds ----
% Each action is a message too: the army strikes (with its strike's sound), is hit (with its
% hit's), then stands; the game's ticks draw it.
[MELEE_ATTACK GET_HIT STAND] {
    champions exch armyanim
    6 settle
    rendermap
} forall
"The champion's sounds for a strike, a hit and a fall:" print
[MELEE_ATTACK GET_HIT DIE] { wizard exch getunittypesound print } forall

champions deletearmynow
end
