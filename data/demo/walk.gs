% The walking figure: the demo's kel, played on the screen and drawn in its eight directions.
%
% The figure comes from the kel archive together with its sequence-name header, "FIGURE.H",
% which names the kel's sequences MOVE and STAND, two of the unit names that `unitkel` knows.
% `playkel` walks the figure on the screen (an animator always faces one way); kel players,
% turned to each of the eight directions, draw every direction's step cycle into a picture
% that is written out as "WALK.BMP".

100 dict begin

/figure "FIGURE.KEL" unitkel def

figure getkelfilename length 0 gt {
    % Two step cycles in the middle of the screen, a step every 20 milliseconds.
    figure 320 264 64 20 playkel

    % One row per direction, from facing up clockwise round to up-left; along each row the
    % eight frames of one step. Each figure is drawn by the point it stands on.
    /sheet 640 480 makepage16 def
    /walker figure kelplayer def
    walker 0 setkelplayeraction              % MOVE
    0 1 7 {
        /row exch def
        walker row 8 setkelplayerdirection
        0 1 7 {
            /column exch def
            walker column setkelplayerframe
            sheet walker column 64 mul 88 add row 58 mul 58 add drawobject
        } for
    } for
    sheet "WALK.BMP" savebmp pop
    "The walking figure is in WALK.BMP" print

    walker free
    sheet free
} {
    "The walking figure is missing" print
} ifelse

figure free

end
