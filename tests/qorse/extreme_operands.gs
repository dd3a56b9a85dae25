% Operands at the ends of what a script can give, on the demo's world map with its armies:
% tables sized beyond what the memory bound holds, a camera turned by no number, by an
% infinite angle or by the most negative integer, scroll limits, a mood and screen points at
% the ends of the integers. Each row is followed by a frame of the map screen; what the rows
% print and report goes to the output, and the last line shows that the game went on.
10 dict begin
1 srand
/mapnowalk true def
/armiesnomarch true def
/keptarmies 4 array def
"map.gs" run
"armies.gs" run
/nan -1.0 sqrt def
/inf 1000000000.0 dup mul dup mul dup mul dup mul def
/intmin -2147483647 1 sub def
/intmax 2147483647 def
[
    % Tables sized from an operand.
    { intmax maxterrainspritetypes }
    { intmax createbuildinginfolist }
    { intmax createbuildingrequirementslist }
    { intmax maxreferencepalettes }
    { intmax maxunittypes }
    % The camera, then the map screen drawn with its sprites where the turn put them.
    { nan rotatex } { inf rotatex } { intmin rotatex } { 0 rotatex }
    { nan rotatey } { inf neg rotatey } { intmin rotatey } { 0 rotatey }
    { nan rotatez } { inf rotatez } { intmin rotatez } { 0 rotatez }
    % Limits, the battle music's mood and picking at the ends of the integers.
    { intmin intmin limitscrollinginpixels 0 0 limitscrollinginpixels }
    { intmin modifymood intmax modifymood 0 modifymood }
    { intmin intmin getregionatscreenxy print intmax intmax getregionatscreenxy print }
    { intmin intmax getregionatscreenxy print intmax intmin getregionatscreenxy print }
] {
    exec rendermap
} forall
"the game goes on" print
end
exitapp
