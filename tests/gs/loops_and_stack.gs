% Loops, the exit flag, and the operand stack across them.
20 dict begin
[ 1 1 5 { } for ] length print
0 0.5 1 { print } for
/n 0 def
{ /n n 1 add def n 3 eq { exit } if } loop
n print
[ 3 1 2 ] dup 0 2 { sub } sort { print } forall
/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } def
20 fib print
-2147483648 -1 idiv print
-2147483648 -1 mod print
0 0 roll count print
end
