#pragma once
// The computer players' part of the game: the script alarms and champion brains, and the
// turn brain of every player, which plays the turn of a computer player on the computer that
// controls it.

#include <array>
#include <cstdint>
#include <memory>

#include "ai/best_eta.h"
#include "ai/turn_ai.h"
#include "alarms/alarms.h"
#include "game/game.h"
#include "game/game_parts.h"

namespace qorse {

class ComputerPlayers final : public AlarmSystem {
public:
    using Clock = uint32_t (*)();

    explicit ComputerPlayers(Game& game);

    void ResetBestEta() override { best_eta_.Reset(); }
    void TickTurnAI(int32_t player, uint32_t time) override;
    void HandleTurnAIEvent(int32_t player, const TurnAIEvent& event) override;
    void OnBarterMessage(int32_t player, int32_t state) override;
    void NotifyArmyAtDestination(Army& army) override;
    void NotifyArmyMerged(Army& army, int32_t event) override;
    void NotifyOrderCancelled(Army& army, int32_t event) override;

    // This computer decides for the player (or the view has no lockstep phase).
    bool ControlledHere(int32_t player);
    // ... and the player is a computer player.
    bool PlaysHere(int32_t player);

    // The turn brain of a player 0..15, else null.
    TurnAI* TurnAIOf(int32_t player);
    // The turn brain of the player whose turn it is, else null.
    TurnAI* CurrentTurnAI() { return TurnAIOf(game().CurrentPlayer); }

    // The player index the last brain question was asked for; -1 before the first.
    int32_t current_ai_number = -1;
    // The city the last city pass handled, -1 between passes; one for all players.
    int32_t city_cursor = -1;
    // The event the getevent operators read, one for all players; each producer overwrites
    // only the fields it names, so the others keep what an earlier event left.
    TurnAIEvent current_event;

    // The slices' milliseconds; a test or a benchmark may count its own.
    Clock clock() const { return clock_; }
    void SetClock(Clock clock);

    // The best-ETA estimator, whose requests the scripts of this computer's turns queue.
    BestEta& best_eta() { return best_eta_; }
    bool BestEtaBusy() override { return best_eta_.IsBusy(); }
    void TickBestEta() override { best_eta_.Tick(); }

private:
    BestEta best_eta_;
    std::array<std::unique_ptr<TurnAI>, kPlayerCount> turn_ais_;
    std::array<int32_t, kPlayerCount> planned_turn_ = [] {
        std::array<int32_t, kPlayerCount> t{};
        t.fill(-1);
        return t;
    }();
    Clock clock_;
};

// The estimates' and the best-ETA requests' operators.
std::span<const OperatorEntry> EstimateOperators();

ComputerPlayers* ComputerPlayersOf(Game* game);
ComputerPlayers* ComputerPlayersOf(Interpreter& in);

std::span<const OperatorEntry> TurnAIOperators();
std::span<const OperatorEntry> TurnAIEventOperators();
std::span<const OperatorEntry> TurnAIMovementOperators();

}  // namespace qorse
