// The building's record, its sprite operations, its turn start and its barter value.

#include "cities/building.h"

#include "app/app.h"
#include "app/game_scripts.h"
#include "cities/city.h"
#include "graphics/cities_live_bytes.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "state/game_state.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kLiveBytes = 120;  // what the statistics count per building

// Finds the army operations through the game's world. A null game, or one whose world is not a
// World, gives null, so callers test the result before they draw a banner or start an army's turn.
const ArmyKind* ArmiesOf(Game* game) {
    World* world = game ? dynamic_cast<World*>(game->world()) : nullptr;
    return world ? world->kinds().army() : nullptr;
}

// A number popped as 24.8; false (code 14 raised) for anything else.
bool PopFixed(Interpreter& in, int32_t* out) {
    // The value leaves the stack before its type is known, so a wrong type is consumed too. In
    // 24.8 the low eight bits are the fraction: 1.5 arrives as 384.
    const ScriptObject o = in.Pop();
    if (!CoerceNumber(o, nullptr, out, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    return true;
}

// A number popped as a whole number (fixed shifted down, real truncated).
bool PopWhole(Interpreter& in, int32_t* out) {
    const ScriptObject o = in.Pop();
    if (!CoerceNumber(o, out, nullptr, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    return true;
}

// What the world asks of buildings: the factory, the army inside, the turn start, and the
// type and parents that the regions and temples read.
class BuildingKindImpl final : public BuildingKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<Building>(); }
    // The casts in this class are unchecked: the caller must pass a sprite that really is a
    // Building, such as one made by Create.
    Building& AsBuilding(Sprite& s) const override { return static_cast<Building&>(s); }
    int32_t BuildingType(const Sprite& s) const override { return static_cast<const Building&>(s).block.type; }
    int32_t ParentCity(const Sprite& s) const override { return static_cast<const Building&>(s).block.parent; }
    int32_t Capitol(const Sprite& s, int n) const override {
        const BuildingBlock& b = static_cast<const Building&>(s).block;
        // Capitols are numbered from 1; another number gives -1, the same value that marks an
        // empty capitol slot in the record.
        return n == 1 ? b.capitol1 : n == 2 ? b.capitol2 : -1;
    }
    void BeginTurn(Sprite& s) const override { static_cast<Building&>(s).BeginTurn(); }
    Army* HeldArmy(Sprite& s, int32_t, int32_t) const override {
        return static_cast<Building&>(s).garrison.get();
    }
    bool ReplaceHeldArmy(Sprite& s, Sprite* army) const override {
        // The building takes ownership of the new army and the one it held is destroyed. Passing
        // null just empties the garrison. A caller that wants to keep the old army must call
        // TakeHeldArmy first.
        static_cast<Building&>(s).garrison.reset(static_cast<Army*>(army));
        return true;
    }
    std::unique_ptr<Sprite> TakeHeldArmy(Sprite& s) const override {
        // Ownership passes to the caller and the garrison is left empty; an empty garrison gives a
        // null pointer.
        return std::unique_ptr<Sprite>(static_cast<Building&>(s).garrison.release());
    }
    // A building read back under another id than its record's keeps its garrison under it.
    bool Place(Sprite& s, Map& map) const override {
        if (!BuildingKind::Place(s, map)) return false;
        auto& b = static_cast<Building&>(s);
        // The base placement runs first because the id to copy is the one the building has after
        // it. If placement fails, the garrison's id is left alone.
        if (b.garrison) b.garrison->id = b.id;
        return true;
    }
};

const BuildingKindImpl kBuildingKind;

}  // namespace

const BuildingKind& BuildingSpriteKind() { return kBuildingKind; }

// Writes field by field, so the layout in memory does not matter, only this order, which Read
// repeats. The size is 4 + 1 + 1 + 2 + 2 + 2 = 12 bytes, then fourteen 32-bit values for 56 more:
// 68 in all. A field added here must also be added to Read and to the length that Save writes and
// Load checks.
void BuildingBlock::Write(RecordWriter& out) const {
    out.WriteI32(owner);
    out.WriteU8(action);
    out.WriteU8(reserved5);
    out.WriteU16(reserved6);
    out.WriteI16(race);
    out.WriteI16(faith);
    for (int32_t v : {type, level, location, reserved24, initiates, gold, food, crystals, capitol1, capitol2, parent,
                      research_line, research, reserved64})
        out.WriteI32(v);
}

bool BuildingBlock::Read(RecordReader& in) {
    // Filled as a local and copied over the object only when every field has been read, so a
    // record that ends early changes nothing.
    BuildingBlock b;
    if (!in.ReadI32(&b.owner) || !in.ReadU8(&b.action) || !in.ReadU8(&b.reserved5) || !in.ReadU16(&b.reserved6) ||
        !in.ReadI16(&b.race) || !in.ReadI16(&b.faith))
        return false;
    for (int32_t* v : {&b.type, &b.level, &b.location, &b.reserved24, &b.initiates, &b.gold, &b.food, &b.crystals,
                       &b.capitol1, &b.capitol2, &b.parent, &b.research_line, &b.research, &b.reserved64})
        if (!in.ReadI32(v)) return false;
    *this = b;
    return true;
}

BuildingRules* BuildingRulesOf(Game* game) {
    CitiesState* cities = game ? dynamic_cast<CitiesState*>(game->cities()) : nullptr;
    return cities ? &cities->building_rules : nullptr;
}

BuildingRules* BuildingRulesOf(World* world) {
    CitiesState* cities = CitiesOf(world);
    return cities ? &cities->building_rules : nullptr;
}

Building::Building() {
    type = kSpriteBuilding;
    // Every construction adds the same amount that the destructor takes away. The longer
    // constructor delegates to this one, so it must not add again: three live buildings count 360.
    live_bytes::building += kLiveBytes;
}

Building::Building(BuildingRules* rules, int32_t owner, int32_t race, int32_t faith, int32_t type_, int32_t level,
                   int32_t capitol1, int32_t capitol2, int32_t parent)
    : Building() {
    block.owner = owner;
    block.race = static_cast<int16_t>(race);
    block.faith = static_cast<int16_t>(faith);
    block.type = type_;
    block.level = level;
    block.capitol1 = capitol1;
    block.capitol2 = capitol2;
    block.parent = parent;
    // The rules come in as a parameter because a new building has neither map nor home through
    // which Rules() could find them. Without rules the index is -1.
    info_index = rules ? rules->infos.Find(faith, type_, level) : -1;
}

Building::~Building() {
    live_bytes::building -= kLiveBytes;
    // The turn-start pointer must not outlive the building it names. A building with a home
    // asks the home's state: the home itself may be gone.
    GameState* state = home_state_;
    // With no home set, the state is reached through the map's world. The pointer is cleared only
    // if it names this very building, so destroying one building does not disturb the turn of
    // another.
    if (!state)
        if (World* world = GetWorld()) state = &world->state();
    if (state && state->CurrentBuilding == this) state->CurrentBuilding = nullptr;
}

void Building::SetHome(World* world) {
    home_ = world;
    // The state's address is kept beside the world's so that the destructor can use it without
    // touching the world.
    home_state_ = world ? &world->state() : nullptr;
}

// The map's world comes first; the home serves a building that is on no map, or on a map without a
// world. GetGame and Rules both go through here, so they give null when neither is set.
World* Building::GetWorld() const {
    Map* map = GetMap();
    World* world = map ? map->world() : nullptr;
    return world ? world : home_;
}

Game* Building::GetGame() const {
    World* world = GetWorld();
    return world ? &world->game() : nullptr;
}

BuildingRules* Building::Rules() const { return BuildingRulesOf(GetWorld()); }

void Building::SetBlock(const BuildingBlock& b) {
    block = b;
    // The sprite's own location wins over the one in the incoming block, so copying a block from
    // elsewhere cannot move the building. The info index is then looked up again, since faith,
    // type or level may have changed.
    block.location = location;
    BuildingRules* rules = Rules();
    info_index = rules ? rules->infos.Find(block.faith, block.type, block.level) : -1;
}

// Changes one of the four values that a slot exposes and refreshes the picture, which
// UpdateGraphics picks by faith, type and level. An unknown field number returns false with
// nothing changed. Race and faith are narrowed to 16 bits.
bool Building::SetSlotField(int32_t field, int32_t value) {
    switch (field) {
        case 0: block.type = value; break;
        case 1: block.level = value; break;
        case 2: block.race = static_cast<int16_t>(value); break;
        case 3: block.faith = static_cast<int16_t>(value); break;
        default: return false;
    }
    UpdateGraphics();
    return true;
}

BuildingInfo* Building::GetInfo() {
    BuildingRules* rules = Rules();
    return rules ? rules->infos.Get(info_index) : nullptr;
}

City* Building::GetCapitol1() {
    Game* game = GetGame();
    return game && block.capitol1 != -1 ? game->FindCity(block.capitol1, kFindSprite) : nullptr;
}

City* Building::GetCapitol2() {
    Game* game = GetGame();
    return game && block.capitol2 != -1 ? game->FindCity(block.capitol2, kFindSprite) : nullptr;
}

// ---- sprite operations ----

int Building::DrawOnPage(GraphicPage* page, int32_t x, int32_t y) {
    if (!animation) return 0;
    // The action in the record decides what is shown, so it is applied again before each draw.
    SetAction(block.action);
    Sprite::DrawOnPage(page, x, y);
    return 1;
}

int Building::Draw(int32_t x, int32_t y, int32_t light) {
    if (!animation) return 0;
    Game* game = GetGame();
    // A satellite flies its owner's flag.
    Player* flag_owner = block.type == kBuildingHut && game ? game->GetPlayer(block.owner) : nullptr;
    SetAction(block.action);
    return DrawHolder(*this, game, garrison.get(), flag_owner, x, y, light);
}

int DrawHolder(Sprite& s, Game* game, Army* garrison, Player* flag_owner, int32_t x, int32_t y, int32_t light) {
    Map* map = s.GetMap();
    const ArmyKind* armies = ArmiesOf(game);
    // A negative light asks this function to work it out from the cell's shade. A cell that cannot
    // be read or is darker than the map's limit hides the holder, though a garrison with the
    // detect flag still shows its banner. Otherwise a shade of 0 or less gives light 2 and a
    // higher one gives 1.
    if (light < 0) {
        int32_t shade = 0;
        if (!map || !map->CellShade(s.location, &shade) || shade > map->unseen_darkness) {
            s.drawn_x = kOffScreen;
            if (garrison && armies && (garrison->flags & kArmyShowDetect)) armies->DrawBanner(*garrison, x, y);
            return 1;
        }
        light = shade <= 0 ? 2 : 1;
    }
    s.DrawWith(x, y, light, nullptr);
    App* app = game ? game->app() : nullptr;
    const bool world_screen = app && app->LocalSelection().view_mode == kWorldScreen;
    // On the world screen the flag and banner are left out unless the holder has the hidden flag
    // or its garrison is selected. On other screens both are drawn.
    if (world_screen && !(s.flags & kSpriteFlagHidden) && !(garrison && (garrison->flags & kArmySelected))) return 1;
    // Each holder's flag waves at its own phase of the same tick.
    if (OwnedKelPlayer* flag = flag_owner ? flag_owner->flag_player.get() : nullptr) {
        flag->SetAction((s.flags & kSpriteFlagHidden) ? 0 : 1);
        if (const int32_t n = flag->FrameCount(); n > 0) {
            // Adding the id shifts each holder's phase: with 4 frames at tick 10, id 7 gives 17 %
            // 4 = 1 and id 8 gives 2. The sum is unsigned so that a negative id or tick still
            // gives a phase from 0 to n - 1. The frame is set one short of the phase because
            // NextFrame follows.
            const uint32_t phase = (static_cast<uint32_t>(s.id) + static_cast<uint32_t>(game->TickCounter)) % static_cast<uint32_t>(n);
            flag->SetFrame(static_cast<int32_t>(phase) - 1);
            flag->NextFrame();
        }
        flag->DrawToScreen(x + flag_owner->flag_offset_x, y + flag_owner->flag_offset_y);
    }
    if (garrison && armies) armies->DrawBanner(*garrison, x, y);
    return 1;
}

// A building at level 0 does not run the base sprite's tick.
int Building::Tick(int32_t arg) { return block.level != 0 ? Sprite::Tick(arg) : 0; }

// The order is base, block length, block, info index, garrison flag, the garrison's record if
// there is one, then experience. Load depends on exactly this order.
int Building::Save(RecordWriter& out) {
    SaveBase(out);
    out.WriteI32(kBuildingBlockSize);
    block.Write(out);
    out.WriteI32(info_index);
    out.WriteI32(garrison ? 1 : 0);
    if (garrison) garrison->Save(out);
    out.WriteI32(experience);
    return 1;
}

// Refused (0, the building unchanged) on a short record, a block length other than 68, an
// owner outside -1..15, an army flag other than 0 or 1, or a damaged army record.
int Building::Load(RecordReader& in) {
    Game* game = GetGame();
    // The version decides which trailing fields to expect: the garrison from 59, the experience
    // from 90. A version 70 record therefore has a garrison flag but no experience, which stays 0.
    // Without a game version the record is taken to be in the format written now.
    const int32_t version = game && game->Version > 0 ? game->Version : kBuildingWrittenVersion;
    // The fields after the base are read into locals, so that a refused record leaves the
    // building's own fields as they were (the sprite list discards a refused object).
    int32_t length = 0, index = -1, xp = 0;
    BuildingBlock b;
    std::unique_ptr<Army> army;
    if (!LoadBase(in) || !in.ReadI32(&length) || length != kBuildingBlockSize || !b.Read(in) || b.owner < -1 ||
        b.owner > 15 || !in.ReadI32(&index))
        return 0;
    if (version >= 59) {
        int32_t present = 0;
        if (!in.ReadI32(&present) || (present != 0 && present != 1)) return 0;
        if (present) {
            army = std::make_unique<Army>();
            // The army is given the game before its record is read. Until the final move it
            // belongs to the local pointer, so any early return frees it.
            army->Adopt(game);
            if (!army->LoadRecord(in, version)) return 0;
        }
    }
    if (version >= 90 && !in.ReadI32(&xp)) return 0;
    block = b;
    info_index = index;
    garrison = std::move(army);
    experience = xp;
    return 1;
}

int Building::UpdateGraphics() {
    // This is a range test on the enum, so the types from stables to shipyard must stay adjacent;
    // they keep the picture they have.
    if (block.type >= kBuildingStables && block.type <= kBuildingShipyard) return 1;
    BuildingRules* rules = Rules();
    BuildingInfo* info = rules ? rules->infos.FindRecord(block.faith, block.type, block.level) : nullptr;
    if (!info) return 1;
    Game* game = GetGame();
    Interpreter* in = game ? ScriptsOf(*game) : nullptr;
    if (in) {
        const int32_t kel = BuildingInfoList::GetKel(*info, *game, *in, game->GraphicsSet);
        // A negative result means no picture was found, and the current one stays. The action is
        // set afterwards so that it applies to the new picture.
        if (kel >= 0) SetKel(kel);
    }
    SetAction(block.action);
    UpdateScreenPosition();
    return 1;
}

void Building::RefreshKel(const Kel* kel) {
    Sprite::RefreshKel(kel);
    if (garrison) garrison->RefreshKel(kel);
}

// A watch tower above level 0 uses its own table, whatever its garrison sees: level 2 reads entry
// 2, level 6 reads entry 3. Other buildings see as far as the better of their own radius and the
// garrison's. With no garrison, only the three types named below see at all.
int32_t Building::GetSightRadius() {
    BuildingRules* rules = Rules();
    const BuildingInfo* info = rules ? rules->infos.FindRecord(block.faith, block.type, block.level) : nullptr;
    if (block.type == kBuildingWatchTower && block.level > 0 && rules) {
        // The table has four levels; a tower above them sees as far as the last.
        const int32_t level = block.level < 4 ? block.level : 3;
        return rules->watch_tower_radius[static_cast<size_t>(level)];
    }
    const int32_t own = info ? info->sight_radius : 0;
    if (!garrison) {
        const bool trains = block.type == kBuildingWizardsTower || block.type == kBuildingBarracks ||
                            block.type == kBuildingThievesGuild;
        return trains ? own : 0;
    }
    const int32_t army = garrison->GetSightRadius();
    return info ? std::max(own, army) : army;
}

int Building::GetResourceDelta(std::array<int32_t, 5>* delta) {
    delta->fill(0);
    BuildingRules* rules = Rules();
    World* world = GetWorld();
    Interpreter* in = world ? ScriptsOf(world->app()) : nullptr;
    if (!rules || !rules->delta_proc.is_proc() || !in) return 0;
    in->PushInt(id);
    in->Execute(rules->delta_proc);
    ResourceDelta d{};
    // The procedure leaves five numbers with the last on top, so they are popped from index 4 down
    // to 0. They go into a local first, so a bad value leaves the caller's array all zero.
    for (size_t i = d.size(); i-- > 0;)
        if (!PopFixed(*in, &d[i])) return 0;
    *delta = d;
    std::array<int32_t, 5> army{};
    // The garrison's own changes are added on top of the building's, with wrapping addition so
    // that an overflow is defined.
    if (garrison && garrison->GetResourceDelta(&army))
        for (size_t i = 0; i < army.size(); ++i) (*delta)[i] = WrapAdd((*delta)[i], army[i]);
    return 1;
}

int Building::EndTurn() { return garrison ? garrison->EndTurn() : 1; }

void Building::BeginTurn() {
    Game* game = GetGame();
    if (!game) return;
    // Set before any script runs, so that the procedures can find the building whose turn it is.
    // The destructor clears it if the building goes away.
    game->CurrentBuilding = this;
    Interpreter* in = ScriptsOf(*game);
    if (BuildingInfo* info = GetInfo()) {
        if (in) in->Execute(info->begin_turn_proc);
    } else {
        platform::DebugOutput("bi=NULL in Building::BeginTurn\r\n");
    }
    UpdateExperience();
    // The procedure may have destroyed this building; it is freed only at the next fixed
    // point, so what follows still reads a whole record.
    const int32_t owner = GetOwner();
    if (owner >= 0 && owner < kPlayerCount) {
        ResourceDelta d{};
        if (GetResourceDelta(&d)) game->Players[static_cast<size_t>(owner)].AddResources(d.data());
    }
    if (!garrison) return;
    if (const ArmyKind* armies = ArmiesOf(game)) armies->BeginTurn(*garrison);
    BuildingRules* rules = Rules();
    if (block.type != kBuildingLibrary || block.research_line < 0 || !rules || rules->research_delta_proc.is_null() ||
        !in)
        return;
    // Research grows only in a library with a line chosen, where a negative line means none. The
    // procedure takes the building's id and leaves the amount to add; if that is not a number,
    // research stays as it was.
    in->PushInt(id);
    in->Execute(rules->research_delta_proc);
    int32_t added = 0;
    if (PopWhole(*in, &added)) block.research = WrapAdd(block.research, added);
}

int32_t Building::GetBarterValue() {
    BuildingRules* rules = Rules();
    World* world = GetWorld();
    Interpreter* in = world ? ScriptsOf(world->app()) : nullptr;
    // The value is 1 when no interpreter can be reached or when the result is not a number.
    if (!in) return 1;
    in->PushInt(id);
    if (rules) in->Execute(rules->barter_proc);
    int32_t value = 0;
    return PopWhole(*in, &value) ? value : 1;
}

// ---- data ids ----

namespace {

enum class BuildingFieldKind { kInt32, kInt16, kFixed };

struct BuildingField {
    BuildingFieldKind kind;
    void* (*at)(Building& b);
};

// Each member pointer makes its own plain function, which fits the function pointer in the table
// without a hand-written accessor per field.
template <auto Member>
void* BlockField(Building& b) {
    return &(b.block.*Member);
}

// The position in this table is the data id that scripts use, so entries must not be reordered. It
// differs from the record's order: food comes before gold here, after it in Write. The kind must
// match the field's real width, because the getter and setter cast the untyped pointer by it; a
// 16-bit field marked as 32-bit would spill into its neighbour.
const BuildingField kBuildingFields[kBuildingDataIdCount] = {
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::type>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::level>},
    {BuildingFieldKind::kInt16, BlockField<&BuildingBlock::race>},
    {BuildingFieldKind::kInt16, BlockField<&BuildingBlock::faith>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::parent>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::capitol1>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::capitol2>},
    {BuildingFieldKind::kInt32, [](Building& b) -> void* { return &b.location; }},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::owner>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::research_line>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::research>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::initiates>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::food>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::gold>},
    {BuildingFieldKind::kInt32, BlockField<&BuildingBlock::crystals>},
    {BuildingFieldKind::kFixed, [](Building& b) -> void* { return &b.experience; }},
};

const BuildingField* FieldOf(Interpreter& in, Building& b, int32_t data_id) {
    // A building that cannot reach a game itself falls back on the interpreter's game to find the
    // rules.
    BuildingRules* rules = BuildingRulesOf(b.GetGame() ? b.GetGame() : GameOf(in));
    if (!rules || !rules->data_ids_valid || data_id < 0 || data_id >= kBuildingDataIdCount) {
        in.RaiseError("invalid data_id");
        return nullptr;
    }
    return &kBuildingFields[data_id];
}

}  // namespace

bool GetBuildingData(Interpreter& in, Building& b, int32_t data_id) {
    const BuildingField* f = FieldOf(in, b, data_id);
    if (!f) return false;
    void* p = f->at(b);
    switch (f->kind) {
        case BuildingFieldKind::kInt32: in.PushInt(*static_cast<int32_t*>(p)); break;
        case BuildingFieldKind::kInt16: in.PushInt(*static_cast<int16_t*>(p)); break;
        case BuildingFieldKind::kFixed: in.Push(MakeFixed(*static_cast<int32_t*>(p))); break;
    }
    return true;
}

bool SetBuildingData(Interpreter& in, Building& b, int32_t data_id) {
    // The value is popped before the id is checked, so the stack is the same depth whether or not
    // the id is valid.
    const ScriptObject o = in.Pop();
    const BuildingField* f = FieldOf(in, b, data_id);
    if (f) {
        int32_t i = 0, fixed = 0;
        // One number is converted both ways and the field's kind picks the form: 1.5 stores 1 in a
        // whole field and 384 in experience. A 16-bit field keeps the low 16 bits, so 40000
        // becomes -25536.
        if (!CoerceNumber(o, &i, &fixed, nullptr)) {
            in.RaiseCode(kErrInvalidType);
        } else {
            void* p = f->at(b);
            switch (f->kind) {
                case BuildingFieldKind::kInt32: *static_cast<int32_t*>(p) = i; break;
                case BuildingFieldKind::kInt16: *static_cast<int16_t*>(p) = static_cast<int16_t>(i); break;
                case BuildingFieldKind::kFixed: *static_cast<int32_t*>(p) = fixed; break;
            }
        }
    }
    if (data_id == kBuildingDataOwner) {
        // Research belongs to the owner who chose it, so a change of owner drops the line and the
        // progress; BeginTurn then adds nothing until a new line is set.
        b.block.research_line = -1;
        b.block.research = 0;
    }
    return f != nullptr;
}

}  // namespace qorse
