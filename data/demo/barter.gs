% The person's answer to a trade that the computer proposes: a dialog in the middle of the
% screen tells the offer ("Death offers Blight for 8 gold") and has two buttons, Accept and
% Decline (Enter and Esc do the same). While a proposal waits for its answer every army
% waits, the computer's too; so a proposal that nobody answers is declined when the dialog
% closes by itself after thirty seconds, and at once on a computer that cannot show it.
%
% game.gs runs this file inside its own dictionary, and hands every move of a trade to
% `answertrade`, on every computer; only the computer of the person who is asked answers.
% A script that plays the person itself (a headless test) defines /tradeanswer before
% game.gs runs: it is given the dialog and the Accept and Decline procedures
%   dialog accept decline tradeanswer
% and answers with one of them, or with `dialog closedialog` as the time-out does.

/trade 40 dict def
trade begin
/bound { [ trade /begin load 4 -1 roll /exec load /end load ] cvx } def
/faithname [ "Life" "Death" ] def
/patience 30000 def
% The session and move last answered, so that a later run of the trade procedure for the same
% move (another computer's trade runs it too) asks nothing again.
/asked -1 def
/askedcount -1 def
/pending false def
/scripted /tradeanswer knownanywhere? def
scripted { /answerer /tradeanswer load def } if

/reply {                                                % proc --
    pending { /pending false def exec } { pop } ifelse
} def
/accept { { barteraccept "The person accepts the trade" print } reply } bound def
/decline { { barternotinterested "The person declines the trade" print } reply } bound def
% The time-out, Esc and any other close of the dialog while the proposal waits decline it.
/lapse { { barternotinterested "The trade lapses" print } reply } bound def

% ---- the dialog ----
/fontpage "FONT.LBM" lbm def
/dialogid fontpage 0 ge { 3 dialog } { -1 } ifelse def
dialogid 0 ge {
    /letters fontpage 6 10 1 font def
    letters 0 0 " !" collectletters
    letters 72 0 ",-." collectletters
    letters 96 0 "0123456789:" collectletters
    letters 198 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" collectletters
    letters 390 0 "abcdefghijklmnopqrstuvwxyz" collectletters
    /box {                                              % width height red green blue -- doodad
        /b exch def /g exch def /r exch def /h exch def /w exch def
        /p w h makepage16 def
        p 0 0 w 1 sub h 1 sub r g b drawbox
        p 0 0 w 1 sub 0 200 180 90 drawline
        p 0 h 1 sub w 1 sub h 1 sub 200 180 90 drawline
        p 0 0 0 h 1 sub 200 180 90 drawline
        p w 1 sub 0 w 1 sub h 1 sub 200 180 90 drawline
        p 0 0 w h doodad
    } def
    /textarea 0 7 380 10 xywh def
    /label 380 24 20 24 40 box def
    /textframe label label textarea textarea textarea textarea buttonframe def
    /buttonarea 0 7 80 10 xywh def
    /choiceframe 80 24 60 70 110 box 80 24 30 35 60 box buttonarea buttonarea buttonarea buttonarea buttonframe def
    /close [ dialogid /closedialog load ] cvx def
    % What the buttons do: answer, and close the dialog.
    /acceptclick [ /accept load /exec load /close load /exec load ] cvx def
    /declineclick [ /decline load /exec load /close load /exec load ] cvx def
    dialogid 400 84 30 35 60 box -1 -1 {} /lapse load [ /lapse load /exec load /close load /exec load ] cvx
        /acceptclick load dialoginfo
    dialogid textframe "" letters button 10 14 {} {} {} additem pop
    dialogid choiceframe "Accept" letters button 100 50 {} /acceptclick load {} additem pop
    dialogid choiceframe "Decline" letters button 220 50 {} /declineclick load {} additem pop
} if

% ---- the offer ----
/offertext {                                            % -- string
    getbarterplayers pop /from exch def
    /line 80 string def
    line faithname from getplayerfaith get strcpy
    line " offers " strcat
    from { getspellname line exch strcat } enumspellsinbarter
    line " for " strcat
    line currentuser BARTER_GOLD 0 0 0 encodebarter qtyinbarter 12 string cvs strcat
    line " gold" strcat
    line
} def
/answertrade {
    getbarterstate BARTER_PROPOSED eq getactivebarterplayer currentuser eq and
    currentuser getplayeraistatus 0 eq and
    getbartersessionid asked ne getbartersessioncount askedcount ne or and {
        /asked getbartersessionid def /askedcount getbartersessioncount def
        /pending true def
        /text offertext def
        text print
        dialogid 0 ge {
            dialogid 0 getitem pop pop pop pop pop /old exch def
            dialogid 0 textframe text letters button 10 14 {} {} {} setitem
            old free
            dialogid opendialog
            scripted {
                dialogid /acceptclick load /declineclick load answerer
            } {
                patience dialogtimeout
            } ifelse
        } {
            decline
        } ifelse
    } if
} bound def
end
/answertrade trade /answertrade get def
