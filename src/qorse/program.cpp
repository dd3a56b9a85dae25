/*
 * Wires a Game together in two steps. BuildProgramWorld creates the parts, links them by raw
 * pointers and moves their ownership into the Game; RegisterGameMessageHandlers then binds each
 * subsystem's message rows to that Game or its World. The order matters, because the World is
 * looked up through the Game when the handlers are registered. One constant table of functions
 * feeds both the registration and the listing of message types.
 */
#include "qorse/program.h"

#include <memory>
#include <span>

#include "ai/computer_players.h"
#include "alarms/alarms.h"
#include "diplomacy/diplomacy_operators.h"
#include "armies/army_kinds.h"
#include "armies/army_messages.h"
#include "armies/army_prisoners.h"
#include "cities/building_messages.h"
#include "cities/city.h"
#include "cities/barter.h"
#include "cities/city_messages.h"
#include "cities/faith_building.h"
#include "combat/combat_messages.h"
#include "combat/combat_state.h"
#include "combat/order_messages.h"
#include "game/game_messages.h"
#include "game/scenario.h"
#include "magic/magic.h"
#include "magic/spell_effect.h"
#include "net/message_handlers.h"
#include "world/find_move_service.h"
#include "world/sprite_unit_messages.h"
#include "world/terrain_sprite_messages.h"
#include "world/world.h"

namespace qorse {

ProgramWorld BuildProgramWorld(Game& game) {
    SpriteKinds kinds;
    RegisterArmyKinds(kinds);
    RegisterCityKinds(kinds);
    RegisterMagicKinds(kinds);
    // The kinds are registered before this point so that the World is constructed with the filled
    // set.
    auto world = std::make_unique<World>(game, kinds);
    auto armies = std::make_unique<FixedArmies>();
    auto cities = std::make_unique<CitiesState>();
    world->cities = cities.get();
    auto combat = std::make_unique<CombatState>();
    auto find_move = std::make_unique<FindMoveService>(game, *world);
    // The raw pointers are taken while the unique_ptrs still hold the parts. Moving a unique_ptr
    // leaves its object where it is, so these pointers and the links between parts stay valid
    // after the moves below.
    const ProgramWorld attached{world.get(), armies.get(), cities.get(), combat.get(), find_move.get()};
    // A siege is fought on the world's map, whose sprites the combat tells to draw by wall layers.
    combat->map = &world->map();
    GameParts parts;
    parts.world = std::move(world);
    parts.armies = std::move(armies);
    parts.cities = std::move(cities);
    parts.combat = std::move(combat);
    parts.ai = std::make_unique<ComputerPlayers>(game);
    parts.find_move = std::move(find_move);
    auto magic = std::make_unique<Magic>(game);
    // The link is set through attached because the armies pointer has already been moved from and
    // is null.
    attached.armies->spells = magic.get();
    parts.magic = std::move(magic);
    game.Attach(std::move(parts));
    return attached;
}

namespace {

// A subsystem's table of the game's messages: its handlers apply to the Game, or to the world
// whose map objects they change.
struct GameMessageTable {
    // Functions rather than spans, so each table is fetched when it is needed; a null member means
    // the subsystem has no rows for that target.
    std::span<const MessageHandlerEntry<Game>> (*game)() = nullptr;
    std::span<const MessageHandlerEntry<World>> (*world)() = nullptr;
};

// Every subsystem's table of the game's messages, once.
constexpr GameMessageTable kGameMessageTables[] = {
    {GameMessageHandlers},         {ArmyMessageHandlers},      {nullptr, TerrainSpriteMessageHandlers},
    {nullptr, SpriteUnitMessageHandlers}, {ScenarioMessageHandlers}, {BuildingMessageHandlers},
    {CombatMessageHandlers},       {CityMessageHandlers},      {OrderMessageHandlers},
    {AlarmMessageHandlers},        {IntelMessageHandlers},     {PrisonerMessageHandlers},
    {MagicMessageHandlers},        {BarterMessageHandlers},    {SpecialBuildingMessageHandlers},
};

}  // namespace

void RegisterGameMessageHandlers(net::MessageHandlers& handlers, Game& game) {
    // Without a world the world tables are skipped silently, while the Game's own are still
    // registered.
    World* world = WorldOf(game);
    for (const GameMessageTable& table : kGameMessageTables) {
        if (table.game) handlers.RegisterTable(table.game(), game);
        if (table.world && world) handlers.RegisterTable(table.world(), *world);
    }
}

// Needs no Game or World, so the world rows are listed even where registration would skip them. A
// type handled in two rows appears twice.
std::vector<int> GameMessageHandlerTypes() {
    std::vector<int> types;
    for (const GameMessageTable& table : kGameMessageTables) {
        if (table.game)
            for (const MessageHandlerEntry<Game>& row : table.game()) types.push_back(row.type);
        if (table.world)
            for (const MessageHandlerEntry<World>& row : table.world()) types.push_back(row.type);
    }
    return types;
}

}  // namespace qorse
