% The script console: type a line of script and press Enter; `exitapp` ends the game.

"The script console is open. Type script lines; exitapp quits." print
openscriptwindow
