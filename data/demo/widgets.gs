% The capitol's window, opened with "c": a slider whose thumb splits what the capitol makes
% between gold and crystals (the two shares always make 100), a chat line that the player
% types into (Enter says the line and empties it), and a Close button with a tooltip that
% shows after a second's hover and goes after three.
%
% The window sits at (160, 112), 320 x 160: the chat line at (12, 132) in it, the slider at
% (50, 60) with its bar from x 10 to 210, the Close button at (112, 96).

100 dict begin

% The procedures run when this file's names are gone: they take its dictionary along.
/here currentdict def
/inhere { /p exch def [ here /begin load /p load /exec load /end load ] cvx } def   % proc -- proc

/fontpage "FONT.LBM" lbm def
/letters fontpage 6 10 1 font def
letters 0 0 " " collectletters
letters 96 0 "0123456789:" collectletters
letters 198 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" collectletters
letters 390 0 "abcdefghijklmnopqrstuvwxyz" collectletters

/picture {                            % width height red green blue -- doodad
    /b exch def /g exch def /r exch def /h exch def /w exch def
    /p w h makepage16 def
    p 0 0 w 1 sub h 1 sub r g b drawbox
    p 0 0 w 1 sub 0 200 180 90 drawline
    p 0 h 1 sub w 1 sub h 1 sub 200 180 90 drawline
    p 0 0 0 h 1 sub 200 180 90 drawline
    p w 1 sub 0 w 1 sub h 1 sub 200 180 90 drawline
    p 0 0 w h doodad
} def

% ---- the chat line ----
% The window's first item, so that it has the keys as soon as the window opens.
/chat 60 string def
/chatbox 0 296 12 chat 60 letters 1 editbox def
/say {
    /line 100 string def
    line "chat " strcat line chat strcat line print
    /chat 60 string def
    chatbox chat seteditboxtext
} inhere def

% ---- the production split ----
% One thumb between two segments, gold on the left and crystals on the right; every press,
% drag step and release prints the split.
/report {
    pop pop pop
    /line 100 string def
    splitter getslider /crystals exch def /gold exch def
    line "split " strcat line gold 12 string cvs strcat line " " strcat
    line crystals 12 string cvs strcat line print
} inhere def
/splitter 220 20 40 44 70 picture 10 6 200 8 xywh 10 18 230 200 90 picture
    1 8 220 190 40 picture 1 8 90 160 230 picture -1 -1 /report load 0 1 slider def
50 50 splitter setslider

% ---- the window ----
/capitol 4 dialog def
capitol 320 160 30 35 60 picture 160 112 { "The capitol's window is open" print } {}
    [ capitol /closedialog load ] cvx /say load dialoginfo
capitol chatbox 12 132 {} {} {} additem pop
capitol splitter 50 60 {} {} {} additem pop
/labelarea 0 7 220 10 xywh def
/labelpicture 220 24 30 35 60 picture def
/labelframe labelpicture labelpicture labelarea labelarea labelarea labelarea buttonframe def
capitol labelframe "Gold     Production     Crystals" letters button 50 30 {} {} {} additem pop
/area 0 7 96 10 xywh def
/closeframe 96 24 60 70 110 picture 96 24 30 35 60 picture area area area area buttonframe def
letters settooltipfont
255 255 160 settooltipcolor
1000 settooltipdelay
3000 settooltipremain
capitol closeframe "Close" letters button 112 96
    { TT_BOTTOM TT_JUST_CENTER or TT_TOP TT_JUST_CENTER or "Close the window\n" tooltip }
    [ capitol /closedialog load ] cvx {} additem pop

1 99 [ capitol /opendialog load ] cvx addhotkey

end
