% The demo's siege map as it stands when the combat map is entered, before the first blow:
% the city's ground, its front wall with the gate and the two ladders, the defenders on the
% wall walk and the besiegers before it, drawn once and captured. The siege's own procedure
% for the entry runs first; the capture follows it and ends the run.
10 dict begin
1 srand
/mapnowalk true def
/armiesnomarch true def
/entrywith /enter_combat_callback load def
/enter_combat_callback {
    /siegeentry exch def
    { siegeentry rendermap "SIEGE.BMP" screencapture exitapp } entrywith
} def
"map.gs" run
"scenario.gs" run
"armies.gs" run
"cities.gs" run
"siege.gs" run
end
exitapp
