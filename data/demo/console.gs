% The script console opens on F1 (panels.gs enables it): type a line of script and press
% Enter; `exitapp` ends the game.
%
% The terrain can be edited from it. Types: 0 water, 1 sand, 2 grass, 3 forest, 4 hills,
% 5 snow. For example:
%   30 30 3.0 setelevation        the corner at column 30, row 30 rises to 3.0, the ground
%                                 around it sloping down and taking terrain fit for its height
%   31 30 5 setterrain            snow on the cell there, its neighbours fitted to it
%   2 setterrainbrush             the editor's brush paints grass ...
%   0.5 setelevationbrush         ... or raises the ground by 0.5
%   30 30 2 0.5 npaintelevation   the elevation brush on the cell, on every computer
%   30 30 4 nsetterrain           hills there, on every computer

"F1 opens the script console. Type script lines; exitapp quits." print
"Terrain: x y height setelevation, x y type setterrain (0 water .. 5 snow), x y type change npaintelevation." print
