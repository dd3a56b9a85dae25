#pragma once
// The tile set: the one texture picture that every cell of a map is drawn from, cut into a
// grid of equal tiles; which terrain type each tile shows; the terrain types themselves; and
// the transition rules that say which tiles may stand on a cell of a type when its eight
// neighbours have given types. The map holds one and loads it from a text file of keyword
// lines (`Load`); terrain editing and the location view choose tiles through
// `CalculateMatches`, `SelfMatch` and `PickTile`; the terrain view takes each tile's
// rectangle in the picture; the movement classes read the types' values and side types.
//
// The queries allocate nothing: the match list and the seen flags are sized to the tile count
// when the set is loaded, and the rule index gives each type's rules as one run of the sorted
// rule array. Main thread only: the match list is shared work space.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/terrain_types.h"

namespace qorse {

inline constexpr int32_t kTerrainTypeNameSize = 52;  // 51 characters and the zero byte
inline constexpr int32_t kTerrainTypeValueCount = 8;
inline constexpr int32_t kTexturePathSize = 260;
// Only the first 99 bytes of a tile-set line count (the loader's line buffer).
inline constexpr int32_t kTileSetLineCapacity = 100;
// The loader's own buffer; a larger file is read into one of its size.
inline constexpr int32_t kTileSetFileBuffer = 50000;
// Bounds of what a file may ask for. Cells name their tile in 16 bits, so more tiles could
// never be shown; a terrain type's bit in a rule mask is its number mod 32, so a file with
// more than a few dozen types is already strange, and 1024 leaves ample room.
inline constexpr int32_t kMaxTiles = 32768;
inline constexpr int32_t kMaxTerrainTypes = 1024;

// Value 0 of a terrain type.
inline constexpr int32_t kTerrainWater = 0x1;
inline constexpr int32_t kTerrainImpassable = 0x2;

struct TileRule {
    std::vector<int32_t> tiles;
    int32_t type = 0;
    // Mask d: the types the neighbour in direction d may have, bit (t mod 32) for type t.
    std::array<uint32_t, 8> masks{};
};

struct TerrainTypeRecord {
    int32_t id = 0;  // stored; nothing reads it
    std::array<char, kTerrainTypeNameSize> name{};
    // 0: flags (kTerrainWater, kTerrainImpassable); 1 and 2: lowest and highest elevation
    // x 1000; 3..7: kept for the scripts.
    std::array<int32_t, kTerrainTypeValueCount> values{};
};

// A tile's rectangle in the texture picture.
struct TileAtlasRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const TileAtlasRect&, const TileAtlasRect&) = default;
};

class TileSet final : public TerrainTypes {
public:
    TileSet() { Free(); }
    ~TileSet() override = default;
    TileSet(const TileSet&) = delete;
    TileSet& operator=(const TileSet&) = delete;
    TileSet(TileSet&&) = default;
    TileSet& operator=(TileSet&&) = default;

    // Empties the set; the texture path, grid, tile size and default tile stay.
    void Free();
    // 1 loaded, 0 refused. The text of a file named `file_name` (whose folder the texture
    // path is relative to). A refused text leaves the set as it was, with a debug line that
    // says why.
    int LoadText(std::span<const uint8_t> text, std::string_view file_name);
    // 1 or 0 (the set is then empty): any number below 1, or above the bounds, refuses.
    int Init(int32_t type_count, int32_t tile_count, int32_t rule_capacity);

    int32_t GetType(int32_t tile) const;
    int SetType(int32_t tile, int32_t type);
    // Null for a type outside the set.
    const char* GetTypeName(int32_t type) const;
    int32_t GetTypeValue(int32_t type, int32_t i) const;
    int AddRule(int32_t tile, int32_t type, const std::array<uint32_t, 8>& masks);
    void BuildIndex() { BuildIndexNow(); }
    // Null after a message for an invalid type or neighbour; else the match list, valid until
    // the next CalculateMatches or SelfMatch.
    const std::vector<int32_t>* CalculateMatches(int32_t type, const std::array<int32_t, 8>& neighbours);
    const std::vector<int32_t>* SelfMatch(int32_t type);
    // An entry of the list chosen by the local 15-bit generator: the choice is cosmetic and
    // need not agree between computers. The default tile for null or an empty list.
    int32_t PickTile(const std::vector<int32_t>* list) const;
    int32_t GetTileSideType(int32_t tile, int32_t direction) const;
    // Each rule's mask field: "*", or numbers joined by "|", with an optional leading "~".
    static uint32_t ParseMask(std::string_view field);
    // Removes every byte outside 33..127 from the line; returns the new length.
    static size_t StripLine(char* line, size_t length);

    // ---- TerrainTypes, for the map's movement classes ----
    int32_t TypeOfTile(int32_t tile) const override { return GetType(tile); }
    int32_t TypeValue(int32_t type) const override {
        const int32_t v = GetTypeValue(type, 0);
        return v < 0 && (type < 0 || type >= type_count_) ? 0 : v;
    }
    int32_t TileSideType(int32_t tile, int32_t direction) const override {
        return GetTileSideType(tile, direction);
    }

    int32_t TypeCount() const { return type_count_; }
    int32_t TileCount() const { return tile_count_; }
    int32_t RuleCount() const { return static_cast<int32_t>(rules_.size()); }
    int32_t RuleCapacity() const { return rule_capacity_; }
    const std::vector<TileRule>& Rules() const { return rules_; }
    bool Indexed() const { return indexed_; }
    bool Loaded() const { return tile_count_ > 0; }
    // False for a tile outside the set.
    bool TileRect(int32_t tile, TileAtlasRect* out) const;
    int32_t RectCount() const { return static_cast<int32_t>(rects_.size()); }
    const std::string& texture_path() const { return texture_path_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    int32_t tile_width() const { return tile_width_; }
    int32_t tile_height() const { return tile_height_; }
    int32_t default_tile = 0;

private:
    void ComputeAtlasRects();
    void BuildIndexNow() const;
    void ComputeSideTypes() const;
    void ReportLineError(std::string_view line) const;
    // The second pass's work on one TERRAINTYPE or TILE line.
    void ApplyTerrainTypeLine(std::string_view line);
    void ApplyTileLine(std::string_view line);

    int32_t type_count_ = 0;
    int32_t rule_capacity_ = 0;
    // Sorted in place by the index build, which the const queries may run.
    mutable std::vector<TileRule> rules_;
    std::vector<TerrainTypeRecord> types_;
    std::vector<int32_t> tile_types_;
    int32_t tile_count_ = 0;
    // The rule index: a cache of the rules, rebuilt on first use after a change (also from
    // the const queries of the movement classes).
    mutable bool indexed_ = false;
    mutable std::vector<int32_t> first_rule_of_type_;
    mutable std::vector<int32_t> rules_of_type_;
    mutable std::vector<int32_t> side_types_;  // 8 per tile
    std::vector<int32_t> match_list_;
    std::vector<uint8_t> seen_;
    std::string texture_path_;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t tile_width_ = 0;
    int32_t tile_height_ = 0;
    std::vector<TileAtlasRect> rects_;
};

}  // namespace qorse
