// A battle map made a siege map: the ground levelled, the city and the two bands outside it
// classified, the gate line marked, the defenders placed, and the draw layers that keep
// walls, wall walks and the figures on them in order as the view turns.

#include <cstdlib>

#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/unit_extension.h"
#include "armies/unit_type.h"
#include "armies/unit_type_graphics.h"
#include "combat/city_walls.h"
#include "combat/location_frame.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// The band of a cell outside the city by the corner's direction; 0 for no band.
uint32_t OutsideBand(int32_t corner, int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) {
    // The corner direction picks the rule, and the diagonal through that city corner splits the
    // cells beyond it, with ties going to the horizontal band. With corner 1, right 20 and top 10,
    // cell (23, 6) is 4 rows up and 3 columns out, so it is horizontal; (23, 8) is 2 up and 3 out,
    // so it is vertical.
    switch (corner) {
    case 1:
        if (x < right || (y <= top && std::abs(y - top) >= std::abs(x - right))) return kLocOutsideCityHor;
        return kLocOutsideCityVer;
    case 3:
        if (x < right || (y >= bottom && std::abs(y - bottom) >= std::abs(x - right))) return kLocOutsideCityHor;
        return kLocOutsideCityVer;
    case 5:
        if (y >= bottom && (x > left || std::abs(x - left) <= std::abs(y - bottom))) return kLocOutsideCityHor;
        return kLocOutsideCityVer;
    case 7:
        if (x > left || (y <= top && std::abs(y - top) >= std::abs(x - left))) return kLocOutsideCityHor;
        return kLocOutsideCityVer;
    default: return 0;
    }
}

// The cell's own elevation is left out. Neighbours off the map are skipped and not counted, so a
// map corner averages three values.
float AverageNeighbourElevation(const Map& map, int32_t column, int32_t row) {
    float sum = 0.0f;
    int n = 0;
    for (int d = 0; d < 8; ++d) {
        const int32_t x = column + kDirectionDx[d], y = row + kDirectionDy[d];
        if (x < 0 || y < 0 || x >= map.Width() || y >= map.Height()) continue;
        sum += map.ElevationAt(x, y);
        ++n;
    }
    return n ? sum / static_cast<float>(n) : 0.0f;
}

// Callers must pass a column and row on the map. Only the flat index is checked, so a column equal
// to the width would write to the first cell of the next row.
void SetElevationAt(Map& map, int32_t column, int32_t row, float elevation) {
    std::span<MapCell> cells = map.Cells();
    const size_t i = static_cast<size_t>(column) + static_cast<size_t>(map.Width()) * static_cast<size_t>(row);
    if (i < cells.size()) cells[i].elevation = elevation;
}

// Looks at every unit, not only the lead one; empty slots and units without an extension are
// passed over.
bool HasThiefChampion(const Army& army) {
    for (int32_t u = 0; u < army.unit_count; ++u) {
        const Unit* unit = army.UnitAt(u);
        if (unit && unit->extension && unit->extension->kind == kExtensionThief) return true;
    }
    return false;
}

}  // namespace

// The city rectangle includes its right and bottom edges and may reach past the map.
// PlaceDefenders relies on the wall directions and gate cell recorded here, so this must run
// first.
void CityWalls::PrepareBattleMap(Map& map, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t gate_column_, int32_t gate_row_, int32_t front, int32_t side,
                                 int32_t corner) {
    const int32_t w = map.Width(), h = map.Height();
    if (w <= 0 || h <= 0) return;
    // The mean has to be complete before the next pass, which overwrites the elevations it is
    // taken from.
    double sum = 0.0;
    int64_t n = 0;
    for (int32_t y = std::max(top, 0); y <= std::min(bottom, h - 1); ++y)
        for (int32_t x = std::max(left, 0); x <= std::min(right, w - 1); ++x) {
            sum += map.ElevationAt(x, y);
            ++n;
        }
    // A rectangle wholly off the map has no cells to average and gives ground level 0.
    const float mean = n ? static_cast<float>(sum / static_cast<double>(n)) : 0.0f;
    {
        auto edit = map.LockForEdit();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                SetElevationAt(map, x, y, mean);
                LocationFlags& f = map.Flags(x + w * y);
                // Old city flags are dropped first so that preparing a map again leaves no stale
                // area or band; the cell's other flags survive.
                uint32_t bits = static_cast<uint32_t>(f) & ~kLocCityFlags;
                if (x >= left && x <= right && y >= top && y <= bottom)
                    bits |= kLocCityArea;
                else
                    bits |= OutsideBand(corner, x, y, left, top, right, bottom);
                f = bits;
            }
        const int32_t edge_column = left > 0 && left < w - 1 ? left - 1 : right + 1;
        const int32_t edge_row = top > 0 && top < h - 1 ? top - 1 : bottom + 1;
        if (edge_column >= 0 && edge_column < w)
            for (int32_t y = std::max(top, 0); y <= std::min(bottom, h - 1); ++y)
                SetElevationAt(map, edge_column, y, AverageNeighbourElevation(map, edge_column, y));
        if (edge_row >= 0 && edge_row < h)
            for (int32_t x = std::max(left, 0); x <= std::min(right, w - 1); ++x)
                SetElevationAt(map, x, edge_row, AverageNeighbourElevation(map, x, edge_row));
    }
    // The gate is three cells centred on the gate cell, marked after the pass above because that
    // pass clears city flags. With the gate at (30, 20), front 0 or 4 marks columns 29 to 31 of
    // row 20; any other front marks rows 19 to 21 of column 30.
    if (wall_level > 1) {
        const bool along_row = front == 0 || front == 4;
        for (int32_t k = -1; k <= 1; ++k) {
            const int32_t x = along_row ? gate_column_ + k : gate_column_;
            const int32_t y = along_row ? gate_row_ : gate_row_ + k;
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            LocationFlags& f = map.Flags(x + w * y);
            f = (static_cast<uint32_t>(f) & ~kLocCityFlags) | kLocCityGate |
                (along_row ? kLocCityWallHor : kLocCityWallVer);
        }
    }
    SetWallDirections(front, side, corner);
    SetGateInfo(gate_column_, gate_row_, front, -1, -1);
    // Comes after all the edits, since paths found on the earlier ground and flags no longer hold.
    map.InvalidatePaths();
}

// The first two suitable missile armies, in sprite-id order, take the cells flanking the gate; the
// defender's other armies form a line around the reference cell.
void CityWalls::PlaceDefenders(World& world, Map& map) {
    if (wall_level <= 0) return;
    const int32_t gx = gate_column, gy = gate_row;
    CellOffset guards[2];
    CellOffset reference;
    // With the gate at (30, 20) and direction 0, the guards go to (27, 21) and (33, 21) and the
    // line is built from (30, 25).
    switch (directions[0]) {
    case 0: guards[0] = {gx - 3, gy + 1}, guards[1] = {gx + 3, gy + 1}, reference = {gx, gy + 5}; break;
    case 2: guards[0] = {gx - 1, gy - 3}, guards[1] = {gx - 1, gy + 3}, reference = {gx - 5, gy}; break;
    case 4: guards[0] = {gx - 3, gy - 1}, guards[1] = {gx + 3, gy - 1}, reference = {gx, gy - 5}; break;
    case 6: guards[0] = {gx + 1, gy - 3}, guards[1] = {gx + 1, gy + 3}, reference = {gx + 5, gy}; break;
    default: return;  // the walls were not prepared: there is no front to stand behind
    }
    Army* defender = world.FindArmy(kDefenderArmyId, kFindFixedArmy);
    if (!defender) return;
    const int32_t owner = defender->owner;
    int placed_guards = 0;
    int32_t slot = 0;
    // CellOffset holds absolute columns and rows here, not offsets. A cell off the map becomes -1,
    // which leaves the army where it stands.
    auto cell = [&](CellOffset c) {
        return c.dx >= 0 && c.dy >= 0 && c.dx < map.Width() && c.dy < map.Height() ? c.dx + map.Width() * c.dy : -1;
    };
    // Read once, so an id above this limit ends the walk even if sprites are added meanwhile.
    const int32_t last = map.sprites.HighestId();
    for (int32_t id = map.sprites.NextIdOfType(-1, kSpriteArmy); id >= 0 && id <= last;
         id = map.sprites.NextIdOfType(id, kSpriteArmy)) {
        Sprite* s = map.sprites.GetSprite(id);
        if (!s || s->type != kSpriteArmy) continue;
        Army& army = static_cast<Army&>(*s);
        // The gate's own army is skipped so that it keeps its place.
        if (army.owner != owner || army.id == gate_army) continue;
        // A missile army with a thief champion does not count as a guard and joins the line
        // instead.
        if (placed_guards < 2 && army.IsLeadUnitMissile() && !HasThiefChampion(army)) {
            // The guard place is used up even when its cell is off the map; the next missile army
            // gets the other one.
            const int32_t to = cell(guards[placed_guards++]);
            if (to >= 0) map.MoveSprite(&army, army.location, to);
            continue;
        }
        int32_t x = reference.dx, y = reference.dy;
        // Slots are numbered from 0 over the line armies only, and one whose cell is off the map
        // still consumes its number.
        LocationFrame::AddLineSlotOffset(slot++, army.facing, &x, &y);
        const int32_t to = cell({x, y});
        if (to >= 0) map.MoveSprite(&army, army.location, to);
    }
}

int CityWalls::IsWallPiece(Map& m, int32_t sprite_id) const {
    Sprite* s = m.sprites.GetSprite(sprite_id);
    if (!s || s->type != kSpriteTree) return 0;
    const int32_t type = static_cast<Tree*>(s)->tree_type;
    // Negative entries are skipped, so a tree whose type is negative can never match one.
    for (int32_t t : piece_types)
        if (t >= 0 && t == type) return 1;
    return 0;
}

void CityWalls::RetargetClick(Map& m, int32_t* x, int32_t* y, int32_t sprite_id) const {
    Sprite* s = m.sprites.GetSprite(sprite_id);
    if (!s || !m.ValidLocation(s->location)) return;
    const int32_t c = s->location % m.Width(), r = s->location / m.Width();
    // The first unoccupied wall walk cell beside the sprite wins, in the order of the direction
    // tables.
    for (int d = 0; d < 8; ++d) {
        const int32_t nx = c + kDirectionDx[d], ny = r + kDirectionDy[d];
        if (nx < 0 || ny < 0 || nx >= m.Width() || ny >= m.Height()) continue;
        const int32_t l = nx + m.Width() * ny;
        if ((m.Flags(l) & kLocWallWalk) && !m.ArmyAt(l)) {
            *x = nx;
            *y = ny;
            return;
        }
    }
    if (m.SpriteIdAtScreen(*x, *y + walk_path_pixels) == sprite_id)
        *y += walk_path_pixels;
    else if (m.SpriteIdAtScreen(*x, *y + wall_path_pixels) == sprite_id)
        *y += wall_path_pixels;
}

// A breadth-first search in which `collected` is both queue and result. The start is counted
// without checking its flags or occupancy, and the return value says how many entries to read.
int32_t CityWalls::CollectFreeCellsInside(Map& m, int32_t start, int32_t wanted) {
    collected[0] = start;
    // This exit leaves the later entries from an earlier search in place, so callers must go by
    // the returned count.
    if (wanted <= 1) return 1;
    for (size_t i = 1; i < collected.size(); ++i) collected[i] = -1;
    // Keeps the writes below inside the array.
    wanted = std::min(wanted, kCollectedCells);
    int32_t count = 1;
    // `count` grows while the loop runs, and the search ends when no queued cell is left to
    // expand. With 4 wanted and five free wall walk cells around the start, the first three in
    // direction order are added and 4 is returned.
    for (int32_t e = 0; e < count; ++e) {
        const int32_t from = collected[static_cast<size_t>(e)];
        if (!m.ValidLocation(from)) continue;
        const int32_t c = from % m.Width(), r = from / m.Width();
        for (int d = 0; d < 8; ++d) {
            const int32_t nx = c + kDirectionDx[d], ny = r + kDirectionDy[d];
            if (nx < 0 || ny < 0 || nx >= m.Width() || ny >= m.Height()) continue;
            const int32_t l = nx + m.Width() * ny;
            // An occupied cell is neither collected nor expanded, so armies standing on a wall
            // walk can cut off the cells behind them.
            if (!(m.Flags(l) & kLocWallWalk) || m.ArmyAt(l)) continue;
            bool seen = false;
            for (int32_t k = 0; k <= e && !seen; ++k) seen = collected[static_cast<size_t>(k)] == l;
            if (seen) continue;
            collected[static_cast<size_t>(count++)] = l;
            if (count >= wanted) return count;
        }
    }
    return count;
}

int32_t CityWalls::GetCollectedCell(int32_t i) const {
    // -1 means an index out of range, and also a slot left unfilled by a search for more than one
    // cell.
    return i >= 0 && i < kCollectedCells ? collected[static_cast<size_t>(i)] : -1;
}

}  // namespace qorse
