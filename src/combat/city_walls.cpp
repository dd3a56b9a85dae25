// The walls and the gate of a besieged city: the record, the marking of wall, walk, ladder
// and gate cells, and the gate army that opens, closes and breaks.

#include "combat/city_walls.h"

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "armies/army.h"
#include "combat/close_combat.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kAirOnly = kMoveAir;
constexpr uint32_t kLandAndAir = kMoveLand | kMoveAir;
constexpr uint32_t kAllMovement = kMoveClasses;
// Open passes this as the third value to the generic rule procedure. It is independent of
// kRuleGeneric, the index into RuleProcTable, although both are 11.
constexpr int32_t kGenericOpenCityGate = 11;
constexpr int kRuleGeneric = 11;

// The movement classes of the cell become exactly `classes`.
void SetMovement(Map& map, int32_t location, uint32_t classes) {
    // Just the movement bits are replaced; the wall, walk and area marks kept in the same word
    // survive.
    LocationFlags& f = map.Flags(location);
    f = (static_cast<uint32_t>(f) & ~kMoveClasses) | classes;
}

// The cell (column, row) when it lies on the map; -1 otherwise (no wrap-around).
int32_t CellAt(const Map& map, int32_t column, int32_t row) {
    // Testing column and row before combining them keeps an offset at the map's edge from landing
    // in the neighbouring row.
    if (column < 0 || row < 0 || column >= map.Width() || row >= map.Height()) return -1;
    return column + map.Width() * row;
}

// Directions of the gate's wall: north and south run along a row.
bool AlongRow(int32_t facing) { return facing == 0 || facing == 4; }

// A terrain sprite of the piece type on the cell, unless one stands there already.
void AddWallPiece(Map& map, int32_t column, int32_t row, int32_t type) {
    // A negative type means that there is nothing to draw; the callers still mark their cells.
    if (type < 0) return;
    if (!AddTree(map, column, row, type)) return;
    // Sprites are re-sorted after the new piece is in. The plain depth order is used when the
    // siege sort returns 0.
    if (map.sprites.SortForSiege() == 0) map.sprites.SortByDepth();
}

// Offsets from the piece's own cell: two neighbours that belong to the wall and up to three cells
// that become walk. Just the first walk_count walks are meaningful.
struct WallMarks {
    CellOffset walls[2];
    CellOffset walks[3];
    int walk_count;
};

// A straight piece has its walk along the whole of one side: direction 0 puts walls at (-1,0) and
// (1,0) and the walk in the row below, at dy 1. A corner has a single walk cell in its inner
// angle. Any other direction, including the unset 255, yields a count of 0, which PlaceCityWall
// takes as a sign to mark no neighbours.
WallMarks MarksOf(int32_t d) {
    switch (d) {
    case 0: return {{{-1, 0}, {1, 0}}, {{-1, 1}, {0, 1}, {1, 1}}, 3};
    case 4: return {{{-1, 0}, {1, 0}}, {{-1, -1}, {0, -1}, {1, -1}}, 3};
    case 2: return {{{0, -1}, {0, 1}}, {{-1, -1}, {-1, 0}, {-1, 1}}, 3};
    case 6: return {{{0, -1}, {0, 1}}, {{1, -1}, {1, 0}, {1, 1}}, 3};
    case 1: return {{{-1, 0}, {0, 1}}, {{-1, 1}}, 1};
    case 3: return {{{0, -1}, {-1, 0}}, {{-1, -1}}, 1};
    case 5: return {{{1, 0}, {0, -1}}, {{1, -1}}, 1};
    case 7: return {{{1, 0}, {0, 1}}, {{1, 1}}, 1};
    default: return {{}, {}, 0};
    }
}

// Whatever is not one of the four straight directions counts as a corner, the unset value 255
// included.
uint32_t WallBitOf(int32_t d) {
    if (d == 0 || d == 4) return kLocCityWallHor;
    if (d == 2 || d == 6) return kLocCityWallVer;
    return kLocCityWallCorner;
}

// The gate line (the gate cell and its two neighbours along the wall) and the passage cells
// at offsets -reach..reach behind it.
struct GateCells {
    std::array<CellOffset, 3> line;
    std::array<CellOffset, 5> passage;
    int passage_count;
};

// The reach must not exceed 2, since the passage array holds five cells. For facing 2 and reach 1
// the line is (0,-1), (0,0), (0,1) and the passage (-1,-1), (-1,0), (-1,1).
GateCells GateCellsOf(int32_t facing, int32_t reach) {
    GateCells g{};
    const bool row = AlongRow(facing);
    g.line = row ? std::array<CellOffset, 3>{{{-1, 0}, {0, 0}, {1, 0}}}
                 : std::array<CellOffset, 3>{{{0, -1}, {0, 0}, {0, 1}}};
    // The side behind the gate follows the facing: the next row for 0, the previous row for 4, the
    // previous column for 2, and the next column for the rest.
    const int32_t behind = facing == 0 ? 1 : facing == 4 ? -1 : facing == 2 ? -1 : 1;
    g.passage_count = 0;
    for (int32_t k = -reach; k <= reach; ++k)
        g.passage[static_cast<size_t>(g.passage_count++)] = row ? CellOffset{k, behind} : CellOffset{behind, k};
    return g;
}

}  // namespace

CityWalls::CityWalls() { collected.fill(-1); }

void CityWalls::Reset() {
    // 255 stands for no direction. The piece types and the gate's part sprites are kept, and the
    // cleared corner is passed on to the map at the end.
    directions = {255, 255, 255};
    gate_facing = 255;
    gate_hit_points = -1;
    gate_column = -1;
    gate_row = -1;
    gate_army = -1;
    gate_owner = -1;
    city_faith = -1;
    wall_level = -1;
    ShareCorner();
}

void CityWalls::SetGateHitPoints(int32_t hit_points) {
    gate_hit_points = hit_points;
    // Reads wall_level, so the level has to be set before the hit points: at any level but 2 there
    // is no gate. Positive hit points leave the state as it is, and PlaceGate later makes it
    // closed.
    if (wall_level != 2 || hit_points < 0)
        gate_state = kNoGate;
    else if (hit_points == 0)
        gate_state = kGateDestroyed;
}

void CityWalls::SetGatePartSprite(int32_t part, int32_t sprite_id) {
    if (part >= 0 && part < 3) gate_part_sprites[static_cast<size_t>(part)] = sprite_id;
}

int32_t CityWalls::GetWallPieceType(int32_t kind) const {
    // Kinds 0 to 2 are the wall pieces that PlaceCityWall accepts; the ladders use the same table.
    return kind >= 0 && kind < 5 ? piece_types[static_cast<size_t>(kind)] : -1;
}

int32_t CityWalls::GetGatePartType(int32_t part) const {
    return part >= 0 && part < 3 ? gate_part_types[static_cast<size_t>(part)] : -1;
}

void CityWalls::SetWallDirections(int32_t front, int32_t side, int32_t corner) {
    // Directions are stored as bytes, so -1 becomes 255, the unset value.
    directions = {static_cast<uint8_t>(front), static_cast<uint8_t>(side), static_cast<uint8_t>(corner)};
    ShareCorner();
}

void CityWalls::ShareCorner() const {
    // The sprite sorter keeps its own copy of the corner direction, so whoever changes
    // directions[2] must call this afterwards. Without a map it does nothing.
    if (map) map->sprites.siege_layering.corner_direction = directions[2];
}

void CityWalls::ShareLayering(bool on) {
    if (!map) return;
    SiegeLayering& layering = map->sprites.siege_layering;
    // The flag values are written whether layering is switched on or off, so the sorter can
    // recognise the gate army and the gate parts as soon as it is on.
    layering.on = on;
    layering.gate_army_flags = kArmyCityGate;
    layering.gate_part_flags = kFollowerGatePart;
    ShareCorner();
}

int32_t CityWalls::GetWallDirection(int32_t which, int32_t rotation_index) const {
    // Any selector other than 1 or 2 reads the front direction.
    const int32_t d = directions[which == 1 || which == 2 ? static_cast<size_t>(which) : 0];
    // Remainders with the sign of the dividend, as the scripts have always read them.
    return ((d + rotation_index) % 8 + 1) % 8;
}

void CityWalls::SetGateInfo(int32_t column, int32_t row, int32_t facing, int32_t army, int32_t owner) {
    gate_column = column;
    gate_row = row;
    gate_facing = static_cast<uint8_t>(facing);
    gate_army = army;
    gate_owner = owner;
}

CellOffset CityWalls::GetGatePartOffset(int32_t part, int32_t facing) {
    // Parts 1 and 2 stand two cells to either side of the gate and one cell behind it. The pair
    // turns with the facing: part 1 is at (-2,1) for facing 0 and at (2,-1) for facing 4. Part 0
    // is the gate itself and has no offset, nor has any part at a diagonal facing.
    if (part != 1 && part != 2) return {};
    switch (facing) {
    case 0: return part == 1 ? CellOffset{-2, 1} : CellOffset{2, 1};
    case 2: return part == 1 ? CellOffset{-1, -2} : CellOffset{-1, 2};
    case 4: return part == 1 ? CellOffset{2, -1} : CellOffset{-2, -1};
    case 6: return part == 1 ? CellOffset{1, 2} : CellOffset{1, -2};
    default: return {};
    }
}

CellOffset CityWalls::GetGatePartDrawOffset(int32_t part, int32_t facing) {
    // Follows the same turning as GetGatePartOffset, but one step along the wall and none behind
    // it.
    if (part != 1 && part != 2) return {};
    switch (facing) {
    case 0: return part == 1 ? CellOffset{-1, 0} : CellOffset{1, 0};
    case 2: return part == 1 ? CellOffset{0, -1} : CellOffset{0, 1};
    case 4: return part == 1 ? CellOffset{1, 0} : CellOffset{-1, 0};
    case 6: return part == 1 ? CellOffset{0, 1} : CellOffset{0, -1};
    default: return {};
    }
}

// ---------------------------------------------------------------- building the walls

void CityWalls::PlaceCityWall(Map& map, int32_t column, int32_t row, int32_t kind) {
    const int32_t location = CellAt(map, column, row);
    if (location < 0 || kind < 0 || kind > 2) return;
    AddWallPiece(map, column, row, piece_types[static_cast<size_t>(kind)]);
    const int32_t d = directions[static_cast<size_t>(kind)];
    const uint32_t wall_bit = WallBitOf(d);
    auto wall = [&](int32_t l) {
        LocationFlags& f = map.Flags(l);
        // The wall bit is added to whatever marks earlier pieces left, while the movement classes
        // are overwritten. Where two pieces touch the same cell, the one placed last therefore
        // decides who may enter it.
        f = (static_cast<uint32_t>(f) | wall_bit) & ~kLocCityArea;
        SetMovement(map, l, kAirOnly);
    };
    wall(location);
    const WallMarks marks = MarksOf(d);
    // The count is tested because an unknown direction leaves both offsets at (0,0), which would
    // just mark the piece's own cell again.
    for (const CellOffset& o : marks.walls)
        if (const int32_t l = CellAt(map, column + o.dx, row + o.dy); l >= 0 && marks.walk_count > 0) wall(l);
    for (int i = 0; i < marks.walk_count; ++i) {
        const int32_t l = CellAt(map, column + marks.walks[i].dx, row + marks.walks[i].dy);
        if (l < 0) continue;
        LocationFlags& f = map.Flags(l);
        // Walk cells stop being city area but stay open to land movement, which is what lets
        // defenders stand behind the wall.
        f = (static_cast<uint32_t>(f) | kLocWallWalk) & ~kLocCityArea;
        SetMovement(map, l, kLandAndAir);
    }
    // Movement classes have changed, so paths worked out earlier may lead through cells that are
    // now closed.
    map.InvalidatePaths();
}

void CityWalls::PlaceLadder(Map& map, int32_t column, int32_t row, int32_t kind) {
    const int32_t location = CellAt(map, column, row);
    if (location < 0 || (kind != kFrontLadder && kind != kSideLadder)) return;
    AddWallPiece(map, column, row, piece_types[static_cast<size_t>(kind)]);
    // A ladder cell remains city area, unlike wall and walk cells. Since it also admits land
    // movement, it has to be placed after a wall piece that covers the same cell, or that piece
    // would close it again.
    map.Flags(location) |= kLocWallLadder | kLocCityArea;
    SetMovement(map, location, kLandAndAir);
    map.InvalidatePaths();
}

void CityWalls::MakeCellAirOnly(Map& map, int32_t column, int32_t row) {
    const int32_t location = CellAt(map, column, row);
    if (location < 0) return;
    SetMovement(map, location, kAirOnly);
    map.InvalidatePaths();
}

void CityWalls::BlockCellRow(Map& map, int32_t first_column, int32_t last_column, int32_t row) {
    if (row < 0 || row >= map.Height()) return;
    // The range is clipped to the map, so columns -3..5 become 0..5. A range that is wholly
    // outside or reversed changes no cell.
    first_column = std::max(first_column, 0);
    last_column = std::min(last_column, map.Width() - 1);
    for (int32_t x = first_column; x <= last_column; ++x) SetMovement(map, x + map.Width() * row, kAirOnly);
    map.InvalidatePaths();
}

void CityWalls::BlockCellColumn(Map& map, int32_t column, int32_t first_row, int32_t last_row) {
    if (column < 0 || column >= map.Width()) return;
    // Clipped like the columns of BlockCellRow, here against the map's height.
    first_row = std::max(first_row, 0);
    last_row = std::min(last_row, map.Height() - 1);
    for (int32_t y = first_row; y <= last_row; ++y) SetMovement(map, column + map.Width() * y, kAirOnly);
    map.InvalidatePaths();
}

void CityWalls::CloseGateCells(Map& map) const {
    // Closing covers the three line cells and five passage cells behind them. Gate column, row and
    // facing must be recorded before this is called.
    const GateCells g = GateCellsOf(gate_facing, 2);
    for (const CellOffset& o : g.line)
        if (const int32_t l = CellAt(map, gate_column + o.dx, gate_row + o.dy); l >= 0) SetMovement(map, l, kAirOnly);
    for (int i = 0; i < g.passage_count; ++i)
        if (const int32_t l = CellAt(map, gate_column + g.passage[i].dx, gate_row + g.passage[i].dy); l >= 0)
            SetMovement(map, l, kAirOnly);
    map.InvalidatePaths();
}

void CityWalls::OpenGateCells(Map& map) const {
    // Opening reaches one cell less to each side than closing, so the two outermost passage cells
    // remain open to air movement alone.
    const GateCells g = GateCellsOf(gate_facing, 1);
    for (const CellOffset& o : g.line)
        if (const int32_t l = CellAt(map, gate_column + o.dx, gate_row + o.dy); l >= 0)
            SetMovement(map, l, kAllMovement);
    for (int i = 0; i < g.passage_count; ++i)
        if (const int32_t l = CellAt(map, gate_column + g.passage[i].dx, gate_row + g.passage[i].dy); l >= 0)
            SetMovement(map, l, kAllMovement);
    map.InvalidatePaths();
}

void CityWalls::SetGateCellFlags(Map& map, bool open) const {
    // Reach 0 because just the line is used here; the cells beside it are chosen per facing below.
    const GateCells g = GateCellsOf(gate_facing, 0);
    const bool row = AlongRow(gate_facing);
    auto at = [&](CellOffset o) { return CellAt(map, gate_column + o.dx, gate_row + o.dy); };
    for (const CellOffset& o : g.line) {
        const int32_t l = at(o);
        if (l < 0) continue;
        LocationFlags& f = map.Flags(l);
        // Opening removes the two straight wall bits and keeps the other marks, whereas closing
        // wipes all the city flags before setting the wall bit that fits the direction.
        const uint32_t cleared = open ? (kLocCityWallVer | kLocCityWallHor) : kLocCityFlags;
        f = (static_cast<uint32_t>(f) & ~cleared) | (open ? kLocCityArea : row ? kLocCityWallHor : kLocCityWallVer);
    }
    // The cells beside the line that say on which side of the wall a figure there stands.
    std::array<CellOffset, 2> side{};
    int count = 0;
    uint32_t bit = 0;
    switch (gate_facing) {
    case 0:
        side = {{{1, 1}, {1, 0}}};
        // With the gate closed just the first cell is marked, as city area. With it open both
        // cells are marked as outside, and the second of them lies on the gate line.
        count = open ? 2 : 1;
        bit = open ? kLocOutsideCityHor : kLocCityArea;
        break;
    case 4:
        side = {{{-1, -1}, {-1, 0}}};
        count = open ? 2 : 1;
        bit = open ? kLocOutsideCityHor : kLocCityArea;
        break;
    case 2:
        side = {{{-1, -1}, {0, -1}}};
        count = open ? 2 : 1;
        bit = open ? kLocOutsideCityVer : kLocCityArea;
        break;
    case 6:
        side = {{{1, 1}, {0, 1}}};
        count = open ? 2 : 1;
        bit = open ? kLocOutsideCityVer : kLocCityArea;
        break;
    // Diagonal or unset facings have no side cells; the marks of the line have already been
    // written by then.
    default: return;
    }
    for (int i = 0; i < count; ++i) {
        const int32_t l = at(side[static_cast<size_t>(i)]);
        if (l < 0) continue;
        LocationFlags& f = map.Flags(l);
        // A cell of the gate line (the open gate's end beside the band) keeps the line's
        // marks and adds the band's.
        const CellOffset o = side[static_cast<size_t>(i)];
        // For an open gate facing 0, the cell (1,1) is off the line and has its city flags
        // replaced, while (1,0) is on it and keeps the city area mark set above next to the
        // outside bit.
        const bool on_line = row ? o.dy == 0 : o.dx == 0;
        if (on_line)
            f |= bit;
        else
            f = (static_cast<uint32_t>(f) & ~kLocCityFlags) | bit;
    }
}

int CityWalls::PlaceGate(World& world, Map& map, int32_t column, int32_t row, int32_t facing) {
    const int32_t location = CellAt(map, column, row);
    // SetGateHitPoints has to come first: a negative value means that the city has no gate to
    // place.
    if (location < 0 || gate_hit_points < 0) return 0;
    Army* defender = world.FindArmy(kDefenderArmyId, kFindFixedArmy);
    const int32_t owner = defender ? defender->owner : -1;
    // Held by the unique_ptr until the map has accepted the sprite, so each early return frees the
    // army.
    auto army = std::make_unique<Army>(owner);
    army->Adopt(&world.game());
    const UnitTypeTable* types = army->Types();
    const int32_t type = gate_part_types[0];
    if (!types || !types->Get(type)) return 0;
    Unit unit;
    unit.unique_id = world.state().WorldUnitSerial;
    // Added as unsigned so that the serial wraps around instead of overflowing. The number stays
    // used up even if a later step fails.
    world.state().WorldUnitSerial = static_cast<int32_t>(static_cast<uint32_t>(world.state().WorldUnitSerial) + 1u);
    if (!unit.InitFromType(army->MakeUnitContext(kArmyWrittenVersion), type, kUnitRatingStale)) {
        // A unit that has not reached an army must be destroyed by hand on each failure path.
        unit.Destroy();
        return 0;
    }
    // These values have to follow InitFromType, which fills the unit from its type. With no
    // movement points the gate cannot walk.
    unit.hit_points = gate_hit_points;
    unit.movement_points = 0;
    unit.experience = 0;
    if (army->AddUnit(unit) < 0) {
        unit.Destroy();
        return 0;
    }
    army->facing = facing;
    army->flags |= kArmyCityGate;
    army->destination = location;
    const int32_t id = map.AddSprite(army.get(), location);
    if (id < 0) {
        platform::DebugOutput("AddSprite failed (army)\r\n");
        return 0;
    }
    // The map holds the army from here on, so ownership is given up without freeing it.
    Army* gate = army.release();
    // Must come before the two cell calls below, which read the gate's column, row and facing from
    // these fields.
    SetGateInfo(column, row, facing, id, owner);
    gate_part_sprites[0] = id;
    gate->StartAction(kGateActionClosed);
    gate_state = kGateClosed;
    gate->UpdateGraphics();
    CloseGateCells(map);
    SetGateCellFlags(map, false);
    return 1;
}

// ---------------------------------------------------------------- the gate

Army* CityWalls::GateArmy(World& world) const {
    Army* a = world.FindArmy(gate_army, kFindSpriteArmy);
    // The id is compared again, so an army that the lookup returns under a different id is not
    // taken for the gate.
    return a && a->id == gate_army ? a : nullptr;
}

bool CityWalls::CellsFree(World& world, std::initializer_list<CellOffset> cells) const {
    Map& m = world.map();
    for (const CellOffset& o : cells) {
        const int32_t l = CellAt(m, gate_column + o.dx, gate_row + o.dy);
        // Cells off the map do not block, so a gate at the map's edge can still be moved.
        if (l < 0) continue;
        // The gate's own army stands in these cells and is ignored. Any other army blocks, whoever
        // owns it.
        for (const Sprite* s = m.ChainHead(l); s; s = s->next)
            if (s->type == kSpriteArmy && s->id != gate_army) return false;
    }
    return true;
}

void CityWalls::Open(World& world, Army& gate) {
    gate.StartAction(kGateActionOpen);
    gate_state = kGateOpen;
    gate.UpdateGraphics();
    OpenGateCells(world.map());
    SetGateCellFlags(world.map(), true);
    App* app = world.app();
    // The rule procedure is optional and runs last, so a script already finds the state, the
    // movement classes and the marks of an open gate.
    if (app && !app->RuleProcTable[kRuleGeneric].is_null()) {
        bool ran = false;
        // AskHook reports here whether the hook ran; neither that nor its answer has any effect on
        // the gate.
        AskHook(*app, app->RuleProcTable[kRuleGeneric], {0, 0, kGenericOpenCityGate}, &ran);
    }
}

void CityWalls::Close(World& world, Army& gate) {
    // The counterpart of Open, in the same order but without asking a rule procedure.
    gate.StartAction(kGateActionClosed);
    gate_state = kGateClosed;
    gate.UpdateGraphics();
    CloseGateCells(world.map());
    SetGateCellFlags(world.map(), false);
}

int CityWalls::OpenGate(World& world) {
    Army* gate = GateArmy(world);
    // A missing or destroyed gate is refused along with one that is already open.
    if (!gate || gate_state != kGateClosed) return 0;
    const CellOffset far = AlongRow(gate_facing) ? CellOffset{1, 0} : CellOffset{1, 1};
    const CellOffset near = AlongRow(gate_facing) ? CellOffset{-1, 0} : CellOffset{0, -1};
    if (!CellsFree(world, {{0, 0}, near, far})) return 0;
    Open(world, *gate);
    return 1;
}

int CityWalls::CloseGate(World& world) {
    Army* gate = GateArmy(world);
    // Just an open gate can be closed. The cells are tested first because closing makes them
    // impassable to land movement, which would trap an army standing there.
    if (!gate || gate_state != kGateOpen) return 0;
    const CellOffset far = AlongRow(gate_facing) ? CellOffset{1, 0} : CellOffset{1, 1};
    const CellOffset near = AlongRow(gate_facing) ? CellOffset{-1, 0} : CellOffset{0, -1};
    if (!CellsFree(world, {{0, 0}, near, far})) return 0;
    Close(world, *gate);
    return 1;
}

bool CityWalls::PassageFree(World& world) const {
    const bool row = AlongRow(gate_facing);
    const CellOffset a = row ? CellOffset{-1, 0} : CellOffset{0, -1};
    const CellOffset b = row ? CellOffset{1, 0} : CellOffset{1, 1};
    if (!CellsFree(world, {{0, 0}, a, b})) return false;
    // Reach 2 matches CloseGateCells, so all the cells that closing would shut are known to be
    // empty.
    const GateCells g = GateCellsOf(gate_facing, 2);
    for (int i = 0; i < g.passage_count; ++i)
        if (!CellsFree(world, {g.passage[static_cast<size_t>(i)]})) return false;
    return true;
}

int CityWalls::ToggleGate(World& world) {
    Army* gate = GateArmy(world);
    // Stricter than OpenGate and CloseGate: the passage must be free in both directions, even when
    // the gate is about to open.
    if (!gate || (gate_state != kGateOpen && gate_state != kGateClosed) || !PassageFree(world)) return 0;
    if (gate_state == kGateOpen)
        Close(world, *gate);
    else
        Open(world, *gate);
    return 1;
}

void CityWalls::ClearGatePassage(Map& map) const {
    // Changes the cells and nothing else: the gate's state, its army's action and the rule
    // procedure are left alone, so the caller has to take care of the state.
    OpenGateCells(map);
    SetGateCellFlags(map, true);
}

}  // namespace qorse
