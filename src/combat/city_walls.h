#pragma once
// The walls of a besieged city: the one record of a city battle that says which terrain
// sprite types draw the wall pieces and ladders, which unit types make the gate, where the
// walls run and where the gate stands, and what state the gate is in. Scripts build the walls
// cell by cell on the battle map; the record marks the cells (walls are air only, the walk
// behind them is land and air, the city inside carries CITY_AREA) and owns the gate army, an
// army of one gate unit that opens, closes and is battered down. It also holds the siege's
// draw layers: walls, the walk on them and the figures there are drawn in an order that turns
// with the view.
//
// The record is not saved: every city battle fills it anew from its start message, so every
// computer holds the same walls at the same tick.

#include <array>
#include <cstdint>

#include "world/sprite_list.h"

namespace qorse {

class Army;
class Game;
class Map;
class Sprite;

// The location flags of a siege map (one word per cell).
inline constexpr uint32_t kLocCityArea = 0x1000;
inline constexpr uint32_t kLocOutsideCityVer = 0x2000;
inline constexpr uint32_t kLocOutsideCityHor = 0x4000;
inline constexpr uint32_t kLocCityWallVer = 0x8000;
inline constexpr uint32_t kLocCityWallHor = 0x10000;
inline constexpr uint32_t kLocCityWallCorner = 0x20000;
inline constexpr uint32_t kLocWallWalk = 0x200000;
inline constexpr uint32_t kLocCityGate = 0x400000;
inline constexpr uint32_t kLocWallLadder = 0x800000;
inline constexpr uint32_t kLocCityFlags = kLocCityArea | kLocOutsideCityVer | kLocOutsideCityHor | kLocCityWallVer |
                                          kLocCityWallHor | kLocCityWallCorner | kLocWallWalk | kLocWallLadder;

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

class CityWalls final : public SiegeLayers {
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
    int PlaceGate(Game& game, Map& map, int32_t column, int32_t row, int32_t facing);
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
    int OpenGate(Game& game);
    int CloseGate(Game& game);
    // The player's command: the passage behind the gate must be free too.
    int ToggleGate(Game& game);
    // The gate army died: its cells let everyone through.
    void ClearGatePassage(Map& map) const;

    // ---- the siege map (siege_map.cpp) ----
    // Levels the ground to the rectangle's mean, classifies every cell as the city or one of
    // the two bands outside it, marks the gate line and keeps the directions and the gate.
    void PrepareBattleMap(Map& map, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t gate_column,
                          int32_t gate_row, int32_t front, int32_t side, int32_t corner);
    // Two missile armies of the defender guard the gate; the others stand behind it in the
    // deployment slots. Nothing below wall level 1.
    void PlaceDefenders(Game& game, Map& map);
    void SetLayerOrderForView(int32_t rotation_index) override;
    int32_t GetSpriteLayer(const Sprite& sprite) override;
    // 1 when the id names a terrain sprite of one of the five piece types.
    int IsWallPiece(Map& map, int32_t sprite_id) const;
    // A click on a wall piece goes to a free wall-walk cell next to it, or below it on the
    // screen by the walk or the wall path pixels.
    void RetargetClick(Map& map, int32_t* x, int32_t* y, int32_t sprite_id) const;
    int32_t CollectFreeCellsInside(Map& map, int32_t start, int32_t wanted);
    int32_t GetCollectedCell(int32_t i) const;
    // The kels of the wall pieces and the gate's side parts, after a rotation of the map;
    // released when the battle's outcome is applied.
    void RefreshWallGraphics(Game& game);
    void RefreshGateGraphics(Game& game);
    void ReleaseGraphics(Game& game);

    // The map the ranks are read on (the game's map); not owned.
    Map* map = nullptr;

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
    // r1..r6: the outside-vertical band, the outside-horizontal band, corner pieces, vertical
    // pieces, horizontal pieces, the inside.
    std::array<int32_t, 6> ranks{1, 2, 3, 4, 5, 6};
    std::array<int32_t, kCollectedCells> collected{};

private:
    Army* GateArmy(Game& game) const;
    // No army but the gate army on any of the cells (offsets from the gate cell).
    bool CellsFree(Game& game, std::initializer_list<CellOffset> cells) const;
    bool PassageFree(Game& game) const;
    void Open(Game& game, Army& gate);
    void Close(Game& game, Army& gate);
};

}  // namespace qorse
