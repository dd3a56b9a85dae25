// Scenario-map files and their operators.

#include "world/scenario_map.h"

#include <optional>
#include <string>
#include <utility>

#include "app/app.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"
#include "state/scenario_properties.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kScenarioMapVersion = 111;

// The file's bytes, from the current folder or the second search folder.
bool ReadScenarioFile(World& world, const std::string& name, std::string* bytes) {
    App* app = world.app();
    std::optional<std::string> found = app ? app->FindFile(name.c_str()) : std::optional<std::string>(name);
    return found && platform::ReadWholeFile(platform::ResolvePath(*found), bytes);
}

// What a loaded map needs before it is played on: the movement flags of every location and
// regions that belong to it.
void FinishMap(World& world) {
    Map& map = world.map();
    map.tactical_map = 0;
    map.InitMovementFlags(true);
    world.geography().Create(map.Width(), map.Height());
}

}  // namespace

int SaveTerrainSprites(SpriteList& sprites, RecordWriter& out) {
    const size_t count_at = out.size();
    out.WriteI32(0);
    int32_t n = 0;
    for (Sprite* s = sprites.NextOfType(nullptr, kSpriteTree); s; s = sprites.NextOfType(s, kSpriteTree)) {
        Tree& tree = static_cast<Tree&>(*s);
        // The occupant is the scenario's to place when it starts; the map keeps only the place.
        std::unique_ptr<Sprite> occupant = std::move(tree.occupant);
        out.WriteI32(s->type);
        tree.Save(out);
        tree.occupant = std::move(occupant);
        ++n;
    }
    out.PatchI32(count_at, n);
    return 1;
}

int SaveScenarioMap(World* world, const std::string& name) {
    if (!world) return 0;
    RecordWriter out;
    out.WriteI32(kScenarioMapVersion);
    world->map().Save(out);
    SaveTerrainSprites(world->map().sprites, out);
    out.WriteI32(world->state().ScenarioProperties);
    const std::vector<uint8_t>& bytes = out.bytes();
    return platform::ReplaceFile(platform::ResolvePath(name),
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
               ? 1
               : 0;
}

namespace {

// The common start of both loads: the version word and a map block that reads. False with the
// reader and the state as they were.
bool ReadHead(World& world, RecordReader& in, int32_t* version) {
    RecordReader check = in;
    Map* map = &world.map();
    if (!check.ReadI32(version) || !map->SkipMapData(check)) {
        platform::DebugOutput("error loading scenario map\r\n");
        return false;
    }
    in.Skip(4);
    world.state().Version = *version;
    return true;
}

}  // namespace

int LoadScenarioMap(World* world, const std::string& name) {
    std::string bytes;
    if (!world || !ReadScenarioFile(*world, name, &bytes)) return 0;
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int32_t version = 0;
    if (!ReadHead(*world, in, &version)) return 0;
    Map& map = world->map();
    // The file is read as far as it goes: the sprite list refuses a damaged block with its
    // own line, and the property bits behind it are not looked for. The map then stands
    // without sprites, and the file is reported as not read.
    const bool sprites = map.Load(in, true) && map.sprites.Load(in, false, nullptr);
    int32_t bits = 0;
    if (version < kScenarioPropertiesVersion)
        ResetScenarioProperties(&world->state().ScenarioProperties);
    else if (sprites && in.ReadI32(&bits))
        world->state().ScenarioProperties = bits;
    FinishMap(*world);
    return sprites ? 1 : 0;
}

int ChangeScenarioMap(World* world, const std::string& name) {
    std::string bytes;
    if (!world || !ReadScenarioFile(*world, name, &bytes)) return 0;
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int32_t version = 0;
    if (!ReadHead(*world, in, &version)) return 0;
    Map& map = world->map();
    // The sprites are checked before the map's own go, so that a damaged block changes nothing.
    RecordReader sprites = in;
    if (!map.SkipMapData(sprites) || !map.sprites.CheckRecords(sprites, "scenario map")) {
        platform::DebugOutput("error loading scenario map\r\n");
        return 0;
    }
    map.sprites.RemoveNonArmySprites();
    if (map.Load(in, false)) map.sprites.Load(in, true, nullptr);
    FinishMap(*world);
    return 1;
}

namespace {

// name -> bool
void op_savescenariomap(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    in.PushBool(SaveScenarioMap(WorldOf(in), std::string(in.StringText(name))));
}

// name -> bool
void op_loadscenariomap(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    if (GameState* state = GameStateOf(in)) state->Version = 0;
    in.PushBool(LoadScenarioMap(WorldOf(in), std::string(in.StringText(name))));
}

// name ->
void op_changescenariomap(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    ChangeScenarioMap(WorldOf(in), std::string(in.StringText(name)));
}

constexpr OperatorEntry kScenarioMapOperators[] = {
    {"savescenariomap", op_savescenariomap},
    {"loadscenariomap", op_loadscenariomap},
    {"changescenariomap", op_changescenariomap},
};

}  // namespace

std::span<const OperatorEntry> ScenarioMapOperators() { return kScenarioMapOperators; }

}  // namespace qorse
