#pragma once
// The battle of a game as the combat's own files reach it: from a world, an army on its map
// or the interpreter an operator runs in. Null when there is none. The combat is a part the
// Game owns, so this is the one way up to it that the combat's files take.

namespace qorse {

class Army;
class CombatState;
class Game;
class Interpreter;
class World;

CombatState* CombatOf(Game& game);
CombatState* CombatOf(World& world);
// The combat of the army's game (the game whose map lists it, or that adopted it).
CombatState* CombatOf(const Army& army);
CombatState* CombatOf(Interpreter& in);

}  // namespace qorse
