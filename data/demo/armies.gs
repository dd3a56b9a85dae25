% The armies: two players of two faiths, each with two armies of a few unit types, standing on
% the world map that map.gs built; one army of the first player marches along a path while
% the turns pass, watched by the alarms, the champion brain, the quest and the treaty of
% alarms.gs.
%
% A unit type is one soldier with its hit points and moves. It draws through the kel that
% its kel-file procedure names. The procedure is given the view mode, so that the world map
% and a battle can show the same type from different files; here every view shows the same
% figure, and a plain string serves as well as a procedure. Each player flies a flag of its
% own colour over its armies.
%
% Another script can put the armies on the map without the march (for a picture of a fixed
% view): it defines /armiesnomarch before running this one.

100 dict begin

% ---- unit types ----
% Per faith a spearman, an archer and a rider; the rider leads the player. The table has room
% for the types of the other scripts too.
16 maxunittypes

/defineunit {                         % file faith hit-points moves -- type
    /moves exch def /hp exch def /faith exch def /file exch def
    unittype /type exch def
    type UNITTYPE_KELFILE_PROC file setunittypedata
    type UNITTYPE_FAITH faith setunittypedata
    type UNITTYPE_MAX_HIT_POINTS hp setunittypedata
    type UNITTYPE_MAX_MPS moves setunittypedata
    type UNITTYPE_MILITARY_UNITS 1 setunittypedata
    type
} def

/lifespearman "SPEAR_R.KEL" LIFE 12 4 defineunit def
/lifearcher "ARCHER_R.KEL" LIFE 8 4 defineunit def
/liferider "RIDER_R.KEL" LIFE 16 8 defineunit def
/deathspearman "SPEAR_B.KEL" DEATH 12 4 defineunit def
/deatharcher "ARCHER_B.KEL" DEATH 8 4 defineunit def
/deathrider "RIDER_B.KEL" DEATH 16 8 defineunit def
% Every unit heals two hit points at the start of its owner's turn and costs its owner one
% gold (the upkeep procedure is given the army and the unit, and answers food, fame, gold,
% crystals and initiates).
[lifespearman lifearcher liferider deathspearman deatharcher deathrider] {
    UNITTYPE_RECOVER_HITPOINTS 2 setunittypedata
} forall
{ pop pop 0 0 1 0 0 } setunitmaintenanceproc
% The riders name their kel by view mode: the same figure in every view for now.
liferider UNITTYPE_KELFILE_PROC { pop "RIDER_R.KEL" } setunittypedata
deathrider UNITTYPE_KELFILE_PROC { pop "RIDER_B.KEL" } setunittypedata

% ---- players ----
% The leader's type gives a player its faith; the flag flies over its armies (at the flag
% spot of the unit's figure, else at the offset given here).
0 liferider setleaderunittype
1 deathrider setleaderunittype
0 "FLAG_R.KEL" 0 -40 setplayerflagkel
1 "FLAG_B.KEL" 0 -40 setplayerflagkel

% ---- armies ----
% Each army is made unit by unit: the first unit founds an army on its cell, the others join
% it there.
/armyof {                             % x y player [types] -- army
    /types exch def /owner exch def /ay exch def /ax exch def
    -1
    types {
        /t exch def
        pop ax ay t owner 0 addunitnow pop
    } forall
} def

/marchers 31 27 0 [liferider lifespearman lifespearman] armyof def
/guards 34 25 0 [lifearcher lifespearman] armyof def
/raiders 42 31 1 [deathrider deathrider deatharcher] armyof def
/watch 45 27 1 [deathspearman deatharcher deathspearman] armyof def

% What each army is: its owner, its cell and how many units it has (counted by walking
% them).
[marchers guards raiders watch] {
    /a exch def
    a anythingowner print
    a anythinglocation xy_to_x_y exch print print
    0 a { pop 1 add } enumunits print
} forall

% ---- the march ----
% The marchers are ordered east, past the lake's southern shore; the path is planned at once
% and the army steps along it as the game ticks. Turns pass meanwhile: each player ends its
% own, and the wandering monsters' turn ends by itself.
/armiesnomarch knownanywhere? not {
    % A spearman of the guards is wounded, and the first player has 20 gold. At the start of
    % each of the player's turns a unit that did not move heals by two hit points (one that
    % marched heals at the rate of the moved, none here), and every unit costs one gold.
    guards 1 UNIT_HIT_POINTS 6 setunitdata
    0 CURRENT GOLD 20 setplayerdata
    /wounds {                         % -- : whose turn it is, the spearman's hit points, the gold
        currentplayer print
        guards 1 UNIT_HIT_POINTS getunitdata print
        0 CURRENT GOLD getplayerdata cvi print
    } def
    wounds
    "alarms.gs" run
    marchers 41 25 movearmy
    % The game's messages (the path, the steps, the end of a turn) are taken in as the frame
    % would take them, since this script holds the frame while it waits. Counted in game ticks
    % and turns, so that a slow or busy machine waits as long; the clock only bounds a game
    % whose ticks have stopped.
    /pump {                           % done --
        /done exch def
        gettickcount 20000 add /giveup exch def
        { done { exit } if gettickcount giveup ge { exit } if 1 tick processgamemessages } loop
    } def
    4 {
        getgametick 15 add /until exch def
        { getgametick until ge } pump
        currentplayer /ender exch def
        endturn
        % Until the other person's turn: the wandering monsters' turn between ends by itself.
        { currentplayer dup ender ne exch 2 lt and } pump
        wounds
    } repeat
} if

% A script that runs this one and wants to know the armies defines /keptarmies as an array
% of four before: the armies' ids are stored into it.
/keptarmies knownanywhere? { marchers guards raiders watch keptarmies astore pop } if

end
