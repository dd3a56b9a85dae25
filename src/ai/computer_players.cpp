// The computer players' part: the turn brains of the sixteen players.

#include "ai/computer_players.h"

#include "app/app.h"
#include "platform/clock.h"

namespace qorse {

namespace {

uint32_t SliceClock() {
    platform::RefreshClock();
    return platform::TickCount();
}

}  // namespace

ComputerPlayers::ComputerPlayers(Game& game) : AlarmSystem(game, game), best_eta_(*this), clock_(&SliceClock) {
    for (int32_t p = 0; p < kPlayerCount; ++p) turn_ais_[static_cast<size_t>(p)] = std::make_unique<TurnAI>(*this, p);
}

void ComputerPlayers::SetClock(Clock clock) { clock_ = clock ? clock : &SliceClock; }

TurnAI* ComputerPlayers::TurnAIOf(int32_t player) {
    return player >= 0 && player < kPlayerCount ? turn_ais_[static_cast<size_t>(player)].get() : nullptr;
}

void ComputerPlayers::TickTurnAI(int32_t player, uint32_t /*time*/) {
    TurnAI* ai = TurnAIOf(player);
    if (!ai) return;
    // The schedule starts over at the first slice of each of the player's turns, from where
    // the saved record says the turn stands.
    const int32_t turn = game().Turn;
    if (planned_turn_[static_cast<size_t>(player)] != turn) {
        planned_turn_[static_cast<size_t>(player)] = turn;
        ai->Restart();
    }
    ai->Tick();
}

ComputerPlayers* ComputerPlayersOf(Game* game) {
    return game ? dynamic_cast<ComputerPlayers*>(game->computer_players()) : nullptr;
}

ComputerPlayers* ComputerPlayersOf(Interpreter& in) { return ComputerPlayersOf(GameOf(in)); }

}  // namespace qorse
