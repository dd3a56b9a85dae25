% The computer's battle plays: how a side that a computer player fights with is played on the
% combat map. The game runs the side's prepare procedure on the battle's first tick, then,
% every game tick, the play items that are due and the play procedure of the current play;
% the procedures below choose a new play with select_new_play whenever the battle has turned.
%
% Three plays. The side forms up in a line facing the enemy, its archers shooting at what
% comes within their range; once in line (or after a while) it closes in, every figure
% attacking the nearest enemy it sees; when the enemy has become three times as strong, the
% side flees the field. Every player that a computer plays uses them.

/tactics 40 dict def
tactics begin

/since 16 array def                  % per player: the tick its side began to form up
/FORMUP 1 def
/CLOSEIN 2 def
/RETREAT 3 def
% Two ranks, facing north as written: the game turns them toward the enemy.
/LINE 0 0  2 0  -2 0  4 0  -4 0  6 0  -6 0  8 0
      1 -2  -1 -2  3 -2  -3 -2  5 -2  -5 -2  7 -2  15 combatformation def

% A procedure that runs with the names of this dictionary, whoever calls it.
/inplay {                             % proc -- proc
    /body exch def
    [ tactics /begin load /body load /exec load /end load ] cvx
} def

/own { myowner exch enumplayerarmies } def        % proc --: each of the side's figures
% Archers shoot at a wizard, a thief or another archer within range first.
/shoot { { checkaimissileunittarget } own } def
/beaten? { 3 armiesstrengthlessthan } def

/formup {
    shoot
    combattime since myowner get sub 10 gt myowner 0 isdonegetintoformation? and beaten? or { select_new_play } if
} def
/closein {
    { dup getnearestenemy dup 0 ge { attackorder } { pop pop } ifelse } own
    shoot
    beaten? { select_new_play } if
} def
/flee { } def

/choose {
    beaten? {
        RETREAT /flee load inplay newplay
        1 { { armyflee } own } inplay addplayitem
    } {
        currentplay FORMUP eq currentplay CLOSEIN eq or {
            CLOSEIN /closein load inplay newplay
        } {
            FORMUP /formup load inplay newplay
            since myowner combattime put
            { 0 addtogroup } own
            0 myowner playercenterlocarmies combatopponent playercenterlocarmies LINE 0 getintoformation
            % Waiting in line has its limit: the side closes in anyway after 60 ticks.
            60 { select_new_play } addplayitem
        } ifelse
    } ifelse
} def

end

0 1 15 { { select_new_play } tactics /choose get tactics /inplay get exec setcombataiprepareproc } for
