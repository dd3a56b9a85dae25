% The army panel, opened with "a": the selected army's first four units, each with a bar of
% its health in ten segments and three slots that show the artifacts it carries. The player
% drags an artifact from one unit's slot onto another unit's row: the move is a request
% (transferartifact) that every computer runs at the same tick, and the panel shows the army
% again once it has run. A unit shows three artifacts at most, so a full row takes no more;
% the slots of another player's army are locked. The first player's first army of two units
% or more is given three artifacts to carry: a ruby and a ring on its first unit, an amulet
% on its second.
%
% The panel sits at (190, 150), 260 x 176: the rows from y 30, 34 pixels apart, each with
% its label at x 10, its health bar at x 10 below the label, and its slots from x 120, each
% 34 pixels wide.

100 dict begin

% The procedures run when this file's names are gone: they take its dictionary along.
/here currentdict def
/inhere { /p exch def [ here /begin load /p load /exec load /end load ] cvx } def   % proc -- proc

/fontpage "FONT.LBM" lbm def
/letters fontpage 6 10 1 font def
letters 0 0 " " collectletters
letters 96 0 "0123456789:" collectletters
letters 198 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" collectletters
letters 390 0 "abcdefghijklmnopqrstuvwxyz" collectletters

/picture {                            % width height red green blue -- doodad
    /b exch def /g exch def /r exch def /h exch def /w exch def
    /p w h makepage16 def
    p 0 0 w 1 sub h 1 sub r g b drawbox
    p 0 0 w 1 sub 0 200 180 90 drawline
    p 0 h 1 sub w 1 sub h 1 sub 200 180 90 drawline
    p 0 0 0 h 1 sub 200 180 90 drawline
    p w 1 sub 0 w 1 sub h 1 sub 200 180 90 drawline
    p 0 0 w h doodad
} def

/rows 4 def
/slots 3 def

% ---- the artifacts ----
% Three kinds that anybody may carry, each with a picture of its own colour; an artifact of a
% kind made elsewhere shows in grey.
/artifactof {                         % name -- type
    /name exch def
    artifacttype /a exch def
    a 0 ge {
        a ARTIFACT_NAME name setartifacttypedata
        a ARTIFACT_WIELD_FAITH_BITS -1 setartifacttypedata
        a ARTIFACT_WIELD_CHAMPION_BITS -1 setartifacttypedata
    } if
    a
} def
/ruby "Ruby of Embers" artifactof def
/ring "Ring of Tides" artifactof def
/amulet "Amulet of Stars" artifactof def
/rubypicture 24 24 200 30 40 picture def
/ringpicture 24 24 230 200 40 picture def
/amuletpicture 24 24 60 90 230 picture def
/otherpicture 24 24 130 130 130 picture def
/pictureof {                          % type -- doodad
    /t exch def
    t ruby eq { rubypicture } { t ring eq { ringpicture } { t amulet eq { amuletpicture } { otherpicture } ifelse } ifelse } ifelse
} def

/bearer -1 def
[ 0 { } enumallplayerarmies ] {
    /a exch def
    bearer 0 lt a isarmy? and { 0 a { pop 1 add } enumunits 2 ge { /bearer a def } if } if
} forall
bearer 0 ge ruby 0 ge and ring 0 ge and amulet 0 ge and {
    bearer 0 ruby createartifact
    bearer 0 ring createartifact
    bearer 1 amulet createartifact
} if

% ---- the slots ----
% One container of four rows of three slots: every slot takes one artifact (category 1), and
% a drag takes the artifact out of its slot.
/slotsbackground {
    /p slots 34 mul rows 34 mul makepage16 def
    p 0 0 slots 34 mul 1 sub rows 34 mul 1 sub 30 35 60 drawbox
    0 1 rows 1 sub {
        /r exch def
        0 1 slots 1 sub {
            /k exch def
            p k 34 mul 2 add r 34 mul 2 add k 34 mul 31 add r 34 mul 31 add 20 24 40 drawbox
        } for
    } for
    p 0 0 slots 34 mul rows 34 mul doodad
} def
/army -1 def
/from -1 def
/artifactsof {                        % unit -- [unique ids]
    army exch { ARTIFACT_UNIQUE_ID getcurrentartifactdata } enumunitartifacts
} def
/changed {                            % spot id amount --
    /amount exch def /moved exch def /spot exch def
    amount 0 lt { /from spot def } if
    dropcode 4 eq {
        /source from slots idiv def /target spot slots idiv def
        source target ne [ target artifactsof ] length slots lt and {
            army source army target moved transferartifact
        } if
    } if
    dropcode 0 ne { /from -1 def show } if
} inhere def
/inventory slotsbackground letters /changed load 0 0 0
    0 1 rows slots mul 1 sub {
        /s exch def
        s slots mod 34 mul 2 add s slots idiv 34 mul 2 add 30 30 1 2 0 1 -1 -1 0
    } for
    rows slots mul container def

% ---- the health bars ----
/barframe 82 14 20 24 40 picture def
/barpiece 6 1 makepage16 dup 0 0 5 0 80 200 80 drawbox 0 0 6 1 doodad def
/bars [ rows { barframe barpiece -99 100 1 10 2 -1 bargraph } repeat ] def

% ---- the panel ----
/panel 4 rows 2 mul add dialog def
/show {                               % -- : the selected army as the game has it now
    /army getcurrentselection def
    army isarmy? not { /army -1 def } if
    /units army 0 ge { 0 army { pop 1 add } enumunits } { 0 } ifelse def
    /own army 0 ge { army anythingowner currentuser eq } { false } ifelse def
    0 1 rows 1 sub {
        /r exch def
        bars r get r units lt { army r UNIT_HEALTH getunitdata } { -99 } ifelse setbargraph
        panel labelitems r get r units lt { labels r get } { blanklabel } ifelse 10 r 34 mul 30 add {} {} {}
            setitem
        /carried r units lt { [ r artifactsof ] } { [ ] } ifelse def
        0 1 slots 1 sub {
            /k exch def
            /s r slots mul k add def
            /u k carried length lt { carried k get } { -1 } ifelse def
            inventory s 8 r units lt { 1 } { 0 } ifelse setcontainerdata
            inventory s 9 own { 2 } { 3 } ifelse setcontainerdata
            inventory s 1 u setcontainerdata
            u 0 ge {
                inventory s 0 army r u ARTIFACT_TYPE getartifactdata pictureof setcontainerdata
                inventory s 2 1 setcontainerdata
                inventory s 3 1 setcontainerdata
            } {
                inventory s 0 -1 setcontainerdata
                inventory s 3 0 setcontainerdata
            } ifelse
        } for
    } for
    panel refreshdialog
} inhere def
panel 260 176 30 35 60 picture 190 150 { show "The army panel is open" print } inhere {}
    [ panel /closedialog load ] cvx {} dialoginfo
/labelarea 0 0 100 10 xywh def
/labelpicture 100 10 30 35 60 picture def
/labelframe labelpicture labelpicture labelarea labelarea labelarea labelarea buttonframe def
panel labelframe "Units and artifacts" letters button 10 8 {} {} {} additem pop
% Each row's label names its unit; a row without a unit shows a blank one.
/blanklabel labelframe "" letters button def
/labels [ 0 1 rows 1 sub {
    /r exch def
    /name 8 string def
    name "Unit " strcpy name r 1 add 2 string cvs strcat
    labelframe name letters button
} for ] def
/labelitems [ 0 1 rows 1 sub {
    /r exch def
    panel labels r get 10 r 34 mul 30 add {} {} {} additem
    panel bars r get 10 r 34 mul 44 add {} {} {} additem pop
} for ] def
panel inventory 120 30 {} {} {} additem pop
/area 0 7 60 10 xywh def
/closeframe 60 24 60 70 110 picture 60 24 30 35 60 picture area area area area buttonframe def
panel closeframe "Close" letters button 190 8 {} [ panel /closedialog load ] cvx {} additem pop

% The panel follows the game: when an artifact of the selected army has moved (or anything
% else about where it stands changed), it shows the army again.
PROC_NEW_LOCATION { panel dialogisopen? { show } if } inhere setuserproc
1 97 [ panel /opendialog load ] cvx addhotkey

% A script that runs this one and wants to know the army with the artifacts defines
% /keptbearer as an array of one before: its id is stored into it.
/keptbearer knownanywhere? { keptbearer 0 bearer put } if

end
