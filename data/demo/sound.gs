% Sounds and the intro movie. The effects come from the sound archive "sndfx.pkx"; the faith
% music streams from the loose files under "wav/music" and the movie is "INTRO.AVI" beside
% the archives, all written at build time by our writers.
%
% It runs once the armies stand on the map: it sets the effects and the terrain's sounds up,
% sounds the armies, starts the faith music of the player on the screen and the ambience of
% the terrain in view, and plays the intro over the screen.

100 dict begin

% The volumes (0..100) before anything plays.
60 presetmusicvolume
90 presetsoundfxvolume
90 presetspeechvolume
70 presetambientvolume

32 setmaxsoundfx
/fx_click "CLICK.WAV" addsoundfx def
/fx_march "MARCH.WAV" addsoundfx def
/fx_water "WATER.WAV" addsoundfx def
/fx_wind "WIND.WAV" addsoundfx def
/fx_fire "FIRE.WAV" addsoundfx def
/fx_bird "BIRD.WAV" addsoundfx def
/fx_drip "DRIP.WAV" addsoundfx def

% Buttons without a sound of their own click.
fx_click setdefaultbuttonsound
% The interface's sounds stay loaded; the others load when first played.
fx_click loadstaticsound

% Each terrain class its loop and a few one-shots over it: 1 water, 2 desert, 3 mountain,
% 4 happy, 5 ice, 6 plains, 7 swamp, 8 lava.
1 fx_water setambientloop   1 fx_bird addambientsound   1 fx_drip addambientsound
2 fx_wind setambientloop
3 fx_wind setambientloop    3 fx_bird addambientsound
4 fx_wind setambientloop    4 fx_bird addambientsound
5 fx_wind setambientloop
6 fx_wind setambientloop    6 fx_bird addambientsound
7 fx_water setambientloop   7 fx_drip addambientsound
8 fx_fire setambientloop

fx_click playsoundfx

% Each army's march, one sound at a time per army (its id is the requester).
{ fx_march exch 0 playunitsoundfx } enumarmies
togglescrollmusic
playterrainambiance

% The intro over the screen, stretched; the script waits for it (a key ends it early). A
% stretched movie leaves the screen black when it ends, so the map is drawn again.
"INTRO.AVI" 1 playvideo_stretch
rendermap

end
