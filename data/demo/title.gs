% The title screen: the background picture with the game's name written on it in the demo's
% glyph font, shown on the screen until the player presses a key or clicks (or for a minute,
% when nobody is there). Both pictures come from the picture archive.
%
% Scripts cannot draw a text through a font: the font's letters are copied one cell at a
% time with a doodad that moves along the font picture's row of cells (characters 32 to 126,
% 6 x 10 pixels each). The picture is composed on a 16-bit page, where both pictures keep
% their own colours, and written out as "TITLE.BMP".

100 dict begin

/background "TITLE.LBM" lbm def
/fontpage "FONT.LBM" lbm def

background 0 ge fontpage 0 ge and {
    % The font of the title: its letters collected from the same picture.
    /letters fontpage 6 10 1 font def
    letters 198 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" collectletters
    letters 390 0 "abcdefghijklmnopqrstuvwxyz" collectletters

    /screen 640 480 makepage16 def
    /whole background 0 0 640 480 doodad def
    screen whole 0 0 copydoodad

    /cell fontpage 0 0 6 10 doodad def
    /write {                         % text x y --
        /y exch def
        /x exch def
        {
            32 sub 6 mul /cx exch def
            cell fontpage cx 0 6 10 setdoodadinfo
            screen cell x y 0 tcopydoodad
            /x x 6 add def
        } forall
    } def

    % A dark band behind the title, framed by lines.
    screen 150 188 490 248 20 24 40 drawbox
    screen 150 188 490 188 200 180 90 drawline
    screen 150 248 490 248 200 180 90 drawline
    screen 150 188 150 248 200 180 90 drawline
    screen 490 188 490 248 200 180 90 drawline

    "Crown of Ashes" 278 200 write
    "A demo of the game's own pictures and letters" 185 230 write

    screen "TITLE.BMP" savebmp pop
    "The title screen is in TITLE.BMP" print

    % ---- on the screen ----
    % The picture is a dialog of the whole screen. It lets keys through to the hotkeys, every
    % one of which closes it, and a click on it closes it too; the game's frames run while it
    % waits.
    4 maxdialogs
    256 setmaxhotkeys
    /shown screen 0 0 640 480 doodad def
    /titledialog 1 dialog def
    /closetitle [ titledialog /closedialog load ] cvx def
    titledialog shown 0 0 {} {} /closetitle load dup dialoginfo
    titledialog modeless
    titledialog shown 0 0 {} /closetitle load /closetitle load additem pop
    1 1 255 { 1 exch /closetitle load addhotkey } for
    titledialog opendialog
    60000 dialogtimeout
    modalloop
    "The title screen was shown" print
    % The keys are free again.
    256 setmaxhotkeys
    shown free

    cell free
    whole free
    screen free
    letters free
} {
    "The title pictures are missing" print
} ifelse

fontpage free
background free

end
