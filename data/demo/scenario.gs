% A scenario of two players of two faiths, started the way every game starts. The world map
% that map.gs built is kept as the scenario's map; the faith selection screen shows the two
% leaders over its own pictures; the chosen leader goes to the custom leader's workbench and
% into a leader file; then the scenario is chosen by number (GAME_SETUP) and the game begins
% (START_GAME), which runs the scenario procedure with the scenario's number: it makes the two
% players, gives each the leader of its faith and loads the scenario's map.

100 dict begin

% ---- the two leaders ----
% A wizard of Life and a warrior of Death, land units both.
numunittypes 0 eq { 16 maxunittypes } if
/leadertype {                         % name faith champion -- type
    /champion exch def /faith exch def /name exch def
    unittype
    dup UNITTYPE_NAME name setunittypedata
    dup UNITTYPE_FAITH faith setunittypedata
    dup UNITTYPE_SPECIAL_UNIT_TYPE champion setunittypedata
    dup UNITTYPE_FLAGS UNITTYPELAND setunittypedata
    dup UNITTYPE_MAX_HIT_POINTS 40 setunittypedata
} def
/lifeleader "Lady of the Spring" 0 0 leadertype def
/deathleader "Lord of the Barrow" 1 1 leadertype def
/faithname [ "Life" "Death" ] def

% The world map of map.gs is the scenario's map.
"DEMO.SCM" savescenariomap { "The scenario map is in DEMO.SCM" } { "DEMO.SCM could not be written" } ifelse print

% ---- the faith selection screen ----
% Each leader stands in the screen's landscape, looking towards the middle.
clearfaithselection
lifeleader 8 14 12 12 2 addfaithselection
deathleader 16 10 12 12 6 addfaithselection
faithselect
currentscreen 8 eq { "The faith selection screen shows its leaders" print } if
% Its pictures are the demo's own, written when the demo is built.
"lbm/strt3_bk.lbm" lbm dup 0 ge {
    "It stands on the screen's own background picture" print free
} { pop "The faith screen's pictures are missing" print } ifelse
% Each leader that stands there: its faith and its location.
0 1 1 {
    /f exch def
    f getfaitharmy 0 ge { faithname f get print f getfaithstartlocation print } if
} for

% The player chooses Life: its leader is the workbench's army, kept as a leader file.
0 getfaitharmy createvirtualarmy pop
1 setcustomleaderflag
1 setvirtualstronghold
300 2 setvirtualresources
"LIFE.LDR" savevirtualarmy 1 eq { "The chosen leader is in custldr/LIFE.LDR" print } if
faithselectcleanup

% ---- the scenario ----
/scenario {                           % number --
    "The scenario begins:" print print
    2 newgame
    % The wandering monsters play as a computer player: their turn ends by itself.
    15 1 setplayeraistatus
    0 lifeleader setleaderunittype
    1 deathleader setleaderunittype
    "DEMO.SCM" loadscenariomap pop
    % The view as map.gs left it on the map.
    create3dmap
    38 22 centeron
    % Each player and its faith, then the size of the scenario's map.
    0 1 1 { /p exch def p print faithname p getplayerfaith get print } for
    mapw print maph print
} def
/scenario load setscenarioprocedure

1 selectscenario processgamemessages
currentscenario 1 eq currentscreen 1 eq and { "Scenario 1 is chosen" print } if
startgame processgamemessages
currentscreen 2 eq { "The game runs on the map screen" print } if
end
