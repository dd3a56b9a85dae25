% The panels: the main panel along the bottom of the screen with the end-turn button and the
% players' gold, a message that waits for the player (a modal dialog: the game goes on drawing
% and taking input meanwhile, and the message closes by itself after a while), and the keys: F1
% opens the script console, "n" selects the next army. The panel comes back with the map
% screen.
%
% Every picture is drawn here on pages of its own; the letters come from the demo's font.

100 dict begin

20 maxdialogs
20 setmaxhotkeys

% ---- letters ----
/fontpage "FONT.LBM" lbm def
/letters fontpage 6 10 1 font def
letters 0 0 " " collectletters
letters 96 0 "0123456789:" collectletters
letters 198 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" collectletters
letters 390 0 "abcdefghijklmnopqrstuvwxyz" collectletters

% ---- the picked army's path ----
% A trail of balls: green dots as far as this turn's moves reach, yellow ones beyond, a ring
% at its end (green when the army gets there this turn, red when not) with the turns the walk
% still takes beside it.
"PATHBALL.KEL" kel setpathindicatorkel
letters setpathballfont
"+%d turns" setpathballtext

% ---- pictures ----
/picture {                            % width height red green blue -- doodad
    /b exch def /g exch def /r exch def /h exch def /w exch def
    /p w h makepage16 def
    p 0 0 w 1 sub h 1 sub r g b drawbox
    p 0 0 w 1 sub 0 200 180 90 drawline
    p 0 h 1 sub w 1 sub h 1 sub 200 180 90 drawline
    p 0 0 0 h 1 sub 200 180 90 drawline
    p w 1 sub 0 w 1 sub h 1 sub 200 180 90 drawline
    p 0 0 w h doodad
} def

% A text is centred across its label area and written from the area's top: the areas start
% 7 pixels down, so that a line of the font's 10 sits in the middle of its 24-pixel box.
/area 0 7 96 10 xywh def
/buttonup 96 24 60 70 110 picture def
/buttondown 96 24 30 35 60 picture def
/frame buttonup buttondown area area area area buttonframe def
/labelarea 0 7 300 10 xywh def
/labelpicture 300 24 20 24 40 picture def
/labelframe labelpicture labelpicture labelarea labelarea labelarea labelarea buttonframe def

% ---- the main panel ----
/panel 4 dialog def
panel 640 96 20 24 40 picture 0 384 {} {} {} {} dialoginfo
% Clicks beside the panel's buttons go on to the map.
panel modeless
/endturnbutton frame "End turn" letters button def
panel endturnbutton 520 36 {} { endturn "The turn ends" print } {} additem pop
panel labelframe "Press n for the next army" letters button 16 36 {} {} {} additem pop

% ---- the treasuries ----
% A line on the panel with each player's gold, written again whenever the turn passes to the
% next player (after the turn's production and upkeep). The procedure keeps what it needs
% itself, as the names of this file are gone when it runs.
/goldtext {                           % -- string
    64 string
    dup "Gold: Life " strcat
    dup 0 CURRENT GOLD getplayerdata cvi 12 string cvs strcat
    dup "   Death " strcat
    dup 1 CURRENT GOLD getplayerdata cvi 12 string cvs strcat
} def
/goldlabel 0 7 300 10 xywh def
/goldframe labelpicture labelpicture goldlabel goldlabel goldlabel goldlabel buttonframe def
/golditem panel goldframe goldtext letters button 16 64 {} {} {} additem def
/showgold [ panel golditem goldframe /goldtext load /exec load letters /button load
            16 64 {} {} {} /setitem load /goldtext load /exec load /print load ] cvx def
/showgold load turnchangeproc

% ---- the message ----
% The names of this file are gone when its procedures run later, so the procedure that closes
% the message holds the dialog's id itself.
/closer { [ exch /closedialog load ] cvx } def   % dialog -- procedure
/message 2 dialog def
message 320 96 30 35 60 picture -1 -1 {} {} message closer message closer dialoginfo
message labelframe "Welcome to Crown of Ashes" letters button 10 16 {} {} {} additem pop
message frame "OK" letters button 112 60 {} message closer {} additem pop

% ---- keys ----
enablescriptwindow
1 110 { nextarmy } addhotkey

% Whenever the map screen comes back (a turn change hands the screen to the next player, a
% battle returns to the world map) every dialog is closed: the map screen's procedure draws
% the map and opens the panel again.
[ /rendermap load panel /opendialog load ] cvx gamemodeproc

panel opendialog
message opendialog
% Nobody may be there to press OK: the message gives up after six seconds.
6000 dialogtimeout
modalloop
"The message was closed" print

end
