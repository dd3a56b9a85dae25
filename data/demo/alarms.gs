% Alarms, a champion's brain, a quest and a treaty on the armies' march (run by armies.gs,
% whose armies it knows). Each line it prints starts with "alarms:".
%
% A turn alarm announces every third turn of the first player; a move alarm watches for the
% marchers to step onto the lake's eastern side, which completes the player's quest; the
% marchers' rider is a champion whose brain runs at the start of its army's turns; and the
% two players keep a treaty not to attack each other's armies in their own regions.

% Every third turn of player 0, for ever.
/announce { currentturn 3 eq { "alarms: turn 3 begins" print } { "alarms: another third turn" print } ifelse } def
/announce cvx 3 0 3 0 0 turnalarm pop

% The quest the march completes.
2 setmaxquesttypes
/lakequest "Cross to the lake's eastern shore" addquestdefinition def
lakequest 1 addquest

% Once, when the marchers step onto column 35 or beyond.
/eastward {                            % army -- truth
    /a exch def
    a marchers eq { a anythinglocation xy_to_x_y pop 34 gt { 1 } { 0 } ifelse } { 0 } ifelse
} def
/crossed {
    lakequest 2 setqueststatus
    lakequest getqueststatus 2 eq { "alarms: the marchers crossed and the quest is completed" print } if
} def
/crossed cvx /eastward cvx 1 movealarm pop

% The rider's brain: it is told its army and its unit.
/riderbrain {                          % marker --
    pop
    championbrainarmyunit pop marchers eq { "alarms: the rider's brain runs with its army" print } if
} def
/riderbrain cvx 7 marchers 0 UNIT_UNIQUE_ID getunitdata 1 setchampionbrain pop

% Neither attacks the other's armies in the other's own regions.
0 1 1 createtreaty
1 0 1 createtreaty
0 1 200 setdiplomaticlevel
0 1 gettreaty 1 eq 1 0 gettreaty 1 eq and { "alarms: the two players keep a treaty" print } if
