#pragma once
// The computer player's turn on the world map. A fixed schedule of decision steps runs while
// it is the player's turn; every decision is a script procedure that the player's brain
// procedure hands over for one brain code. The schedule runs in slices of about 15 ms, one
// per game tick, and a slice also ends as soon as what the brain's actions queued (path
// requests, game messages) keeps the application busy, so that the worker and the message
// layer finish that work before the next step looks at the world again.
//
// The brain runs only on the computer that controls the player, so everything it changes in
// the shared game goes out as game messages; the schedule's position, the relationships and
// the response codes are kept in the player's record (saved with it), the rest here.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "game/game_parts.h"
#include "state/player_records.h"
#include "script/object.h"

namespace qorse {

class Army;
class ComputerPlayers;
class Game;
class Interpreter;
class VisitMap;

// The brain codes pushed to the brain procedure.
enum BrainCode : int32_t {
    kBrainReviewRelationships = 0,
    kBrainHandleMercenaries = 1,
    kBrainHandleLeader = 2,
    kBrainHandleThreats = 3,
    kBrainSetRegionToInvade = 4,
    kBrainShouldInvasionBegin = 5,
    kBrainInvasionSetup = 6,
    kBrainInvasionStatus = 7,
    kBrainPositionDefenders = 8,
    kBrainResearch = 9,
    kBrainInitiateBarter = 10,
    kBrainEventResponse = 11,
    kBrainPrepareInvaders = 12,
    kBrainConsolidateHoldOnRegions = 13,
    kBrainBuildSomething = 14,
    kBrainMaintainCity = 15,
    kBrainRerun = 16,
    kBrainEndTurnCleanup = 17,
    kBrainBalanceResources = 18,
};

// Relationship bits; reading also gives these two for the AI itself and for a bad index.
inline constexpr int32_t kSelfRelationship = 8;
inline constexpr int32_t kInvalidRelationship = 16;

inline constexpr int32_t kTurnAIIdle = 19;   // the schedule is done for this turn
inline constexpr uint32_t kTurnAISliceMs = 15;
// An ETA of this or more is unreachable.
inline constexpr int32_t kEtaUnreachable = 0x7ffffffe;

// One army the estimators weigh: its place, its ETA to the target and its strength.
struct EtaCandidate {
    int32_t army = -1;
    int32_t location = -1;
    int32_t eta = kEtaUnreachable;
    int32_t strength = 0;
};

class TurnAI;

// The attack planner: once per turn it scores every city that the player's treaties leave
// open by how quickly and how strongly the player's armies reach it, one land-cost flood
// toward each city on the path worker, and proposes the region of the best one to invade.
class PlanAttack {
public:
    enum State : int32_t { kStart = 0, kNextCity, kPost, kCalculating, kResultReady, kFinish, kDone };

    explicit PlanAttack(TurnAI& owner) : owner_(owner) {}
    PlanAttack(const PlanAttack&) = delete;
    PlanAttack& operator=(const PlanAttack&) = delete;

    void Reset();
    // One step of the turn AI's state 6; advances the turn AI when the planning is done.
    void Tick();
    // The path worker's callback: the flood toward the current city, or null.
    static void AnalyzePath(void* data, const VisitMap* visit);

    int32_t state();
    int32_t best_city() const { return best_city_; }
    int32_t best_score() const { return best_score_; }
    const std::vector<EtaCandidate>& candidates() const { return candidates_; }

private:
    void Gather();
    void ScoreCity();
    void NextCity();
    void Post();
    void Finish();

    TurnAI& owner_;
    std::mutex lock_;
    int32_t state_ = kStart;
    int32_t current_city_ = -1;
    int32_t best_city_ = -1;
    int32_t best_score_ = 0;
    int32_t leader_army_ = -1;
    std::vector<EtaCandidate> candidates_;
    int32_t wait_counter_ = 0;
};

class TurnAI {
public:
    TurnAI(ComputerPlayers& players, int32_t player) : players_(players), player_(player), planner_(*this) {}
    TurnAI(const TurnAI&) = delete;
    TurnAI& operator=(const TurnAI&) = delete;

    // The saved part of the brain, in the player's record.
    TurnAIRecord& record();
    int32_t player() const { return player_; }
    Game& game();
    ComputerPlayers& players() { return players_; }

    // The beginning of the player's turn: the schedule and the planner start over.
    void Restart();
    // One slice of the schedule, timed by the computer players' clock.
    void Tick();
    // Pushes the code, runs the brain and takes its answer; true when the answer is a
    // procedure to run.
    bool AskBrain(int32_t code, ScriptObject* out);

    // ---- events (turn_ai_events.cpp) ----
    // The event becomes the current one and the event-response procedure gets the code of
    // its type.
    void HandleEvent(const TurnAIEvent& event);
    // A barter move of state 1..6 answered: only a brain that answers with a procedure makes
    // it the current event.
    void OnBarterMessage(int32_t state);
    // The army's arrival, merge or cancelled order; the first two fire the army's event alarm
    // (the arrival also forgets it), the cancel runs the response and drops the alarm unrun.
    void OnArmyAtDestination(Army& army);
    void OnArmyMerged(Army& army, int32_t event);
    void OnOrderCancelled(Army& army, int32_t event);
    // The code of an event type 0..21, -1 for any other type; set returns 0 for a bad type.
    int32_t GetResponseCode(int32_t type);
    int SetResponseCode(int32_t type, int32_t code);

    int32_t GetRelationship(int32_t index);
    int SetRelationship(int32_t index, int32_t value);
    int32_t region_to_invade() const { return region_to_invade_; }
    void set_region_to_invade(int32_t region) { region_to_invade_ = region; }
    // The planner's last step moves the schedule on.
    void Advance() { ++state_; }
    // Where the schedule stands on this computer: only the controlling computer runs it, so
    // the saved record keeps the turn's start, which every computer agrees on.
    int32_t state() const { return state_; }

    ScriptObject brain{};
    ScriptObject dictionary{};
    int32_t invasion_begun = 0;
    PlanAttack& planner() { return planner_; }

private:
    Interpreter* scripts();
    void RunStep();
    void RunBrainStep(int32_t code);
    void CityPass();
    void InvasionStep();
    void EndTurnStep();
    // Runs the answer whatever its type, expecting one number; 0 for anything else.
    int32_t RunForNumber(ScriptObject answer);
    // Asks for the event response and runs a procedure answer with the type's code pushed.
    void RespondTo(int32_t type);

    ComputerPlayers& players_;
    int32_t player_;
    int32_t region_to_invade_ = -1;
    int32_t state_ = 0;
    PlanAttack planner_;
};

}  // namespace qorse
