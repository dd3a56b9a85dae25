#pragma once
// The interpreter that runs a game's scripts, for the rules that call a script hook but need
// nothing else of the App or of the Game. Null for a game on its own (tests, benchmarks),
// which runs no script.

namespace qorse {

class Game;
class Interpreter;

Interpreter* ScriptsOf(Game& game);

}  // namespace qorse
