// Turns: the passing from player to player, the end-turn request and its automatic form,
// the network turn timer, and the turn-start charge of the players' stocks.

#include <array>
#include <cstdio>

#include "app/app.h"
#include "messages/message_types.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {
constexpr size_t kStealingFeedbackSlot = 44;

constexpr int kRuleTurnChange = 3;
constexpr int kRuleGeneric = 11;
enum TurnTimerField : size_t { kLastCheck = 0, kTurnStart = 1, kTimerPaused = 2 };

int32_t LocalViewMode(const App* app) { return app ? app->LocalSelection().view_mode : 0; }

int NetPhaseOf(int32_t mode) {
    if (mode == kCombatScreen) return 2;
    return mode == 2 || mode == 5 || mode == 6 ? 1 : 0;
}

Interpreter* ScriptEngine(App* app) { return app ? app->interpreter.get() : nullptr; }

void RunTurnChangeProc(App* app) {
    Interpreter* in = ScriptEngine(app);
    if (!in) return;
    const ScriptObject proc = app->RuleProcTable[kRuleTurnChange];
    if (!proc.is_null()) in->Execute(proc);
}

}  // namespace

int Game::EndTurn(int32_t player) {
    if (app_ && app_->services.sound) app_->services.sound->StopAllFx();
    if (player != CurrentPlayer) {
        platform::DebugOutput("EndTurn by wrong player\r\n");
        return 0;
    }
    const int32_t mode = LocalViewMode(app_);
    if (mode < 2 || mode > 6) return 0;
    if (mode == 3 || mode == 4) return NextCombatant();
    return NextTurn();
}

int Game::NextTurn() {
    App* app = app_;
    // At most sixteen steps, the current player tested last: with no active player at all
    // the turn stays where it is.
    int32_t next = CurrentPlayer;
    for (int step = 1; step <= kPlayerCount; ++step) {
        const int32_t p = ((CurrentPlayer % kPlayerCount + kPlayerCount) + step) % kPlayerCount;
        if (Players[static_cast<size_t>(p)].flags & kPlayerActive) {
            next = p;
            break;
        }
    }
    InterfaceService* ui = app ? app->services.ui : nullptr;
    if (next != CurrentPlayer) {
        if (ui && app->LocalSelection().player == CurrentPlayer) ui->CancelPathDisplay();
        if (parts_.world) parts_.world->EndTurnAll();
        if (parts_.armies) parts_.armies->ResolveArmyStacks(*this);
        if (next < CurrentPlayer) {
            // Every player has had a turn: the regions change hands before the next one.
            if (parts_.world) parts_.world->UpdateRegionOwners();
            ++Turn;
        }
        CurrentPlayer = next;
        if (parts_.armies) parts_.armies->HideStealthedArmiesOf(*this, next);
        RunStealingFeedback(next);
        BeginPlayerTurn(next);
        if (parts_.world) parts_.world->BeginTurnOf(next);
        RunTurnDiplomacyBrain(*this, Players[static_cast<size_t>(next)]);
        CheckNegativeResources(next);
        if (parts_.ai) parts_.ai->RunTurnBrains();
    }
    if (ui && app->LocalSelection().player == CurrentPlayer) ui->UpdatePathDisplay();
    if (app) app->SwitchToPlayer(CurrentPlayer, 0);
    RunTurnChangeProc(app);
    if (parts_.ai) parts_.ai->FireTurnAlarms(Turn, CurrentPlayer);
    StartTurnTimer();
    return 1;
}

// A player robbed by thieves is told at the start of its turn: slot 44 gets the player and
// -1 and must take both.
void Game::RunStealingFeedback(int32_t player) {
    App* app = app_;
    Interpreter* in = ScriptEngine(app);
    const Player* p = GetPlayer(player);
    if (!in || !p) return;
    const ScriptObject proc = app->UserProcTable[kStealingFeedbackSlot];
    if (proc.is_null()) return;
    bool robbed = false;
    for (const StolenResourceRecord& r : p->stolen_resources)
        for (size_t i = 0; i < r.words.size() && !robbed; ++i)
            robbed = i < kStolenAmounts ? r.words[i] > 0 : r.words[i] != -1;
    if (!robbed) return;
    in->PushInt(player);
    in->PushInt(-1);
    in->ExecuteChecked(proc, -2);
}

int Game::NextCombatant() {
    int32_t next = CurrentPlayer;
    for (int step = 1; step <= kPlayerCount; ++step) {
        const int32_t p = ((CurrentPlayer % kPlayerCount + kPlayerCount) + step) % kPlayerCount;
        if (Players[static_cast<size_t>(p)].flags & (kPlayerAttackingSide | kPlayerDefendingSide)) {
            next = p;
            break;
        }
    }
    if (next == CurrentPlayer) return 1;
    CurrentPlayer = next;
    App* app = app_;
    if (app) app->SwitchToPlayer(next, 1);
    RunTurnChangeProc(app);
    return 1;
}

void Game::OnEndTurn(int32_t player) {
    ActionThisTick = 1;
    EndTurn(player);
}

int Game::RequestEndTurn(int32_t player) {
    Player* p = GetPlayer(player);
    if (!p || player != CurrentPlayer) return 0;
    p->flags |= kPlayerEndTurnRequested;
    return 1;
}

void Game::CheckAutoEndTurn() {
    App* app = app_;
    Player* current = GetPlayer(CurrentPlayer);
    if (!current) return;
    if (app && app->NetworkGame && !(current->flags & kPlayerComputer)) {
        NetworkService* net = app->services.net;
        if (!net || !net->ComputerPresent(CurrentPlayer + 1)) current->flags |= kPlayerComputer;
    }
    if ((current->flags & kPlayerEndTurnRequested) && CanEndTurn()) {
        if (++AutoEndTurnCount > 3) {
            current->flags &= ~kPlayerEndTurnRequested;
            SendEndTurn(CurrentPlayer);
        }
    } else {
        AutoEndTurnCount = 0;
    }
}

bool Game::IsBusy() {
    if (parts_.ai && parts_.ai->BestEtaBusy()) return true;
    App* app = app_;
    if (app && app->MessageQueue.Count() > 0) return true;
    if (FindMovePart* find = parts_.find_move.get(); find && (find->HasRequests() || find->HasResults() || find->Busy()))
        return true;
    if (parts_.magic && parts_.magic->HasSpellWork()) return true;
    if (BarterInProgress) return true;
    return Paused != 0;
}

bool Game::CanEndTurn() {
    if (IsBusy() || ActionThisTick) return false;
    return !(parts_.armies && parts_.armies->HasPendingArmyDecision(*this));
}

void Game::StartTurnTimer() {
    const uint32_t t = platform::TickCount();
    TurnTimer[kLastCheck] = t;
    TurnTimer[kTurnStart] = t;
    TurnTimer[kTimerPaused] = 0;
}

void Game::ResumeTurnTimer() {
    const uint32_t t = platform::TickCount();
    TurnTimer[kTurnStart] += t - TurnTimer[kLastCheck];
    TurnTimer[kLastCheck] = t;
    TurnTimer[kTimerPaused] = 0;
}

int Game::TurnTimerApplies() {
    App* app = app_;
    if (!app || !app->services.net || app->services.net->ComputerCount() < 2) return 0;
    if (NetPhaseOf(LocalViewMode(app)) != 1) return 0;
    if (TurnLimitSetting < 0 || TurnLimitSetting >= kTurnLimitNone) return 0;
    return IsAiPlayer(CurrentPlayer) ? 0 : 1;
}

void Game::TickTurnTimer() {
    App* app = app_;
    NetworkService* net = app ? app->services.net : nullptr;
    TurnTimerText.clear();
    const uint32_t t = platform::TickCount();
    if (t != TurnTimer[kLastCheck]) {
        const uint32_t step = t - TurnTimer[kLastCheck];
        TurnTimer[kLastCheck] = t;
        if (TurnTimer[kTimerPaused] || (net && net->LockstepClockHeld())) TurnTimer[kTurnStart] += step;
    }
    if (TurnLimitSetting < 0 || TurnLimitSetting >= kTurnLimitNone) return;
    const uint32_t remaining = static_cast<uint32_t>(kTurnLimitMs[TurnLimitSetting]) +
                               TurnTimer[kTurnStart] - TurnTimer[kLastCheck];
    const uint32_t seconds = remaining / 1000;
    Player* current = GetPlayer(CurrentPlayer);
    if (seconds == 0 && current) {
        if (current->controlling_computer == ThisComputer() && !(net && net->IsMessageTypePending(END_TURN)))
            SendEndTurn(CurrentPlayer);  // the popups close with the interface
    }
    if (seconds <= 30 && app && app->LocalSelection().player == CurrentPlayer) {
        char text[64];
        std::snprintf(text, sizeof text, "Time left = %d Seconds ", static_cast<int>(seconds));
        TurnTimerText = text;
        // Straight onto the window: the next copy of the back buffer there covers it again.
        if (app->services.display) app->services.display->DrawWindowText(TurnTimerText, 50, 30, 300, 80);
    }
}

// ---- resources ----

int Game::OnSetPlayerData(int32_t player, int32_t kind, int32_t resource, int32_t value) {
    Player* p = GetPlayer(player);
    if (!p) return 0;
    p->SetResourceValue(resource, kind, value);
    NotifyResourcesChanged(player);
    return 1;
}

void Game::NotifyResourcesChanged(int32_t player) {
    // The interface's resource display listens here once it exists; the prediction is
    // refreshed on its next use.
    if (Player* p = GetPlayer(player)) p->flags |= kPlayerPredictionStale;
    // The scripts' callback (`setresourcechangecallback`) takes the player; its result is
    // not checked.
    Interpreter* in = app_ ? app_->interpreter.get() : nullptr;
    if (ResourceChangeProc.type() == kNull || !in) return;
    in->PushInt(player);
    in->Execute(ResourceChangeProc);
}

void Game::UpdatePrediction(int32_t player) {
    Player* p = GetPlayer(player);
    if (!p || !(p->flags & kPlayerPredictionStale)) return;
    p->flags &= ~kPlayerPredictionStale;
    std::array<int32_t, kResourceCount> deltas{};
    if (parts_.world) parts_.world->AddOwnedResourceDeltas(player, deltas.data());
    for (size_t r = 0; r < kResourceCount; ++r)
        p->predicted_stocks[r] = static_cast<int32_t>(static_cast<uint32_t>(p->stocks[r]) + static_cast<uint32_t>(deltas[r]));
}

bool Game::IsSimulatedHere(int32_t player) {
    return IsSimulatedOn(player, ThisComputer());
}

bool Game::IsSimulatedOn(int32_t player, int here) {
    Player* p = GetPlayer(player);
    if (!p) return false;
    App* app = app_;
    const int phase = NetPhaseOf(LocalViewMode(app));
    if (p->IsControlledHere(here, phase)) return true;
    if (!(p->flags & kPlayerComputer) || !(p->flags & (kPlayerAttackingSide | kPlayerDefendingSide))) return false;
    Player* a = GetPlayer(CombatantPlayers[0]);
    Player* b = GetPlayer(CombatantPlayers[1]);
    const bool a_here = a && a->IsControlledHere(here, phase);
    const bool b_here = b && b->IsControlledHere(here, phase);
    // Two computer sides are simulated on the attacker's computer alone; with a person on
    // one side, both computers simulate.
    if (a && b && (a->flags & kPlayerComputer) && (b->flags & kPlayerComputer)) return a_here;
    return a_here || b_here;
}

void Game::SetControllingComputer(int32_t player, int32_t computer) {
    Player* p = GetPlayer(player);
    if (!p) return;
    App* app = app_;
    if (app && app->services.net) {
        char line[96];
        std::snprintf(line, sizeof line, "player %d control switched from computer %d to computer %d\r\n",
                      static_cast<int>(player), static_cast<int>(p->controlling_computer), static_cast<int>(computer));
        platform::DebugOutput(line);
    }
    p->SetControllingComputer(computer);
}

void Game::BeginPlayerTurn(int32_t player) {
    Player* p = GetPlayer(player);
    if (!p) return;
    p->turn_start_stocks = p->stocks;
    // A computer player's turn brain starts its schedule again.
    if (p->flags & kPlayerComputer) p->turn_ai.state = 0;
    App* app = app_;
    Interpreter* in = ScriptEngine(app);
    const ScriptObject generic = app ? app->RuleProcTable[kRuleGeneric] : kNullObject;
    // What the player knows of each other player rises to the knowledge floor that the generic
    // procedure gives (50 without one, or for an answer outside 0..100).
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        int32_t floor = 50;
        if (in && !generic.is_null()) floor = LastKnowledgeFloor[static_cast<size_t>(i)] = AskKnowledgeFloor(player, i);
        p->relations[static_cast<size_t>(i)].intel.TurnUpdate(floor < 0 || floor > 100 ? 50 : floor);
    }
}

int32_t Game::AskKnowledgeFloor(int32_t me, int32_t you) {
    App* app = app_;
    Interpreter* in = ScriptEngine(app);
    const ScriptObject generic = app ? app->RuleProcTable[kRuleGeneric] : kNullObject;
    if (!in || generic.is_null()) return 50;
    in->PushInt(me);
    in->PushInt(you);
    in->PushInt(kMinimumKnowledgeRequest);
    // A hook that left the stack wrong is not repaired: the result is popped all the same,
    // and an empty stack or a non-number is reported as such.
    app->RunHookChecked(generic, 3, 1);
    int32_t level = 50;
    if (!in->PopInt(&level)) level = 50;
    return level;
}

void Game::CheckNegativeResources(int32_t player) {
    Player* p = GetPlayer(player);
    if (!p) return;
    auto& s = p->stocks;
    if (s[kFood] < 0 || s[kGold] < 0 || s[kCrystals] < 0) {
        ++p->deficit_turns;
        // Without a procedure nothing is pushed: the two numbers would stay on the stack.
        Interpreter* in = ScriptEngine(app_);
        if (in && !NegativeResourcesProc.is_null()) {
            in->PushInt(player);
            in->PushInt(p->deficit_turns);
            in->Execute(NegativeResourcesProc);
        }
        for (Resource r : {kFood, kGold, kCrystals})
            if (s[static_cast<size_t>(r)] < 0) s[static_cast<size_t>(r)] = 0;
    } else {
        p->deficit_turns = 0;
    }
    p->flags |= kPlayerPredictionStale;
}

}  // namespace qorse
