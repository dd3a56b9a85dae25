// UNPAUSE_ARMY and UNPAUSEALL_ARMY: encoding, decoding and the handlers that every computer
// runs at the same tick.

#include "ui/selection_messages.h"

#include <array>

#include "app/app.h"
#include "armies/army.h"
#include "game/game.h"

namespace qorse {

namespace {

namespace unpause_army = payload::unpause_army;
namespace unpauseall_army = payload::unpauseall_army;

// A payload that yields no army id ends here with false, before any army is looked up; true means
// the message was decoded, even when no army has that id.
bool msg_UnpauseArmy(Game& game, MessageView msg) {
    int32_t army;
    if (!DecodeUnpauseArmy(msg, &army)) return false;
    OnUnpauseArmy(game, army);
    return true;
}

bool msg_UnpauseAllArmies(Game& game, MessageView msg) {
    int32_t player;
    if (!DecodeUnpauseAllArmies(msg, &player)) return false;
    OnUnpauseAllArmies(game, player);
    return true;
}

constexpr std::array<MessageHandlerEntry<Game>, 2> kSelectionMessageHandlers = {{
    {UNPAUSE_ARMY, msg_UnpauseArmy},
    {UNPAUSEALL_ARMY, msg_UnpauseAllArmies},
}};

// Clears only the paused bit and leaves the army's other flags alone. An army that was not paused
// is merely marked dirty again, so a repeated message does no more than that.
void Release(Army& a) {
    a.flags &= ~kArmyPaused;
    a.draw_flags |= kDrawDirty;
}

}  // namespace

std::span<const MessageHandlerEntry<Game>> SelectionMessageHandlers() { return kSelectionMessageHandlers; }

GameMessage EncodeUnpauseArmy(int32_t army) {
    GameMessage msg = Built(UNPAUSE_ARMY);
    WriteField(msg, unpause_army::kArmy, army);
    return msg;
}

GameMessage EncodeUnpauseAllArmies(int32_t player) {
    GameMessage msg = Built(UNPAUSEALL_ARMY);
    WriteField(msg, unpauseall_army::kPlayer, player);
    return msg;
}

bool DecodeUnpauseArmy(MessageView msg, int32_t* army) {
    return ReadField(PayloadOf(msg, UNPAUSE_ARMY), unpause_army::kArmy, army);
}

bool DecodeUnpauseAllArmies(MessageView msg, int32_t* player) {
    return ReadField(PayloadOf(msg, UNPAUSEALL_ARMY), unpauseall_army::kPlayer, player);
}

// Only posts: the army stays paused until OnUnpauseArmy runs for the message. A game without an
// App has nowhere to post and answers 0.
int SendUnpauseArmy(Game& game, int32_t army) {
    App* app = game.app();
    if (!app) return 0;
    GameMessage msg = EncodeUnpauseArmy(army);
    return app->PostGameMessage(msg) != 0;
}

int SendUnpauseAllArmies(Game& game, int32_t player) {
    App* app = game.app();
    if (!app) return 0;
    GameMessage msg = EncodeUnpauseAllArmies(player);
    return app->PostGameMessage(msg) != 0;
}

// The lookup may find nothing by the time the message is handled; the message then has no effect.
void OnUnpauseArmy(Game& game, int32_t army) {
    if (Army* a = game.FindArmy(army, kFindWriteScope)) Release(*a);
}

// NextArmyId(-1) starts the walk and a negative id ends it. Release changes flags only, so the
// current id still leads to the next one.
void OnUnpauseAllArmies(Game& game, int32_t player) {
    WorldPart* world = game.world();
    if (!world) return;
    // The walk takes held armies too: those standing in cities and buildings are released.
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id))
        if (Army* a = game.FindArmy(id, kFindWriteScope); a && a->owner == player) Release(*a);
}

}  // namespace qorse
