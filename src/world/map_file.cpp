// Map files and the map's section of a save game, and the operators that save and load a map.

#include "world/map_file.h"

#include <string>

#include "app/app.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"
#include "state/scenario_properties.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

int Map::SaveMapFile(const std::string& name) const {
    RecordWriter out;
    Save(out);
    const std::vector<uint8_t>& bytes = out.bytes();
    return platform::ReplaceFile(platform::ResolvePath(name),
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
               ? 1
               : 0;
}

int Map::LoadMapFile(const std::string& name) {
    // The current folder first, then the second search folder.
    App* app = world_ ? world_->app() : nullptr;
    std::optional<std::string> found = app ? app->FindFile(name.c_str()) : std::optional<std::string>(name);
    std::string bytes;
    if (!found || !platform::ReadWholeFile(platform::ResolvePath(*found), &bytes)) return 0;
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!Load(in, true)) return 0;
    InitMovementFlags(true);
    // The regions of the map that was here do not belong to the new one.
    if (Geography* g = geography()) g->Create(Width(), Height());
    return 1;
}

int SaveMapSection(World& world, RecordWriter& out) {
    GameState& state = world.state();
    Map* map = &world.map();
    map->Save(out);
    // The load recomputes the movement classes and coast bits: the words written are the
    // ones it will leave, so that the loaded game saves them again.
    map->SaveLocationFlags(out, map->InitialMovementFlags(true));
    out.WriteI32(state.ScenarioProperties);
    state.UpdateFileProgress(out.size());
    return 1;
}

int LoadMapSection(World& world, RecordReader& in) {
    GameState& state = world.state();
    Map* map = &world.map();
    const size_t start = in.position();
    // The whole section is checked on a copy of the reader before the map is replaced.
    RecordReader check = in;
    int32_t width = 0, height = 0;
    const char* fault = nullptr;
    if (!check.ReadI32(&width) || !check.ReadI32(&height)) {
        fault = "error loading map\r\n";
    } else {
        check.Rewind(start);
        if (!map->SkipMapData(check)) fault = "error loading map\r\n";
    }
    if (!fault && state.Version >= 50) {
        int32_t count = 0;
        if (!check.ReadI32(&count) || static_cast<int64_t>(count) != int64_t{width} * height ||
            !check.Skip(static_cast<size_t>(count) * 4))
            fault = "error loading LoadFlags\r\n";
    }
    if (!fault && state.Version >= 100 && !check.Skip(4)) fault = "error loading map\r\n";
    if (fault) {
        platform::DebugOutput(fault);
        in.Rewind(start);
        return 0;
    }

    if (!map->Load(in, true)) {
        platform::DebugOutput("error loading map\r\n");
        return 0;
    }
    if (state.Version >= 50 && !map->LoadLocationFlags(in)) {
        // Only a progress procedure that made a map of another size gets here.
        platform::DebugOutput("error loading LoadFlags\r\n");
        return 0;
    }
    state.ScenarioProperties = kDefaultScenarioProperties;
    if (state.Version >= 100) in.ReadI32(&state.ScenarioProperties);
    return 1;
}

namespace {

void op_savemap(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    Map* map = MapOf(in);
    in.PushBool(map && map->SaveMapFile(std::string(in.StringText(name))));
}

void op_loadmap(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    Map* map = MapOf(in);
    if (!map) {
        in.PushBool(false);
        return;
    }
    GameStateOf(in)->Version = 0;  // a map implies its game
    const std::string file(in.StringText(name));
    in.PushBool(map->LoadMapFile(file));
}

constexpr OperatorEntry kMapFileOperators[] = {
    {"savemap", op_savemap},
    {"loadmap", op_loadmap},
};

}  // namespace

std::span<const OperatorEntry> MapFileOperators() { return kMapFileOperators; }

}  // namespace qorse
