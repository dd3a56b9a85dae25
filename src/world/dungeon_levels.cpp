// The chain of a dungeon's level files and the armies of its levels.
//
// A place's levels are not kept in the scenario: each level is a level file whose terrain
// sprite names the next file. The walk reads the chain once, the first time a battle at the
// place (or a script) needs the levels, and leaves the place with one record per level, each
// holding the army the level's dungeon-army procedure made.

#include "world/dungeon_levels.h"

#include <array>
#include <string_view>

#include "app/app.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "state/game_state.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kLandClass = 0x40000;

// The working table of the walk. The armies it still holds when it goes are freed with it.
struct WorkingTable {
    std::array<DungeonLevel, kMaxDungeonLevels> levels;
    Map* map = nullptr;
    ~WorkingTable() {
        for (DungeonLevel& level : levels) DiscardArmy(map, std::move(level.army));
    }
};

// The file's bytes, found the way the game finds its other files; false when there is none.
bool ReadLevelFile(App* app, const std::string& name, std::string* bytes) {
    std::optional<std::string> found = app ? app->FindFile(name.c_str()) : std::optional<std::string>(name);
    return found && platform::ReadWholeFile(platform::ResolvePath(*found), bytes);
}

}  // namespace

void DiscardArmy(Map* map, std::unique_ptr<Sprite> army) {
    // Without a map no hook runs, so nothing can be using the army.
    if (army && map) map->sprites.Retire(army.release());
}

void DiscardArmy(Tree& holder, std::unique_ptr<Sprite> army) { DiscardArmy(holder.GetMap(), std::move(army)); }

void WriteDungeonLevelRecords(RecordWriter& out, const Map& map, std::span<Sprite* const> sprites) {
    out.WriteI32(kSaveGameVersion);
    map.Save(out);
    out.WriteI32(static_cast<int32_t>(sprites.size()));
    for (Sprite* s : sprites) {
        out.WriteI32(s->type);
        s->Save(out);
    }
}

int SaveDungeonLevelFile(const std::string& path, const Map& map, std::span<Sprite* const> sprites) {
    RecordWriter out;
    WriteDungeonLevelRecords(out, map, sprites);
    const std::vector<uint8_t>& bytes = out.bytes();
    std::string reason;
    if (platform::ReplaceFile(platform::ResolvePath(path),
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &reason))
        return 1;
    platform::DebugOutput("could not write " + path + ": " + reason + "\r\n");
    return 0;
}

int ReadDungeonLevelFile(World* world, std::span<const uint8_t> bytes, Tree** level) {
    *level = nullptr;
    Map* map = world ? &world->map() : nullptr;
    if (!map) return 0;
    RecordReader in(bytes);
    int32_t& game_version = world->state().Version;
    const int32_t version_before = game_version;
    int32_t version = 0;
    if (!in.ReadI32(&version) || version <= 0 || version > kSaveGameVersion || !map->SkipMapData(in)) {
        platform::DebugOutput("bad dungeon level file\r\n");
        return 0;
    }
    // The records are read as the file's version wrote them.
    game_version = version;
    SpriteList& list = map->sprites;
    std::vector<bool> had(static_cast<size_t>(list.Capacity()), false);
    for (int32_t id = list.Reserved(); id < list.Capacity(); ++id)
        had[static_cast<size_t>(id)] = list.GetSprite(id) != nullptr;
    if (!list.Load(in, true, nullptr)) {
        game_version = version_before;
        return 0;
    }
    // What the file added: the level's sprite is the first of them by id that is a place.
    for (int32_t id = list.Reserved(); id < list.Capacity(); ++id) {
        Sprite* s = list.GetSprite(id);
        if (!s || had[static_cast<size_t>(id)]) continue;
        if (!*level && s->type == kSpriteTree && static_cast<Tree*>(s)->procedure_id >= 0) {
            *level = static_cast<Tree*>(s);
            continue;
        }
        world->RemoveSprite(s);
    }
    return 1;
}

// The walk (the place D, at most ten levels):
//  - D's level records move into a working table of ten; D keeps their ids and flags.
//  - Each level file is read in turn; its terrain sprite S names the level (its procedure
//    id) and, through its map-file procedure, the next file. A level not yet conquered and
//    without an army gets one: S moves next to D and its dungeon-army procedure arms it, and
//    the army goes into the level's record.
//  - D gets the records up to the last one used, and the levels-loaded bit, so it is never
//    walked again.
int LoadDungeonLevels(World* world, Tree* dungeon, int force) {
    if (!dungeon || (dungeon->flags & kTreeLevelsLoaded) || dungeon->IsConquered()) return 0;
    if (!force && (dungeon->flags & kTreeAiLeaveAlone)) return 0;
    Map* map = dungeon->GetMap();
    if (!map) return 0;
    const int32_t dungeon_id = dungeon->id;

    WorkingTable work;
    work.map = map;
    const size_t taken = std::min(dungeon->levels.size(), work.levels.size());
    std::array<const Sprite*, kMaxDungeonLevels> original{};
    for (size_t i = 0; i < taken; ++i) {
        original[i] = dungeon->levels[i].army.get();
        work.levels[i].level_id = dungeon->levels[i].level_id;
        work.levels[i].flags = dungeon->levels[i].flags;
        work.levels[i].army = std::move(dungeon->levels[i].army);
    }
    // A walk that cannot go on gives the place its armies back as they were; an army made
    // during the walk goes with the working table.
    auto give_back = [&] {
        for (size_t i = 0; i < taken && i < dungeon->levels.size(); ++i)
            if (work.levels[i].army.get() == original[i]) dungeon->levels[i].army = std::move(work.levels[i].army);
    };

    if (!(dungeon->flags & kTreeMultiLevel) && !dungeon->occupant) {
        dungeon->InstantiateDungeonArmy();
        // The procedure may have removed the place.
        if (FindTree(world, dungeon_id) != dungeon) return 0;
    }
    const int32_t empty = map->FindEmptyLocation(dungeon->location, kLandClass);

    Tree* current = dungeon;
    for (int k = 0; k < kMaxDungeonLevels; ++k) {
        std::string name;
        const bool named = current->GetMapFile(&name);
        if (current != dungeon && world) world->RemoveSprite(current);
        std::string bytes;
        if (!named || !ReadLevelFile(world ? world->app() : nullptr, name, &bytes)) {
            give_back();
            return 0;
        }
        Tree* level = nullptr;
        if (!ReadDungeonLevelFile(world, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                  &level)) {
            // A damaged file is one that cannot be read: the place stays as it was.
            give_back();
            return 0;
        }
        if (!level) break;
        const int32_t level_id = level->procedure_id;
        DungeonLevel* found = nullptr;
        for (DungeonLevel& record : work.levels)
            if (record.level_id == level_id) {
                found = &record;
                break;
            }
        const bool handled =
            found && (work.levels[static_cast<size_t>(k)].flags != 0 || found->army != nullptr);
        if (!handled) {
            if (empty >= 0) map->MoveSprite(level, level->location, empty);
            const int32_t level_sprite = level->id;
            level->InstantiateDungeonArmy();
            // The procedure may have removed the level's sprite; then it has no army to give.
            if (FindTree(world, level_sprite) != level) break;
            DungeonLevel* record = found;
            for (size_t i = 0; !record && i < work.levels.size(); ++i)
                if (work.levels[i].level_id == -1) record = &work.levels[i];
            if (record) {
                record->level_id = level_id;
                record->army = std::move(level->occupant);
            } else {
                DiscardArmy(*level, std::move(level->occupant));
            }
        }
        current = level;
    }

    dungeon->flags |= kTreeLevelsLoaded;
    dungeon->levels.clear();
    int last = -1;
    for (int i = 0; i < kMaxDungeonLevels; ++i)
        if (work.levels[static_cast<size_t>(i)].level_id >= 0) last = i;
    if (last >= 0) {
        dungeon->levels.resize(static_cast<size_t>(last) + 1);
        for (int i = 0; i <= last; ++i) dungeon->levels[static_cast<size_t>(i)] = std::move(work.levels[static_cast<size_t>(i)]);
    }
    if (world) {
        if (Sprite* army = world->ArmySprite(world->FindArmy(dungeon_id, kFindWriteScope)))
            dungeon->owner = army->GetOwner();
    }
    return 1;
}

}  // namespace qorse

namespace qorse {

void Tree::PrepareCombatSite(bool search_levels) {
    World* world = GetMap() ? GetMap()->world() : nullptr;
    if (!world) return;
    GameState& state = world->state();
    const int32_t own_procedure = procedure_id;
    int32_t level = -1;
    if (search_levels && !occupant) {
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i].army) {
                level = static_cast<int32_t>(i);
                // The level's procedures answer for the battle while the site is filled.
                procedure_id = levels[i].level_id;
                break;
            }
    }
    // The battle's procedure id, as the scripts read it back (16 bits, sign-extended).
    state.CombatValue = static_cast<int16_t>(static_cast<uint32_t>(procedure_id) & 0xffffu);
    CombatSiteInfo& site = state.CombatSite;
    RunSetupProc(&site.values);
    if (IsConquered()) site.Clear();
    std::string name;
    site.map_file = GetMapFile(&name) ? std::optional<std::string>(name) : std::nullopt;
    site.tile_set_file = GetTileSetFile(&name) ? std::optional<std::string>(name) : std::nullopt;
    site.terrain_sprite_type = tree_type;
    site.procedure_id = procedure_id;
    state.ResetLevelExploredTable();
    state.SetLevelExplored(procedure_id, (flags & kTreeMultiLevel) ? 1 : 0);
    for (const DungeonLevel& record : levels) state.SetLevelExplored(record.level_id, record.flags);
    site.current_level = level;
    world->dungeon_level = level;
    procedure_id = own_procedure;
}

}  // namespace qorse
