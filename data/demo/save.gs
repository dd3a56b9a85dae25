% Saving and loading: the game writes itself to "lastsave.qor" and reads itself back, and the
% file-activity procedure prints how far each has got, in percent (a script would draw a
% progress bar with them). The activity code says which operation runs: 6 saving a game,
% 1 loading one.

10 dict begin

/progress {                           % percent --
    getcurrentfileactivity 6 eq { "saving" } { "loading" } ifelse print
    print
} def
/progress load setfileactivityprogresscallbackproc

"lastsave.qor" savegame { "saved" } { "the game could not be saved" } ifelse print
"lastsave.qor" loadgame { "loaded" } { "the game could not be loaded" } ifelse print
% The interface shows the loaded game's current player again, as after every load: its view
% and what it sees of the map come back (which also draws the map screen), and the loaded map
% objects take their pictures for the screen they are on, which only a change of screen would
% give them.
currentscreen setspritezoommode
currentplayer setuserforplayer

% Later file operations report to nobody.
0 setfileactivityprogresscallbackproc

end
