% A greeting, and a little of the language: dictionaries, procedures, loops, strings.

100 dict begin

/greet {                     % name --
    /who exch def
    /line 80 string def
    line "Welcome to Crown of Ashes, " strcpy
    line who strcat
    line print
} def

"traveller" greet

% The first ten squares, built into an array and printed on one line.
/squares [ 1 1 10 { dup mul } for ] def
/text 200 string def
/num 12 string def
squares {
    num cvs text exch strcat
    text " " strcat
} forall
text print

% A recursive procedure: factorials up to 12 fit in 32 bits.
/fact { dup 1 le { pop 1 } { dup 1 sub fact mul } ifelse } def
12 fact print

end
