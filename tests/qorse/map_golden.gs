% The demo's world map at a fixed view, drawn once and captured: the map as the demo builds it
% (without the figure's walk), the camera as it leaves it, one frame of the map screen.
10 dict begin
1 srand
/mapnowalk true def
"map.gs" run
rendermap
"MAP.BMP" screencapture
end
exitapp
