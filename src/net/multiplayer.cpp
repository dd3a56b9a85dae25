// The session's connection and its computers: connecting through a provider, the share of
// the receive loop that is the session's, the host, and what happens when a computer leaves.

#include "net/multiplayer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "game/file_progress.h"
#include "game/network_start.h"
#include "net/message_wire.h"
#include "net/lockstep.h"
#include "net/direct_play_provider.h"
#include "net/tarn_net.h"
#include "net/veld_provider.h"
#include "platform/clock.h"
#include "platform/shared_library.h"
#include "platform/window.h"
#include "platform/debug_output.h"

#include <zlib.h>

namespace qorse::net {

namespace {

void Log(const char* text) { platform::DebugOutput(text); }

}  // namespace

Multiplayer::Multiplayer(App& app, Lockstep& lockstep) : app_(app), lockstep_(lockstep) {
    service_.library_folder = platform::LibraryFolder();
    service_.hooks.message_box = [this](std::string_view text, std::string_view caption, uint32_t style) {
        return app_.ShowMessage(text, caption, style);
    };
    service_.hooks.pump_messages = [] {
        platform::Message m;
        while (platform::PeekMessage(&m, platform::PM_NOREMOVE)) {
            if (m.message == platform::kMessageQuit) return false;
            if (!platform::PeekMessage(&m, platform::PM_REMOVE)) break;
            platform::TranslateMessage(m);
            platform::DispatchMessage(m);
        }
        return true;
    };
    service_.hooks.activate_window = [this] {
        if (app_.MainWindow != platform::WindowHandle::kNone) platform::ShowWindow(app_.MainWindow, platform::SW_RESTORE);
    };
    service_.script_string = [this](std::string_view name) { return app_.EvaluateScriptString(name); };
    leaders_.fill(-1);
    // The test switch of a computer that diverges on purpose: its random seed is reported
    // off by the value.
    if (const char* v = std::getenv("QORSE_TEST_DIVERGE"); v && *v) diverge_for_test_ = std::atoi(v);
    checksum_queue_.resize(kChecksumQueueEntries);
    check_enabled_.fill(true);
}

Multiplayer::~Multiplayer() {
    EndXfer();
    if (owned_) {
        if (lockstep_.Interface() == owned_.get()) lockstep_.SetInterface(nullptr);
        owned_->Close();
        owned_.reset();
    }
}

Game& Multiplayer::game() { return app_.game; }

NetInterface* Multiplayer::net() const { return lockstep_.Interface(); }

// ---- connecting ----

int Multiplayer::Connect(int kind) {
    int result = 1;
    Disconnect();
    if (kind == 0) {
        owned_ = std::make_unique<TarnNet>(app_.GetChecksumText());
        owned_->SetSession(this);
        lockstep_.SetInterface(owned_.get());
    } else if (kind == 1 || kind == 2) {
        // The online service learns the players; a game started directly has no lobby, so
        // the DirectPlay provider behind the service could not host or join.
        result = app_.NotFromLobby ? 0 : ConnectThroughService();
    } else {
        result = 0;
    }
    if (NetInterface* n = net()) n->SetActive(true);
    return result;
}

// The online service, then the DirectPlay provider: the service says who plays, in which
// order and who hosts; the provider hosts "KEP GAME" or joins the host's address.
int Multiplayer::ConnectThroughService() {
    owned_ = std::make_unique<CVeld>(service_);
    owned_->SetSession(this);
    lockstep_.SetInterface(owned_.get());
    if (!owned_->Initialize()) return 0;
    const int32_t script = app_.interpreter ? app_.interpreter->script_checksum : 0;
    auto dplay = std::make_unique<CDPlay>(app_.GetChecksumText(), static_cast<uint32_t>(script),
                                          static_cast<uint32_t>(app_.ProgramChecksum));
    CDPlay* dp = dplay.get();
    dplay->SetSession(this);
    owned_->Close();
    lockstep_.SetInterface(nullptr);
    owned_ = std::move(dplay);
    lockstep_.SetInterface(dp);
    int result = dp->Initialize();
    const int me = service_.service_player_number;
    if (me >= 0 && me < static_cast<int>(service_.known_names.size()))
        dp->SetThisComputerName(service_.known_names[static_cast<size_t>(me)], true);
    if (!result) return 0;
    if (service_.session && service_.session->IsPlayerZero()) return dp->HostGame(kLobbyGameName);
    std::array<uint8_t, 4> a{};
    if (!service_.session || !service_.session->GetUDPPlayerData(0, &a)) {
        Log("the service gives no address of the host\r\n");
        return 0;
    }
    char address[20];
    std::snprintf(address, sizeof address, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    dp->SetHostAddress(address);
    const uint32_t start = platform::TickCount();
    bool joined = false;
    do {
        platform::Sleep(125);
        joined = dp->JoinGame(-1) != 0;
    } while (!joined && platform::TickCount() - start < 15000);
    if (!joined) {
        app_.ShowMessage("Error connecting to host", "CONNECT ERROR", 0);
        return 0;
    }
    JustEntered(dp->ThisComputer());
    return 1;
}

int Multiplayer::Disconnect() {
    app_.NetworkGame = 0;
    if (NetInterface* n = net()) n->Close();
    lockstep_.SetInterface(nullptr);
    owned_.reset();
    app_.MessageQueue.Clear();
    return 1;
}

void Multiplayer::ResetNetworking() {
    Disconnect();
    for (int32_t p = 0; p < kLeaderPlayers; ++p) SetPlayerLeader(p, -1);
    ClearMessages();
    left_.fill(0);
    departed_ = 0;
    handed_over_ = 0;
    known_mask_ = 0;
    if (WorldPart* world = game().world()) world->ReleaseMap();
    app_.NetworkGame = 0;
    SetOptionsDefaults(false);
}

void Multiplayer::ClearMessages() {
    app_.MessageQueue.Clear();
    ResetChecksums();
    game().ClearStartRequest();
}

int Multiplayer::SendTo(GameMessage& msg, int computer) {
    NetInterface* n = net();
    if (!n || !n->GetComputer(computer)) return 0;
    return n->SendTo(msg, computer) ? 1 : 0;
}

void Multiplayer::ReceiveLoop() { lockstep_.ReceiveLoop(); }

// ---- computers that leave ----

void Multiplayer::MarkComputerLeft(int computer) {
    if (computer < 1 || computer > kMaxComputers) {
        char line[64];
        std::snprintf(line, sizeof line, "left computer %d out of range: ignored\r\n", computer);
        Log(line);
        return;
    }
    left_[static_cast<size_t>(computer)] = 1;
}

void Multiplayer::MarkSelfLeft() { MarkComputerLeft(lockstep_.ThisComputer()); }

void Multiplayer::ProcessLeftComputers() {
    NetInterface* n = net();
    const int count = n ? n->ComputerSlots() : 1;
    for (int c = 1; c <= count && c <= kMaxComputers; ++c) {
        if (!left_[static_cast<size_t>(c)]) continue;
        left_[static_cast<size_t>(c)] = 0;
        ComputerLeft(c);
    }
    EndDepartedComputersBattle();
    HandOverDepartedPlayers();
}

void Multiplayer::EndDepartedComputersBattle() {
    NetInterface* n = net();
    Game& g = game();
    if (!n || departed_ == 0 || lockstep_.LocalPhase() != 2 || !g.combat()) return;
    auto gone = [this](int k) { return k >= 1 && k <= kMaxComputers && (departed_ & (1u << k)); };
    if (!gone(lockstep_.combat_computer_a()) && !gone(lockstep_.combat_computer_b())) return;
    if (CombatEnder() != n->ThisComputer()) return;
    if (lockstep_.stopped() && !lockstep_.LeaveCombatWhileStopped()) return;
    // It refuses once its LEAVE_COMBAT went or another's came.
    if (g.combat()->SendLeaveCombat(g)) Log("the battle of a computer that left is left\r\n");
}

int Multiplayer::CombatEnder() {
    NetInterface* n = net();
    if (!n) return 0;
    const uint32_t fighters = lockstep_.CombatComputersMask();
    for (int k = 1; k <= kMaxComputers; ++k) {
        const ComputerInfo* info = n->GetComputer(k);
        if ((fighters & (1u << k)) && info && !info->lost) return k;
    }
    return n->HostComputer();
}

void Multiplayer::HandOverDepartedPlayers() {
    NetInterface* n = net();
    if (!n || departed_ == 0 || !n->IsHost() || lockstep_.LocalPhase() != 1) return;
    // Until the host's message runs, the players of a computer that left stay its own on
    // every computer, so that what it sent before it went is taken or refused alike
    // everywhere. The message leaves from the campaign map, where every computer runs it
    // (a message of the combat map runs on the battle's computers only); the players of a
    // host that went before its own hand-over ran are handed over by the next.
    Game& g = game();
    for (int32_t p = 0; p < kPlayerCount; ++p) {
        const int32_t owner = g.Players[static_cast<size_t>(p)].controlling_computer;
        if (owner < 1 || owner > kMaxComputers || !(departed_ & (1u << owner)) || (handed_over_ & (1u << p)))
            continue;
        handed_over_ |= 1u << p;
        Post(&app_, SetPlayerMessage{n->HostComputer(), p, kHandedOverPlayer});
    }
}

void Multiplayer::ComputerLeft(int c) {
    NetInterface* n = net();
    if (!n || !n->GetComputer(c)) return;
    char line[96];
    std::snprintf(line, sizeof line, "computer %d left the game\r\n", c);
    Log(line);
    if (c == n->ThisComputer()) {
        for (int other = 1; other <= kMaxComputers; ++other)
            if (other != c) MarkComputerLeft(other);
        Disconnect();
        return;
    }
    const bool was_host = n->HostComputer() == c;
    n->MarkLost(c);
    if (was_host) {
        int host = 0;
        for (int k = 1; k <= kMaxComputers && host == 0; ++k) {
            const ComputerInfo* info = n->GetComputer(k);
            if (info && !info->lost) host = k;
        }
        n->SetHostComputer(host);
    }
    departed_ |= 1u << c;
    Game& g = game();
    // Whether c fought the combat, asked before its players go to the host.
    bool fought = false;
    for (int32_t p : g.CombatantPlayers)
        if (const Player* pl = g.GetPlayer(p); pl && pl->controlling_computer == c) fought = true;
    const int phase = lockstep_.LocalPhase();
    if (phase != 0) {
        // Every computer meets the loss at a moment of its own, so neither the hand-over of
        // c's players (HandOverDepartedPlayers) nor the end of its turn may happen here and
        // now: the host posts both, and every computer runs them at one tick.
        if (n->IsHost() && g.CurrentPlayer == c - 1) g.SendEndTurn(c - 1);
        // What c sent of a battle's start goes to those that missed it first, before this
        // computer answers a LEAVE_COMBAT (also from the campaign map, before the battle).
        lockstep_.RelayDepartedReady(c);
        // The battle that c fought ends: the lowest-numbered computer left of those that run
        // its messages says so. That is the host while every computer fights the battles;
        // while only the two sides' computers do, the host may be on the world map, where it
        // has no battle to end, and the other side's computer ends it. With none of them left
        // the host does.
        // A clock that stands still with the READY held, or a battle not begun here yet, is
        // ended later (EndDepartedComputersBattle).
        if (phase == 2 && fought && g.combat() && CombatEnder() == n->ThisComputer() && g.combat()->SendLeaveCombat(g))
            Log("the battle of a computer that left is left\r\n");
    } else {
        for (int32_t p = 0; p < kPlayerCount; ++p) {
            if (g.Players[static_cast<size_t>(p)].controlling_computer != c) continue;
            g.SetPlayerAI(p, 1);
            g.SetPlayerComputer(p, n->HostComputer(), 1);
        }
        if (n->IsHost()) {
            if (Leader(c - 1) != -1) SetPlayerLeader(c - 1, -1);
            SendSetupState();
        }
    }
    ClearComputerBits(c);
    lockstep_.ResetClockStatistics();
    lockstep_.ClearAcknowledgeBit(c);
    lockstep_.RecomputeStopTick();
    // Checksum entries that waited only for the computer that left are compared and freed
    // now; otherwise they would wait for ever and fill the queue.
    for (ChecksumEntry& e : checksum_queue_) {
        if (e.id == 0 || !(e.pending & (1u << c))) continue;
        e.pending &= ~(1u << c);
        if (e.pending == 0) e = ChecksumEntry{};
    }
    if (app_.interpreter && exit_message_proc.is_proc()) {
        app_.interpreter->PushInt(c - 1);
        app_.interpreter->Execute(exit_message_proc);
    }
    if (net()) UpdateComputerOptions();
}

void Multiplayer::OnPlayerDeleted(int computer) {
    NetInterface* n = net();
    if (!n) return;
    if (computer < 1 || computer > n->ComputerSlots() || computer == n->ThisComputer()) {
        Log("Error: unexpected player deleted message\r\n");
        return;
    }
    n->MarkLost(computer);
    int to = 0;
    for (int k = 1; k <= kMaxComputers && to == 0; ++k) {
        const ComputerInfo* info = n->GetComputer(k);
        if (info && !info->lost) to = k;
    }
    if (to == 0) to = n->ThisComputer();
    for (Player& p : game().Players)
        if (p.controlling_computer == computer) p.SetControllingComputer(to);
}

// ---- awaited computers ----

void Multiplayer::SetAwaitedComputers() {
    awaited_ = 0;
    NetInterface* n = net();
    const int here = lockstep_.ThisComputer();
    for (int c = 1; c <= kMaxComputers; ++c)
        if (c != here && n && n->GetComputer(c)) awaited_ |= 1u << c;
}

void Multiplayer::ClearComputerBits(int computer) {
    if (computer < 1 || computer > kMaxComputers) return;
    awaited_ &= ~(1u << computer);
    if (app_.NetworkGame && awaited_ == 0) RunHook(close_wait_proc);
}

void Multiplayer::UpdateComputerOptions() {
    NetInterface* n = net();
    if (!n || !n->IsHost() || lockstep_.LocalPhase() != 0) return;
    const int a = n->CountComputers();
    SetOptionMinimum(1, a < 3 ? 2 - a : 0, true);
    SetOptionMaximum(1, 8 - a, true);
}

void Multiplayer::SetMultiplayerFlag(int32_t on) {
    app_.NetworkGame = on;
    SetOptionsDefaults(on != 0);
}

bool Multiplayer::IsLocalCombat() {
    if (app_.LocalSelection().view_mode != 3) return false;
    const int here = lockstep_.ThisComputer();
    for (int32_t p : game().CombatantPlayers) {
        const Player* pl = game().GetPlayer(p);
        if (pl && pl->controlling_computer == here && !game().IsAiPlayer(p)) return true;
    }
    return false;
}

void Multiplayer::RunHook(ScriptObject proc) {
    if (app_.interpreter && proc.is_proc()) app_.interpreter->Execute(proc);
}

bool Multiplayer::ConsumeOnReceipt(const GameMessage& received) {
    if (received.type() != XFER && received.type() != CHECKSUM) return false;
    // Trailing zero bytes were trimmed on the wire.
    GameMessage msg = received;
    RaiseToFullSize(msg);
    switch (msg.type()) {
        case XFER: {
            XferChunk chunk;
            if (!Decode(msg, &chunk)) return false;  // refused by the dispatcher's decode later
            if (chunk.size <= 0) return false;       // the end marker goes through the queue
            game().OnXfer(msg);
            return true;
        }
        case CHECKSUM: {
            ChecksumRecord record;
            if (Decode(msg, &record)) CheckChecksum(record, msg.phase());
            else Log("CHECKSUM refused: cut short\r\n");
            return true;
        }
        default: return false;
    }
}

}  // namespace qorse::net
