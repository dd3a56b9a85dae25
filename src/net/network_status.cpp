// The lockstep status overlay that `networkstatusdisplay` asks for: the clock's numbers and
// the computers' and players' state, drawn over the window each pump while it is on.

#include <cstdio>
#include <string>

#include "app/app.h"
#include "net/network_frame.h"
#include "net/tarn_net.h"
#include "platform/tcp_session.h"

namespace qorse::net {

// Draws the lockstep's state as text over the window, and answers the lockstep's questions about
// movement, game over and popups. The overlay takes one status snapshot, adds values from the
// game, the session and the network interface, and draws up to three boxes from one shared text
// buffer, each drawn before the next is formatted. The display, world, armies and user interface
// may each be absent, and the code then goes without them.
void NetworkFrame::DrawNetworkStatus(const Lockstep& lockstep) {
    DisplayService* display = app_.services.display;
    if (!display) return;
    Game& g = app_.game;
    const LockstepStatus s = lockstep.Status();
    char text[1024];
    // Only outside a network game, and only when a stop tick is set that differs from the present
    // one: stop tick 120 at user tick 100 shows 20 ticks.
    if (!app_.NetworkGame && s.stop_tick != kNoTick && s.stop_tick != s.user_tick) {
        std::snprintf(text, sizeof text, "Timer stopped for %d ticks", static_cast<int32_t>(s.stop_tick - s.user_tick));
        display->DrawWindowText(text, 50, 50, 340, 70);
    }
    WorldPart* world = g.world();
    // The arguments must follow the names in the format one for one. The casts to int32_t match
    // %d, and snprintf cuts the text at the buffer's size.
    std::snprintf(text, sizeof text,
                  "gameseed=%d\nrandom count=%d\nlatency=%d\nlatency_total=%d\nlatency_samples=%d\nhalt_ticks=%d\n"
                  "average_tick_ms=%d\nscenario_mode=%d\nstopped=%d\nuser_tick=%d\nstop_tick=%d\nskip_ticks=%d\n"
                  "half_speed_ticks=%d\nsuppress_messages=%d\nnot_time=%d\nlate_messages=%d\ntotal_movement=%d\n"
                  "any_sprite_moving=%d\ngo_countdown=%d\ngo_bits=%d\n",
                  g.RandomState, 0, static_cast<int32_t>(s.latency), static_cast<int32_t>(s.latency_total),
                  static_cast<int32_t>(s.latency_samples), static_cast<int32_t>(s.halt_ticks),
                  static_cast<int32_t>(s.average_tick_ms), multiplayer_.OptionEffective(9), s.stopped,
                  static_cast<int32_t>(s.user_tick), static_cast<int32_t>(s.stop_tick), 0,
                  static_cast<int32_t>(s.half_speed_ticks), s.suppress_messages, s.not_time, s.late_messages, 0,
                  world ? world->SpriteMovingFlags() & 1 : 0, g.GoCountdown, 0);
    display->DrawWindowText(text, 150, 150, 640, 480);

    const int here = lockstep.ThisComputer();
    // Each number is followed by a comma, the last one too: players 0 and 2 give "0,2,".
    std::string controlled;
    for (int32_t p = 0; p < kPlayerCount; ++p)
        if (g.Players[static_cast<size_t>(p)].controlling_computer == here) controlled += std::to_string(p) + ",";
    auto controller = [&](int p) { return g.Players[static_cast<size_t>(p)].controlling_computer; };
    uint32_t first = 0, last = 0, count = 0;
    // Only a TarnNet has the TCP session that knows the player identifiers. With another
    // interface, or none, the cast gives null and the three numbers stay 0.
    if (auto* tarn = dynamic_cast<TarnNet*>(lockstep.Interface())) tarn->tcp().PlayerIdRange(&first, &last, &count);
    NetInterface* net = lockstep.Interface();
    // Without an interpreter the checksum shows as 0, and without a network interface the number
    // of computers shows as 1.
    std::snprintf(text, sizeof text,
                  "GS Checksum=%d,\nnumcomputers=%d\nthiscomputer=%d\nplayers controlled=%s\n"
                  "p0 controlled by computer %d\np1 controlled by computer %d\np2 controlled by computer %d\n"
                  "p3 controlled by computer %d\nhigh_sprite=%d\nlastallocid=%d\nlastfreeid=%d\n"
                  "p0 leader selected=%d\np1 leader selected=%d\np2 leader selected=%d\np3 leader selected=%d\n"
                  "Current player turn=%d\nActual players=%d\nFirst plyr ID=%d\nLast plyr ID=%d\n",
                  app_.interpreter ? app_.interpreter->script_checksum : 0, net ? net->ComputerSlots() : 1, here,
                  controlled.c_str(), controller(0), controller(1), controller(2), controller(3), 0, 0, 0,
                  multiplayer_.Leader(0), multiplayer_.Leader(1), multiplayer_.Leader(2), multiplayer_.Leader(3),
                  g.CurrentPlayer, static_cast<int32_t>(count), static_cast<int32_t>(first),
                  static_cast<int32_t>(last));
    display->DrawWindowText(text, 350, 150, 640, 480);
}

// At rest means that no sprite flag is set, no army decision is pending and no army is under way.
// A world or armies part that does not exist counts as at rest.
bool NetworkFrame::WorldAtRest() {
    Game& g = app_.game;
    if (WorldPart* world = g.world(); world && world->SpriteMovingFlags() != 0) return false;
    if (ArmiesPart* armies = g.armies()) {
        if (armies->HasPendingArmyDecision(g)) return false;
        if (armies->AnyArmyUnderWay(g)) return false;
    }
    return true;
}

void NetworkFrame::SetSpriteMovingFlags() {
    // Passes both low bits. The overlay prints bit 0 as any_sprite_moving, while WorldAtRest takes
    // any set bit as movement.
    if (WorldPart* world = app_.game.world()) world->SetSpriteMovingFlags(3);
}

int NetworkFrame::GameOverState() { return app_.game.GameOver; }

void NetworkFrame::ClosePopups() {
    if (app_.services.ui) app_.services.ui->ClosePopups();
}

}  // namespace qorse::net
