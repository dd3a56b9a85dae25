#pragma once
// The building: a map object of sprite type BUILDING that belongs to a player, has a type,
// a level, a faith and a race, may hold one army inside, and produces its per-turn resource
// changes through a script hook. Buildings stand around a city (its children), alone between
// two cities (satellites, HUT), or around a satellite; a wizard's tower has a library.
// Everything else names a building by its sprite id, and children name their parent by id.
//
// The rules that every building shares (the description and cost tables, the hooks, the
// child offsets) are the game's cities part's `BuildingRules`.

#include <array>
#include <cstdint>
#include <memory>

#include "armies/army.h"
#include "cities/building_block.h"
#include "cities/building_info.h"
#include "script/object.h"
#include "world/sprite.h"

namespace qorse {

class BuildingKind;
class City;
class Game;
struct GameState;
class Interpreter;
class Player;
class World;
struct BuildingInfo;

inline constexpr int32_t kBuildingWrittenVersion = 111;
inline constexpr int32_t kBuildingDataIdCount = 16;

// BUILDING_ data ids.
inline constexpr int32_t kBuildingDataOwner = 8;

struct ChildOffset {
    int32_t dx = 0;
    int32_t dy = 0;
};

// What every building shares.
struct BuildingRules {
    BuildingInfoList infos;
    BuildingRequirementsList requirements;
    // The BUILDING_ and BI_ data ids are valid once the description list was first made.
    bool data_ids_valid = false;
    DataIdTable info_fields;
    ScriptObject delta_proc{};   // counts only while it is an executable procedure
    ScriptObject barter_proc{};  // executed whatever it holds
    // The research hook of libraries; set by the research operators, run at turn start.
    ScriptObject research_delta_proc{};
    // Run with a library's id when its research completes (`setresearchdonecallback`).
    ScriptObject research_done_callback{};
    // Child offsets in cells, for types 9, 10 and 12 around a city and around a satellite.
    std::array<ChildOffset, 3> city_children{{{-2, -4}, {-4, 2}, {4, 0}}};
    std::array<ChildOffset, 3> satellite_children{{{-1, -2}, {-2, 1}, {2, 0}}};
    ChildOffset library{0, 1};
    ChildOffset watch_tower{0, 1};
    ChildOffset special{1, 0};
    std::array<int32_t, 4> watch_tower_radius{4, 8, 12, 16};
};

// The five resource entries FOOD, FAME, GOLD, CRYSTALS, INITIATES in 24.8.
using ResourceDelta = std::array<int32_t, 5>;

class Building : public Sprite {
public:
    Building();
    // The default state, then the eight values; the description index looked up (needs the
    // rules of a game, else none).
    Building(BuildingRules* rules, int32_t owner, int32_t race, int32_t faith, int32_t type, int32_t level,
             int32_t capitol1, int32_t capitol2, int32_t parent);
    ~Building() override;

    // The 68 bytes copied in, the location copy replaced by the building's own, and the
    // description looked up again.
    void SetBlock(const BuildingBlock& b);
    // SET_CITY_BUILDING_DATA's fields: 0 type, 1 level, 2 race, 3 faith; false for others.
    bool SetSlotField(int32_t field, int32_t value);
    // The description at the stored index, or null.
    BuildingInfo* GetInfo();
    City* GetCapitol1();
    City* GetCapitol2();

    // ---- sprite operations ----
    int DrawOnPage(GraphicPage* page, int32_t x, int32_t y) override;
    int Draw(int32_t x, int32_t y, int32_t light) override;
    int Tick(int32_t arg) override;
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;
    int UpdateGraphics() override;
    void RefreshKel(const Kel* kel) override;
    int32_t GetSightRadius() override;
    int32_t GetOwner() override { return block.owner; }
    int GetResourceDelta(std::array<int32_t, 5>* delta) override;
    int EndTurn() override;

    // The start of the owner's turn: the description's procedure, the resource delta into
    // the owner's stock, the army inside's turn and a library's research.
    void BeginTurn();
    // The barter value procedure's answer for this building (1 when it leaves no number).
    int32_t GetBarterValue();

    // ---- research and experience (research.cpp) ----
    // A library's research reached its spell's cost: the owner learns it (true). A line
    // that names no spell, or an owner that is no player, or a spell that cannot be granted,
    // clears the research.
    bool CompleteResearch();
    // The stored experience after this turn's gain (24.8), from the champion of the
    // building's class inside; 0 in a city of the same owner whose keep fell to level 0.
    int32_t GetTurnExperience();
    void UpdateExperience() { experience = GetTurnExperience(); }
    // The ceiling the champion inside allows (24.8).
    int32_t GetMaxExperience();

    // ---- hierarchy ----
    // The first building (by sprite id) whose parent is this one, of the type (-1 any); -1.
    int32_t FirstChild() const { return FirstChildOfType(-1); }
    int32_t FirstChildOfType(int32_t type) const;
    // The city at the top of the parent chain, or null.
    City* GetOwningCity();
    bool IsControlled();
    // The owner passed down to the children whose owner differs, and to theirs.
    void ChangeOwnerOfChildren(int32_t owner);
    // A HUT takes as parent the capitol its entering sprite's owner holds.
    void ChooseSatelliteParent(Sprite& sprite);
    // Destroys the first child (recursively) and posts DESTROY_BUILDING for this one.
    void Destroy();
    // Gives the army inside's units of the mask to a new army on the map.
    void ExitUnits(uint32_t mask);

    // ---- training and hiring (training.cpp); hire 0 trains, 1 hires ----
    // The rule behind every purchase predicate, for `count` units; the cost record is
    // filled from the cost hook on, whatever the outcome.
    bool CanTrainOrHire(int32_t unit_type, int32_t hire, std::array<int32_t, 5>* cost, int64_t count);
    // The same without the stocks.
    bool IsUnitAvailable(int32_t unit_type, int32_t hire, std::array<int32_t, 5>* cost);
    // The per-turn upkeep a unit of the type would cost here, as positive amounts.
    bool GetUnitMaintenance(int32_t unit_type, int32_t hire, std::array<int32_t, 5>* out);
    // Posts BUY_UNIT when the rule holds for one unit; location -1 is the building's own.
    bool BuyUnit(int32_t unit_type, int32_t hire, int32_t location);

    // ---- levels ----
    bool CanUpgrade(BuildingRequirements* req, int32_t type, int32_t level, int32_t player);
    bool CanAfford(BuildingRequirements* req, int32_t faith, int32_t type, int32_t level, int32_t player);
    bool SetBuildingLevel(int32_t type, int32_t level, int32_t payer, int32_t faith, bool from_message);
    // Runs the procedure with (faith, type, level) for each building this one could add or
    // raise next; 1 when the procedure exited.
    int EnumPossibleBuildings(ScriptObject proc);

    // The world and the rules of the building: those of the map it stands on, or those it was
    // given (the game's static building is on no map).
    World* GetWorld() const;
    Game* GetGame() const;
    BuildingRules* Rules() const;
    void SetHome(World* world);

    int32_t experience = 0;  // 24.8
    std::unique_ptr<Army> garrison;  // the army inside, owned
    BuildingBlock block;
    int32_t info_index = -1;

    void ClearResearch() {
        block.research_line = -1;
        block.research = 0;
    }

private:
    // The champion's experience behind the building's experience (24.8), 0 without one of
    // the building's class; and whether the building's own city has lost its keep.
    int32_t ChampionExperience();
    bool KeepLost();
    World* home_ = nullptr;
    // The state of the home's game, which outlives the home: the static building is freed
    // with the cities after the world when the game ends.
    GameState* home_state_ = nullptr;
};

// The building's value of a BUILDING_ data id pushed; false for an id outside 0..15, or
// while the ids are not valid ("invalid data_id" raised).
bool GetBuildingData(Interpreter& in, Building& b, int32_t data_id);
// The value popped into the field (a non-number raises code 14 and sets nothing); false for
// a data id that is not valid. After any set of BUILDING_OWNER the research is cleared, set
// or not.
bool SetBuildingData(Interpreter& in, Building& b, int32_t data_id);

// AddBuilding: a building of the block on the cell, unless one stands there already (1); 0
// when the map refused it.
int AddBuilding(World& world, int32_t x, int32_t y, const BuildingBlock& block);
// The first building (by sprite id) whose parent is the city or building, of the type (-1
// any); -1.
int32_t FirstChildOf(World* world, int32_t parent, int32_t type);
// Pushes the id of each building whose parent is `parent`, in sprite-list order, and runs
// the procedure, until it exits.
void RunForChildren(Interpreter& in, World& world, int32_t parent, ScriptObject proc);
// The army inside leaves onto the map; what the building still holds afterwards stays.
void LeaveBuilding(World& world, Building& b);
// The cell (x, y) near the object (a city or a satellite) where a child of the type goes.
bool GetChildLocation(World& world, Sprite& object, int32_t type, int32_t* x, int32_t* y);

// What a building and a city draw alike: nothing but a detected army's banner under fog,
// else the frame and, on the world screen only while marked or selected, the owner's flag
// (when given) and the army's banner.
int DrawHolder(Sprite& s, Game* game, Army* garrison, Player* flag_owner, int32_t x, int32_t y, int32_t light);

// What the world knows of buildings (registered with the city kinds).
const BuildingKind& BuildingSpriteKind();

// The shared rules of the game's buildings; null without a cities part of ours.
BuildingRules* BuildingRulesOf(Game* game);
BuildingRules* BuildingRulesOf(World* world);

}  // namespace qorse
