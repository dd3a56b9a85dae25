% The demo's world map with the sage and the band of magic.gs and the demo's pointer rules, for
% a test that casts the sage's thunderbolt with a real pointer and keyboard in a real window:
% the test clicks the sage to select it, presses "m" to start its spell's targeting, points at
% the band and clicks it. Once set up it prints "ready SAGE SX SY BAND BX BY": the sage and the
% band and the screen points their figures stand on. Then each press of "s" prints "state
% SELECTED CASTMODE HP POINTER": the selected army (-1 none), 1 while a spell waits for its
% target, the hit points of the band's first spearman and the cell under the pointer. "q"
% ends the game.

40 dict begin
/mapnowalk true def
/armiesnomarch true def
/magicnoplay true def
/keptmagic 3 array def
"map.gs" run
"armies.gs" run
"magic.gs" run
"select.gs" run
/sage keptmagic 0 get def
/band keptmagic 1 get def
/bolt keptmagic 2 get def
sage anythinglocation xy_to_x_y centeron
rendermap

/say {                                % [numbers] word --
    200 string /text exch def
    text exch strcat
    { text " " strcat 12 string cvs text exch strcat } forall
    text print
} def
[sage sage getspritescreenx sage getspritescreeny band band getspritescreenx band getspritescreeny] "ready" say

/state {                              % -- [numbers]
    [currentarmy isinspellcastmode? { 1 } { 0 } ifelse band 0 UNIT_HIT_POINTS getunitdata getmouseloc]
} def

% The keys run after this file is done, when its names are gone: they take its dictionary.
/here currentdict def
/report { state "state" say } def
/cast { bolt setcurrentgeneralspell ORDER_CAST_GENERAL_SPELL startordermode } def
4 setmaxhotkeys
1 115 [ here /begin load /report load /exec load /end load ] cvx addhotkey
1 109 [ here /begin load /cast load /exec load /end load ] cvx addhotkey
1 113 { exitapp } addhotkey
end
