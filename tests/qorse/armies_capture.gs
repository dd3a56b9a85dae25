% The demo's armies on its world map at a fixed view: the map is captured before and after
% the armies are put on it, and the place where each army was drawn is printed (x, then y).
% A game that cannot add units yet says so and captures nothing.
/addunitnow knownanywhere? not { "cannot add units" print exitapp } if
10 dict begin
1 srand
/mapnowalk true def
/armiesnomarch true def
/keptarmies 4 array def
"map.gs" run
rendermap
"MAP.BMP" screencapture
"armies.gs" run
rendermap
"ARMIES.BMP" screencapture
keptarmies {
    dup getspritescreenx print getspritescreeny print
} forall
end
exitapp
