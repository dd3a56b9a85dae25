#include "world/placeholder_scan.h"

#include <memory>

#include "app/app.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

bool ReadMapFileBytes(World& world, const std::string& name, std::string* bytes) {
    App* app = world.app();
    std::optional<std::string> found = app ? app->FindFile(name.c_str()) : std::optional<std::string>(name);
    return found && platform::ReadWholeFile(platform::ResolvePath(*found), bytes);
}

}  // namespace

int ScanPlaceholders(World* world, Interpreter* in_script, const std::string& file_name, ScriptObject proc) {
    Map* map = world ? &world->map() : nullptr;
    std::string bytes;
    if (!map || !ReadMapFileBytes(*world, file_name, &bytes)) return 0;
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int32_t version = 0;
    if (!in.ReadI32(&version)) return 0;
    world->state().Version = version;
    int32_t count = 0;
    if (!map->SkipMapData(in) || !in.ReadI32(&count)) return 0;
    // The sprite list is not marked as loading while the procedure runs (it has no such mark
    // to set from outside a file load): linking the sprite only rebuilds the draw order.
    SpriteList& list = map->sprites;
    for (int32_t n = 0; n < count; ++n) {
        int32_t type = -1;
        if (!in.ReadI32(&type)) return 0;
        if (type != kSpriteTree) {
            const SpriteKinds* kinds = map->world() ? &map->world()->kinds() : nullptr;
            if (!kinds || !kinds->Of(type)) platform::DebugOutput("Unrecognized sprite type\r\n");
            return 0;
        }
        std::unique_ptr<Sprite> made = TreeKind().Create();
        if (!made) return 0;
        Sprite* tree = made.get();
        tree->list = &list;
        const int32_t id = list.Link(tree);
        if (id < 0) return 0;
        static_cast<void>(made.release());  // the list holds it now, and frees it once removed
        // It was never put on a location: leaving the list is all its removal takes.
        auto remove = [&] {
            list.Unlink(id);
            list.Retire(tree);
        };
        if (!tree->Load(in)) {
            remove();
            return 0;
        }
        const int32_t procedure = static_cast<Tree*>(tree)->procedure_id;
        if (in_script) {
            in_script->PushInt(procedure);
            in_script->Execute(proc);
        }
        // The procedure may have removed it already; it is freed at the next fixed point.
        if (list.GetSprite(id) == tree) remove();
    }
    return 1;
}

namespace {

void op_scanforplaceholders(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    ScriptObject name;
    if (!PopString(in, &name)) return;
    if (proc.is_null()) return;
    ScanPlaceholders(WorldOf(in), &in, std::string(in.StringText(name)), proc);
}

constexpr OperatorEntry kPlaceholderScanOperators[] = {
    {"scanforplaceholders", op_scanforplaceholders},
};

}  // namespace

std::span<const OperatorEntry> PlaceholderScanOperators() { return kPlaceholderScanOperators; }

}  // namespace qorse
