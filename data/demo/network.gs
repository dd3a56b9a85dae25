% The demo played by two to four computers on one machine. Every computer runs this same
% script, so that their scripts agree; the first finds no game and hosts one, the others
% join it. netconfig.gs beside it says how many computers play and for how many lockstep
% ticks (the README shows the two command lines). When the game has begun, the host marches
% the armies to and fro; every computer keeps its game in "NETGAME.QOR" after the first
% checked message at or past the last tick, which is the same moment on every computer, and
% then ends.

100 dict begin
/netcomputers 2 def
/netticks 2000 def
/netticktime 5 def
/netseconds 60 def
"netconfig.gs" run

% A difference between the computers is reported in the debug output; the divergence
% procedure is told whether it is fatal.
{ "The computers diverged" print pop } setdivergecallback
/saved false def
{
    saved not getgametick netticks ge and {
        "NETGAME.QOR" savegame pop
        /saved true def
    } if
    0
} setchecksumproc

% ---- the scenario every computer starts ----
/scenario {
    pop
    /mapnowalk true def
    "map.gs" run
    /armiesnomarch true def
    /keptarmies 4 array def
    "armies.gs" run
} def
/scenario load setscenarioprocedure

% ---- meeting the others ----
connecttotarn pop
enumproviders pop
0 selectprovider pop
/deadline gettickcount netseconds 1000 mul add def
/waitfor {                            % proc -- (until the procedure answers true)
    /until exch def
    { until { exit } if gettickcount deadline ge { "Gave up waiting" print exit } if
      1 tick processgamemessages 5 sleep } loop
} def
enumnetworkgames 0 gt {
    0 joinnetworkgame pop
    /host false def
} {
    "demo" createnetworkgame pop
    /host true def
} ifelse
host {
    { enumnetworkcomputers netcomputers ge } waitfor
    netlockgame
    startnetgame
    { currentscreen 2 eq } waitfor
    netcomputersassigned
} {
    { currentscreen 2 eq } waitfor
} ifelse
"The game begins" print
numcomputers print
/begun gettickcount def

% ---- the game ----
host { netticktime setticktime } if
/order 0 def
/lastorder 0 def
/lastshown 0 def
{
    saved { exit } if
    gettickcount deadline ge { "Gave up waiting" print exit } if
    host getgametick lastorder 100 add ge and {
        /lastorder getgametick def
        /order order 1 add def
        order 2 mod 1 eq { keptarmies 0 get 41 25 movearmy } { keptarmies 0 get 31 27 movearmy } ifelse
        endturn
    } if
    getgametick lastshown 500 add ge { /lastshown getgametick def lastshown print } if
    1 tick processgamemessages
} loop
% The tick it was kept at and the milliseconds since the game began: what a computer waited
% for the others shows as time beyond the ticks' own.
saved { "The game is kept" print getgametick print gettickcount begun sub print } if
% Where the marching army stands now.
keptarmies 0 get anythinglocation xy_to_x_y exch print print
% The others may still wait for this computer's answers to the last messages.
/deadline gettickcount 1000 add def
{ gettickcount deadline ge { exit } if 1 tick processgamemessages 5 sleep } loop
end
exitapp
