// The combat-site record, and the doorway procedures a dungeon battle runs.

#include "game/combat_site.h"

#include "app/app.h"
#include "game/game.h"
#include "script/interpreter.h"

namespace qorse {

void CombatSiteInfo::Clear() {
    map_file.reset();
    tile_set_file.reset();
    // Only the tag is reset and the value word keeps its old bits, so a reader has to look at the
    // tag first.
    for (ScriptObject& v : values) v.tag = 0;
    terrain_sprite_type = -1;
    procedure_id = -1;
    current_level = -1;
}

void CombatSiteInfo::Set(const char* map, const char* tile_set, uint32_t type_a, uint32_t value_a,
                         uint32_t type_b, uint32_t value_b, uint32_t type_c, uint32_t value_c) {
    // A null name becomes an absent one, which stays distinct from an empty string.
    map_file = map ? std::optional<std::string>(map) : std::nullopt;
    tile_set_file = tile_set ? std::optional<std::string>(tile_set) : std::nullopt;
    const ScriptObject a{type_a, value_a}, b{type_b, value_b}, c{type_c, value_c};
    // Three pairs fill seven slots: a in slot 0, b in 1, 5 and 6, c in 2 to 4.
    values = {a, b, c, c, c, b, b};
}

namespace {

Interpreter* InterpreterOf(Game& game) {
    App* app = game.app();
    return app ? app->interpreter.get() : nullptr;
}

}  // namespace

int Game::RunDoorwayProc() {
    // One doorway procedure per battle, however many ways the combat reaches a doorway.
    if (Doorway.called) return 0;
    // Set before the checks below, so a call that runs nothing still uses up the battle's one
    // chance.
    Doorway.called = 1;
    const int here = ThisComputer();
    const Player* first = GetPlayer(CombatantPlayers[0]);
    Interpreter* in = InterpreterOf(*this);
    // Only the computer that controls the first combatant runs the procedure; the others return 0.
    if (!first || first->controlling_computer != here || Doorway.proc.is_null() || !in) return 0;
    in->ExecuteChecked(Doorway.proc, 0);
    return 1;
}

// Keeps no called flag, so each call runs the procedure again.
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
