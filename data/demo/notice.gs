% A message on the screen: a line of text in a box in the middle of the screen, with an OK
% button, over the map that the game goes on drawing. The message waits for the player: OK,
% Enter or Esc closes it, and it closes by itself after the time it is given, for when nobody
% is there to read it.
%
% A script runs this file inside its own dictionary and then shows its messages with
%   text milliseconds notice
% The dialogs are made anew here, so no dialog may be open when it runs.

8 maxdialogs

% The demo's font, with the characters a message needs.
/noticefontpage "FONT.LBM" lbm def
/noticeletters noticefontpage 6 10 1 font def
noticeletters 0 0 " !" collectletters
noticeletters 72 0 ",-." collectletters
noticeletters 96 0 "0123456789:" collectletters
noticeletters 198 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" collectletters
noticeletters 390 0 "abcdefghijklmnopqrstuvwxyz" collectletters

% A box with a one-pixel gold frame.
/noticebox {                          % width height red green blue -- doodad
    /b exch def /g exch def /r exch def /h exch def /w exch def
    /p w h makepage16 def
    p 0 0 w 1 sub h 1 sub r g b drawbox
    p 0 0 w 1 sub 0 200 180 90 drawline
    p 0 h 1 sub w 1 sub h 1 sub 200 180 90 drawline
    p 0 0 0 h 1 sub 200 180 90 drawline
    p w 1 sub 0 w 1 sub h 1 sub 200 180 90 drawline
    p 0 0 w h doodad
} def

% The text is centred across its label area and written from the area's top: the areas
% start 7 pixels down, so that a line of the font's 10 sits in the middle of the box.
/noticearea 0 7 380 10 xywh def
/noticelabel 380 24 20 24 40 noticebox def
/noticetext noticelabel noticelabel noticearea noticearea noticearea noticearea buttonframe def
/noticeokarea 0 7 60 10 xywh def
/noticeokup 60 24 60 70 110 noticebox def
/noticeokdown 60 24 30 35 60 noticebox def
/noticeok noticeokup noticeokdown noticeokarea noticeokarea noticeokarea noticeokarea buttonframe def

/noticedialog 2 dialog def
/noticeclose [ noticedialog /closedialog load ] cvx def
noticedialog 400 84 30 35 60 noticebox -1 -1 {} {} /noticeclose load dup dialoginfo
noticedialog noticetext "" noticeletters button 10 14 {} {} {} additem pop
noticedialog noticeok "OK" noticeletters button 170 50 {} /noticeclose load {} additem pop

/notice {                             % text milliseconds --
    /noticetime exch def
    /noticeline exch def
    noticedialog 0 getitem pop pop pop pop pop /noticeold exch def
    noticedialog 0 noticetext noticeline noticeletters button 10 14 {} {} {} setitem
    noticeold free
    noticedialog opendialog
    noticetime dialogtimeout
    modalloop
} def
