// Dispatches arbitrary bytes, read as 261-byte game-message records, to the game core's
// handlers, those that place and remove terrain sprites and the armies' own, on a small world. A record its handler refuses changes nothing; the same record
// restored from its wire bytes and raised to its type's size, as the receive path and the
// pump give it to a handler, always decodes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "armies/army_messages.h"
#include "fuzz_world.h"
#include "game/game_messages.h"
#include "net/message_wire.h"
#include "world/terrain_sprite_messages.h"
#include "fuzz_check.h"

namespace {

using namespace qorse;

// What the game core's messages may change.
std::vector<int32_t> Fingerprint(fuzz::FuzzWorld& world) {
    Game& g = world.game();
    std::vector<int32_t> v = {g.Turn, g.TickCounter, g.CurrentPlayer, g.TickInterval,
                              static_cast<int32_t>(g.LastTickTime), g.ActionThisTick, g.RandomState,
                              g.AutoEndTurnCount, g.ViewMode};
    for (const Player& p : g.Players) {
        v.insert(v.end(), {p.index, p.race, p.faith, p.leader_type, p.leader_unit_type, p.leader_army,
                           static_cast<int32_t>(p.flags), p.controlling_computer});
        v.insert(v.end(), p.name.begin(), p.name.end());
        v.insert(v.end(), p.turn_start_stocks.begin(), p.turn_start_stocks.end());
        v.insert(v.end(), p.stocks.begin(), p.stocks.end());
        v.insert(v.end(), p.predicted_stocks.begin(), p.predicted_stocks.end());
    }
    for (uint8_t b : world.SaveList()) v.push_back(b);
    return v;
}

// The handler of the type, applied to the game or, for the terrain sprites', to its world;
// empty when none of the tables enters the type.
std::function<bool(fuzz::FuzzWorld&, MessageView)> HandlerOf(int type) {
    for (auto table : {GameMessageHandlers(), ArmyMessageHandlers()})
        for (const MessageHandlerEntry<Game>& row : table)
            if (row.type == type)
                return [handle = row.handle](fuzz::FuzzWorld& w, MessageView msg) { return handle(w.game(), msg); };
    for (const MessageHandlerEntry<World>& row : TerrainSpriteMessageHandlers())
        if (row.type == type)
            return [handle = row.handle](fuzz::FuzzWorld& w, MessageView msg) { return handle(w.world(), msg); };
    return {};
}

fuzz::FuzzWorld& SmallGame() {
    static fuzz::FuzzWorld* world = [] {
        auto* w = new fuzz::FuzzWorld();
        w->Populate();
        w->world().terrain_sprite_types.Add(TerrainSpriteType{});
        // Armies with units, one of them a champion, for SET_LEADER to move its mark between.
        for (int32_t owner : {0, 1}) {
            auto* army = new Army(owner);
            Unit unit;
            unit.type = 2;
            army->AddUnit(unit);
            unit.type = 0;  // a warrior's type, with its champion record
            unit.extension = CreateUnitExtension(kExtensionWarrior).release();
            army->AddUnit(unit);
            w->map().AddSprite(army, w->Loc(6 + owner, 6));
        }
        return w;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzWorld& world = SmallGame();
    for (size_t at = 0; at + kGameMessageSize <= size; at += kGameMessageSize) {
        const GameMessage raw = GameMessage::FromRecord(data + at);
        const auto handle = HandlerOf(raw.type());
        if (!handle) continue;

        const std::vector<int32_t> before = Fingerprint(world);
        if (!handle(world, raw)) Check(Fingerprint(world) == before);
        world.game().FreeRemovedSprites();

        GameMessage received;
        if (net::RestoreReceived(raw.WireBytes(), &received) == nullptr) {
            net::RaiseToFullSize(received);
            Check(handle(world, received));
            world.game().FreeRemovedSprites();
        }
    }
    return 0;
}
