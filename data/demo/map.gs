% The world map: a wrapping map of 64 x 48 cells with a sea to the west, a lake, a range of
% snowy mountains, lower hills, forests and grassland, seen through the terrain view, with
% trees on it and the walking figure walking a round.
%
% The ground comes first: each peak is set with `setelevation`, which smooths the slopes
% around it and gives the cells it raised a terrain that fits their height. Then every cell
% gets the terrain this map wants, by place and height; `setterrain` picks the tile that
% fits the neighbours, so coasts and the edges of forests and hills fade into each other.
% The tile set and its texture come from the picture archive.
%
% Another script can build the same map without the walk (for a picture of a fixed view):
% it defines /mapnowalk before running this one.

100 dict begin

/mapwidth 64 def
/mapheight 48 def

mapwidth mapheight newmap
"TILES.TIL" maptileset

% ---- the ground ----
% Peaks as column, row and height; the slopes fall by 0.5 per half cell.
0.5 maxslope
[
    [44 12 4.4] [48 15 5.2] [52 11 4.0] [47 8 3.6]   % the mountains in the north-east
    [18 32 2.0] [24 38 1.8] [14 40 1.6]              % hills in the south-west
] {
    aload pop setelevation
} forall

% The highest corner of a cell.
/cellheight {                         % x y -- height
    /cy exch def
    /cx exch def
    cx cy getelevation
    cx 1 add cy getelevation 2 copy lt { exch } if pop
    cx cy 1 add getelevation 2 copy lt { exch } if pop
    cx 1 add cy 1 add getelevation 2 copy lt { exch } if pop
} def

% The coast runs down the west side, in and out by four cells every sixteen rows.
/coastx {                             % y -- x: the first land column of the row
    2 mul 16 mod 8 sub abs 2 idiv 5 add
} def

% Inside an ellipse: ((x - cx) / rx)^2 + ((y - cy) / ry)^2 < 1, in integers.
/inside {                             % x y cx cy rx ry -- bool
    /ery exch def /erx exch def /ecy exch def /ecx exch def
    ecy sub dup mul erx dup mul mul exch
    ecx sub dup mul ery dup mul mul add
    erx dup mul ery dup mul mul lt
} def

/terrainat {                          % x y -- type
    /ty exch def
    /tx exch def
    /h tx ty cellheight def
    tx ty coastx lt {
        0                                              % the sea
    } {
        tx ty 30 20 6 4 inside {
            0                                          % the lake
        } {
            tx ty coastx 1 add le tx ty 30 20 8 6 inside or {
                1                                      % beaches
            } {
                h 3.4 gt {
                    5                                  % snow
                } {
                    h 1.0 gt {
                        4                              % hills
                    } {
                        tx ty 40 34 9 6 inside tx ty 14 14 6 5 inside or {
                            3                          % forests
                        } {
                            2                          % grassland
                        } ifelse
                    } ifelse
                } ifelse
            } ifelse
        } ifelse
    } ifelse
} def

0 1 mapheight 1 sub {
    /row exch def
    0 1 mapwidth 1 sub {
        /column exch def
        column row column row terrainat setterrain
    } for
} for

% ---- scenery ----
% Trees stand in the forests, in about one cell of four, scattered; the figure is a terrain
% sprite too.
/treetype 0 addterrainspritetype def
treetype TT_KELFILE_PROC "TREE.KEL" setterrainspritetypedata
/figuretype 0 addterrainspritetype def
figuretype TT_KELFILE_PROC "FIGURE.KEL" setterrainspritetypedata

0 1 mapheight 1 sub {
    /row exch def
    0 1 mapwidth 1 sub {
        /column exch def
        column row getterrain 3 eq column 73 mul row 151 mul add column row mul 7 mul add 11 mod 3 lt and {
            column row treetype addterrainsprite
        } if
    } for
} for

% The figure's round: the locations of a square of cells on the grassland south of the lake,
% walked clockwise from its north-west corner.
/round [
    0 1 5 { 27 add 27 x_y_to_xy } for
    1 1 5 { 32 exch 27 add x_y_to_xy } for
    4 -1 0 { 27 add 32 x_y_to_xy } for
    4 -1 1 { 27 exch 27 add x_y_to_xy } for
] def
27 27 figuretype addterrainsprite
/figure 27 27 terrainspriteat def

% ---- the camera ----
% The map screen without fog of war, looking down at the map turned by 45 degrees; the light
% falls from the north-west, so slopes that face away from it lie in shade. The view shows the
% lake, a forest and the mountains.
gamemode
2 0 setlineofsite
1 0.5 -0.4 lightorientation
create3dmap
215 rotatex
45 rotatez
0.065 scale
38 22 centeron
% The map screen keeps this scale: the game applies its view mode's own scale whenever the
% map screen comes back (after the faith selection screen, at a turn change, after a battle),
% and a mode whose scale was never set shrinks the whole map to a point. Coming back clears
% the screen, and the map screen's procedure draws the map again.
2 0.065 setmodescale
{ rendermap } gamemodeproc

% ---- the walk ----
% A step every fifth of a second, twice round. The game ticks meanwhile, so the figure's
% legs move and the view is drawn; turning the camera about its own angle puts every sprite
% where its cell now is.
/mapnowalk knownanywhere? not {
    /wait {                           % ms --
        gettickcount add /until exch def
        { gettickcount until ge { exit } if 1 tick } loop
    } def
    2 {
        round {
            figure exch setterrainspritelocation
            getxrot rotatex
            200 wait
        } forall
    } repeat
} if

end
