% A lightning bolt between two of the demo's armies at the world map's fixed view, drawn once
% and captured: the guards strike the second player's watch with a bolt of two strands in the
% colours of the title picture, held on its first strike.
10 dict begin
1 srand
/mapnowalk true def
/armiesnomarch true def
/keptarmies 4 array def
"map.gs" run
"armies.gs" run
/guards keptarmies 1 get def
/watch keptarmies 3 get def
% The caster faces its target (east), so that the bolt is drawn from the first frame.
guards ARMY_FACING 2 setarmydata
4 setmaxlightningbolts
1 maxlightningpals
"TITLE.LBM" loadlightningpal pop
% caster, its unit and action; target, its unit and action; strands, thickness, palette,
% aura and its channel; the hotspots (none: the armies' points); the result; step, sound,
% spell and ticks.
guards 0 0 watch 0 0 2 2 0 -1 0
-1 -1 -1 -1 -1 -1 -1 -1
{ pop pop } 10 -1 -1 10 lightning
1 srand
rendermap
"BOLT.BMP" screencapture
end
exitapp
