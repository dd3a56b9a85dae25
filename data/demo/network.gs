% The demo played by two to four computers on one machine. Every computer runs this same
% script, so that their scripts agree; the first finds no game and hosts one, the others
% join it. netconfig.gs beside it says how many computers play and for how many lockstep
% ticks (the README shows the two command lines), and whether they meet through the online
% service (netveld) rather than the Tarn network. When the game has begun, the host, which
% plays every player, marches an army of each of the first two players to and fro; halfway an
% army of the first player attacks one of the second, and the battle is resolved
% automatically on every computer, or, when netconfig.gs sets nettactical, fought on the
% combat map of every computer with the orders the host gives. When netconfig.gs sets
% netcombatcomputers to 0 (multiplayer option 8), the second player is the second computer's
% and only the two computers of the battle fight it on their combat maps, each giving its own
% side's orders, while the others wait on the world map for its outcome. When the host leaves,
% the computer that hosts after it plays its players and goes on with the marches and the
% battle. Every computer keeps its game in
% "NETGAME.QOR" after the first checked message at or past the last tick, which is the same
% moment on every computer, and then ends.

100 dict begin
/netcomputers 2 def
/netticks 2000 def
/netticktime 5 def
/netseconds 60 def
/nettactical false def
/netveld false def
/netcombatcomputers -1 def
"netconfig.gs" run

% A difference between the computers is reported in the debug output; the divergence
% procedure is told whether it is fatal.
{ "The computers diverged" print pop } setdivergecallback
/saved false def
{
    saved not getgametick netticks ge and {
        % What this computer's player has selected (a battle selects its own side's army) is
        % kept with the game but is this computer's alone: it goes first.
        -1 setcurrentselection
        "NETGAME.QOR" savegame pop
        /saved true def
    } if
    % The player-stats check: where the four armies of the scenario stand.
    0 keptarmies { anythinglocation add } forall
} setchecksumproc

% ---- the scenario every computer starts ----
/scenario {
    pop
    /mapnowalk true def
    "map.gs" run
    /armiesnomarch true def
    /keptarmies 4 array def
    "armies.gs" run
    % The two armies of the battle, on neighbouring cells: Life's spearmen and archer (types
    % 0 and 1, as armies.gs defines them) against Death's spearman and archer (3 and 4).
    /attacker 36 35 0 [0 0 1] armyof def
    /defender 37 35 1 [3 4] armyof def
} def
/armyof {                             % x y player [types] -- army
    /types exch def /owner exch def /ay exch def /ax exch def
    -1
    types { /t exch def pop ax ay t owner 0 addunitnow pop } forall
} def
/unitsof { 0 exch { pop 1 add } enumunits } def   % army -- count
/playedhere { getcontrollingcomputer thiscomputer eq } def   % player -- bool

% ---- the battle's rules, the same on every computer ----
% Resolved automatically, the attacker's first unit falls and the others stand; the
% defender's first unit falls and the second is taken prisoner.
{ pop pop nettactical { 0 } { 1 } ifelse } setautocalcshouldbeusedproc
{
    AUTOCALC_ATTACKER 0 WILL_BE_KILLED setunitfate
    1 1 AUTOCALC_ATTACKER unitsof 1 sub { AUTOCALC_ATTACKER exch WILL_SURVIVE setunitfate } for
    AUTOCALC_DEFENDER 0 WILL_BE_KILLED setunitfate
    AUTOCALC_DEFENDER 1 WILL_BE_CAPTURED setunitfate
} setautocalcproc
% What every computer saw of the battle, at the tick it ran there.
/battles 0 def
PROC_END_COMBAT {
    /battles battles 1 add def
    "A battle was resolved at tick" print getgametick print
    "The winner, the attacker's survivors and dead, the defender's dead and captured, the winning army:" print
    getcombatwinner print
    ATTACKER_ARMY unitsof print KILLED_ATTACKER unitsof print
    KILLED_DEFENDER unitsof print CAPTURED_DEFENDER unitsof print
    getwinningarmy unitsof print
} setuserproc
/scenario load setscenarioprocedure
% On the combat map every blow hits: one of the first player's figures takes 6 hit points,
% one of the second player's 1. The computer of each side gives its orders (the host, while it
% plays both): every figure of each side attacks the first figure of the other.
nettactical {
    "SUBTYPE.LBM" "SUBHGT.LBM" loadsubmappages
    3 20 setmodeticktime
    20 setcombatcountdown
    {
        /victim exch def /striker exch def
        victim 0 UNIT_HIT_POINTS
        victim 0 UNIT_HIT_POINTS getunitdata striker anythingowner 0 eq { 6 } { 1 } ifelse sub
        setunitdata
        1
    } setcombathitproc
    /figuresof {                      % player -- [figures]
        /p exch def [ { dup anythingowner p ne { pop } if } enumarmies ]
    } def
    {
        "The battle is fought on the combat map" print
        /ours 0 figuresof def
        /theirs 1 figuresof def
        0 playedhere { ours { theirs 0 get -1 ORDER_NORMAL_ATTACK 0 specialorder } forall } if
        1 playedhere { theirs { ours 0 get -1 ORDER_MELEE_ATTACK 0 specialorder } forall } if
    } enter_combat_callback
} if

% ---- meeting the others ----
/deadline gettickcount netseconds 1000 mul add def
/waitfor {                            % proc -- (until the procedure answers true)
    /until exch def
    { until { exit } if gettickcount deadline ge { "Gave up waiting" print exit } if
      1 tick processgamemessages 5 sleep } loop
} def
netveld {
    % The online service pairs the computers and says which hosts; the lobby's session,
    % which the lobby stub started this program for, carries the game.
    connecttoveld not { "The online service did not connect" print exitapp } if
    /host ishost 1 eq def
} {
    connecttotarn pop
    enumproviders pop
    0 selectprovider pop
    enumnetworkgames 0 gt {
        0 joinnetworkgame pop
        % Hosting sets the flag by itself; a joiner says that it plays a network game before the
        % host's options arrive, so that it handles the computers that leave.
        1 setmultiplayerflag
        /host false def
    } {
        "demo" createnetworkgame pop
        /host true def
    } ifelse
} ifelse
% Every computer has joined: the count reaches the number, and each slot names its computer
% (through the service a computer's number comes from the service's order, not from the
% order of joining, so the count can reach the number before the others are in).
/alljoined {
    enumnetworkcomputers netcomputers ge {
        true 0 1 netcomputers 1 sub { getcomputername length 0 gt and } for
    } { false } ifelse
} def
% A computer that left keeps its slot and name, so the count is reached also when the host
% left before the game began and a computer joined the one that hosts after it.
/hostgame {
    /alljoined load waitfor
    netcombatcomputers 0 ge { 8 netcombatcomputers setmultiplayeroption } if
    netlockgame
    startnetgame
    { currentscreen 2 eq } waitfor
    netcomputersassigned
} def
host {
    hostgame
} {
    { currentscreen 2 eq ishost 1 eq or } waitfor
    % The host left before the game began: this computer begins it in its place.
    currentscreen 2 ne ishost 1 eq and {
        "This computer hosts now" print thiscomputer print
        /host true def
        hostgame
    } if
} ifelse
"The game begins" print
numcomputers print
/begun gettickcount def

% ---- the game ----
host { netticktime setticktime } if
% With option 8 at 0 the second player goes to the second computer, which fights for it.
/split netcombatcomputers 0 eq def
host split and { 1 2 setcontrollingcomputer } if
/order 0 def
/lastorder 0 def
/order2 0 def
/lastmarch 0 def
/march {                              % order -- (the second player's army, to and fro)
    2 mod 1 eq { keptarmies 3 get 45 31 movearmy } { keptarmies 3 get 45 27 movearmy } ifelse
} def
/lastshown 0 def
/attacked false def
{
    saved { exit } if
    gettickcount deadline ge { "Gave up waiting" print exit } if
    % The others went on without this computer (its links to them failed).
    getmultiplayerflag not { "This computer is out of the game" print exit } if
    ishost 1 eq host not and { "This computer hosts now" print thiscomputer print } if
    /host ishost 1 eq def
    host getgametick lastorder 100 add ge and {
        /lastorder getgametick def
        /order order 1 add def
        order 2 mod 1 eq { keptarmies 0 get 41 25 movearmy } { keptarmies 0 get 31 27 movearmy } ifelse
        split not { order march } if
        endturn
    } if
    % With the second player on the second computer, that computer marches its army.
    split 1 playedhere and getgametick lastmarch 100 add ge and {
        /lastmarch getgametick def
        /order2 order2 1 add def
        order2 march
    } if
    % Every computer notes the halfway mark, so that a host that follows one that attacked
    % does not attack again.
    attacked not getgametick netticks 2 idiv ge and {
        /attacked true def
        host { "The armies meet" print attacker defender startcombat } if
    } if
    getgametick lastshown 500 add ge { /lastshown getgametick def lastshown print } if
    1 tick processgamemessages
} loop
% The tick it was kept at and the milliseconds since the game began: what a computer waited
% for the others shows as time beyond the ticks' own.
saved { "The game is kept" print getgametick print gettickcount begun sub print } if
"Battles:" print battles print
% Where the marching armies stand now.
keptarmies 0 get anythinglocation xy_to_x_y exch print print
keptarmies 3 get anythinglocation xy_to_x_y exch print print
% The others may still wait for this computer's answers to the last messages, and a slower
% one may be more than a second behind: it keeps the game only at its own next check, which
% needs a second computer. So this one plays on for some ticks more, which the lockstep lets
% it play only as the others follow, and then a second more. Messages still run until the
% program has closed, and the checksum procedure with them: the names it uses stay defined
% (the dictionary is not ended), so that its answers stay the same as the others'.
/lasttick getgametick 200 add def
/deadline gettickcount 20000 add def
{ saved not getgametick lasttick ge or gettickcount deadline ge or { exit } if 1 tick processgamemessages 5 sleep } loop
/deadline gettickcount 1000 add def
{ gettickcount deadline ge { exit } if 1 tick processgamemessages 5 sleep } loop
exitapp
