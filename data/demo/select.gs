% Pointing at the map: a click on one of your armies selects it (its flag shows it picked),
% a click on a cell plans its path there, and a click on the path's end (or a double click)
% sends it on its way; a right click lets go. Every move is a request that every computer
% runs at the same tick, so the army walks only as the game's messages arrive.

10 dict begin

% What the interface says about the selection, as the army panel will show it.
PROC_SELECT_ARMY {
    "selected army" print currentarmy print
} setuserproc
% A click that picks an army, or clicks the one that is picked already: it answers.
{ "the army awaits your orders" print } select_party_callback

% The pointer takes a shape for what a click would do: an arrow, green where the click would
% work and red where it would not, with a badge for what it would do (brown: march there).
"CURSOR.KEL" loadcursorkel pop
% The highlight colours of your own and of the other players' armies.
HIGHLIGHT_OTHER 255 64 64 sethighlightcolor
1 setcenteronmovement

"Click an army of yours to select it, then click a cell to plan its path; click the path's end or double-click to march."
print

end
