#pragma once
// The walls of a besieged city: the one record of a city battle that says which terrain
// sprite types draw the wall pieces and ladders, which unit types make the gate, where the
// walls run and where the gate stands, and what state the gate is in. Scripts build the walls
// cell by cell on the battle map; the record marks the cells (walls are air only, the walk
// behind them is land and air, the city inside carries CITY_AREA) and owns the gate army, an
// army of one gate unit that opens, closes and is battered down. It also holds the siege's
// draw layers: walls, the walk on them and the figures there are drawn in an order that turns
// with the view, which the map's sprite list learns from the walls.
//
// The record is not saved: every city battle fills it anew from its start message, so every
// computer holds the same walls at the same tick.

#include <array>
#include <cstdint>

#include "world/siege_layering.h"

namespace qorse {

class Army;
class Map;
class Sprite;
class World;

// A gate part's follower (the gate's side parts): drawn as the wall it stands in.
inline constexpr uint32_t kFollowerGatePart = 0x10;

// Gate states.
inline constexpr uint8_t kGateDestroyed = 4;
inline constexpr uint8_t kGateOpen = 6;
inline constexpr uint8_t kGateClosed = 7;
inline constexpr uint8_t kNoGate = 8;

// The gate army's actions.
inline constexpr int32_t kGateActionClosed = 15;  // CLOSED_100
inline constexpr int32_t kGateActionOpen = 21;    // OPEN

// Wall piece kinds: the index into the wall piece types.
inline constexpr int32_t kFrontWall = 0;
inline constexpr int32_t kSideWall = 1;
inline constexpr int32_t kCornerWall = 2;
inline constexpr int32_t kFrontLadder = 3;
inline constexpr int32_t kSideLadder = 4;

inline constexpr int kCollectedCells = 50;

struct CellOffset {
    int32_t dx = 0;
    int32_t dy = 0;
    bool operator==(const CellOffset&) const = default;
};

class CityWalls {
public:
    CityWalls();

    // At the start of every city battle: directions and gate facing 255, the gate's hit
    // points, cell, army, owner, the city's faith and wall level -1. The piece and part types,
    // the heights and the gate state stay.
    void Reset();
    // The state becomes "no gate" when the wall level is not 2 or the hit points are
    // negative, "destroyed" at 0 hit points, and stays otherwise.
    void SetGateHitPoints(int32_t hit_points);

    void SetWallPieces(const std::array<int32_t, 5>& types) { piece_types = types; }
    void SetGatePartTypes(const std::array<int32_t, 3>& types) { gate_part_types = types; }
    void SetGatePartSprite(int32_t part, int32_t sprite_id);
    int32_t GetWallPieceType(int32_t kind) const;
    int32_t GetGatePartType(int32_t part) const;
    void SetWallDirections(int32_t front, int32_t side, int32_t corner);
    // 0 front, 1 side, 2 corner (anything else reads the front), turned by the map's
    // rotation index and shifted by one, as the scripts read it.
    int32_t GetWallDirection(int32_t which, int32_t rotation_index) const;
    void SetGateInfo(int32_t column, int32_t row, int32_t facing, int32_t army, int32_t owner);
    static CellOffset GetGatePartOffset(int32_t part, int32_t facing);
    static CellOffset GetGatePartDrawOffset(int32_t part, int32_t facing);
    bool IsCityGateNotClosed() const { return gate_state != kGateClosed; }

    // ---- building the walls (city_walls.cpp) ----
    // Nothing for a cell outside the map.
    void PlaceCityWall(Map& map, int32_t column, int32_t row, int32_t kind);
    void PlaceLadder(Map& map, int32_t column, int32_t row, int32_t kind);
    // The gate army of the defender's owner on the cell, closed; 0 when none was placed (the
    // cell outside the map, negative hit points, no gate unit type).
    int PlaceGate(World& world, Map& map, int32_t column, int32_t row, int32_t facing);
    static void MakeCellAirOnly(Map& map, int32_t column, int32_t row);
    static void BlockCellRow(Map& map, int32_t first_column, int32_t last_column, int32_t row);
    static void BlockCellColumn(Map& map, int32_t column, int32_t first_row, int32_t last_row);
    void CloseGateCells(Map& map) const;
    void OpenGateCells(Map& map) const;
    void SetGateCellFlags(Map& map, bool open) const;

    // ---- the gate ----
    // Opening (from closed) and closing (from open) need the gate cell and its neighbours
    // along the wall free of other armies; 1 when the gate moved. Opening runs the generic
    // hook with 0 0 11 when it is set.
    int OpenGate(World& world);
    int CloseGate(World& world);
    // The player's command: the passage behind the gate must be free too.
    int ToggleGate(World& world);
    // The gate army died: its cells let everyone through.
    void ClearGatePassage(Map& map) const;

    // ---- the siege map (siege_map.cpp) ----
    // Levels the ground to the rectangle's mean, classifies every cell as the city or one of
    // the two bands outside it, marks the gate line and keeps the directions and the gate.
    void PrepareBattleMap(Map& map, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t gate_column,
                          int32_t gate_row, int32_t front, int32_t side, int32_t corner);
    // Two missile armies of the defender guard the gate; the others stand behind it in the
    // deployment slots. Nothing below wall level 1.
    void PlaceDefenders(World& world, Map& map);
    // 1 when the id names a terrain sprite of one of the five piece types.
    int IsWallPiece(Map& map, int32_t sprite_id) const;
    // A click on a wall piece goes to a free wall-walk cell next to it, or below it on the
    // screen by the walk or the wall path pixels.
    void RetargetClick(Map& map, int32_t* x, int32_t* y, int32_t sprite_id) const;
    int32_t CollectFreeCellsInside(Map& map, int32_t start, int32_t wanted);
    int32_t GetCollectedCell(int32_t i) const;

    // The map the siege is fought on (the game's map), whose sprite list draws by the walls'
    // layers and learns the corner wall's direction from here; not owned.
    Map* map = nullptr;
    // The siege's draw layering on the map (when there is one) is on or off, with the walls'
    // corner direction and the gate's flags.
    void ShareLayering(bool on);

    std::array<int32_t, 5> piece_types{-1, -1, -1, -1, -1};
    std::array<int32_t, 3> gate_part_types{-1, -1, -1};
    std::array<int32_t, 3> gate_part_sprites{-1, -1, -1};
    int32_t city_faith = -1;
    int32_t wall_level = -1;
    std::array<uint8_t, 3> directions{255, 255, 255};  // front, side, corner
    int32_t gate_hit_points = -1;
    int32_t gate_column = -1;
    int32_t gate_row = -1;
    int32_t gate_army = -1;
    int32_t gate_owner = -1;
    uint8_t gate_facing = 255;
    uint8_t gate_state = kGateClosed;
    float gate_height = 3.0f;
    float walk_height = 3.0f;
    float wall_height = 3.49f;
    int32_t walk_path_pixels = 40;
    int32_t wall_path_pixels = 60;
    std::array<int32_t, kCollectedCells> collected{};

private:
    // The map's siege layering learns the corner wall's direction.
    void ShareCorner() const;
    Army* GateArmy(World& world) const;
    // No army but the gate army on any of the cells (offsets from the gate cell).
    bool CellsFree(World& world, std::initializer_list<CellOffset> cells) const;
    bool PassageFree(World& world) const;
    void Open(World& world, Army& gate);
    void Close(World& world, Army& gate);
};

}  // namespace qorse
