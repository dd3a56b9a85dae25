% The game: the person plays the faith chosen on the faith selection screen (the first
% player's) against the computer, which plays the other faith with the brain of opponent.gs.
% The rules, the same on every computer:
%   a unit costs three gold;
%   an army that walks into an enemy army attacks it, and the battle is resolved at once: the
%   side with fewer units loses them all, and the winner as many as the loser had, but its last;
%   two armies of as many units fall together;
%   an army that walks into an enemy city fights the city's nearest army when one stands
%   beside it, and takes the city (with its buildings) when none does;
%   every trade that is accepted is told;
%   the game ends when a side has no city left: the other side wins, in a message on the
%   screen.
% The procedures of the rules run long after this file ends, when its names are gone: they
% live in the dictionary /game, which each of them opens for itself (see `bound`).

100 dict begin
/game 60 dict def
game begin
/bound { [ game /begin load 4 -1 roll /exec load /end load ] cvx } def
/faithname [ "Life" "Death" ] def
/unitsof { 0 exch { pop 1 add } enumunits } def          % army -- units
/citiesof { [ exch { } enumplayercities ] } def          % player -- [cities]
/xy { anythinglocation xy_to_x_y } def
/apart {                                                % sprite sprite -- cells between them
    xy /y2 exch def /x2 exch def xy /y1 exch def /x1 exch def
    x1 x2 sub abs y1 y2 sub abs 2 copy lt { exch } if pop
} def
% The sides are the players that hold a city when the game begins.
/sides [ 0 1 14 { dup citiesof length 0 eq { pop } if } for ] def
/over false def

{ pop pop pop 0 0 3 0 0 } setunitcostproc

% ---- battles ----
{ pop pop 1 } setautocalcshouldbeusedproc
/fall { /n exch def /who exch def 0 1 n 1 sub { who exch WILL_BE_KILLED setunitfate } for } def   % army units --
{
    /a AUTOCALC_ATTACKER unitsof def /d AUTOCALC_DEFENDER unitsof def
    a d eq {
        AUTOCALC_ATTACKER a fall AUTOCALC_DEFENDER d fall
    } {
        a d gt { AUTOCALC_ATTACKER AUTOCALC_DEFENDER d a } { AUTOCALC_DEFENDER AUTOCALC_ATTACKER a d } ifelse
        /wn exch def /ln exch def /loser exch def /winner exch def
        loser ln fall
        winner ln wn 1 sub 2 copy gt { exch } if pop fall
    } ifelse
} bound setautocalcproc
PROC_MEET_ARMY { startcombat } setuserproc

% ---- trades ----
% Every computer hears of each move of a barter; the gold of an accepted one is told, and a
% person who is offered a trade answers it in the dialog of barter.gs.
"barter.gs" run
/toldgold {                                             % giver taker --
    /taker exch def /giver exch def
    /gold giver BARTER_GOLD 0 0 0 encodebarter qtyinbarter def
    gold 0 gt {
        /line 80 string def
        line faithname giver getplayerfaith get strcpy
        line " gives " strcat
        line faithname taker getplayerfaith get strcat
        line " gold:" strcat
        line print
        gold print
    } if
} def
PROC_ARMY_BARTER {
    getbarterstate BARTER_ACCEPTED eq {
        getbarterplayers /other exch def /first exch def
        first other toldgold other first toldgold
    } if
    answertrade
} bound setuserproc

% ---- cities ----
/takecity {                                             % city army --
    /army exch def /city exch def
    /owner army anythingowner def
    city 0 CITY_OWNER owner setcitydata
    city { BUILDING_OWNER owner setbuildingdata } enumchildbuildings
    /line 80 string def
    line city 0 CITY_NAME getcitydata strcpy
    line " falls to " strcat
    line faithname owner getplayerfaith get strcat
    line print
    checkend
} def
PROC_ENTER_VILLAGE {
    /army exch def /city exch def
    /owner city 0 CITY_OWNER getcitydata def
    owner army anythingowner ne owner 0 ge and {
        /guard -1 def
        owner 0 ge {
            [ owner { dup isarmy? not { pop } if } enumallplayerarmies ] {
                /a exch def a city apart 1 le guard 0 lt and { /guard a def } if
            } forall
        } if
        guard 0 ge { army guard startcombat } { city army takecity } ifelse
    } if
} bound setuserproc

% ---- the end ----
/fontpage "FONT.LBM" lbm def
% A message box in the middle of the screen, where the game has pictures and dialogs.
/endmessage fontpage 0 ge { 2 dialog } { -1 } ifelse def
endmessage 0 ge {
    /letters fontpage 6 10 1 font def
    letters 0 0 " !" collectletters
    letters 72 0 ",-." collectletters
    letters 198 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" collectletters
    letters 390 0 "abcdefghijklmnopqrstuvwxyz" collectletters
    /box {                                              % width height red green blue -- doodad
        /b exch def /g exch def /r exch def /h exch def /w exch def
        /p w h makepage16 def
        p 0 0 w 1 sub h 1 sub r g b drawbox
        p 0 0 w 1 sub 0 200 180 90 drawline
        p 0 h 1 sub w 1 sub h 1 sub 200 180 90 drawline
        p 0 0 0 h 1 sub 200 180 90 drawline
        p w 1 sub 0 w 1 sub h 1 sub 200 180 90 drawline
        p 0 0 w h doodad
    } def
    /area 0 7 380 10 xywh def
    /label 380 24 20 24 40 box def
    /textframe label label area area area area buttonframe def
    endmessage 400 60 30 35 60 box -1 -1 {} {} {} {} dialoginfo
    endmessage textframe "" letters button 10 18 {} {} {} additem pop
} if
/checkend {
    over not {
        /losers sides { citiesof length 0 eq } filter def
        losers length 0 gt {
            /over true def
            /winner sides { citiesof length 0 gt } filter def
            /line 80 string def
            line "The game is over: " strcpy
            winner length 0 gt { line faithname winner 0 get getplayerfaith get strcat line " wins" strcat } {
                line "nobody wins" strcat
            } ifelse
            line print
            % Nobody plays on.
            sides { 0 setplayeraistatus } forall
            endmessage 0 ge {
                endmessage 0 textframe line letters button 10 18 {} {} {} setitem
                endmessage opendialog
            } if
        } if
    } if
} def
/filter {                                               % [items] test -- [items that pass]
    /test exch def [ exch { dup test not { pop } if } forall ]
} def
end

% The person plays the first player; the computer plays every other side.
/computerplayers [ game /sides get { dup 0 eq { pop } if } forall ] def
"opponent.gs" run
"The game begins: the person plays Life, the computer Death" print
end
