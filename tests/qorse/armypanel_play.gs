% The demo's world map and armies with the army panel of armypanel.gs, for a test that plays
% it with a real pointer and keyboard in a real window: the army that carries the panel's
% artifacts is selected, the test opens the panel with "a" and drags an artifact from one
% unit's slot to another's. Once set up it prints "ready"; each press of "s" prints "state
% U0 | U1 | ...": the unique ids of the artifacts that each unit of the army carries, as the
% game has them. "q" ends the game.

40 dict begin
/mapnowalk true def
/armiesnomarch true def
/keptbearer 1 array def
"map.gs" run
"scenario.gs" run
"armies.gs" run
% Room for the panel's kinds of artifacts, which magic.gs leaves in the whole demo.
3 setmaxartifacttypes
8 setmaxhotkeys
8 maxdialogs
"armypanel.gs" run
/bearer keptbearer 0 get def
bearer setcurrentselection

/here currentdict def
/report {
    /text 200 string def
    text "state" strcpy
    bearer {
        /u exch def
        u 0 gt { text " |" strcat } if
        bearer u { text " " strcat ARTIFACT_UNIQUE_ID getcurrentartifactdata 12 string cvs text exch strcat }
            enumunitartifacts
    } enumunits
    text print
} def
1 115 [ here /begin load /report load /exec load /end load ] cvx addhotkey
1 113 { exitapp } addhotkey
rendermap
"ready" print
end
