// The network game start. The host asks every other computer for the length and byte sum
// of its scenario file; a computer whose file differs is sent the host's and asked again.
// Once every computer has agreed the host draws the seed and sends START_GAME; it begins at
// once, and COMPUTERS_ASSIGNED hands the same seed to the others, so that every computer's
// generator of replicated choices starts from one state at lockstep tick 0. A computer that
// joins a running game asks the host for it: the host sends its saved game and makes the
// joiner's player the joiner's own with SET_PLAYER.

#include "game/network_start.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/rand15.h"

namespace qorse {

namespace {

// The temporary file of a transferred game.
constexpr int kTransferGameKind = 2;


constexpr int kMaxComputers = 4;
constexpr int kAppLogTempKind = 5;
constexpr int kCombatComputersAuto = 2;  // the combat computers option: every combat automatic
// A transfer's chunks pause the game tick for this long after each one.
constexpr uint32_t kXferTickPauseMs = 1000;

NetworkService* NetOf(const App* app) { return app ? app->services.net : nullptr; }

int NetPhaseOfLocalView(const App* app) {
    const int32_t mode = app ? app->LocalSelection().view_mode : 0;
    if (mode == kCombatScreen) return 2;
    return mode == kScrollingMapScreen || mode == kRegionScreen || mode == kWorldScreen ? 1 : 0;
}

bool ValidComputer(int32_t computer) { return computer >= 1 && computer <= kMaxComputers; }

// A computer may speak only for itself: the computer a record names must be the one that
// posted it (a record built here and not yet posted carries no sender).
bool SpeaksForItself(MessageView msg, int32_t computer) {
    if (msg.sender() == 0 || msg.sender() == computer) return true;
    char line[96];
    std::snprintf(line, sizeof line, "%s from computer %d names computer %d: ignored\r\n",
                  GetMessageName(msg.type()).c_str(), msg.sender(), static_cast<int>(computer));
    platform::DebugOutput(line);
    return false;
}

}  // namespace

// ---- encoding ----

GameMessage Encode(const RequestStartGameMessage& m) { return EncodeWire(kRequestStartGameWire, m); }
bool Decode(MessageView msg, RequestStartGameMessage* out) { return DecodeWire(kRequestStartGameWire, msg, out); }

GameMessage Encode(const RequestScenarioMessage& m) { return EncodeWire(kRequestScenarioWire, m); }
bool Decode(MessageView msg, RequestScenarioMessage* out) { return DecodeWire(kRequestScenarioWire, msg, out); }

// Either of the two types a struct carries, by the type it names or the record's type.
template <class M, class List>
bool DecodeEither(MessageView msg, const List& a, const List& b, M* out) {
    const List* list = msg.type() == a.type ? &a : msg.type() == b.type ? &b : nullptr;
    M m = *out;
    m.type = msg.type();
    if (!list || !DecodeWire(*list, msg, &m)) return false;
    *out = m;
    return true;
}

GameMessage Encode(const SeedMessage& m) {
    return EncodeWire(m.type == COMPUTERS_ASSIGNED ? kComputersAssignedWire : kStartGameWire, m);
}
bool Decode(MessageView msg, SeedMessage* out) { return DecodeEither(msg, kStartGameWire, kComputersAssignedWire, out); }

GameMessage Encode(const ComputerMessage& m) {
    return EncodeWire(m.type == REQUEST_GAME ? kRequestGameWire : kGameStartedWire, m);
}
bool Decode(MessageView msg, ComputerMessage* out) { return DecodeEither(msg, kGameStartedWire, kRequestGameWire, out); }

GameMessage Encode(const SetPlayerMessage& m) { return EncodeWire(kSetPlayerWire, m); }
bool Decode(MessageView msg, SetPlayerMessage* out) { return DecodeWire(kSetPlayerWire, msg, out); }

GameMessage Encode(const XferProgressMessage& m) { return EncodeWire(kXferProgressWire, m); }
bool Decode(MessageView msg, XferProgressMessage* out) { return DecodeWire(kXferProgressWire, msg, out); }

GameMessage Encode(const AutoplayMessage& m) { return EncodeWire(kAutoplayWire, m); }
bool Decode(MessageView msg, AutoplayMessage* out) { return DecodeWire(kAutoplayWire, msg, out); }

// ---- handlers ----

bool msg_RequestStartGame(Game& game, MessageView msg) {
    RequestStartGameMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnRequestStartGame();
    return true;
}

bool msg_RequestScenario(Game& game, MessageView msg) {
    RequestScenarioMessage m;
    if (!Decode(msg, &m)) return false;
    if (SpeaksForItself(msg, m.computer)) game.OnRequestScenario(m.computer, m.length, m.sum);
    return true;
}

bool msg_StartGame(Game& game, MessageView msg) {
    SeedMessage m;
    if (!Decode(msg, &m) || m.type != START_GAME) return false;
    game.OnStartGame(m.seed);
    return true;
}

bool msg_ComputersAssigned(Game& game, MessageView msg) {
    SeedMessage m;
    if (!Decode(msg, &m) || m.type != COMPUTERS_ASSIGNED) return false;
    game.OnComputersAssigned(m.seed);
    return true;
}

bool msg_GameStarted(Game& game, MessageView msg) {
    ComputerMessage m;
    if (!Decode(msg, &m) || m.type != GAME_STARTED) return false;
    if (SpeaksForItself(msg, m.computer)) game.OnGameStarted(m.computer);
    return true;
}

bool msg_RequestGame(Game& game, MessageView msg) {
    ComputerMessage m;
    if (!Decode(msg, &m) || m.type != REQUEST_GAME) return false;
    if (SpeaksForItself(msg, m.computer)) game.OnRequestGame(m.computer);
    return true;
}

bool msg_SetPlayer(Game& game, MessageView msg) {
    SetPlayerMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnSetPlayer(m.computer, m.player, m.current_player);
    return true;
}

// The chunk's fields are the transfer's to read (net's XFER list); here only its whole payload
// must have come.
bool msg_Xfer(Game& game, MessageView msg) {
    if (PayloadOf(msg, XFER).size() < static_cast<size_t>(MessageTypeOf(XFER).payload_bytes)) return false;
    game.OnXfer(msg);
    return true;
}

bool msg_XferProgress(Game& game, MessageView msg) {
    XferProgressMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnXferProgress(m.percent);
    return true;
}

bool msg_Autoplay(Game& game, MessageView msg) {
    AutoplayMessage m;
    if (!Decode(msg, &m)) return false;
    game.OnAutoplay();
    return true;
}

// ---- the scenario file ----

// The multiplayer session's file service stands in here until the network issue: the file
// is read whole through the loader and its bytes summed as unsigned values, wrapping.
void SumScenarioBytes(Game& game, int32_t* length, int32_t* sum) {
    *length = 0;
    *sum = 0;
    std::vector<uint8_t> bytes;
    if (game.MultiplayerScenarioFile.empty() ||
        !ReadDataFile(game.app(), game.MultiplayerScenarioFile.c_str(), kLoadLooseAllowed, kArchiveSpecial, &bytes))
        return;
    uint32_t total = 0;
    for (uint8_t b : bytes) total += b;
    *length = static_cast<int32_t>(bytes.size());
    *sum = static_cast<int32_t>(total);
}

namespace {

// mode 1 records this computer's length and sum and gives 1; mode 0 records them too and
// gives whether they equal the ones given.
int SumScenarioFile(Game& game, int32_t length, int32_t sum, int mode) {
    SumScenarioBytes(game, &game.ScenarioFileLength, &game.ScenarioFileSum);
    if (mode == 1) return 1;
    return game.ScenarioFileLength == length && game.ScenarioFileSum == sum ? 1 : 0;
}

// A network start begins from an empty world: the sprites and the history of units go.
void FreeWorld(Game& game) {
    if (WorldPart* world = game.world()) world->FreeWorldSprites();
    if (ArmiesPart* armies = game.armies()) armies->ClearUnitRegistry();
}

}  // namespace

// ---- the start ----

int Game::HostComputer() const {
    NetworkService* net = NetOf(app_);
    return net ? net->HostComputer() : 1;
}

int Game::ThisComputer() const {
    NetworkService* net = NetOf(app_);
    return net ? net->ThisComputer() : 1;
}

int Game::RequestStartGame() {
    FreeWorld(*this);
    NetworkService* net = NetOf(app_);
    if (!IsHost() || StartRequest[0] || (net && net->IsMessageTypePending(REQUEST_START_GAME))) return 0;
    SumScenarioFile(*this, 0, 0, 1);
    uint32_t others = 0;
    const int here = ThisComputer();
    for (int c = 1; c <= kMaxComputers; ++c)
        if (c != here && net && net->ComputerPresent(c)) others |= 1u << c;
    StartRequest = {1, static_cast<int32_t>(others), static_cast<int32_t>(others)};
    Post(app_, RequestStartGameMessage{ScenarioFileLength, ScenarioFileSum});
    return 1;
}

void Game::OnRequestStartGame() {
    App* app = app_;
    const ScriptObject cleanup = CallbackSlots[3];  // the diverge-cleanup procedure
    if (app && app->interpreter && !cleanup.is_null()) app->interpreter->Execute(cleanup);
    FreeWorld(*this);
    SumScenarioFile(*this, 0, 0, 0);
    SendRequestScenario();
}

void Game::SendRequestScenario() {
    Post(app_, RequestScenarioMessage{ThisComputer(), ScenarioFileLength, ScenarioFileSum});
}

void Game::OnRequestScenario(int32_t computer, int32_t length, int32_t sum) {
    if (!IsHost() || !StartRequest[0] || !ValidComputer(computer)) return;
    if (length == ScenarioFileLength && sum == ScenarioFileSum) {
        const int32_t keep = ~static_cast<int32_t>(1u << computer);
        StartRequest[1] &= keep;
        StartRequest[2] &= keep;
        return;
    }
    NetworkService* net = NetOf(app_);
    if (!net || !net->DoXfer('M', computer, 0)) platform::DebugOutput("DoXfer failed\r\n");
}

void Game::CheckStartGame() {
    if (!app_ || !app_->NetworkGame || !StartRequest[0] || StartRequest[1] != 0) return;
    if (StartRequest[2] == 0) SendStartGame();
    ClearStartRequest();
}

void Game::ClearStartRequest() { StartRequest = {0, 0, 0}; }

void Game::SendStartGame() {
    const int32_t test_seed = app_ ? app_->TestSeed : 0;
    // The seed is drawn with the cosmetic generator: only the host draws it, and it travels.
    const int32_t seed = test_seed != 0 ? test_seed : platform::Rand15();
    AssignedSeed = seed;
    Post(app_, SeedMessage{START_GAME, seed});
}

void Game::OnStartGame(int32_t seed) {
    App* app = app_;
    NetworkService* net = NetOf(app);
    if (net) net->CloseOnlineSession();
    LeaveCombatFlags = {};
    LeaveCombatMessageId = 0;
    LeaveCombatExecuteTick = 0;
    LockstepWord = 0;
    Autoplay = 0;
    FreeWorld(*this);
    if (app && app->LocalSelection().view_mode != kSetupScreen) app->SetViewMode(kSetupScreen);
    if (!IsHost()) return;
    RandomState = seed;
    BeginNetGame();
}

void Game::SendComputersAssigned() {
    Post(app_, SeedMessage{COMPUTERS_ASSIGNED, AssignedSeed});
    if (NetworkService* net = NetOf(app_)) net->SetAwaitedComputers();
}

void Game::OnComputersAssigned(int32_t seed) {
    if (IsHost()) return;
    RandomState = seed;
    BeginNetGame();
}

void Game::BeginNetGame() {
    App* app = app_;
    NetworkService* net = NetOf(app);
    if (net) {
        net->SetProviderActive(true);
        net->ResetChecksums();
        // The players of a computer that left before the game began went to the host on the
        // computers that saw it leave; one that joined after it did not see that, so every
        // computer hands them over here again, alike.
        for (int32_t p = 0; p < kPlayerCount; ++p) {
            const int32_t c = Players[static_cast<size_t>(p)].controlling_computer;
            if (c < 1 || c > kMaxComputers || c == ThisComputer() || net->ComputerPresent(c)) continue;
            SetPlayerAI(p, 1);
            SetPlayerComputer(p, HostComputer(), 1);
        }
    }
    if (app && app->interpreter && !ScenarioProc.is_null()) {
        app->interpreter->PushInt(CurrentScenario);
        app->interpreter->Execute(ScenarioProc);
    }
    if (app) app->SetViewMode(kScrollingMapScreen);
    // The tick alarms count from here on every computer, as the lockstep ticks do: the
    // ticks each computer ran before the start were its own.
    TickCounter = 0;
    SendGameStarted();
    // The clock starts at lockstep tick 0 on every computer; the divergence checks' animation
    // counter starts with the checks, which come with the network issue.
    if (net) net->StartLockstepClock();
    if (app) {
        std::error_code ec;
        std::filesystem::remove(app->GetTempFileName(kAppLogTempKind), ec);
    }
}

void Game::SendGameStarted() {
    App* app = app_;
    Post(app, ComputerMessage{GAME_STARTED, ThisComputer()});
    if (!app) return;
    NetworkService* net = NetOf(app);
    if (net && net->ComputerCount() >= 2) net->RunOpenWaitDialogProc();
    app->Redraw(true);
    if (app->services.display) app->services.display->RedrawDialogs(true);
    StartTurnTimer();
}

void Game::OnGameStarted(int32_t computer) {
    if (!ValidComputer(computer)) return;
    if (NetworkService* net = NetOf(app_)) net->ClearComputerBits(computer);
}

// ---- joining a running game ----

int Game::SendRequestGame() {
    if (IsHost()) {
        platform::DebugOutput("host requested game - ignored request\r\n");
        return 0;
    }
    Post(app_, ComputerMessage{REQUEST_GAME, ThisComputer()});
    return 1;
}

int Game::OnRequestGame(int32_t computer) {
    if (!ValidComputer(computer)) return 0;
    // The running game goes out as the transfer file of kind "G"; a game that cannot be
    // written is not sent.
    NetworkService* net = NetOf(app_);
    if (!net || !app_ || !SaveGame(app_->GetTempFileName(kTransferGameKind)) || !net->DoXfer('G', computer, 0)) {
        platform::DebugOutput("DoXfer failed\r\n");
        return 0;
    }
    Post(app_, SetPlayerMessage{computer, computer - 1, CurrentPlayer});
    return 1;
}

int Game::OnSetPlayer(int32_t computer, int32_t player, int32_t current_player) {
    if (current_player == kHandedOverPlayer && GetPlayer(player)) {
        SetPlayerAI(player, 1);
        SetPlayerComputer(player, computer, 1);
        return 1;
    }
    // Both indexes are checked before anything changes, so that a bad record is refused
    // alike on every computer.
    if (!GetPlayer(player) || !GetPlayer(current_player)) {
        platform::DebugOutput("p==NULL\r\n");
        return 0;
    }
    CurrentPlayer = current_player;
    SetPlayerComputer(player, computer, 1);
    return 1;
}

void Game::SetPlayerComputer(int32_t player, int32_t computer, int32_t switch_interface) {
    Player* p = GetPlayer(player);
    if (!p) return;
    p->SetControllingComputer(computer);
    App* app = app_;
    if (!app || !switch_interface || player != app->LocalSelection().player) return;
    if (computer != ThisComputer() && NetPhaseOfLocalView(app) != 0) app->SwitchToPlayer(CurrentPlayer, 1);
}

void Game::OnXfer(MessageView msg) {
    LastTickTime = platform::TickCount() + kXferTickPauseMs;
    if (NetworkService* net = NetOf(app_)) net->ReceiveXferChunk(msg);
}

void Game::OnXferComplete(char kind, int32_t /*number*/) {
    switch (kind) {
    case 'G':
        if (app_ && !LoadGame(app_->GetTempFileName(kTransferGameKind)))
            platform::DebugOutput("the transferred game did not load\r\n");
        if (NetworkService* net = NetOf(app_)) net->SetProviderActive(true);
        break;
    case 'M':
        SumScenarioFile(*this, 0, 0, 1);
        SendRequestScenario();
        break;
    case 'D':
    case 'S': break;
    default: platform::DebugOutput("unknown transfer\r\n"); break;
    }
    LastTickTime = platform::TickCount();
}

void Game::SendXferProgress(int32_t percent) { Post(app_, XferProgressMessage{percent}); }

void Game::OnXferProgress(int32_t percent) {
    if (NetworkService* net = NetOf(app_)) net->XferProgress(percent);
}

// ---- AUTOPLAY ----

void Game::SendAutoplay() {
    if (NetPhaseOfLocalView(app_) == 1) Post(app_, AutoplayMessage{1});
}

void Game::OnAutoplay() {
    App* app = app_;
    if (NetPhaseOfLocalView(app) != 1) return;
    Autoplay = 1;
    for (int32_t p = 0; p < kPlayerCount; ++p) SetPlayerAI(p, 1);
    if (CombatComputersOption == kCombatComputersAuto && AutoCombatProc.is_proc() && app && app->interpreter)
        app->interpreter->Execute(AutoCombatProc);
}

}  // namespace qorse

