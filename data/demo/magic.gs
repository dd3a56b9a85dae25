% Magic: a sage of Life, a wizard, stands on the grassland in the south-east with a staff in
% its left hand, across from a band of Death's spearmen. It strikes the band with a
% thunderbolt, a lightning bolt from the sage to the band that wounds it, targeted the way the
% pointer targets it: the sage is selected, its spell's targeting starts, and the band is the
% target picked. Then it uses its staff, whose spell lays a ward on the cell beside it; the
% ward stays three of its player's turns and then goes. Last, two bowmen of Life meet two of
% Death's spearmen and the battle is fought on the combat map: the bowmen shoot, and every
% arrow flies as a missile from its bowman to the spearman it aims at and wounds it there.
%
% A spell's invoke procedure runs when its cast has counted down, on every computer at the
% same tick, with the cast data of the cast: 6 getcastdata is the caster, 2 getcastdata the
% army aimed at and 1 getcastdata the cell.
%
% Another script can set up the same spells and armies without playing them (the pointer test
% plays them with a real pointer): it defines /magicnoplay before running this one, and
% /keptmagic as an array of three, into which the sage, the band and the thunderbolt's
% number are stored.

100 dict begin

% ---- the spells ----
% A bolt of two strands in the colours of the title picture.
4 setmaxlightningbolts
1 maxlightningpals
"TITLE.LBM" loadlightningpal pop
% The procedures of a spell run when the game casts it, after this file is done: they use
% no names of its own.
/thunderbolt {
    6 getcastdata 0 0 2 getcastdata 0 0 2 2 0 -1 0
    -1 -1 -1 -1 -1 -1 -1 -1
    {                                 % caster target --
        exch pop
        dup isarmy? {
            dup 0 UNIT_HIT_POINTS getunitdata 4 sub exch 0 UNIT_HIT_POINTS 4 -1 roll setunitdata
            "The thunderbolt strikes the band" print
        } { pop } ifelse
    } 10 -1 -1 10 lightning
} def
% The ward lasts three turns; at the start of each of them its turn procedure runs.
/ward {
    10 3 setcastdata
    1 getcastdata xy_to_x_y 0 getcastdata 0 addspelleffect
} def
/wardturn { "The ward holds" print } def
% target type, faith, name, icon, mana, level, research cost, upkeep, kind, range, then the
% procedures: invoke, dispel, begin of turn, a sprite entering, end of turn, kel, barter.
4 setmaxspells
/bolt TARGET_ARMY LIFE "Thunderbolt" 0 0 0 0 0 SCROLLING_SPELL 12
    /thunderbolt load 0 0 0 0 0 0 addspelldef def
/warding TARGET_LOCATION LIFE "Ward" 0 0 0 0 0 SCROLLING_SPELL 12
    /ward load 0 /wardturn load 0 0 0 0 addspelldef def
% What the pointer may pick: the thunderbolt strikes only an army of another player; the ward
% lies on any cell. The check is given the cell, the army and its unit (-1 when none) and
% answers 1 for a target it takes.
bolt SD_VALID_TARGET_PROC {
    pop exch pop
    dup 0 ge { anythingowner 0 ne { 1 } { 0 } ifelse } { pop 0 } ifelse
} setspelldefdata
warding SD_VALID_TARGET_PROC { pop pop pop 1 } setspelldefdata
0 bolt grantspellknowledge
0 warding grantspellknowledge

% ---- the sage and its staff ----
/sagetype unittype def
sagetype UNITTYPE_NAME "Sage of the Spring" setunittypedata
sagetype UNITTYPE_KELFILE_PROC { pop "RIDER_R.KEL" } setunittypedata
sagetype UNITTYPE_FAITH LIFE setunittypedata
sagetype UNITTYPE_SPECIAL_UNIT_TYPE 0 setunittypedata
sagetype UNITTYPE_FLAGS UNITTYPELAND setunittypedata
sagetype UNITTYPE_MAX_HIT_POINTS 20 setunittypedata
sagetype UNITTYPE_MAX_MPS 4 setunittypedata
sagetype UNITTYPE_MILITARY_UNITS 1 setunittypedata
% The bowmen shoot arrows as far as five cells.
/bowtype unittype def
bowtype UNITTYPE_NAME "Bowman of the Spring" setunittypedata
bowtype UNITTYPE_KELFILE_PROC { pop "ARCHER_R.KEL" } setunittypedata
bowtype UNITTYPE_FAITH LIFE setunittypedata
bowtype UNITTYPE_FLAGS UNITTYPELAND UNITTYPEMISSILE or setunittypedata
bowtype UNITTYPE_MAX_HIT_POINTS 8 setunittypedata
bowtype UNITTYPE_MAX_MPS 4 setunittypedata
bowtype UNITTYPE_MILITARY_UNITS 1 setunittypedata
bowtype UNITTYPE_MISSILE_TYPE 0 setunittypedata
bowtype UNITTYPE_MISSILE_SPEED 1 setunittypedata
bowtype UNITTYPE_MISSILE_RANGE 5 setunittypedata
/deathspearman 3 def                  % armies.gs's spearman of Death

/armyof {                             % x y player [types] -- army
    /types exch def /owner exch def /ay exch def /ax exch def
    -1
    types { /t exch def pop ax ay t owner 0 addunitnow pop } forall
} def
/sage 52 40 0 [sagetype] armyof def
/band 55 40 1 [deathspearman deathspearman] armyof def

% The staff casts the ward when it is used; a wizard (champion bit 1) of Life (faith bit 1)
% wields it, in the left hand. The table has room for the army panel's artifacts too.
4 setmaxartifacttypes
/staff artifacttype def
staff ARTIFACT_NAME "Staff of Wards" setartifacttypedata
staff ARTIFACT_SPELL_ID warding setartifacttypedata
staff ARTIFACT_TYPE_FLAGS ARTIFACT_CAN_BE_USED ARTIFACT_WIELD_LEFT or setartifacttypedata
staff ARTIFACT_WIELD_FAITH_BITS 1 setartifacttypedata
staff ARTIFACT_WIELD_CHAMPION_BITS 1 setartifacttypedata
sage 0 sage 0 staff createartifactnow wieldartifactifroom

/keptmagic knownanywhere? { sage band bolt keptmagic astore pop } if

/magicnoplay knownanywhere? not {
    % The game's messages are taken in as the frame would take them while this script waits;
    % counted in game ticks, the clock only bounds a game whose ticks have stopped.
    /pump {                           % done --
        /done exch def
        gettickcount 20000 add /giveup exch def
        { done { exit } if gettickcount giveup ge { exit } if 1 tick processgamemessages } loop
    } def
    /hp { 0 UNIT_HIT_POINTS getunitdata } def   % army -- hit points of its first unit

    % ---- the thunderbolt, targeted as the pointer does ----
    "The sage is selected and casts its thunderbolt at the band" print
    52 40 selectarmy pop
    bolt setcurrentgeneralspell
    ORDER_CAST_GENERAL_SPELL startordermode
    isinspellcastmode? { "The sage's spell waits for its target" print } if
    % The left button let go over the band: what the pointer's click does.
    514 band anythinglocation band 0 specifyspelltarget
    isinspellcastmode? not { "The band is the target" print } if
    /before band hp def
    getgametick 60 add /until exch def
    { getgametick until ge } pump
    "The band's first spearman had and has hit points:" print before print band hp print

    % ---- the staff's ward ----
    "The sage uses its staff" print
    ORDER_USE_LEFT_ARTIFACT startordermode
    isinspellcastmode? { "The staff's spell waits for its cell" print } if
    514 53 41 x_y_to_xy -1 -1 specifyspelltarget
    getgametick 30 add /until exch def
    { getgametick until ge } pump
    53 41 spelleffectat 0 ge { "A ward lies on the cell" print } if
    % The turns pass: each player ends its own, and the wandering monsters' turn ends by
    % itself.
    8 {
        currentplayer /ender exch def
        endturn
        { currentplayer dup ender ne exch 2 lt and } pump
        currentplayer 0 eq {
            53 41 spelleffectat 0 ge { "The ward is still there" } { "The ward is gone" } ifelse print
        } if
        getgametick 5 add /until exch def
        { getgametick until ge } pump
    } repeat

    % ---- the bowmen's battle ----
    "The bowmen meet the spearmen" print
    /bowmen 55 44 0 [bowtype bowtype] armyof def
    /spearmen 56 44 1 [deathspearman deathspearman] armyof def
    1 maxmissiletypes pop
    0 0 0 -1 addmissiletype pop
    % The combat map as tactical.gs makes it: the close-up of the cells around the defender,
    % at the pace of the world map's ticks.
    "SUBTYPE.LBM" "SUBHGT.LBM" loadsubmappages
    { pop pop 0 } setautocalcshouldbeusedproc
    3 66 setmodeticktime
    3 0.09 setmodescale
    { rendermap } combatmodeproc
    30 setcombatcountdown
    % A bowman's blow takes three hit points and a spearman's one; an arrow that hits four.
    /wound {                          % victim points --
        /points exch def /victim exch def
        victim 0 UNIT_HIT_POINTS victim 0 UNIT_HIT_POINTS getunitdata points sub setunitdata
    } def
    { /struck exch def /striker exch def struck striker anythingowner 0 eq { 3 } { 1 } ifelse wound 1 }
    setcombathitproc
    /arrows 0 def
    { exch pop 4 wound /arrows arrows 1 add def 1 } setmissilehitproc
    /figuresof {                      % player -- [figures]
        /p exch def [ { dup anythingowner p ne { pop } if } enumarmies ]
    } def
    {
        /ours 0 figuresof def
        /theirs 1 figuresof def
        % Each bowman shoots at a spearman of its own; the spearmen charge the first bowman.
        0 1 ours length 1 sub {
            /i exch def
            ours i get theirs i theirs length mod get -1 ORDER_NORMAL_ATTACK 0 specialorder
        } for
        theirs { ours 0 get -1 ORDER_MELEE_ATTACK 0 specialorder } forall
    } enter_combat_callback
    /fought false def
    PROC_END_COMBAT { /fought true def } setuserproc
    bowmen spearmen startcombat
    { fought } pump
    fought { "The battle was fought on the combat map; the winner is player" print getcombatwinner print } if
    "Arrows that hit:" print arrows print
    arrows 0 gt { "The bowmen's arrows flew as missiles and hit" print } if
    0 setautocalcshouldbeusedproc
    0 setcombathitproc
    0 setmissilehitproc
    0 enter_combat_callback
    PROC_END_COMBAT 0 setuserproc
} if

end
