% The cities: each of the two players holds a capitol beside its armies. A capitol produces at
% the start of its owner's turn through its nine buildings (the keep, the magistrate, the
% temple, the tavern, the marketplace and the four walls); a barracks beside it produces on
% its own and trains a unit of the player's faith. The players' gold is printed as the turns
% pass, so that what the buildings and the units' upkeep do can be followed.

100 dict begin

/cityname [ "Springhold" "Barrowmere" ] def

% ---- what the buildings are and what they cost ----
% A description per faith, building type and level (the game finds a building's procedures
% and pictures through it); these have none.
4 createbuildinginfolist
[ LIFE DEATH ] {
    /f exch def
    % faith ignored type level name begin-turn other icon kel-file pos1..pos4 value76 value48
    f 0 KEEP 1 "Keep" {} {} 0 0 0 0 0 0 0 0 addbuildinginfo
    f 0 BARRACKS 1 "Barracks" {} {} 0 0 0 0 0 0 0 0 addbuildinginfo
} forall
% Every building, and every building of a city, yields one gold a turn per level.
{ BUILDING_LEVEL getbuildingdata 0 exch 0 exch 0 0 } setbuildingdeltaproc
% A unit costs three gold and one initiate.
{ pop pop pop 0 0 3 0 1 } setunitcostproc

% ---- the capitols ----
% The first unit type of a faith is what its barracks train.
/firsttypeof {                        % faith -- type
    /f exch def
    -1 numunittypes 1 sub -1 0 { dup UNITTYPE_FAITH getunittypedata f eq { exch pop } { pop } ifelse } for
} def
/settle {                             % -- ; the posted changes are taken in
    % Counted in game ticks, so that a slow or busy machine waits as long for them; the
    % clock only bounds a game whose ticks have stopped.
    getgametick 8 add /until exch def
    gettickcount 20000 add /giveup exch def
    { getgametick until ge { exit } if gettickcount giveup ge { exit } if 1 tick processgamemessages } loop
} def
/capitols [ [28 24 LIFE 0] [47 31 DEATH 1] ] def
capitols {
    aload pop /owner exch def /faith exch def /cy exch def /cx exch def
    cx cy 0 faith addcapitol
    faith findcityoffaith /city exch def
    city 0 CITY_OWNER owner setcitydata
    city 0 CITY_NAME cityname faith get setcitydata
    city KEEP 5 setcityinitiates
    city BARRACKS 1 setcitybuilding
    faith firsttypeof UNITTYPE_BARRACKS_REQUIRED 1 setunittypedata
} forall
settle

% What each city is: its name, owner and level, and the barracks that stands beside it.
/barracks [ 0 0 ] def
capitols {
    aload pop pop /faith exch def pop pop
    faith findcityoffaith /city exch def
    city 0 CITY_NAME getcitydata print
    city 0 CITY_OWNER getcitydata print
    city 0 CITY_LEVEL getcitydata print
    city { barracks exch faith exch put } enumchildbuildings
    barracks faith get BUILDING_TYPE getbuildingdata BARRACKS eq { "It has a barracks" print } if
} forall

% ---- training ----
% Each player starts with ten gold to pay for it.
[ 0 1 ] { CURRENT GOLD 10 setplayerdata } forall
% The new unit's building, army and index are given to this procedure on every computer.
{ /unit exch def /army exch def /at exch def
  "A unit is trained" print army anythingowner print } setnewunitproc
[ LIFE DEATH ] {
    /faith exch def
    barracks faith get faith firsttypeof cantrain? { barracks faith get faith firsttypeof trainunit } if
} forall
settle

% ---- production ----
% What each capitol yields a turn: one gold from each of its nine buildings.
capitols {
    aload pop pop findcityoffaith /city exch def pop pop
    city 0 CITY_NAME getcitydata print
    city getcityresourcedelta pop pop exch pop exch pop cvi print
} forall
% The start of the second player's turn adds what its capitol and barracks yield, less the
% upkeep of its units, to its gold.
/gold { CURRENT GOLD getplayerdata cvi } def
"Gold before the turn:" print
0 gold print 1 gold print
endturn settle
"The turn of player" print currentplayer print
"Gold:" print 0 gold print 1 gold print

end
