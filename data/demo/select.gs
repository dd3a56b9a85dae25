% Pointing at the map: a click on one of your armies selects it (its flag shows it picked),
% a click on a cell plans its path there, and a click on the path's end (or a double click)
% sends it on its way; a right click lets go. Every move is a request that every computer
% runs at the same tick, so the army walks only as the game's messages arrive.

10 dict begin

% What the interface says about the selection, as the army panel will show it.
PROC_SELECT_ARMY {
    "selected army" print currentarmy print
} setuserproc
% A click on the army that is already selected.
{ "that army is already selected" print } select_party_callback

% The pointer takes a shape for what a click would do: the highlight colours of your own
% and of the other players' armies.
HIGHLIGHT_OTHER 255 64 64 sethighlightcolor
1 setcenteronmovement

"Click an army of yours to select it, then click a cell to plan its path; click the path's end or double-click to march."
print

end
