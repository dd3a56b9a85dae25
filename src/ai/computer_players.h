#pragma once
// The computer players' part of the game: the script alarms and champion brains, and, until
// the turn AI exists, no best-ETA requests. A turn that no person plays ends at once, as the
// turn AI ends its turn after its pass, so that the turns go round.

#include "alarms/alarms.h"
#include "app/app.h"
#include "game/game.h"
#include "game/game_parts.h"
#include "messages/message_types.h"

namespace qorse {

class ComputerPlayers final : public AlarmSystem {
public:
    explicit ComputerPlayers(Game& game) : AlarmSystem(game), game_(game) {}

    void ResetBestEta() override {}
    void TickTurnAI(int32_t player, uint32_t /*time*/) override { EndTurnOf(player); }
    void TickUnseatedTurn(int32_t player) override { EndTurnOf(player); }

private:
    // The end travels as a game message, so that every computer ends the turn at the same
    // tick; one is sent at a time. The only active player's turn is not ended: that would
    // start the same turn again and again.
    void EndTurnOf(int32_t player) {
        App* app = game_.app();
        NetworkService* net = app ? app->services.net : nullptr;
        if (!net || net->IsMessageTypePending(END_TURN) || !AnotherPlayerIsActive(player)) return;
        game_.SendEndTurn(player);
    }
    bool AnotherPlayerIsActive(int32_t player) const {
        for (int32_t p = 0; p < kPlayerCount; ++p)
            if (p != player && (game_.Players[static_cast<size_t>(p)].flags & kPlayerActive)) return true;
        return false;
    }

    Game& game_;
};

}  // namespace qorse
