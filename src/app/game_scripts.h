#pragma once
// The interpreter that runs a game's scripts, for the rules that call a script hook but need
// nothing else of the App or of the Game. Null for a game on its own (tests, benchmarks),
// which runs no script.

namespace qorse {

class App;
class Game;
class Interpreter;

Interpreter* ScriptsOf(Game& game);
// The same for the rules that know only the runtime their world runs in (null for none).
Interpreter* ScriptsOf(App* app);

}  // namespace qorse
