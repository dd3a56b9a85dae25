% The demo game's start script, its one entry: each screen or topic of the demo lives in a file
% of its own, and each builds on what the files before it made. It greets, shows the language
% at work, shows the title screen until a key or a click, walks the figure, shows
% the world map with the figure walking on it, starts a scenario of two faiths on that map after
% the faith selection screen, puts the two players' armies on it and marches one of them while
% the turns pass (with the armies' sounds, the faith music and the terrain's ambience), gives
% each player a capitol that trains a unit at its barracks and produces at the start of its
% owner's turn, sends an army into a capitol and out again, lets a thief steal gold, a battle
% take a prisoner whom the winner leads home and followers walk beside a large army
% (intrigue.gs), lets two armies of the two players fight a battle that is resolved
% automatically and two others a battle on the combat map with orders given from a script
% (each outcome in a message on the screen), gives the computer its battle plays (tactics.gs,
% with which aibattle.gs lets it beat an army of the first player that is given no orders),
% shows a champion with her artifacts, a battle's spoils, a polymorph, units that swap places
% and army actions with their sounds,
% lets a sage cast a thunderbolt at an enemy band and lay a ward with its staff, and two
% bowmen shoot their arrows in a battle on the combat map (magic.gs),
% lets the first player besiege the second's capitol, whose gate a ram breaks (siege.gs),
% plays an intro movie over the map, puts a cave with a dungeon level below it on the map,
% lets a library research a spell and a shrine bless an army (research.gs),
% saves the game and loads it again, lets the mouse select and send the armies, puts the main
% panel on the screen with the players' gold and a message that waits for the player, makes
% the capitol's window that "c" opens (a slider that splits its production, a chat line to
% type into, a button with a tooltip), makes the army panel that "a" opens (the selected army's
% units with their health bars and artifacts that the player drags from one unit to another),
% begins the game of the person's faith against the
% computer's (game.gs, with the computer's brain in opponent.gs), and says that F1 opens the
% script console.

"greeting.gs" run
"title.gs" run
"walk.gs" run
"map.gs" run
"scenario.gs" run
"armies.gs" run
"cities.gs" run
"intrigue.gs" run
"battle.gs" run
"tactical.gs" run
"tactics.gs" run
"champions.gs" run
"magic.gs" run
"siege.gs" run
"sound.gs" run
"dungeon.gs" run
"research.gs" run
"save.gs" run
"select.gs" run
"panels.gs" run
"widgets.gs" run
"armypanel.gs" run
"game.gs" run
"console.gs" run
