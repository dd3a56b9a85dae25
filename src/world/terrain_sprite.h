#pragma once
// Terrain sprites (`Tree`, type code TREE): fixed map features such as groves, ruins and
// places to explore, each of a terrain sprite type that gives its look and its footprint on
// the movement classes of the map. The scripts fill the type table and place the sprites.
//
// What is here is the scenery: types, placement, the footprint, the kel and drawing. The
// occupant army, dungeon levels, owners' flags, hooks and temples of enterable places come
// with their own rules.

#include <cstdint>
#include <vector>

#include "script/object.h"
#include "world/dungeon_level.h"
#include "world/sprite.h"

namespace qorse {

class Game;
class Interpreter;
class Map;
class SpriteKind;
class World;

// The fields of a type in data-id order (TT_FOOTPRINT_X .. TT_GREAT_TEMPLE), then the kel
// the type loaded. Standard layout: the data-id table reads it by offset.
struct TerrainSpriteType {
    int32_t footprint_x = 0;
    int32_t footprint_y = 0;
    int32_t footprint_w = 1;
    int32_t footprint_h = 1;
    int32_t flags = 0x100000;  // the movement classes the footprint keeps: air only
    ScriptObject kel_file_proc{};  // a kel file name, or a procedure of the graphics set
    int32_t sight_radius = 3;
    int32_t faith = -1;
    int32_t great_temple = 0;
    int32_t kel_slot = -1;      // graphic pool slot of the loaded kel
    int32_t graphics_set = -1;  // the graphics set it was loaded for
};

class TerrainSpriteTypeTable {
public:
    // Drops every type and makes room for n; 0 for n <= 0 (the table then stays as it was).
    int Allocate(int32_t n);
    // A copy of the record at the end: its index, or -1 when the table is full.
    int32_t Add(const TerrainSpriteType& record);
    TerrainSpriteType* Get(int32_t index) {
        return index >= 0 && index < Count() ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    void Free() { records_.clear(); }
    int32_t Count() const { return static_cast<int32_t>(records_.size()); }
    int32_t Capacity() const { return capacity_; }

    // The type's kel slot for the game's graphics set, loading the file that the type names
    // the first time; -1 when there is no kel to be had.
    static int32_t GetKel(TerrainSpriteType& type, Game& game);

private:
    int32_t capacity_ = 0;
    std::vector<TerrainSpriteType> records_;
};

class Tree final : public Sprite {
public:
    explicit Tree(int32_t tree_type = 0);

    int Draw(int32_t x, int32_t y, int32_t light) override;
    // The record after the base's: type, flag player and action, procedure id, occupant flag,
    // owner, retreated players, level count. Only scenery is read: a record that brings an
    // occupant army or dungeon levels is refused (0), since places are not kept here yet.
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;
    int UpdateGraphics() override;
    int32_t GetOwner() override { return owner; }

    // Keeps only the type's movement classes on the footprint's locations; an enterable
    // place leaves its own location alone.
    void ApplyFootprint(Map& map);

    uint8_t retreated_players = 0;
    int32_t tree_type;
    int8_t flag_player = -1;  // -1: automatic
    uint8_t flag_action = 1;
    int32_t procedure_id = -1;  // -1 plain scenery; an enterable place has one
    int32_t owner = -1;
    std::unique_ptr<Sprite> occupant;  // the army defending the place (an `Army`)
    std::vector<DungeonLevel> levels;

private:
    TerrainSpriteType* TypeRecord() const;
};

// A terrain sprite of the type on the cell (x, y), unless one stands there already (then
// nothing changes); 1, or 0 when the sprite list is full ("AddTree failed").
int AddTree(Map& map, int32_t x, int32_t y, int32_t type);

// The terrain sprite of that id, or null.
Tree* FindTree(Game& game, int32_t id);

// The kind the world gives type code TREE.
const SpriteKind& TreeKind();

}  // namespace qorse
