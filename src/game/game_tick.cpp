// The game clock: due ticks, the network backlog, the pause and the go countdown, and the
// catch-up of the lockstep clock.

#include <cstring>
#include <span>

#include "app/app.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

int32_t LocalViewMode(const App* app) { return app ? app->LocalSelection().view_mode : 0; }

bool ConsoleVisible(const App* app) { return app && app->ScriptConsoleWindow != nullptr; }

// The drawing of a tick (or of a held tick): scroll while a scroll runs (the auto-scroll
// draws the whole screen), else the changed areas of the map view, the sprites over them and
// the dialogs, flushed to the screen. A held tick collects the sprites to redraw itself,
// since its sprite pass did not run.
// On the faith selection screen the fixed panels are drawn over the sprites (faith_panels),
// with the one that the third candidate asks for (extra_panel).
void DrawTick(App* app, MagicPart* magic, bool faith_panels, bool extra_panel, bool held) {
    if (!app || ConsoleVisible(app)) return;
    DisplayService* d = app->services.display;
    if (app->AutoScrollDirection >= 0) {
        if (d) d->AutoScrollMapView();
        return;
    }
    if (!app->WindowActive || !d) return;
    if (held) d->InvalidateMapSprites();
    d->RefreshMapView();
    d->DrawSprites(false);
    // The bolts are drawn over the sprites, straight into the back buffer.
    if (magic) magic->DrawLightning();
    if (faith_panels) d->DrawFaithScreenPanels(extra_panel);
    d->RedrawDialogs(false);
    d->FlushDirtyRects();
}

// Between due ticks only a running scroll moves.
void ScrollBetweenTicks(App* app) {
    if (app && !ConsoleVisible(app) && app->AutoScrollDirection >= 0 && app->services.display)
        app->services.display->AutoScrollMapView();
}

}  // namespace

void Game::SetTickTime(int32_t ms) {
    if (ms <= 0) return;
    TickInterval = ms;
    LastTickTime = platform::TickCount();
}

void Game::OnTickTime(int32_t ms) {
    if (ms < 1 || ms > kMaxTickInterval) return;
    SetTickTime(ms);
}

int Game::RealTimeNetworkCombat() {
    App* app = app_;
    if (LocalViewMode(app) != kCombatScreen) return 0;
    Player* a = GetPlayer(CombatantPlayers[0]);
    Player* b = GetPlayer(CombatantPlayers[1]);
    if (!a || !b) {
        platform::DebugOutput("RealTimeNetworkCombat - p1 or p2 is NULL?\r\n");
        return 0;
    }
    const int here = ThisComputer();
    return !a->IsControlledHere(here, 2) || !b->IsControlledHere(here, 2) ? 1 : 0;
}

int Game::AllCombatantsAI() {
    const int32_t mode = LocalViewMode(app_);
    if (mode == 2 || mode == 5 || mode == 6) {
        for (int p = 0; p < kPlayerCount; ++p)
            if (!IsAiPlayer(p)) return 0;
        return 1;
    }
    if (mode == kCombatScreen) {
        return GetPlayer(CombatantPlayers[0]) && GetPlayer(CombatantPlayers[1]) &&
                       IsAiPlayer(CombatantPlayers[0]) && IsAiPlayer(CombatantPlayers[1])
                   ? 1
                   : 0;
    }
    return 0;
}

void Game::TickPlayers(uint32_t time) {
    App* app = app_;
    ComputerPlayersPart* ai = parts_.ai.get();
    if (LocalViewMode(app) == kCombatScreen) {
        if (!GetPlayer(CombatantPlayers[0]) || !GetPlayer(CombatantPlayers[1])) return;
        CombatPart* combat = parts_.combat.get();
        for (int side = 0; side < 2; ++side) {
            const int32_t p = CombatantPlayers[static_cast<size_t>(side)];
            if (IsAiPlayer(p) && combat) combat->TickCombatAI(*this, p);
        }
        return;
    }
    // A spell request that ran (or waits for a cast) takes this tick from the turn's work.
    if (parts_.magic && parts_.magic->ProcessSpellRequests()) return;
    Player* current = GetPlayer(CurrentPlayer);
    if (!current || !ai) return;
    if (!current->IsControlledHere(ThisComputer(), 1)) return;
    // Any other player's turn waits for its person (or for the script that ends it).
    if (current->flags & kPlayerComputer) ai->TickTurnAI(CurrentPlayer, time);
}

int Game::Tick() {
    App* app = app_;
    const uint32_t now = platform::TickCount();
    if (static_cast<int32_t>(now - LastTickTime) < TickInterval) {
        ScrollBetweenTicks(app);
        return 0;
    }

    LastTickTime += static_cast<uint32_t>(TickInterval);
    if (++ScreenRegionCounter > 50) {
        ScreenRegionCounter = 0;
        PreviousScreenCenterRegion = ScreenCenterRegion;
        ScreenCenterRegion = parts_.world ? parts_.world->RegionAtScreen(320, 192, PreviousScreenCenterRegion)
                                          : PreviousScreenCenterRegion;
    }
    if (BacklogMeasuring) ++BacklogTicks;

    int32_t behind = 0;
    if (LastTickTime < now) {
        // TickInterval is above 0: SetTickTime never stores anything else.
        behind = static_cast<int32_t>(now - LastTickTime) / TickInterval;
        if (RealTimeNetworkCombat()) {
            if (behind == 0) {
                BacklogMeasuring = 0;
            } else if (!BacklogMeasuring) {
                BacklogMeasuring = 1;
                BacklogTicks = 0;
                BacklogStart = now;
            } else if (BacklogTicks > 10) {
                const uint32_t interval = (now - BacklogStart) / static_cast<uint32_t>(BacklogTicks) + 2;
                BacklogMeasuring = 0;
                if (interval >= static_cast<uint32_t>(TickInterval) && interval <= kMaxTickInterval)
                    SendTickTime(static_cast<int32_t>(interval));
            }
        } else {
            const int computers = app && app->services.net ? app->services.net->ComputerCount() : 1;
            if (computers < 2) LastTickTime = now;
        }
    }

    if (app_ && app_->QuitFlag) return 0;
    // The multiplayer session's pass over the computers that left ends with the start check.
    if (app && app->NetworkGame && app->services.net) app->services.net->ProcessLeftComputers();
    CheckStartGame();
    const uint32_t tick_time = platform::TickCount();

    bool held = Paused != 0;
    if (!held) {
        if (GoCountdown > 0) {
            --GoCountdown;
            held = true;
        } else if (app && app->services.net && !app->services.net->LockstepClockTick()) {
            return 0;
        }
    }
    if (held) {
        DrawTick(app, parts_.magic.get(), false, false, true);
        return 0;
    }

    // The orders given since the last tick leave in batches, to be applied on every
    // computer at the same later tick.
    if (parts_.combat) parts_.combat->SendPendingOrders(*this);
    const bool combat_screen = LocalViewMode(app) == kCombatScreen;
    if (combat_screen && parts_.combat) parts_.combat->CheckCombatEnd(*this);
    ++TickCounter;
    if (parts_.ai) parts_.ai->FireTickAlarms(TickCounter);
    TickPlayers(platform::TickCount());
    if (app && !ConsoleVisible(app) && app->AutoScrollDirection == -1 && app->services.display)
        app->services.display->InvalidateMapSprites();
    ActionThisTick = 0;
    const int moved = parts_.world ? parts_.world->TickSprites(tick_time) : 0;
    // The bolts strike and end on every computer, whether it draws this tick or not.
    if (parts_.magic) parts_.magic->TickLightning();
    if (TurnTimerApplies()) TickTurnTimer();
    CheckAutoEndTurn();
    if (behind >= 1 && (TickCounter & 1) && RealTimeNetworkCombat()) return moved;
    const std::span<FaithSelection> faiths = FaithSelections.entries();
    const bool extra_panel = faiths.size() > 2 && faiths[2].army >= 0 && faiths[2].panel_word != 0;
    DrawTick(app, parts_.magic.get(), LocalViewMode(app) == kFaithSelectScreen, extra_panel, false);
    // The ambience's steps; its random one-shots draw from the cosmetic generator, never
    // from the game's Random.
    if (app && app->services.sound)
        app->services.sound->GameTickSounds(LocalViewMode(app), app->AutoScrollDirection >= 0);
    if (!combat_screen && parts_.armies) parts_.armies->ResolveArmyArrival(*this);
    return moved;
}

void Game::RunToTick(uint32_t target) {
    App* app = app_;
    NetworkService* net = app ? app->services.net : nullptr;
    if (!net) return;
    // Each pass must advance the lockstep tick or stop, so the walk ends.
    while (net->LockstepCurrentTick() != target) {
        FastForwarding = 1;
        ++TickCounter;
        if (parts_.ai) parts_.ai->FireTickAlarms(TickCounter);
        const int allowed = net->LockstepClockTick();
        if (allowed) {
            ActionThisTick = 0;
            if (parts_.world) parts_.world->TickSprites(platform::TickCount());
            if (parts_.magic) parts_.magic->TickLightning();
        }
        FastForwarding = 0;
        if (!allowed) break;
    }
}

void Game::SetPause(int32_t value) {
    if (value == Paused) return;
    Paused = value;
    if (value == 0 && parts_.world) parts_.world->MarkArmiesForRedraw();
}

}  // namespace qorse
