// The turn brain's schedule, its brain protocol and the attack planner.

#include "ai/turn_ai.h"

#include "ai/computer_players.h"
#include "ai/estimates.h"
#include "app/app.h"
#include "armies/army.h"
#include "platform/debug_output.h"
#include "world/find_move_service.h"
#include "world/visit_map.h"
#include "world/world.h"

namespace qorse {

// ---------------------------------------------------------------- the brain protocol

TurnAIRecord& TurnAI::record() { return game().Players[static_cast<size_t>(player_)].turn_ai; }
Game& TurnAI::game() { return players_.game(); }
Interpreter* TurnAI::scripts() { return players_.scripts(); }

// Only the schedule position and the planner start over. invasion_begun is left alone, so an
// invasion begun on an earlier turn goes on with its status step instead of being set up again.
void TurnAI::Restart() {
    state_ = record().state;
    planner_.Reset();
}

// A false return does not mean an empty answer: a brain that leaves a plain number hands it over
// in out, and InvasionStep relies on that. The current AI number is set before the brain runs, so
// the currentai operator names this player both in the brain and in the procedure run afterwards.
bool TurnAI::AskBrain(int32_t code, ScriptObject* out) {
    *out = kNullObject;
    players_.current_ai_number = player_;
    Interpreter* in = scripts();
    // Without a brain there is nobody to ask: every answer is "nothing to do".
    if (!in || brain.is_null()) return false;
    // The count is taken before the code is pushed, so only a value the brain leaves beyond that
    // depth counts as its answer. With 3 values on the stack, a brain that takes the code and
    // leaves a procedure ends at 4 and the procedure is popped; one that leaves nothing ends at 3,
    // and out stays null.
    const int before = in->Count();
    in->PushInt(code);
    in->ExecuteChecked(brain, 0);
    if (in->Count() > before) *out = in->Pop();
    return out->is_proc();
}

int32_t TurnAI::GetRelationship(int32_t index) {
    if (index < 0 || index >= kPlayerCount) return kInvalidRelationship;
    if (index == player_) return kSelfRelationship;
    return record().relationships[static_cast<size_t>(index)];
}

// The upper bound of 15 keeps kInvalidRelationship (16) from being stored here, so a reader can
// tell a bad index from a stored value.
int TurnAI::SetRelationship(int32_t index, int32_t value) {
    if (index < 0 || index >= kPlayerCount || value < 0 || value > 15) return 0;
    record().relationships[static_cast<size_t>(index)] = value;
    return 1;
}

// ---------------------------------------------------------------- the schedule

void TurnAI::Tick() {
    const ComputerPlayers::Clock clock = players_.clock();
    const uint32_t start = clock();
    Game& g = game();
    while (!g.IsBusy()) {
        const int32_t state = state_;
        if (state > kTurnAIIdle - 1) return;
        RunStep();
        // The end of the turn waits for a later slice: nothing in this one can change what
        // it waits for.
        if (state == kTurnAIIdle - 1 && state_ == state) return;
        // The time is checked after a step, so a slice that finds the game free runs at least one
        // step, however long that step takes.
        if (clock() - start > kTurnAISliceMs) return;
    }
}

// Most steps move on by themselves in a single call. State 0 repeats until the cities are done, 6
// until the planner calls Advance, and 18 until the turn can end. The planner has to come before
// 14 and 15, because it sets the region that the invasion step tests.
void TurnAI::RunStep() {
    switch (state_) {
        case 0: CityPass(); return;
        case 1: RunBrainStep(kBrainReviewRelationships); return;
        case 2: RunBrainStep(kBrainHandleMercenaries); return;
        case 3: RunBrainStep(kBrainHandleLeader); return;
        case 4:
        case 5: Advance(); return;
        case 6: planner_.Tick(); return;
        case 7: RunBrainStep(kBrainBalanceResources); return;
        case 8: RunBrainStep(kBrainBuildSomething); return;
        case 9: RunBrainStep(kBrainRerun); return;
        case 10: RunBrainStep(kBrainHandleThreats); return;
        case 11: RunBrainStep(kBrainPositionDefenders); return;
        case 12: RunBrainStep(kBrainResearch); return;
        case 13: RunBrainStep(kBrainInitiateBarter); return;
        case 14: RunBrainStep(kBrainPrepareInvaders); return;
        case 15: InvasionStep(); return;
        case 16: RunBrainStep(kBrainConsolidateHoldOnRegions); return;
        case 17: RunBrainStep(kBrainRerun); return;
        case 18: EndTurnStep(); return;
        default:
            // A state that no schedule has (a damaged save): the turn is done.
            state_ = kTurnAIIdle;
            return;
    }
}

// The schedule advances whether or not the brain had a procedure to run, so a brain that ignores a
// code cannot hold up the turn.
void TurnAI::RunBrainStep(int32_t code) {
    ScriptObject answer;
    if (AskBrain(code, &answer))
        if (Interpreter* in = scripts()) in->ExecuteChecked(answer, 0);
    Advance();
}

// Handles one city per call and stays in state 0 until none is left. With own cities 4 and 9 and a
// foreign city 6, the first call takes 4, the second skips 6 and takes 9, and the third finds
// nothing, puts the cursor back to -1 and advances. The cursor belongs to ComputerPlayers, not to
// this player, so it must be back at -1 before another pass starts.
void TurnAI::CityPass() {
    World* world = WorldOf(game());
    int32_t& cursor = players_.city_cursor;
    int32_t city = -1;
    if (world) {
        for (int32_t c = world->NextCityId(cursor); c >= 0; c = world->NextCityId(c)) {
            CityFacts facts;
            if (world->GetCityFacts(c, &facts) && facts.owner == player_) {
                city = c;
                break;
            }
        }
    }
    if (city < 0) {
        cursor = -1;
        Advance();
        return;
    }
    // The cursor moves before the brain is asked: the return below does not advance the schedule,
    // and with the old cursor the next call would pick the same city again.
    cursor = city;
    ScriptObject answer;
    if (!AskBrain(kBrainMaintainCity, &answer)) return;
    if (Interpreter* in = scripts()) {
        in->PushInt(city);
        in->ExecuteChecked(answer, -1);
    }
}

int32_t TurnAI::RunForNumber(ScriptObject answer) {
    Interpreter* in = scripts();
    if (!in || brain.is_null()) return 0;
    const int before = in->Count();
    in->ExecuteChecked(answer, 1);
    // A procedure that left nothing gives 0; popping anyway would take a value that was on the
    // stack before the call.
    if (in->Count() <= before) return 0;
    int32_t n = 0;
    return in->PopInt(&n) ? n : 0;
}

// While no invasion has begun, the brain is asked each turn whether to begin: 0 leaves the
// question for the next turn, any other number sets invasion_begun and runs the setup at once.
// Later turns run the status procedure instead, as nothing here clears the flag. A negative region
// skips all of it.
void TurnAI::InvasionStep() {
    if (region_to_invade_ < 0) {
        Advance();
        return;
    }
    Interpreter* in = scripts();
    ScriptObject answer;
    // The invasion answers run whatever they are: a brain may answer with a plain number.
    if (!invasion_begun) {
        AskBrain(kBrainShouldInvasionBegin, &answer);
        if (RunForNumber(answer) == 0) {
            Advance();
            return;
        }
        invasion_begun = 1;
        AskBrain(kBrainInvasionSetup, &answer);
        if (in && !brain.is_null()) in->ExecuteChecked(answer, 0);
    } else {
        AskBrain(kBrainInvasionStatus, &answer);
        if (in && !brain.is_null()) in->ExecuteChecked(answer, 0);
    }
    Advance();
}

void TurnAI::EndTurnStep() {
    Game& g = game();
    // Returning without Advance keeps state 18, so the test is repeated in a later slice. The
    // cleanup comes after it and therefore runs once, in the call that also requests the end of
    // the turn.
    if (!g.CanEndTurn()) return;
    ScriptObject answer;
    if (AskBrain(kBrainEndTurnCleanup, &answer))
        if (Interpreter* in = scripts()) in->ExecuteChecked(answer, 0);
    g.RequestEndTurn(player_);
    state_ = kTurnAIIdle;
}

// ---------------------------------------------------------------- the attack planner

int32_t PlanAttack::state() {
    // The path worker's callback writes state_ from its own thread, so even a plain read takes the
    // lock.
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

void PlanAttack::Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = kStart;
}

// The order of the tests lets one call run through several states: from kResultReady it scores a
// city, picks the next one and posts its request. The state is read again after each step because
// the step decides where to go, and a post may already have been answered.
void PlanAttack::Tick() {
    Game& game = owner_.game();
    FindMovePart* find = game.find_move();
    int32_t state = this->state();
    if (state == kCalculating) {
        ++wait_counter_;
        // The first 100 ticks only wait. From the 101st on, a path service with no requests, no
        // results and no work in hand means that no answer is coming, and the planner goes on
        // without one.
        if (wait_counter_ <= 100) return;
        if (find && (find->HasRequests() || find->HasResults() || find->Busy())) return;
        std::lock_guard<std::mutex> hold(lock_);
        // The callback may have delivered between the read above and this lock, so the state is
        // tested again before it is overwritten.
        if (state_ == kCalculating) {
            state_ = kResultReady;
            platform::DebugOutput("CPlanAttack::Tick - cancelled calculation\r\n");
        }
        return;
    }
    if (state == kStart) {
        Gather();
        state = this->state();
    }
    if (state == kResultReady) {
        ScoreCity();
        state = this->state();
    }
    if (state == kNextCity) {
        NextCity();
        state = this->state();
    }
    if (state == kPost) {
        Post();
        state = this->state();
    }
    if (state == kFinish) {
        Finish();
        // Finish has advanced the schedule itself; going on to the kDone test could advance it a
        // second time and skip a step.
        return;
    }
    if (state == kDone) owner_.Advance();
}

void PlanAttack::Gather() {
    Game& game = owner_.game();
    World* world = WorldOf(game);
    current_city_ = -1;
    best_city_ = -1;
    best_score_ = 0;
    leader_army_ = -1;
    candidates_.clear();
    auto set = [this](int32_t s) {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = s;
    };
    Player* player = game.GetPlayer(owner_.player());
    int32_t leader_unit = -1;
    if (player) FindLeader(game, *player, &leader_army_, &leader_unit);
    // The leader's army supplies the army and the start of every path request, so without it there
    // is nothing to plan and the planner goes straight to kFinish.
    if (!world || !player || leader_army_ < 0 || !world->FindArmy(leader_army_, kFindReadScope | kFindLookOnly))
        return set(kFinish);
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) {
        Army* a = world->FindArmy(id, kFindSpriteArmy | kFindLookOnly);
        if (!a || !IsAvailableForAI(game, *a)) continue;
        // Location and strength are copied once for the whole plan, so the worker's callback reads
        // these copies and not the armies.
        candidates_.push_back(EtaCandidate{id, a->location, kEtaUnreachable, ArmyStrength(*a)});
    }
    set(candidates_.empty() ? kFinish : kNextCity);
}

// Each army that can reach the city adds strength / (eta + 1) in whole numbers: strength 100 at
// ETA 4 gives 20, strength 30 at ETA 0 gives 30, together 50. The + 1 keeps an army already there
// from dividing by zero. Armies that no longer exist add nothing.
void PlanAttack::ScoreCity() {
    World* world = WorldOf(owner_.game());
    int32_t score = 0;
    for (EtaCandidate& c : candidates_) {
        if (world && c.eta < kEtaUnreachable && world->FindArmy(c.army, kFindSpriteArmy | kFindLookOnly))
            score = WrapAdd(score, c.strength / (c.eta + 1));
        // Cleared for the next city: if its calculation fails or is cancelled, no ETA of this city
        // may count toward it.
        c.eta = kEtaUnreachable;
    }
    // Only a higher score replaces the best one, so a tie keeps the earlier city, and a city that
    // scores 0 is never chosen.
    if (score > best_score_) {
        best_score_ = score;
        best_city_ = current_city_;
    }
    std::lock_guard<std::mutex> hold(lock_);
    state_ = kNextCity;
}

void PlanAttack::NextCity() {
    World* world = WorldOf(owner_.game());
    int32_t after = current_city_;
    if (!world || (after >= 0 && !world->FindSprite(after, kSpriteCity))) after = -1;
    int32_t next = -1;
    for (int32_t c = world ? world->NextCityId(after) : -1; c >= 0; c = world->NextCityId(c)) {
        if (!IsCityUnderTreaty(owner_, c)) {
            next = c;
            break;
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (next < 0) {
        state_ = kFinish;
        return;
    }
    current_city_ = next;
    state_ = kPost;
}

void PlanAttack::Post() {
    Game& game = owner_.game();
    World* world = WorldOf(game);
    Army* leader = world ? world->FindArmy(leader_army_, kFindReadScope | kFindLookOnly) : nullptr;
    Sprite* city = world ? world->FindSprite(current_city_, kSpriteCity) : nullptr;
    auto* service = dynamic_cast<FindMoveService*>(game.find_move());
    if (!leader || !city || !service) {
        std::lock_guard<std::mutex> hold(lock_);
        // Without the leader no city can be asked about, so planning ends; a missing city or
        // service only passes over this one.
        state_ = leader ? kNextCity : kFinish;
        return;
    }
    // One request per city serves all candidates: the resulting map is read at each army's own
    // location, although the request names only the leader's army.
    FindMoveRequest r;
    r.army = leader_army_;
    r.unit_mask = 0xffffffffu;
    r.start = leader->location;
    r.target = city->location;
    r.mode = kFindMoveEstimateLand;
    r.callback = &PlanAttack::AnalyzePath;
    r.callback_data = this;
    // The state is set before the post and the lock let go of: the worker's callback takes
    // the lock, and a post may wait for room in the worker's queue.
    {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = kCalculating;
        wait_counter_ = 0;
    }
    if (!service->PostRequest(r)) {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = kResultReady;  // nothing to wait for: the city scores 0
    }
}

void PlanAttack::AnalyzePath(void* data, const VisitMap* visit) {
    auto* self = static_cast<PlanAttack*>(data);
    std::lock_guard<std::mutex> hold(self->lock_);
    // A result that arrives after the wait was cancelled or the planner was reset is dropped, so
    // it cannot change ETAs that are no longer being waited for.
    if (self->state_ != kCalculating) return;
    if (visit) {
        for (EtaCandidate& c : self->candidates_)
            if (c.location >= 0 && c.location < visit->LocationCount()) c.eta = visit->Distance(c.location);
    } else {
        platform::DebugOutput("CPlanAttack::AnalyzePath - calculation failed\r\n");
    }
    // A failed calculation ends here too; its ETAs are still unreachable, so the city scores 0 and
    // the planner moves on.
    self->state_ = kResultReady;
}

void PlanAttack::Finish() {
    Game& game = owner_.game();
    World* world = WorldOf(game);
    int32_t region = -1;
    if (Sprite* city = world && best_city_ >= 0 ? world->FindSprite(best_city_, kSpriteCity) : nullptr) {
        region = world->geography().RegionAt(city->location);
        if (region >= world->geography().RegionCount()) region = -1;
    }
    // Stored before the brain is asked, so that its procedure can read the proposal with
    // getregiontoinvade. Without a best city this is -1, which also replaces the region of an
    // earlier turn.
    owner_.set_region_to_invade(region);
    ScriptObject answer;
    owner_.AskBrain(kBrainSetRegionToInvade, &answer);
    // Run as it is: the procedure may replace the region with setregiontoinvade.
    if (Interpreter* in = owner_.players().scripts(); in && !owner_.brain.is_null()) in->Execute(answer);
    {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = kDone;
    }
    owner_.Advance();
}

}  // namespace qorse
