// The doorway procedures a dungeon battle runs.

#include "app/app.h"
#include "game/game.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

Interpreter* InterpreterOf(Game& game) {
    App* app = game.app();
    return app ? app->interpreter.get() : nullptr;
}

}  // namespace

int Game::RunDoorwayProc() {
    // One doorway procedure per battle, however many ways the combat reaches a doorway.
    if (Doorway.called) return 0;
    Doorway.called = 1;
    const int here = ThisComputer();
    const Player* first = GetPlayer(CombatantPlayers[0]);
    Interpreter* in = InterpreterOf(*this);
    if (!first || first->controlling_computer != here || Doorway.proc.is_null() || !in) return 0;
    in->ExecuteChecked(Doorway.proc, 0);
    return 1;
}

int Game::RunPreDoorwayProc() {
    Interpreter* in = InterpreterOf(*this);
    if (Doorway.pre_proc.is_null() || !in) return 0;
    in->Execute(Doorway.pre_proc);
    return 1;
}

int Game::RunDoorwayStatusProc() {
    Interpreter* in = InterpreterOf(*this);
    if (Doorway.status_proc.is_null() || !in) return 0;
    in->Execute(Doorway.status_proc);
    return 1;
}

}  // namespace qorse
