#include "world/terrain_sprite.h"

#include <string>

#include "app/app.h"
#include "game/game.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kWorldScreen = 6;
constexpr int32_t kWrittenVersion = 111;  // the version of the records this program writes

int32_t LocalViewMode(Game& game) {
    App* app = game.app();
    return app ? app->LocalSelection().view_mode : 0;
}

class TreeKindImpl final : public SpriteKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<Tree>(); }
    // Only a type whose footprint keeps a movement class on the ground stops a path; a type
    // the table does not hold stops it too.
    bool BlocksPath(const Sprite& sprite) const override {
        const auto& tree = static_cast<const Tree&>(sprite);
        Map* map = tree.GetMap();
        World* world = map ? map->world() : nullptr;
        const TerrainSpriteType* type = world ? world->terrain_sprite_types.Get(tree.tree_type) : nullptr;
        return !type || (static_cast<uint32_t>(type->flags) & kMoveClasses) != 0;
    }
    void ApplyFootprint(Sprite& sprite, Map& map) const override {
        static_cast<Tree&>(sprite).ApplyFootprint(map);
    }
};

const TreeKindImpl kTreeKind;

}  // namespace

const SpriteKind& TreeKind() { return kTreeKind; }

int TerrainSpriteTypeTable::Allocate(int32_t n) {
    if (n <= 0) return 0;
    records_.clear();
    records_.reserve(static_cast<size_t>(n));
    capacity_ = n;
    return 1;
}

int32_t TerrainSpriteTypeTable::Add(const TerrainSpriteType& record) {
    if (Count() >= capacity_) return -1;
    records_.push_back(record);
    return Count() - 1;
}

int32_t TerrainSpriteTypeTable::GetKel(TerrainSpriteType& type, Game& game) {
    App* app = game.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    GraphicPool* pool = in ? PoolOrNull(*in) : nullptr;
    if (!pool) return -1;
    const int32_t set = game.GraphicsSet;
    if (type.kel_slot >= 0 && type.graphics_set == set) return type.kel_slot;
    // The file name: a procedure is given the graphics set; any other object is executed,
    // which pushes it.
    if (type.kel_file_proc.is_null()) return type.kel_slot;
    if (type.kel_file_proc.is_proc()) in->PushInt(set);
    in->Execute(type.kel_file_proc);
    const ScriptObject result = in->Pop();
    if (!in->GetString(result)) return type.kel_slot;
    const std::string name(in->StringText(result));
    if (type.kel_slot < 0) {
        type.kel_slot = pool->CreateKel(name.c_str(), nullptr);
    } else if (game.Kels) {
        // Another graphics set: the same kel takes the other file, and its users look their
        // frames up again.
        game.Kels->ReloadKel(type.kel_slot, name.c_str());
    }
    if (type.kel_slot >= 0) type.graphics_set = set;
    return type.kel_slot;
}

Tree::Tree(int32_t tree_type) : tree_type(tree_type) { type = kSpriteTree; }

TerrainSpriteType* Tree::TypeRecord() const {
    Map* map = GetMap();
    World* world = map ? map->world() : nullptr;
    return world ? world->terrain_sprite_types.Get(tree_type) : nullptr;
}

int Tree::Save(RecordWriter& out) {
    SaveBase(out);
    out.WriteI32(tree_type);
    out.WriteU8(static_cast<uint8_t>(flag_player));
    out.WriteU8(flag_action);
    out.WriteI32(procedure_id);
    out.WriteI32(0);  // no occupant
    out.WriteI32(owner);
    out.WriteU8(retreated_players);
    out.WriteI16(0);  // no levels
    return 1;
}

int Tree::Load(RecordReader& in) {
    // The version of the file being read decides which fields it has. While no file has
    // said its version (0), the records are those this program writes: a level or temporary
    // sprite file written in this session reads back as it was written.
    Map* map = GetMap();
    const int32_t read_version = map && map->world() ? map->world()->game().Version : 0;
    const int32_t version = read_version > 0 ? read_version : kWrittenVersion;
    int32_t type_index = 0, proc = -1, occupant = 0, stored_owner = -1;
    uint8_t player = 0xff, action = 1, retreated = 0;
    int16_t levels = 0;
    if (!LoadBase(in) || !in.ReadI32(&type_index)) return 0;
    if (version >= 98) {
        if (!in.ReadU8(&player) || !in.ReadU8(&action)) return 0;
    } else if (!in.Skip(8)) {
        return 0;
    }
    if (version >= 54 && (!in.ReadI32(&proc) || !in.ReadI32(&occupant) || occupant != 0)) return 0;
    if (version >= 74 && !in.ReadI32(&stored_owner)) return 0;
    if (version >= 96 && !in.ReadU8(&retreated)) return 0;
    if (version >= 102 && (!in.ReadI16(&levels) || levels != 0)) return 0;
    tree_type = type_index;
    flag_player = static_cast<int8_t>(player);
    flag_action = action;
    procedure_id = proc;
    owner = stored_owner;
    retreated_players = retreated;
    return 1;
}

int Tree::UpdateGraphics() {
    TerrainSpriteType* record = TypeRecord();
    Map* map = GetMap();
    if (!record || !map || !map->world()) {
        platform::DebugOutput("Unknown drawn_tree type\r\n");
        return 0;
    }
    SetKel(TerrainSpriteTypeTable::GetKel(*record, map->world()->game()));
    SetAction(0);
    UpdateScreenPosition();
    return 1;
}

int Tree::Draw(int32_t x, int32_t y, int32_t light) {
    Map* map = GetMap();
    Game* game = map && map->world() ? &map->world()->game() : nullptr;
    if (game && LocalViewMode(*game) == kWorldScreen && procedure_id < 0) {
        drawn_x = kOffScreen;
        return 1;
    }
    if (light < 0) {
        // A sprite without a cell of its own has no shade to be lit by, as one in the dark.
        int32_t shade = 0;
        if (!map || !map->CellShade(location, &shade) || shade > map->unseen_darkness) {
            drawn_x = kOffScreen;
            light = 0;
        } else {
            light = shade <= 0 ? 2 : 1;
        }
    }
    // Unseen: only an occupant's banner would show, and scenery has none.
    if (light == 0) return 0;
    Sprite::Draw(x, y, light);
    // Scenery (no procedure id) never shows a flag.
    return 1;
}

void Tree::ApplyFootprint(Map& map) {
    const TerrainSpriteType* record = TypeRecord();
    if (!record || !map.ValidLocation(location)) return;
    const int32_t x = location % map.Width(), y = location / map.Width();
    for (int32_t i = 0; i < record->footprint_w; ++i) {
        for (int32_t j = 0; j < record->footprint_h; ++j) {
            const int32_t at = map.LocationIndex(x + record->footprint_x + i, y + record->footprint_y + j);
            if (procedure_id >= 0 && at == location) continue;
            map.KeepMovementClasses(at, static_cast<uint32_t>(record->flags));
        }
    }
}

int AddTree(Map& map, int32_t x, int32_t y, int32_t type) {
    const int32_t location = map.LocationIndex(x, y);
    if (map.SpriteAt(location, kSpriteTree)) return 1;
    auto tree = std::make_unique<Tree>(type);
    if (map.AddSprite(tree.get(), location) < 0) {
        platform::DebugOutput("AddTree failed\r\n");
        return 0;
    }
    Tree* placed = tree.release();  // the sprite list holds it now
    placed->ApplyFootprint(map);
    placed->UpdateGraphics();
    map.sprites.SortByDepth();
    return 1;
}

Tree* FindTree(Game& game, int32_t id) { return static_cast<Tree*>(game.FindSprite(id, kSpriteTree)); }

}  // namespace qorse
