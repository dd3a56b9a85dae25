% Writing a file in text mode, reading it back byte by byte and line by line, listing it.
20 dict begin
/f "notes.txt" "w" file def
"first" { f exch write } forall
f 10 write
"second" { f exch write } forall
f closefile
/f "notes.txt" "rb" file def
f length print
{ f read { print } { exit } ifelse } loop
f closefile
/f "notes.txt" "r" file def
/buf 40 string def
{ f buf readline { print } { exit } ifelse } loop
f closefile
/names [ 4 string 4 string ] def
"notes.*" names dir print
names 0 get print
"*.nothing" names dir print
end
% gsrun exits 1: the case raises errors on purpose.
