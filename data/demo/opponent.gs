% The computer opponent: a brain written as a modder writes one. The engine plays a computer
% player's turn as a fixed schedule of steps and asks the player's brain procedure, with a
% brain code, what to do at each; the brain answers with a procedure to run, or with 0 for
% nothing. This brain
%   trains a unit at the barracks of each of its cities (brain code 15, once per city),
%   keeps its nearest army beside each of its cities as the city's defender (8),
%   sends the armies nearest to an enemy that comes close to one of its cities against it (3),
%   and, once the armies that guard no city are three units or more, sends them against the
%   nearest enemy city and the enemy armies on their way (12);
%   offers ten gold as a gift to another computer player while its treasury holds more than
%   thirty, at the start of its turn before its armies move (18, balancing its resources),
%   and, asked itself, accepts a trade that gives it gold and declines any other (11, the
%   answer to an event);
%   has a wizard of its faith cast its faith's curse at the nearest enemy army within six
%   cells, while the wizard has the mana for it (16, the steps that run again);
%   and offers a person who plays against it the knowledge of that curse for eight gold, once
%   a turn until the person knows it (10); the person answers in the dialog of barter.gs, and
%   the armies wait for the answer, which comes by itself when nobody gives it.
% Battles, the taking of a city and the end of the game are the game's rules (game.gs).
%
% The script that runs this one names the players that the computer plays with this brain in
% /computerplayers (an array); another player takes the same brain with
%   player  brainplayer getturnaibrain  setturnaibrain  player 1 setplayeraistatus
% The brain's procedures run long after this file ends, when its names are gone: they live in
% the dictionary /opponent, which each of them opens for itself (see `bound`).

100 dict begin
/opponent 80 dict def
opponent begin

% proc -- proc': the procedure run inside this file's dictionary.
/bound { [ opponent /begin load 4 -1 roll /exec load /end load ] cvx } def

% ---- what the brain sees ----
/xy { anythinglocation xy_to_x_y } def                  % sprite -- x y
/apart {                                                % sprite sprite -- cells between them
    xy /y2 exch def /x2 exch def xy /y1 exch def /x1 exch def
    x1 x2 sub abs y1 y2 sub abs 2 copy lt { exch } if pop
} def
/unitsof { 0 exch { pop 1 add } enumunits } def          % army -- units
/armiesof { [ exch { dup isarmy? not { pop } if } enumallplayerarmies ] } def   % player -- [armies]
/citiesof { [ exch { } enumplayercities ] } def          % player -- [cities]
% The armies and the cities of the players other than this one (the wandering monsters'
% included among the armies, none among the cities).
/foes? { dup me ne exch 15 ne and } def                 % player -- bool
/enemyarmies { [ 0 1 14 { dup foes? { armiesof aload pop } { pop } ifelse } for ] } def
/enemycities { [ 0 1 14 { dup foes? { citiesof aload pop } { pop } ifelse } for ] } def
/nearest {                                              % sprite [others] -- nearest, -1 for none
    /others exch def /from exch def /best -1 def /bestd 1000000 def
    others { /o exch def from o apart dup bestd lt { /bestd exch def /best o def } { pop } ifelse } forall
    best
} def
/goto { xy movearmy } def                               % army sprite --
% The first unit type of the player's faith, which its barracks train.
/traineeof {                                            % faith -- type
    /f exch def
    -1 numunittypes 1 sub -1 0 { dup UNITTYPE_FAITH getunittypedata f eq { exch pop } { pop } ifelse } for
} def
% The army nearest to each of the player's cities guards it.
/defenders {                                            % -- [armies]
    /mine me armiesof def
    [ me citiesof { mine nearest } forall ] { 0 ge } filter
} def
/filter {                                               % [items] test -- [items that pass]
    /test exch def [ exch { dup test not { pop } if } forall ]
} def

% ---- brain code 15: a unit from each city's barracks ----
/maintaincity {                                         % city --
    /city exch def
    /barracks -1 def
    city { dup BUILDING_TYPE getbuildingdata BARRACKS eq { /barracks exch def } { pop } ifelse } enumchildbuildings
    /trainee me getplayerfaith traineeof def
    barracks 0 ge trainee 0 ge and {
        barracks trainee cantrain? { barracks trainee trainunit } if
    } if
} def

% ---- brain code 8: a defender beside each city ----
/positiondefenders {
    /mine me armiesof def
    me citiesof {
        /city exch def
        mine length 0 gt {
            /guard city mine nearest def
            guard city apart 1 gt { guard city xy 1 add movearmy } if
        } if
    } forall
} def

% ---- brain code 3: an enemy close to a city is attacked by the armies near it ----
/handlethreats {
    /foes enemyarmies def
    me citiesof {
        /city exch def
        /foe city foes nearest def
        foe 0 ge { foe city apart 4 le } { false } ifelse {
            me armiesof { /a exch def a city apart 6 le { a foe goto } if } forall
        } if
    } forall
} def

% ---- brain code 12: the invaders ----
% The armies that guard no city wait at home until they are three units or more together; then
% each of them marches on the nearest enemy city and falls on any enemy army it passes close by.
/prepareinvaders {
    /guards defenders def
    /targets enemycities def
    /foes enemyarmies def
    /invaders [ me armiesof { /a exch def false guards { a eq or } forall { } { a } ifelse } forall ] def
    0 invaders { unitsof add } forall 3 ge targets length 0 gt and {
        invaders {
            /a exch def
            /foe a foes nearest def
            foe 0 ge { foe a apart 3 le } { false } ifelse { a foe goto } { a a targets nearest goto } ifelse
        } forall
    } if
} def

% ---- brain code 18: a gift ----
% The gift goes from the army nearest to the player's first city to the nearest army of
% another computer player; a barter is between two armies, wherever they stand. Only computer
% players are offered one: a person is offered a trade instead (brain code 10).
/offergift {
    /state getbarterstate def
    me CURRENT GOLD getplayerdata cvi 30 gt state BARTER_STARTUP eq state BARTER_INACTIVE eq or and {
        /foes [ enemyarmies { dup anythingowner dup 15 ne exch getplayeraistatus 1 eq and not { pop } if } forall ] def
        /giver -1 def /taker -1 def
        /home me citiesof def
        /mine me armiesof def
        home length 0 gt mine length 0 gt and foes length 0 gt and {
            /giver home 0 get mine nearest def
            /taker giver foes nearest def
        } if
        giver 0 ge {
            giver taker startbartersession
            BARTER_GIFT setbartertone
            me BARTER_GOLD 10 0 0 encodebarter addtobarter { me playerbarterpropose } { me playercancelbartersession } ifelse
        } if
    } if
} def

% ---- the wizards and their curses ----
% Each faith of a computer player has a curse: a bolt from the wizard strikes the target army,
% whose units lose half their hit points (never the last one). When the game begins a wizard
% joins the army nearest each computer player's first city; its mana, filled again at the
% start of each of its turns, pays three curses.
getmaxspells 0 eq { 8 setmaxspells } if
8 setmaxlightningbolts
1 maxlightningpals
/boltpalette "TITLE.LBM" loadlightningpal def
/faithname [ "Life" "Death" ] def
/cursename [ "Sunfire" "Blight" ] def
/cursemana 10 def
/curses 8 array def                 % by faith: the curse's spell, -1 for none
0 1 7 { curses exch -1 put } for
/wizards 8 array def                % by faith: the wizard's unit type, -1 for none
0 1 7 { wizards exch -1 put } for
/blight {                           % the curse's effect, from the cast data
    /target 2 getcastdata def /caster 6 getcastdata def
    target isarmy? caster isarmy? and {
        target { /u exch def
            target u UNIT_HIT_POINTS getunitdata 2 idiv dup 1 lt { pop 1 } if target u UNIT_HIT_POINTS 4 -1 roll setunitdata
        } enumunits
        boltpalette 0 ge {
            caster 0 0 target 0 0 2 2 boltpalette -1 0
            -1 -1 -1 -1 -1 -1 -1 -1
            { pop pop } 10 -1 -1 10 lightning
        } if
        /line 80 string def
        line faithname caster anythingowner getplayerfaith get strcpy
        line " casts " strcat
        line 0 getcastdata SD_NAME getspelldefdata strcat
        line " at an army of " strcat
        line faithname target anythingowner getplayerfaith get strcat
        line print
    } if
} bound def
/arm {                              % player --
    /p exch def
    /f p getplayerfaith def
    f 0 ge f 1 le and {
        curses f get 0 lt {
            curses f TARGET_ARMY f cursename f get 0 cursemana 0 0 0 SCROLLING_SPELL 6
                /blight load 0 0 0 0 0 0 addspelldef put
            unittype /w exch def
            w UNITTYPE_KELFILE_PROC [ "ARCHER_R.KEL" "ARCHER_B.KEL" ] f get setunittypedata
            w UNITTYPE_FAITH f setunittypedata
            w UNITTYPE_MAX_HIT_POINTS 6 setunittypedata
            w UNITTYPE_MAX_MPS 4 setunittypedata
            w UNITTYPE_MILITARY_UNITS 1 setunittypedata
            w UNITTYPE_SPECIAL_UNIT_TYPE 0 setunittypedata
            w UNITTYPE_MAXIMUM_MANA 3 cursemana mul setunittypedata
            wizards f w put
        } if
        % A spell table with no room left gives no curse, and no wizard then.
        curses f get 0 ge { p curses f get grantspellknowledge } if
        /home p citiesof def
        /mine p armiesof def
        home length 0 gt mine length 0 gt and curses f get 0 ge and {
            home 0 get mine nearest xy wizards f get p 0 addunitnow pop
        } if
    } if
} bound def

% ---- brain code 16: a curse ----
/castcurse {
    /f me getplayerfaith def
    /spell f 0 ge f 7 le and { curses f get } { -1 } ifelse def
    /foes enemyarmies def
    spell 0 ge foes length 0 gt and {
        /done false def
        me armiesof {
            /a exch def
            done not {
                a {
                    /u exch def
                    done not a u UNIT_TYPE getunitdata wizards f get eq and {
                        a u UNIT_WIZARD_MANA getunitdata cursemana ge {
                            /foe a foes nearest def
                            foe a apart 6 le {
                                initcastdata
                                CI_TYPE spell setcastdata
                                CI_LOCATION foe anythinglocation setcastdata
                                CI_ARMY_ID foe setcastdata
                                CI_UNIT_NUM 0 setcastdata
                                CI_CASTING_ARMY a setcastdata
                                CI_CASTING_UNIT u setcastdata
                                castspell
                                /done true def
                            } if
                        } if
                    } if
                } enumunits
            } if
        } forall
    } if
} def

% ---- brain code 10: the curse offered to a person ----
% To the first person among the other players whose army stands anywhere: the curse's
% knowledge from the army nearest this player's first city for eight gold from the person's
% army nearest it.
/offercurse {
    /state getbarterstate def
    /f me getplayerfaith def
    /spell f 0 ge f 7 le and { curses f get } { -1 } ifelse def
    /person -1 def
    0 1 14 { /p exch def
        person 0 lt p foes? and p getplayeraistatus 0 eq and { p armiesof length 0 gt { /person p def } if } if
    } for
    /home me citiesof def
    /mine me armiesof def
    spell 0 ge person 0 ge and home length 0 gt and mine length 0 gt and
    state BARTER_STARTUP eq state BARTER_INACTIVE eq or and {
        person spell isspellknown? not person CURRENT GOLD getplayerdata cvi 8 ge and {
            /giver home 0 get mine nearest def
            /taker giver person armiesof nearest def
            giver taker startbartersession
            me BARTER_SPELL 0 spell 0 encodebarter addtobarter
            person BARTER_GOLD 8 0 0 encodebarter addtobarter and
            { me playerbarterpropose } { me playercancelbartersession } ifelse
        } if
    } if
} def

% ---- brain code 11: the answer to an event ----
% The event's response code is pushed; what happened is read with geteventtype.
/respond {                                              % code --
    pop
    geteventtype TURNAI_PROPOSAL_RECEIVED eq {
        % What the proposer gives is what this player gets.
        getbarterplayers pop /proposer exch def
        proposer BARTER_GOLD 0 0 0 encodebarter qtyinbarter 0 gt { me playerbarteraccept } { me playerbarternotinterested } ifelse
    } if
} def

% ---- the brain ----
/answers 19 array def
0 1 18 { answers exch 0 put } for
answers 15 /maintaincity load bound put
answers 8 /positiondefenders load bound put
answers 3 /handlethreats load bound put
answers 12 /prepareinvaders load bound put
answers 18 /offergift load bound put
answers 11 /respond load bound put
answers 16 /castcurse load bound put
answers 10 /offercurse load bound put
/brain {                                                % code -- answer
    /me currentai def
    dup dup 0 ge exch 18 le and { answers exch get } { pop 0 } ifelse
} bound def

end

computerplayers {
    dup 1 setplayeraistatus
    dup opponent /brain get setturnaibrain
    opponent /arm get exec
} forall
end
