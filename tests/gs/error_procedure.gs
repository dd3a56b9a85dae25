% The error procedure takes over from the log; its own errors go to the log.
20 dict begin
/report {
    /line 200 string def
    line "caught: " strcpy
    line errordescription strcat
    line print
    erroroperator 40 string cvs print
} def
/report load seterrorproc
1 add
undefinedname
"a message of our own" erroroutput
{ alsoundefined } seterrorproc
stillundefined
geterrorproc type 20 string cvs print
end
% gsrun exits 1: the case raises errors on purpose.
