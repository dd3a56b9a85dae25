#pragma once
// The city: a map object of sprite type CITY that belongs to a player, has a race and a faith,
// may hold a garrison army, and carries nine in-city buildings (keep, magistrate, temple,
// tavern, marketplace, four walls) as 68-byte building slots of its own record. The keep's
// level is the city's level. Buildings of types 9..20 are separate map objects whose parent
// is the city. At the start of its owner's turn a city produces through its slots, each
// evaluated as the game's static building (TEMP_BUILDING), and ages its modifiers.
//
// The cities' part of the game holds what every city and building shares.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "armies/army.h"
#include "cities/barter.h"
#include "cities/building.h"
#include "cities/city_mods.h"
#include "game/game_parts.h"
#include "world/sprite.h"
#include "world/sprite_kinds.h"

namespace qorse {

inline constexpr int32_t kBuildingSlots = 9;
inline constexpr int32_t kKeepSlot = 0;
inline constexpr int32_t kCityNameSize = 30;  // 29 characters and the terminating NUL
inline constexpr int32_t kCityBlockSize = 764;
inline constexpr int32_t kCityOldBlockSize = 700;  // files before version 52 carry no size
inline constexpr int32_t kCityWrittenVersion = 111;
inline constexpr uint32_t kSpriteFlagRefreshGraphics = 0x8;

class City : public Sprite {
public:
    City();
    // A capitol: every slot at level 1 with the race and faith, named "A capitol".
    City(int32_t race, int32_t faith);
    ~City() override;

    // ---- sprite operations ----
    int Draw(int32_t x, int32_t y, int32_t light) override;
    int Tick(int32_t arg) override;
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;
    int UpdateGraphics() override;
    void RefreshKel(const Kel* kel) override;
    int32_t GetSightRadius() override;
    int32_t GetOwner() override { return owner; }
    int GetResourceDelta(std::array<int32_t, 5>* delta) override;
    int EndTurn() override;

    // The start of the owner's turn: the begin-turn procedure, the delta into the owner's
    // stock, the garrison's turn and the modifiers aged.
    int BeginTurn();
    int32_t GetBuildingLevel(int32_t type) const;
    // Slots 0..8 in the city (the keep raises all nine), types 9..20 as child buildings;
    // a payer -1 pays nothing. 0 (nothing changed) on failure.
    int SetBuildingLevel(int32_t type, int32_t level, int32_t payer);
    // The requirement record of (type, the city's faith, level) against the keep initiates
    // and the player's stocks; the record copied out when there is one.
    bool CanAfford(BuildingRequirements* out, int32_t type, int32_t level, int32_t player);
    int32_t GetWallGrade() const;
    // The child buildings go to the new owner (the city's own field is the caller's).
    void ChangeOwner(int32_t new_owner);
    int32_t GetNewInitiates() const { return new_initiates; }
    void ClearNewInitiates() { new_initiates = 0; }
    void SetNewInitiates(int32_t n);
    // Slots 0..8; false for another type.
    bool GetInitiates(int32_t type, int32_t* n) const;
    bool SetInitiates(int32_t type, int32_t n);
    int32_t FindAdjacentWater();
    // The barter-value procedure's answer for the city (1 when it leaves no number).
    int32_t GetBarterValue();
    // Runs the procedure with (faith, type, level) for each building the city could add or
    // raise next; 1 when the procedure exited.
    int EnumPossibleBuildings(ScriptObject proc);
    // Every slot whose (race, faith, type, level) has no description goes to level 0.
    void ValidateLevels();
    // At most 29 characters, always terminated.
    void SetName(std::string_view text);
    std::string_view Name() const;

    // The world of the map the city stands on, or the one it was given (a city being read).
    World* GetWorld() const;
    Game* GetGame() const;
    void SetHome(World* world) { home_ = world; }

    std::unique_ptr<Army> garrison;  // the army inside, owned
    std::array<char, kCityNameSize> name{};
    uint8_t reserved30 = 1;  // kept as read
    uint8_t pad31 = 0;
    int32_t owner = -1;
    int32_t new_initiates = 0;
    int32_t affection = 50;
    int32_t race = 0;
    int32_t health = 100;
    int32_t morale = 100;
    int32_t faith = 0;
    std::array<int32_t, 16> loyalty{};  // one value per player
    std::array<BuildingBlock, kBuildingSlots> buildings{};
    std::array<int32_t, 6> reserved736{};  // kept as read
    int32_t sight_radius = 4;
    int32_t gate_hit_points = 200;  // not saved
    CityModList mods;

private:
    void Init();
    void WriteBlock(RecordWriter& out) const;
    bool ReadBlock(RecordReader& in);
    World* home_ = nullptr;
};

void RegisterCityKinds(SpriteKinds& kinds);

// CITY_ data ids 0..11 (9 is none). Get pushes the value, or raises "getcitydata - ..." and
// pushes 0; Set pops the value and stores it, or raises "setcitydata - ..." and drops it.
void GetCityData(Interpreter& in, City& city, int32_t player, int32_t data_id);
void SetCityData(Interpreter& in, City& city, int32_t player, int32_t data_id);

// The sprite-list indices of the player's next and previous city, wrapping once; -1.
int32_t FindNextCityOfPlayer(Game& game, int32_t player, int32_t index);
int32_t FindPreviousCityOfPlayer(Game& game, int32_t player, int32_t index);
// A capitol on the map: 1 when a city stands on (x, y) afterwards, 0 when the map refused one.
int AddCapitol(World& world, int32_t x, int32_t y, int32_t race, int32_t faith);
// The army enters the city as its garrison (joining the garrison there), with or without
// the city changing hands. The least of what a battle's end does; 0 when nothing changed.
int OccupyCity(World& world, City& city, Army& army, bool change_owner);

// The cities' part of the game: the rules every building shares, the static building
// reached by the id TEMP_BUILDING, the city hooks and the modifier being enumerated.
class CitiesState final : public CitiesPart {
public:
    CitiesState() { static_building_.id = kTempBuildingId; }
    Building* StaticBuilding() override { return &static_building_; }
    int32_t GetNewInitiates(Game& game, int32_t city) override;
    void ClearNewInitiates(Game& game, int32_t city) override;
    void ChangeOwnerAfterCombat(Game& game, int32_t city, int32_t owner) override;
    bool OfferCompletedResearch(Game& game) override;

    BuildingRules building_rules;
    ScriptObject city_barter_proc{};
    CurrentCityMod current_mod;
    // This computer's barter session; the record is not saved.
    BarterSession barter;

private:
    Building static_building_;
};

CitiesState* CitiesOf(Game* game);
// The cities' shared state of the world (null without a world or cities).
CitiesState* CitiesOf(World* world);

}  // namespace qorse
