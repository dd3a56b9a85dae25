#pragma once
// The world's part of the Game: the map with its sprite list, and the lookups of map objects
// by sprite id that need to know what each type code stands for. The program builds it with
// the kinds that the libraries above registered and attaches it to the Game.

#include <cstdint>
#include <vector>

#include "game/game_parts.h"
#include "state/game_state.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"

namespace qorse {

class App;
class CitiesState;
class Game;
class Interpreter;
class KelService;
class World;
// The world that holds the game's map; null while the game has none (or a test's world part).
World* WorldOf(Game& game);
// The world of the interpreter's game, and its map; null without an App or a world.
World* WorldOf(Interpreter& in);
Map* MapOf(Interpreter& in);

class World final : public WorldPart {
public:
    World(Game& game, const SpriteKinds& kinds);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Game& game() const { return game_; }
    // What the world keeps of the game, and the runtime it runs in (null for a game on its
    // own): what the world's own code uses in place of the Game.
    GameState& state() const { return state_; }
    App* app() const { return app_; }
    const SpriteKinds& kinds() const { return kinds_; }
    Map& map() { return map_; }

    World* AsWorld() override { return this; }
    Map* GetMap() override { return &map_; }
    void ReleaseMap() override;
    void ClearGeography() override { geography_.Clear(); }
    Geography& geography() { return geography_; }
    void FreeRemovedSprites() override { map_.sprites.FreeRetired(); }
    Sprite* FindSprite(int32_t id, int32_t type) override;
    // The lookups by sprite id of the map objects and, as the flags allow, of the game's
    // fixed ids (`Game::FixedArmy` and the rest): what the libraries of the map objects use.
    // An army held by a city, building or terrain sprite answers to its holder's id.
    Army* FindArmy(int32_t id, int32_t flags);
    Building* FindBuilding(int32_t id, int32_t flags);
    City* FindCity(int32_t id, int32_t flags);
    // The id an army or a sprite is found by: a fixed id, or its sprite id; -1 for null.
    int32_t GetSpriteId(const Army* army);
    int32_t GetSpriteId(const Sprite* sprite);
    Army* FindMapArmy(int32_t id, int32_t flags, int32_t terrain_slot, bool* decided) override;
    Building* FindBuildingSprite(int32_t id) override;
    City* FindCitySprite(int32_t id) override;
    Army* AsArmy(const Sprite* sprite) override;
    int32_t SpriteIdOf(const Sprite* sprite) override { return sprite ? sprite->id : -1; }
    int32_t ArmyIdOf(const Army* army) override;
    void RemoveSprite(Sprite* sprite) override;
    void UpdateScreenPositions() override { map_.sprites.UpdateScreenPositions(); }
    void ReprojectView() override;
    void SetFog(int32_t fog) override { map_.fog = fog; }
    void ResetVisibility(int32_t player) override { map_.ResetVisibility(player); }
    int LoadTileSet(const char* file_name) override { return map_.LoadTileSet(file_name); }
    int TickSprites(uint32_t time) override;
    int SpriteMovingFlags() const override { return sprite_moving_flags_; }
    void SetSpriteMovingFlags(int bits) override { sprite_moving_flags_ = bits & 3; }
    void EndTurnAll() override { map_.sprites.EndTurnAll(); }
    void BeginTurnOf(int32_t player) override;
    void AddOwnedResourceDeltas(int32_t player, int32_t* five_sums) override;
    void MarkArmiesForRedraw() override;

    int32_t NextArmyId(int32_t after) override { return map_.sprites.NextArmyId(after); }
    bool GetArmyFacts(int32_t army, ArmyFacts* facts) override;
    bool IsLeaderUnit(int32_t army, int32_t unit) override;
    bool GetUnitFacts(int32_t army, int32_t unit, UnitFacts* facts) override;
    int SetUnitLeader(int32_t army, int32_t unit, bool flag) override;
    int SetUnitHeir(int32_t army, int32_t unit, bool flag) override;
    void GetUnitMaintenance(int32_t army, int32_t unit, int32_t* five) override;
    void RemoveUnits(int32_t army, uint32_t mask) override;
    bool GetSpriteFacts(int32_t id, SpriteFacts* facts) override;
    int32_t NextCityId(int32_t after) override { return map_.sprites.NextIdOfType(after, kSpriteCity); }
    bool GetCityFacts(int32_t city, CityFacts* facts) override;
    int32_t NextBuildingId(int32_t after) override { return map_.sprites.NextIdOfType(after, kSpriteBuilding); }
    bool GetBuildingFacts(int32_t building, BuildingFacts* facts) override;
    void UpdateRegionOwners() override;
    int32_t RegionAtScreen(int32_t x, int32_t y, int32_t fallback) override;
    // `Geography::AutoRegions` with the cities and satellite villages of the sprite list as
    // seeds; 0 when there are too many of either (nothing changed).
    int AutoRegions();
    // What counts for the regions' owners, in sprite-list order.
    std::vector<RegionHolding> RegionHoldings();
    int32_t FirstTempleOf(int32_t faith, int32_t* owner) override;
    int AddTree(int32_t x, int32_t y, int32_t type) override;
    void AddSpriteUnit(int32_t object, int32_t unit_type, int32_t owner) override;
    void SetTerrainSpriteProc(int32_t sprite_id, int32_t procedure_id) override;
    int32_t SpriteIdAtCell(int32_t x, int32_t y, int32_t type) override;
    int SetElevation(int32_t x, int32_t y, float elevation) override;
    int SetTerrain(int32_t x, int32_t y, int32_t type) override;
    int PaintElevation(int32_t location, int32_t type, float change) override;
    int PaintTerrain(int32_t location, int32_t type) override;
    bool LocationCell(int32_t location, int32_t* x, int32_t* y) override;
    int32_t CellLocation(int32_t x, int32_t y) override;
    int SaveMapSection(RecordWriter& out) override;
    int LoadMapSection(RecordReader& in) override;
    int SaveSprites(RecordWriter& out) override;
    int LoadSprites(RecordReader& in) override;
    int SaveRegions(RecordWriter& out) override;
    int LoadRegions(RecordReader& in) override { return geography_.Load(in); }
    void FinishGameLoad(const char* tile_set) override;
    // The map view of a view-mode switch (world_view.cpp).
    void MapExtent(int32_t* width, int32_t* height) override;
    int32_t LocationAtScreenPoint(int32_t x, int32_t y) override;
    int ApplyViewScale(float scale) override;
    void SetViewWrapping(int32_t on) override;
    int RecenterView(int32_t column, int32_t row, int32_t x, int32_t y) override;
    // The location view (location_view.cpp).
    int BeginLocationView(int32_t column, int32_t row) override;
    int BuildLocationMap(const char* tile_set_file) override { return map_.BuildLocationMap(tile_set_file); }
    int BuildCombatSiteMap(const char* map_file, const char* tile_set_file) override;
    int LoadLocationSprites(bool append) override { return map_.LoadCombatSnapshot(append); }
    int32_t FirstDoorwayLevel() override;
    void FreeWorldSprites() override { map_.sprites.Free(); }
    void RebuildSpriteGraphics(int32_t mode) override { map_.sprites.SetZoomMode(mode); }

    // The `testvisit` operator's own visit map, apart from the map's (which only the
    // find-move service's busy lock may touch).
    VisitMap test_visit_map;

    // The sprite of an army (armies are sprites; only their kind can say so here).
    Sprite* ArmySprite(Army* army) const;

    // The parts above the world that its code calls into (the armies' unit-type table and
    // rules, the battle the map is set up for, the path-finding worker), as the Game that owns
    // them attaches them; null while it has none. The only way world code reaches them.
    ArmiesPart* armies() const;
    CombatPart* combat() const;
    // The worker's batch ends and its queues empty (nothing without a worker).
    void FlushFindMove() const;
    // The graphic pool's kels that the terrain sprites' types load (null: none can be had).
    KelService* kels() const;

    // The types of the terrain sprites, filled by the start script; room for 50 at first.
    TerrainSpriteTypeTable terrain_sprite_types;
    // The dungeon level whose army is being dealt with (a battle at a place, a level army's
    // turn): the index of its record, -1 for the place's top (its occupant).
    int32_t dungeon_level = -1;

    // What the cities and buildings of this world share (their rules, the static building,
    // their hooks, the barter session): the cities' library owns it, the program hands it to
    // the world it builds so that a city or a building finds it through its map. Null for a
    // world without cities.
    CitiesState* cities = nullptr;

private:
    int sprite_moving_flags_ = 0;
    // The cell the location view was last begun at: a battle site's map turns by it.
    int32_t location_view_column_ = 0;
    int32_t location_view_row_ = 0;
    Game& game_;
    GameState& state_;
    App* app_;
    SpriteKinds kinds_;
    // Before the map: the map's searches use it until the map is gone.
    Geography geography_;
    Map map_;
};

}  // namespace qorse
