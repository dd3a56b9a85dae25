#include "world/terrain_sprite.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <utility>

#include "app/app.h"
#include "script/interpreter.h"
#include "graphics/graphic_page.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "platform/debug_output.h"
#include "world/dungeon_levels.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kWrittenVersion = 111;  // the version of the records this program writes

// Army flag bits the place reads of its occupant.
constexpr uint32_t kArmySelectedBit = 0x20;
constexpr uint32_t kArmyShowDetectFlag = 0x200;  // its banner shows even while unseen
constexpr uint32_t kArmySpriteArmyBit = 0x1000000;

// Flag actions of a player's flag kel.
constexpr int32_t kFlagCitySelected = 0;
constexpr int32_t kFlagCityUnselected = 1;
constexpr int32_t kFlagUnitUnselected = 5;

// The smallest level record: its id, its flags and its army flag.
constexpr size_t kLevelRecordMinimum = 12;

World* WorldOfSprite(const Sprite& s) {
    Map* map = s.GetMap();
    return map ? map->world() : nullptr;
}

const ArmyKind* ArmiesOf(const Sprite& s) {
    World* world = WorldOfSprite(s);
    return world ? world->kinds().army() : nullptr;
}

Interpreter* InterpreterOf(World* world) {
    App* app = world ? world->app() : nullptr;
    return app ? app->interpreter.get() : nullptr;
}

// A fresh army for a record that is about to be read; null without the armies.
std::unique_ptr<Sprite> NewArmy(const Sprite& holder) {
    const ArmyKind* kind = ArmiesOf(holder);
    std::unique_ptr<Sprite> army = kind ? kind->Create() : nullptr;
    return army && army->type == kSpriteArmy ? std::move(army) : nullptr;
}

// The flag that says whether an army record follows: 1 or 0, anything else is damage.
bool ReadArmyFlag(RecordReader& in, bool* present) {
    int32_t flag = 0;
    if (!in.ReadI32(&flag) || (flag != 0 && flag != 1)) return false;
    *present = flag == 1;
    return true;
}

void SaveArmy(RecordWriter& out, Sprite* army) {
    out.WriteI32(army ? 1 : 0);
    if (army) army->Save(out);
}

int32_t LocalViewMode(World& world) {
    App* app = world.app();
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
    void ApplyFootprint(const Sprite& sprite, const Map& map, std::span<uint32_t> flags) const override {
        static_cast<const Tree&>(sprite).ApplyFootprint(map, flags);
    }
    // The occupant answers for the place. A lookup that may take a level's army takes the
    // one of the game's terrain sprite slot, else the first level that has one; unless it
    // only looks, the place notes the owner of the army it gave.
    Army* HeldArmy(Sprite& sprite, int32_t flags, int32_t terrain_slot) const override {
        auto& tree = static_cast<Tree&>(sprite);
        const ArmyKind* kind = ArmiesOf(tree);
        if (!kind) return nullptr;
        Sprite* held = tree.occupant.get();
        if ((flags & kFindTerrainSlot) && (!held || terrain_slot >= 0)) {
            held = nullptr;
            if (terrain_slot >= 0 && static_cast<size_t>(terrain_slot) < tree.levels.size())
                held = tree.levels[static_cast<size_t>(terrain_slot)].army.get();
            for (size_t i = 0; !held && i < tree.levels.size(); ++i) held = tree.levels[i].army.get();
        }
        if (!held) return nullptr;
        if (!(flags & kFindLookOnly)) tree.owner = held->GetOwner();
        return &kind->AsArmy(*held);
    }
    void BeginTurn(Sprite& sprite) const override { static_cast<Tree&>(sprite).BeginTurn(); }
    int32_t TempleFor(const Sprite& sprite, int32_t faith) const override {
        return static_cast<const Tree&>(sprite).GetTempleFor(faith);
    }
};

const TreeKindImpl kTreeKind;

}  // namespace

const SpriteKind& TreeKind() { return kTreeKind; }

int TerrainSpriteTypeTable::Allocate(int32_t n) {
    if (n <= 0) return 0;
    std::vector<TerrainSpriteType> fresh;
    try {
        fresh.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return 0;  // the old table stays, as for a count it refuses
    }
    Free();
    records_ = std::move(fresh);
    capacity_ = n;
    live_bytes::xywh += kXYWHRecordSize * n;
    return 1;
}

void TerrainSpriteTypeTable::Free() {
    records_.clear();
    live_bytes::xywh -= kXYWHRecordSize * capacity_;
    capacity_ = 0;
}

int32_t TerrainSpriteTypeTable::Add(const TerrainSpriteType& record) {
    if (Count() >= capacity_) return -1;
    records_.push_back(record);
    return Count() - 1;
}

int32_t TerrainSpriteTypeTable::GetKel(TerrainSpriteType& type, World& world) {
    App* app = world.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    GraphicPool* pool = in ? PoolOrNull(*in) : nullptr;
    if (!pool) return -1;
    const int32_t set = world.state().GraphicsSet;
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
    } else if (KelService* kels = world.kels()) {
        // Another graphics set: the same kel takes the other file, and its users look their
        // frames up again.
        kels->ReloadKel(type.kel_slot, name.c_str());
    }
    if (type.kel_slot >= 0) type.graphics_set = set;
    return type.kel_slot;
}

void TerrainSpriteTypeTable::ReleaseKel(TerrainSpriteType& type, World& world) {
    KelService* kels = world.kels();
    if (type.kel_slot >= 0 && kels) kels->UnloadKel(type.kel_slot);
    type.graphics_set = -1;
}

void TerrainSpriteTypeTable::ReleaseKels(World& world) {
    for (TerrainSpriteType& type : records_) ReleaseKel(type, world);
}

Tree::Tree(int32_t tree_type) : tree_type(tree_type) {
    type = kSpriteTree;
    live_bytes::tree += kTreeRecordSize;
}

Tree::~Tree() { live_bytes::tree -= kTreeRecordSize; }

TerrainSpriteType* Tree::TypeRecord() const {
    World* world = WorldOfSprite(*this);
    return world ? world->terrain_sprite_types.Get(tree_type) : nullptr;
}

World* Tree::WorldOfTree() const { return WorldOfSprite(*this); }

int Tree::Save(RecordWriter& out) {
    SaveBase(out);
    out.WriteI32(tree_type);
    out.WriteU8(static_cast<uint8_t>(flag_player));
    out.WriteU8(flag_action);
    out.WriteI32(procedure_id);
    SaveArmy(out, occupant.get());
    out.WriteI32(owner);
    out.WriteU8(retreated_players);
    // The count is a 16-bit field; the levels come from records of that field.
    const size_t count = std::min<size_t>(levels.size(), INT16_MAX);
    out.WriteI16(static_cast<int16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const DungeonLevel& level = levels[i];
        out.WriteI32(level.level_id);
        out.WriteI32(level.flags);
        SaveArmy(out, level.army.get());
    }
    return 1;
}

int Tree::Load(RecordReader& in) {
    // The version of the file being read decides which fields it has. While no file has
    // said its version (0), the records are those this program writes: a level or temporary
    // sprite file written in this session reads back as it was written.
    World* world = WorldOfTree();
    const int32_t read_version = world ? world->state().Version : 0;
    const int32_t version = read_version > 0 ? read_version : kWrittenVersion;
    // Everything is read into locals first, so that a refused record changes nothing.
    int32_t type_index = 0, proc = -1, stored_owner = -1;
    uint8_t player = 0xff, action = 1, retreated = 0;
    std::unique_ptr<Sprite> army;
    std::vector<DungeonLevel> read_levels;
    if (!LoadBase(in) || !in.ReadI32(&type_index)) return 0;
    if (version >= 98) {
        if (!in.ReadU8(&player) || !in.ReadU8(&action)) return 0;
    } else if (!in.Skip(8)) {
        return 0;
    }
    if (version >= 54) {
        bool present = false;
        if (!in.ReadI32(&proc) || !ReadArmyFlag(in, &present)) return 0;
        if (present && (!(army = NewArmy(*this)) || !army->Load(in))) return 0;
    }
    if (version >= 74 && !in.ReadI32(&stored_owner)) return 0;
    if (version >= 96 && !in.ReadU8(&retreated)) return 0;
    if (version >= 102) {
        int16_t count = 0;
        if (!in.ReadI16(&count) || count < 0) return 0;
        // Each level needs at least its three words: a count the rest cannot hold is damage.
        if (static_cast<size_t>(count) > in.remaining() / kLevelRecordMinimum) return 0;
        read_levels.resize(static_cast<size_t>(count));
        for (DungeonLevel& level : read_levels) {
            bool present = false;
            if (!in.ReadI32(&level.level_id) || !in.ReadI32(&level.flags) || !ReadArmyFlag(in, &present))
                return 0;
            if (present && (!(level.army = NewArmy(*this)) || !level.army->Load(in))) return 0;
        }
    }
    tree_type = type_index;
    flag_player = static_cast<int8_t>(player);
    flag_action = action;
    procedure_id = proc;
    occupant = std::move(army);
    owner = stored_owner;
    retreated_players = retreated;
    levels = std::move(read_levels);
    return 1;
}

int Tree::UpdateGraphics() {
    TerrainSpriteType* record = TypeRecord();
    World* world = WorldOfTree();
    if (!record || !world) {
        platform::DebugOutput("Unknown drawn_tree type\r\n");
        return 0;
    }
    SetKel(TerrainSpriteTypeTable::GetKel(*record, *world));
    SetAction(0);
    UpdateScreenPosition();
    return 1;
}

void Tree::RefreshKel(const Kel* kel) {
    Sprite::RefreshKel(kel);
    if (occupant) occupant->RefreshKel(kel);
}

int32_t Tree::GetSightRadius() {
    if (!occupant) return 0;
    const TerrainSpriteType* record = TypeRecord();
    return std::max(record ? record->sight_radius : 0, occupant->GetSightRadius());
}

int32_t Tree::GetOwner() { return occupant ? occupant->GetOwner() : owner; }

int Tree::EndTurn() { return occupant ? occupant->EndTurn() : 1; }

int Tree::Draw(int32_t x, int32_t y, int32_t light) {
    Map* map = GetMap();
    World* world = WorldOfTree();
    const bool world_screen = world && LocalViewMode(*world) == kWorldScreen;
    if (world_screen && procedure_id < 0) {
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
    const ArmyKind* armies = ArmiesOf(*this);
    if (light == 0) {
        // Unseen: only a detected occupant shows, by its banner.
        if (occupant && armies && (occupant->flags & kArmyShowDetectFlag))
            armies->DrawBanner(armies->AsArmy(*occupant), x, y);
        return 0;
    }
    Sprite::Draw(x, y, light);
    const bool selected = (flags & kTreeSelected) != 0;
    if (world_screen && !selected && !(occupant && (occupant->flags & kArmySelectedBit))) return 1;
    DrawFlag(x, y, selected);
    return 1;
}

// Whose flag flies over the place, and how: a set flag player says so itself; an automatic
// one shows the keepers over an unconquered place, and the owner over a conquered one that
// yields, is a great temple or is held by an army.
void Tree::DrawFlag(int32_t x, int32_t y, bool selected) {
    World* world = WorldOfTree();
    GameState* state = world ? &world->state() : nullptr;
    if (!state) return;
    const bool automatic = flag_player == -1;
    int32_t player = flag_player;
    int32_t action = flag_action;
    if (automatic) {
        player = GetOwner();
        action = kFlagUnitUnselected;
        if (procedure_id < 0) {
            player = -1;
        } else if (!IsConquered()) {
            player = kNeutralKeepers;
        } else if (HasResourceYield() || GetGreatTemple()) {
            action = selected ? kFlagCitySelected : kFlagCityUnselected;
        } else if (!occupant) {
            player = -1;
        }
    }
    Player* p = state->GetPlayer(player);
    OwnedKelPlayer* flag = p ? p->flag_player.get() : nullptr;
    const int32_t n = flag ? flag->FrameCount() : 0;
    if (n <= 0) return;
    flag->SetAction(action);
    // Every place's flag waves at its own phase, the same on every redraw of a tick.
    const uint32_t phase = (static_cast<uint32_t>(id) + static_cast<uint32_t>(state->TickCounter)) %
                           static_cast<uint32_t>(n);
    flag->SetFrame(static_cast<int32_t>(phase) - 1);
    flag->NextFrame();
    flag->DrawToScreen(x + p->flag_offset_x, y + p->flag_offset_y);
    const ArmyKind* armies = ArmiesOf(*this);
    if (automatic && occupant && armies && action != kFlagUnitUnselected)
        armies->DrawBanner(armies->AsArmy(*occupant), x, y);
}

template <class Keep>
void Tree::ForEachFootprintLocation(const Map& map, Keep keep) const {
    const TerrainSpriteType* record = TypeRecord();
    if (!record || !map.ValidLocation(location)) return;
    const int32_t x = location % map.Width(), y = location / map.Width();
    for (int32_t i = 0; i < record->footprint_w; ++i) {
        for (int32_t j = 0; j < record->footprint_h; ++j) {
            const int32_t at = map.LocationIndex(x + record->footprint_x + i, y + record->footprint_y + j);
            if (procedure_id >= 0 && at == location) continue;
            keep(at, static_cast<uint32_t>(record->flags));
        }
    }
}

void Tree::ApplyFootprint(Map& map) {
    ForEachFootprintLocation(map, [&map](int32_t at, uint32_t classes) { map.KeepMovementClasses(at, classes); });
}

void Tree::ApplyFootprint(const Map& map, std::span<uint32_t> flags) const {
    ForEachFootprintLocation(map, [flags](int32_t at, uint32_t classes) {
        if (at >= 0 && static_cast<size_t>(at) < flags.size()) flags[static_cast<size_t>(at)] &= KeptMovementClasses(classes);
    });
}

void Tree::SetDoorwayStatus(uint32_t status) {
    flags = (flags & ~kTreeDoorwayBits) | (status & kTreeDoorwayBits);
    Map* map = GetMap();
    if (!map || !map->ValidLocation(location)) return;
    map->UpdateCellMovementFlags(location);
    ApplyFootprint(*map);
}

bool Tree::IsConquered() const {
    if (flags & kTreeConquered) return true;
    if (!(flags & kTreeMultiLevel) || levels.empty()) return false;
    return std::all_of(levels.begin(), levels.end(), [](const DungeonLevel& level) {
        return level.level_id < 0 || (level.flags & kLevelConquered) != 0;
    });
}

bool Tree::HasResourceYield() {
    if (procedure_id < 0 || !IsConquered()) return false;
    if (!(flags & kTreeYieldKnown)) {
        flags &= ~kTreeHasYield;
        std::array<int32_t, 5> delta{};
        GetResourceDelta(&delta);
        if (std::any_of(delta.begin(), delta.end(), [](int32_t v) { return v > 0; })) flags |= kTreeHasYield;
        flags |= kTreeYieldKnown;
    }
    return (flags & kTreeHasYield) != 0;
}

void Tree::Reoccupy() {
    if (!IsConquered()) return;
    if (occupant) {
        if (const ArmyKind* armies = ArmiesOf(*this))
            occupant = armies->LeaveContainer(std::move(occupant), *this);
    }
    flags &= ~(kTreeConquered | kTreeYieldKnown | kTreeHasYield);
}

bool Tree::HasOccupants() const {
    if (occupant) return true;
    return std::any_of(levels.begin(), levels.end(), [](const DungeonLevel& level) {
        return level.army || !(level.flags & kLevelConquered);
    });
}

void Tree::SetDefender(std::unique_ptr<Sprite> army) {
    if (!army) return;
    army->flags |= kArmySpriteArmyBit;
    army->location = location;
    army->id = id;
    owner = army->GetOwner();
    World* world = WorldOfSprite(*this);
    const int32_t level = world ? world->dungeon_level : -1;
    // The army replaced may be the one a hook of this battle is running for: it is freed at
    // the sprite list's next fixed point.
    std::unique_ptr<Sprite>& slot =
        level >= 0 && static_cast<size_t>(level) < levels.size() ? levels[static_cast<size_t>(level)].army : occupant;
    DiscardArmy(*this, std::exchange(slot, std::move(army)));
}

void Tree::RemoveDefender() {
    World* world = WorldOfSprite(*this);
    const int32_t level = world ? world->dungeon_level : -1;
    if (level >= 0 && static_cast<size_t>(level) < levels.size())
        DiscardArmy(*this, std::move(levels[static_cast<size_t>(level)].army));
    else
        DiscardArmy(*this, std::move(occupant));
}

void Tree::BeginTurn() {
    World* world = WorldOfTree();
    if (!world) return;
    std::array<int32_t, 5> delta{};
    Player* player = world->state().GetPlayer(GetOwner());
    if (player && GetResourceDelta(&delta)) player->AddResources(delta.data());
    const ArmyKind* armies = ArmiesOf(*this);
    if (!armies) return;
    if (occupant) armies->BeginTurn(*occupant);
    // Each level's army begins its turn knowing which level it holds.
    for (size_t i = 0; i < levels.size(); ++i) {
        if (!levels[i].army) continue;
        world->dungeon_level = static_cast<int32_t>(i);
        armies->BeginTurn(*levels[i].army);
    }
    world->dungeon_level = -1;
}

int Tree::RunHook(int slot, bool checked) {
    World* world = WorldOfTree();
    Interpreter* in = InterpreterOf(world);
    if (!in) return -1;
    const ScriptObject hook = world->state().TerrainSpriteHooks[static_cast<size_t>(slot)];
    const int base = in->Count();
    in->PushInt(id);
    // The checked run expects the procedure to take the id and leave nothing.
    if (checked)
        in->ExecuteChecked(hook, -1);
    else
        in->Execute(hook);
    return base;
}

// A procedure that left fewer results than it should must not make the place take the
// caller's operands: nothing below the stack's depth before the run is popped.
bool Tree::TakeResult(int base, ScriptObject* out) {
    Interpreter* in = InterpreterOf(WorldOfTree());
    if (!in || in->Count() <= base) return false;
    *out = in->Pop();
    return true;
}

int Tree::GetResourceDelta(std::array<int32_t, 5>* delta) {
    delta->fill(0);
    World* world = WorldOfTree();
    if (!world || !world->state().TerrainSpriteHooks[kTreeHookDelta].is_proc()) return 0;
    const int base = RunHook(kTreeHookDelta, false);
    if (base < 0) return 0;
    // Top first: INITIATES, CRYSTALS, GOLD, FAME, FOOD; each a 24.8 amount.
    std::array<int32_t, 5> values{};
    for (size_t r = values.size(); r-- > 0;) {
        ScriptObject o;
        if (!TakeResult(base, &o)) return 0;
        if (!CoerceNumber(o, nullptr, &values[r], nullptr)) {
            InterpreterOf(world)->RaiseCode(kErrInvalidType);
            return 0;
        }
    }
    *delta = values;
    std::array<int32_t, 5> held{};
    if (occupant && occupant->GetResourceDelta(&held))
        for (size_t r = 0; r < delta->size(); ++r) (*delta)[r] = WrapAdd((*delta)[r], held[r]);
    return 1;
}

namespace {

bool TakeString(Interpreter& in, ScriptObject o, std::string* name) {
    if (!in.GetString(o)) return false;
    *name = std::string(in.StringText(o));
    return true;
}

}  // namespace

bool Tree::GetMapFile(std::string* name) {
    const int base = RunHook(kTreeHookMapFile, false);
    ScriptObject o;
    return base >= 0 && TakeResult(base, &o) && TakeString(*InterpreterOf(WorldOfTree()), o, name);
}

bool Tree::GetTileSetFile(std::string* name) {
    const int base = RunHook(kTreeHookTileSet, false);
    ScriptObject o;
    return base >= 0 && TakeResult(base, &o) && TakeString(*InterpreterOf(WorldOfTree()), o, name);
}

int Tree::RunSetupProc(std::array<ScriptObject, kCombatSiteValues>* values) {
    const int base = RunHook(kTreeHookSetup, false);
    if (base < 0) return 0;
    for (size_t i = values->size(); i-- > 0;) {
        ScriptObject o;
        if (!TakeResult(base, &o) || o.is_null()) return 0;
        (*values)[i] = o;
    }
    return 1;
}

void Tree::InstantiateDungeonArmy() {
    if (RunHook(kTreeHookDungeonArmy, true) < 0 || owner != -1) return;
    // The procedure may have replaced this place: its army is looked up again by id.
    World* world = WorldOfSprite(*this);
    Army* army = world ? world->FindArmy(id, kFindWriteScope) : nullptr;
    if (Sprite* s = world ? world->ArmySprite(army) : nullptr) owner = s->GetOwner();
}

bool Tree::GetBarterValue(int32_t* value) {
    const int base = RunHook(kTreeHookBarterValue, false);
    if (base < 0) return false;
    ScriptObject o;
    Interpreter* in = InterpreterOf(WorldOfTree());
    if (!TakeResult(base, &o) || !o.is_number()) {
        in->RaiseCode(kErrInvalidType);
        return false;
    }
    *value = IntegerPart(o);
    return true;
}

int32_t Tree::GetGreatTemple() const {
    const TerrainSpriteType* record = TypeRecord();
    return record ? record->great_temple : 0;
}

int32_t Tree::GetTempleInfo(int32_t* faith) const {
    const TerrainSpriteType* record = TypeRecord();
    if (!record) return 0;
    *faith = record->faith;
    return record->great_temple;
}

int32_t Tree::GetTempleFor(int32_t faith) const {
    const TerrainSpriteType* record = TypeRecord();
    return record && record->faith == faith ? record->great_temple : 0;
}

int32_t Tree::TempleCity(int32_t owner) {
    int32_t faith = -1;
    GetTempleInfo(&faith);
    if (faith < 0) return -1;
    const bool free = owner < 0;
    if (!free && owner != GetOwner()) return -1;
    World* world = WorldOfTree();
    if (!world) return -1;
    const int32_t city = FindCityOfFaith(*world, faith);
    CityFacts facts;
    if (city < 0 || !world->GetCityFacts(city, &facts)) return -1;
    return free || facts.owner == owner ? city : -1;
}

int32_t FindCityOfFaith(WorldPart& world, int32_t faith) {
    for (int32_t city = world.NextCityId(-1); city >= 0; city = world.NextCityId(city)) {
        CityFacts facts;
        if (world.GetCityFacts(city, &facts) && facts.faith == faith) return city;
    }
    return -1;
}

int AddTree(Map& map, int32_t x, int32_t y, int32_t type) {
    const int32_t location = map.LocationIndex(x, y);
    if (location < 0) return 0;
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

Tree* FindTree(World* world, int32_t id) {
    return world ? static_cast<Tree*>(world->FindSprite(id, kSpriteTree)) : nullptr;
}

}  // namespace qorse
