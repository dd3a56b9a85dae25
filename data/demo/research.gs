% Research and a blessing: beside the first player's capitol stand a wizards' tower with a
% library under it and a shrine of Life, a special building. An army of the first player sits
% in the library, whose line of research is a spell of Life; every turn of its owner the library
% gains the points that the research procedure gives it, and when they reach the spell's
% research cost the player knows the spell. A wounded army of Life enters the shrine, which
% heals its rested Life units on every computer and tells the scripts what it did for each.
%
% Units are 0 and 1 (Life's spearman and archer), as armies.gs defines them.

100 dict begin

% ---- the spell that the library researches ----
% A spell of Life that costs 40 points of research; its other rules do not matter here.
getmaxspells 0 eq { 8 setmaxspells } if
/spell 0 LIFE "Spring Rain" 0 5 1 40 0 0 4 {} {} {} {} {} {} {} addspelldef def
"The library researches" print spell 0 ge { spell SD_NAME getspelldefdata } { "no spell" } ifelse print

% ---- the buildings ----
/settle {                             % -- ; the posted changes are taken in
    getgametick 8 add /until exch def
    gettickcount 20000 add /giveup exch def
    { getgametick until ge { exit } if gettickcount giveup ge { exit } if 1 tick processgamemessages } loop
} def
/buildingat {                         % x y type -- building, -1 for none
    /t exch def x_y_to_xy /at exch def
    /found -1 def
    0 { /b exch def b anythinglocation at eq b BUILDING_TYPE getbuildingdata t eq and { /found b def } if }
    enumplayerbuildings
    found
} def
% x y owner race faith type level
25 22 0 0 LIFE WIZARDS_TOWER 1 addbuilding
26 22 0 0 LIFE LIBRARY 1 addbuilding
25 25 0 0 LIFE SPECIAL_BUILDING 1 addbuilding
settle
/tower 25 22 WIZARDS_TOWER buildingat def
/library 26 22 LIBRARY buildingat def
/shrine 25 25 SPECIAL_BUILDING buildingat def
library BUILDING_PARENT tower setbuildingdata

% ---- the research ----
/armyof {                             % x y player [types] -- army
    /types exch def /owner exch def /ay exch def /ax exch def
    -1
    types { /t exch def pop ax ay t owner 0 addunitnow pop } forall
} def
/scholars 26 23 0 [1] armyof def
library scholars enterbuilding
library BUILDING_LINE_OF_RESEARCH spell setbuildingdata
"Research is possible there:" print library 0 researchpossiblehere? print
% Twenty points a turn; the spell is known after two of its owner's turns.
{ pop 20 } setresearchdeltaproc
/learned false def
{ pop /learned true def } setresearchdonecallback
/knows { 0 spell isspellknown? } def
"The player knows the spell:" print knows print
% The turns pass until the library's owner has begun two more turns.
/ownerturns 0 def
{
    ownerturns 2 ge learned or { exit } if
    currentplayer /ender exch def
    endturn
    % Until another person's turn: the wandering monsters' turn between ends by itself.
    gettickcount 20000 add /giveup exch def
    { currentplayer dup ender ne exch 15 ne and gettickcount giveup ge or { exit } if 1 tick processgamemessages } loop
    currentplayer 0 eq { /ownerturns ownerturns 1 add def
        "Research points:" print library BUILDING_ACCUMULATED_RESEARCH getbuildingdata print } if
} loop
settle
"The research is done:" print learned print
"The player knows the spell:" print knows print

% ---- the blessing ----
% Two spearmen of Life, one of them wounded, enter the shrine of Life and are healed.
/pilgrims 24 25 0 [0 0] armyof def
pilgrims 1 UNIT_HIT_POINTS 5 setunitdata
"Hit points before the blessing:" print pilgrims 1 UNIT_HIT_POINTS getunitdata print
shrine pilgrims enterbuilding
% The army inside is found through its building.
"The shrine would bless the army:" print shrine shrine armycouldbenefitfromspecialbuilding? print
/blessed 0 def
{ pop pop pop pop /blessed blessed 1 add def } specialbuildingcallback
shrine 0 dospecialbuilding
settle
"Units blessed:" print blessed print
"Hit points after the blessing:" print shrine 1 UNIT_HIT_POINTS getunitdata print
0 specialbuildingcallback
0 setresearchdeltaproc
0 setresearchdonecallback
end
