% The demo's world map with the capitol's window of widgets.gs, for a test that plays it with a
% real pointer and keyboard in a real window: the test opens the window with "c", types into
% its chat line, drags its slider's thumb and hovers its Close button. Once set up it prints
% "ready"; "q" ends the game.

40 dict begin
/mapnowalk true def
/armiesnomarch true def
/keptarmies 4 array def
"map.gs" run
8 setmaxhotkeys
8 maxdialogs
"widgets.gs" run
1 113 { exitapp } addhotkey
rendermap
"ready" print
end
