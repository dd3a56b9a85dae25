% The demo's world map and armies with the demo's pointer rules, for a test that plays them
% with a real pointer and keyboard in a real window: nothing here moves an army, the test
% clicks. Once set up it prints "ready ARMY X Y TX TY TARGET HX HY HOVER": the first player's
% marching army and the screen point its figure stands on, a point of a cell to send it to
% and that cell's location, and a point of open ground and its cell, where the pointer is to
% show its shape at the end. Then each press of "s" prints "state SELECTED LOCATION
% DESTINATION PAUSED MOVING X Y POINTER": the selected army (-1 none), the army's cell, the
% end of its path, whether it waits on its path and whether it walks, the screen point of its
% figure and the cell under the pointer; "p" prints "balls X Y X Y ...", where the first
% twenty path balls were drawn last (1000 for one never drawn). "q" ends the game.

40 dict begin
/mapnowalk true def
/armiesnomarch true def
/keptarmies 4 array def
"map.gs" run
"armies.gs" run
"select.gs" run
"PATHBALL.KEL" kel setpathindicatorkel
rendermap

/army keptarmies 0 get def
/ax army getspritescreenx def
/ay army getspritescreeny def
% A few cells to the right on the screen, on the grassland south of the lake; the pointer ends
% a little further on, over open ground.
/tx ax 72 add def
/ty ay 16 add def
/hx ax 96 add def
/hy ay 40 add def

/say {                                % [numbers] word --
    200 string /text exch def
    text exch strcat
    { text " " strcat 12 string cvs text exch strcat } forall
    text print
} def
[army ax ay tx ty tx ty getlocationatscreenxy hx hy hx hy getlocationatscreenxy] "ready" say

/state {                              % -- [numbers]
    [currentarmy army anythinglocation army ARMY_DESTINATION getarmydata
     army armyispaused? { 1 } { 0 } ifelse army moving? { 1 } { 0 } ifelse
     army getspritescreenx army getspritescreeny getmouseloc]
} def

% The keys run after this file is done, when its names are gone: they take its dictionary.
/here currentdict def
/report { state "state" say } def
/balls { [ 0 1 19 { dup getspritescreenx exch getspritescreeny } for ] "balls" say } def
4 setmaxhotkeys
1 115 [ here /begin load /report load /exec load /end load ] cvx addhotkey
1 112 [ here /begin load /balls load /exec load /end load ] cvx addhotkey
1 113 { exitapp } addhotkey
end
