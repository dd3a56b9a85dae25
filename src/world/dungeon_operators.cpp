// The operators of dungeon levels and doorways, and of the armies and procedures of map
// objects.
//
// Levels are numbered for the scripts from 1 (level n is record n - 1); level 0 is the top of
// the place, its occupant. Operators on a missing terrain sprite quietly do nothing (or give
// -1), except those that pop the place with `PoppedTree`, which raise
// "no such terrainsprite". A level outside the place's records is ignored.

#include "world/dungeon_operators.h"

#include <algorithm>

#include "app/app.h"
#include "script/operand_pop.h"
#include "world/dungeon_levels.h"
#include "world/map.h"
#include "world/sprite_unit_messages.h"
#include "world/sprite_units.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kUnitTypeMaxMps = 46;  // UNITTYPE_MAX_MPS

Tree* TreeOf(Interpreter& in, int32_t id) { return FindTree(WorldOf(in), id); }

// Null has two causes here, a failed pop or an unknown id that raised the error, and callers
// return at once for both. Nothing may be pushed after it gives null.
Tree* PoppedTree(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return nullptr;
    return FoundOrRaise(in, TreeOf(in, id), "no such terrainsprite");
}

// The record of script level n >= 1, null when the place has no such record.
DungeonLevel* LevelRecord(Tree& tree, int32_t n) {
    // The test n >= 1 comes before the cast, so a negative n cannot turn into a huge index. With 3
    // records, n = 3 gives index 2 and n = 4 gives null. The pointer goes into the vector, so it
    // is dead once FreeLevels has run.
    return n >= 1 && static_cast<size_t>(n) <= tree.levels.size() ? &tree.levels[static_cast<size_t>(n) - 1]
                                                                   : nullptr;
}

// Level 0 is valid for a place with no level records and also when its occupant is missing:
// validity says nothing about an army being there.
bool ValidLevel(Tree& tree, int32_t n) { return n == 0 || LevelRecord(tree, n) != nullptr; }

// The top's army is deleted: the place is left empty (the multi-level bit says so).
void EmptyTop(Tree& tree) {
    // The occupant is null after the move. The bit is set even if there was no occupant and even
    // if the place has no level records, so code that puts an army on top has to clear it again,
    // as op_movedungeonarmy does.
    DiscardArmy(tree, std::move(tree.occupant));
    tree.flags |= kTreeMultiLevel;
}

// Empties one level but keeps its record in the table, so the script numbers of the other levels
// do not shift.
void ConquerLevel(Tree& tree, DungeonLevel& level) {
    DiscardArmy(tree, std::move(level.army));
    level.flags |= kLevelConquered;
}

void FreeLevels(Tree& tree) {
    // The armies are handed over before the records go. Clearing the table first would destroy
    // them on the spot, and one of them may be the army whose hook is running.
    for (DungeonLevel& level : tree.levels) DiscardArmy(tree, std::move(level.army));
    tree.levels.clear();
}

// ---- doorways ----

// -> bool
void op_getdoorwaypresent(Interpreter& in) {
    GameState* state = GameStateOf(in);
    // The stored number is reduced to a truth value: after `5 setdoorwaypresent` this pushes true,
    // not 5.
    in.PushBool(state && state->Doorway.present != 0);
}

// n ->
void op_setdoorwaypresent(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    if (GameState* state = GameStateOf(in)) state->Doorway.present = n;
}

// -> n
void op_getdoorwayid(Interpreter& in) {
    GameState* state = GameStateOf(in);
    in.PushInt(state ? state->Doorway.id : 0);
}

// n ->
void op_setdoorwayid(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    if (GameState* state = GameStateOf(in)) state->Doorway.id = n;
}

// any ->
template <ScriptObject DoorwayRecord::*Slot>
void SetDoorwayHook(Interpreter& in) {
    // The operand is popped before the state is looked up, so the stack comes out the same with or
    // without a game state. The slot is a template argument, which lets one body serve the four
    // doorway hooks in the table below.
    const ScriptObject o = in.Pop();
    if (GameState* state = GameStateOf(in)) state->Doorway.*Slot = o;
}

// -> any
template <ScriptObject DoorwayRecord::*Slot>
void GetDoorwayHook(Interpreter& in) {
    GameState* state = GameStateOf(in);
    // A null object is pushed when there is no state, so the script finds one value on the stack
    // either way.
    in.Push(state ? state->Doorway.*Slot : kNullObject);
}

// level_id -> bool
void op_check_level_explored(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    GameState* state = GameStateOf(in);
    // The id is narrowed to 16 bits before the search, so ids that differ by 65536 are the same
    // level here: 65537 is looked up as 1.
    const auto key = static_cast<int16_t>(id);
    in.PushBool(state && std::find(state->LevelIds.begin(), state->LevelIds.end(), key) != state->LevelIds.end());
}

// ---- levels ----

// sprite ->
void op_instantiatemultileveldungeon(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    // The result is dropped, so the script is not told whether the level table was rebuilt.
    if (Tree* tree = TreeOf(in, id)) LoadDungeonLevels(WorldOf(in), tree, 1);
}

// sprite level -> army_id
void op_getdungeonarmy(Interpreter& in) {
    int32_t id, n;
    if (!PopInts(in, id, n)) return;
    Tree* tree = TreeOf(in, id);
    Sprite* army = nullptr;
    // The top is no record, so level 0 has to be taken from the occupant before LevelRecord is
    // asked. An unknown sprite, a level outside the table and a level without an army all end as
    // -1.
    if (tree && n == 0) {
        army = tree->occupant.get();
    } else if (DungeonLevel* level = tree ? LevelRecord(*tree, n) : nullptr) {
        army = level->army.get();
    }
    in.PushInt(army ? army->id : -1);
}

// sprite -> bool
void op_isdungeonempty(Interpreter& in) {
    Tree* tree = PoppedTree(in);
    if (!tree) return;
    // This goes by the armies held and ignores the flags. A place with the multi-level bit set but
    // no army on top or in any record is empty here, though `isarmyinterrainsprite?` says true for
    // it.
    const bool held = tree->occupant || std::any_of(tree->levels.begin(), tree->levels.end(),
                                                   [](const DungeonLevel& l) { return l.army != nullptr; });
    in.PushBool(!held);
}

// sprite level ->
void op_removedungeonarmy(Interpreter& in) {
    int32_t id, n;
    if (!PopInts(in, id, n)) return;
    Tree* tree = TreeOf(in, id);
    if (!tree) return;
    // The records stay, and the place itself is not marked conquered even when this was its last
    // army. A script that wants that uses `setleveldungeonconquer` or `setdungeonconquer`.
    if (n == 0)
        EmptyTop(*tree);
    else if (DungeonLevel* level = LevelRecord(*tree, n))
        ConquerLevel(*tree, *level);
}

// sprite level ->
void op_setleveldungeonconquer(Interpreter& in) {
    // The level lies on top of the stack, so it is popped first and the sprite under it by
    // PoppedTree.
    int32_t n;
    if (!PopInts(in, n)) return;
    Tree* tree = PoppedTree(in);
    if (!tree || n < 0 || n >= kMaxDungeonLevels) return;
    if (n == 0) {
        EmptyTop(*tree);
        // Without level records the top is the whole place, so emptying it conquers the place.
        // With records left, just the top is cleared.
        if (tree->levels.empty()) tree->flags |= kTreeConquered;
        return;
    }
    DungeonLevel* level = LevelRecord(*tree, n);
    if (!level) return;
    ConquerLevel(*tree, *level);
    // The test looks at armies and not at conquered flags, so a level that never held one counts
    // as cleared. If levels 1 and 3 are empty and level 2 is conquered now, the place is conquered
    // and its table freed. From then on `level` points to nothing and levels from 1 up are
    // ignored.
    if (std::none_of(tree->levels.begin(), tree->levels.end(), [](const DungeonLevel& l) { return l.army != nullptr; })) {
        tree->flags |= kTreeConquered;
        FreeLevels(*tree);
    }
}

// sprite ->
void op_setdungeonconquer(Interpreter& in) {
    Tree* tree = PoppedTree(in);
    if (!tree) return;
    // The top is emptied as well as the levels, and the table is then dropped. Afterwards level 0
    // is the one level number the place still accepts.
    EmptyTop(*tree);
    tree->flags |= kTreeConquered;
    for (DungeonLevel& level : tree->levels) ConquerLevel(*tree, level);
    FreeLevels(*tree);
}

// source source_level destination destination_level ->
void op_movedungeonarmy(Interpreter& in) {
    int32_t s_id, a, d_id, b;
    if (!PopInts(in, s_id, a, d_id, b)) return;
    Tree* source = TreeOf(in, s_id);
    Tree* destination = TreeOf(in, d_id);
    // Both sprites and both levels are checked before anything is moved, so a bad argument leaves
    // both places as they were. The dereferences of LevelRecord below rely on this check.
    if (!source || !destination || !ValidLevel(*source, a) || !ValidLevel(*destination, b)) return;
    // The army is taken out before the destination is emptied. In a move onto its own level the
    // emptying would otherwise discard the very army being moved. An empty source gives null here,
    // and the destination is still emptied and marked.
    std::unique_ptr<Sprite> moving =
        a == 0 ? std::move(source->occupant) : std::move(LevelRecord(*source, a)->army);
    if (b == 0) {
        EmptyTop(*destination);
        if (moving) {
            // The army takes the id of the place that now holds it, which is what `getdungeonarmy`
            // will report for it.
            moving->id = destination->id;
            destination->occupant = std::move(moving);
            // EmptyTop has just set this bit. It is cleared when an army really arrives, and stays
            // set when the source was empty.
            destination->flags &= ~kTreeMultiLevel;
        }
    } else {
        DungeonLevel& level = *LevelRecord(*destination, b);
        // This discards the old defender and marks the level conquered. The mark is taken back
        // below if an army moves in.
        ConquerLevel(*destination, level);
        if (moving) {
            moving->id = destination->id;
            moving->location = destination->location;
            level.army = std::move(moving);
            level.flags = 0;
        }
    }
    // The army has left the source (a move within one place keeps what it was given).
    if (a == 0) {
        // A move from the top to the same top must not set the bit again, since the destination
        // step has already settled it. A move from level 1 to level 2 of one place passes the test
        // in the other branch: level 2 holds the army with flags 0, and level 1 becomes conquered.
        if (source != destination || b != 0) source->flags |= kTreeMultiLevel;
    } else if (DungeonLevel* level = LevelRecord(*source, a); level && !(source == destination && a == b)) {
        level->flags |= kLevelConquered;
    }
}

// ---- armies and procedures of map objects ----

// object unit_type owner n ->
void op_addspriteunit(Interpreter& in) {
    int32_t object, unit_type, owner, n;
    if (!PopInts(in, object, unit_type, owner, n)) return;
    int32_t index = -1;
    if (World* world = WorldOf(in)) AddSpriteUnit(*world, object, unit_type, owner, &index);
}

// object unit_type owner n -> index
void op_addspriteunitnow(Interpreter& in) {
    int32_t object, unit_type, owner, n;
    if (!PopInts(in, object, unit_type, owner, n)) return;
    int32_t index = -1;
    World* world = WorldOf(in);
    // Whatever a failed call left in the index is replaced, so the script gets -1 for a failure.
    // The same -1 is pushed without a world.
    if (world && !AddSpriteUnit(*world, object, unit_type, owner, &index)) index = -1;
    in.PushInt(index);
}

// object unit_type owner n ->
void op_naddspriteunit(Interpreter& in) {
    int32_t object, unit_type, owner, n;
    if (!PopInts(in, object, unit_type, owner, n)) return;
    World* world = WorldOf(in);
    ArmiesPart* armies = world ? world->armies() : nullptr;
    // The type is checked before it is used to look up a value: -1 and the type count itself are
    // both refused, and no message is sent.
    if (!armies || unit_type < 0 || unit_type >= armies->UnitTypeCount()) return;
    int32_t max_mps = 0;
    armies->UnitTypeValue(unit_type, kUnitTypeMaxMps, &max_mps);
    // The unit is passed on as a message and not through AddSpriteUnit, so there is no index to
    // push. The message carries the type's value from this computer's table, or 0 if the lookup
    // wrote none.
    SendAddSpriteUnit(HostOf(in), AddSpriteUnitMessage{object, unit_type, owner, n, max_mps});
}

// sprite procedure_id ->
void op_setterrainspriteprocid(Interpreter& in) {
    int32_t id, proc;
    if (!PopInts(in, id, proc)) return;
    if (World* world = WorldOf(in)) SetTerrainSpriteProc(*world, id, proc);
}

// sprite -> procedure_id
void op_getterrainspriteprocid(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Tree* tree = TreeOf(in, id);
    in.PushInt(tree ? tree->procedure_id : -1);
}

// sprite -> bool
void op_isarmyinterrainsprite(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Tree* tree = TreeOf(in, id);
    // The multi-level bit counts as an army, so a place whose top was emptied by EmptyTop still
    // answers true.
    in.PushBool(tree && (tree->occupant || (tree->flags & kTreeMultiLevel)));
}

// any ->
void op_setterrainspritebrain(Interpreter& in) {
    const ScriptObject o = in.Pop();
    // The hook lives in the game state and takes no sprite id: there is one for all terrain
    // sprites, not one for each.
    if (GameState* state = GameStateOf(in)) state->TerrainSpriteHooks[kTreeHookBrain] = o;
}

// -> any
void op_getterrainspritebrain(Interpreter& in) {
    GameState* state = GameStateOf(in);
    in.Push(state ? state->TerrainSpriteHooks[kTreeHookBrain] : kNullObject);
}

// The operators have internal linkage, so this table is how a script name reaches its function. An
// operator without an entry here cannot be called from a script.
constexpr OperatorEntry kDungeonOperators[] = {
    {"getdoorwaypresent", op_getdoorwaypresent},
    {"setdoorwaypresent", op_setdoorwaypresent},
    {"getdoorwayid", op_getdoorwayid},
    {"setdoorwayid", op_setdoorwayid},
    {"setdoorwayproc", SetDoorwayHook<&DoorwayRecord::proc>},
    {"getdoorwayproc", GetDoorwayHook<&DoorwayRecord::proc>},
    {"setpredoorwayproc", SetDoorwayHook<&DoorwayRecord::pre_proc>},
    {"getpredoorwayproc", GetDoorwayHook<&DoorwayRecord::pre_proc>},
    {"setdoorwaystatusproc", SetDoorwayHook<&DoorwayRecord::status_proc>},
    {"getdoorwaystatusproc", GetDoorwayHook<&DoorwayRecord::status_proc>},
    {"setprecombatproc", SetDoorwayHook<&DoorwayRecord::pre_combat_proc>},
    {"getprecombatproc", GetDoorwayHook<&DoorwayRecord::pre_combat_proc>},
    {"check_level_explored", op_check_level_explored},
    {"instantiatemultileveldungeon", op_instantiatemultileveldungeon},
    {"getdungeonarmy", op_getdungeonarmy},
    {"isdungeonempty?", op_isdungeonempty},
    {"removedungeonarmy", op_removedungeonarmy},
    {"setleveldungeonconquer", op_setleveldungeonconquer},
    {"setdungeonconquer", op_setdungeonconquer},
    {"movedungeonarmy", op_movedungeonarmy},
    {"addspriteunit", op_addspriteunit},
    {"addspriteunitnow", op_addspriteunitnow},
    {"naddspriteunit", op_naddspriteunit},
    {"setterrainspriteprocid", op_setterrainspriteprocid},
    {"getterrainspriteprocid", op_getterrainspriteprocid},
    {"isarmyinterrainsprite?", op_isarmyinterrainsprite},
    {"setterrainspritebrain", op_setterrainspritebrain},
    {"getterrainspritebrain", op_getterrainspritebrain},
};

}  // namespace

std::span<const OperatorEntry> DungeonOperators() { return kDungeonOperators; }

}  // namespace qorse
