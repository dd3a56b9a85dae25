% The dungeon: a cave on the grassland east of the figure's round leads down to a level below
% ground. The level is a level file written with the demo (LEVEL1.QOR): its place names the
% level by its procedure id, 7. The cave's map-file procedure names the file of the level
% below each place, and LEVELEND.QOR, which holds no place, ends the chain. Reading the chain
% arms each level through the dungeon-army procedure, which here only says which level it
% reached. Then the level is entered as a battle there would enter it: its file kept for the
% battle, read back onto the map, and recorded as explored.
%
% The location view shows the ground around an army in close-up, from the submap pictures
% of the tile set; they are loaded here for it.

10 dict begin

"SUBTYPE.LBM" "SUBHGT.LBM" loadsubmappages

/cavetype 0 addterrainspritetype def
cavetype TT_KELFILE_PROC "TREE.KEL" setterrainspritetypedata
36 28 cavetype addterrainsprite
/cave 36 28 terrainspriteat def
cave 1 setterrainspriteprocid                   % a place one can enter

{ cave eq { "LEVEL1.QOR" } { "LEVELEND.QOR" } ifelse } setterrainspritemapfileproc
{ dup cave eq { pop } { "the cave leads down to level" print getterrainspriteprocid print } ifelse }
setdungeonarmyinstantiateproc
cave instantiatemultileveldungeon
cave isdungeonempty? { "nobody holds it" } { "it is held" } ifelse print

7 savelevel { "level 7 is kept for its battle" } { "level 7 could not be kept" } ifelse print
7 loadlevel { "entered level 7" } { "level 7 could not be entered" } ifelse print
7 check_level_explored { "level 7 is explored" } { "level 7 is not explored" } ifelse print

% Later places arm themselves as the scenario says.
0 setterrainspritemapfileproc
0 setdungeonarmyinstantiateproc

end
