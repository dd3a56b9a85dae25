/a 1 array def a 0 a put a 1 9 replace a kill a length "x\n\t\\q" * ; c
% c
