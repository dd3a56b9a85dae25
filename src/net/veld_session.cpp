/*
 * Loads the online service's libraries, waits for the service to start a game and passes players
 * and messages through the library's entries. Load runs the validation library first, gives the
 * address and two numbers it fills in to the service library, and starts the monitor thread. The
 * monitor polls the connection and reports through new_game_event_, stop_ and activate_, on which
 * WaitForNewGame acts in the thread that called Open. Later calls go through entries_, where a
 * null pointer makes them give their empty answer. Close stops the monitor before it unloads the
 * library.
 */
#include "net/veld_session.h"

#include <chrono>
#include <cstring>

#include "platform/debug_output.h"

namespace qorse::net {

namespace {

constexpr uint32_t MB_ICONERROR = 0x10;
// The longest WaitForNewGame goes without pumping window messages.
constexpr int kWaitStepMs = 300;
// The pause between two looks at the service's status; a stop cuts it short.
constexpr int kMonitorPollMs = 350;
// How long EndThread waits for the monitor, which may be inside a library call when it is told to
// stop.
constexpr int kEndThreadWaitMs = 8000;

// Positions in entries_ and in kServiceEntryNames, so both lists must keep the same order:
// kGameClose is 6, and so is "GameClose" there. A mismatch would call a library function through
// the wrong signature.
enum Entry {
    kInitializeDLL, kCloseDLL, kCheckForAnyTCPMessage, kPeekForTCPMessage, kRecvTCPMessage,
    kCheckGameConnectStatus, kGameClose, kGetNumberOfPlayers, kSendTCPMessage, kSendTCPPointMessage,
    kGetPlayerXName, kGetMyPlayerNumber, kGetGameOption, kTellMeGameMessReceived, kFreeGameMessageBuffer,
    kPingTime, kTellMeSpecialChatReceived, kTellMePlayerLeftGame, kGetUDPPlayerData,
};

// The entries as our libraries give them.
using ValidateFn = int (*)(const char* product, char* address, int* first, int* second, const char* directory,
                           const char* path, void* window);
using InitializeFn = int (*)(const char* address, int first, int second);
using VoidFn = int (*)();
using PeekFn = int (*)(char* buffer, int size, int player);
using PointSendFn = int (*)(int player, const char* data, int length);
using NameFn = int (*)(char* buffer, int player);
using UdpFn = int (*)(int player, unsigned char* out);

}  // namespace

const std::array<const char*, kServiceEntries> kServiceEntryNames = {
    "InitializeDLL", "CloseDLL", "CheckForAnyTCPMessage", "PeekForTCPMessage", "RecvTCPMessage",
    "CheckGameConnectStatus", "GameClose", "GetNumberOfPlayers", "SendTCPMessage", "SendTCPPointMessage",
    "GetPlayerXName", "GetMyPlayerNumber", "GetGameOption", "TellMeGameMessReceived", "FreeGameMessageBuffer",
    "PingTime", "TellMeSpecialChatReceived", "TellMePlayerLeftGame", "GetUDPPlayerData",
};

void ManualEvent::Set() {
    std::lock_guard lock(mu_);
    set_ = true;
    cv_.notify_all();
}

void ManualEvent::Reset() {
    std::lock_guard lock(mu_);
    set_ = false;
}

// Returns true at once if the event is already set, and false when the time runs out. Waiting does
// not clear the event; it stays set until Reset.
bool ManualEvent::Wait(int ms) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; });
}

AVELDSession::AVELDSession(std::string library_folder, Hooks hooks)
    : library_folder_(std::move(library_folder)), hooks_(std::move(hooks)) {}

AVELDSession::~AVELDSession() { Close(); }

void AVELDSession::Trace(const char* text) { platform::DebugOutput(text); }

// Blocks until the service starts a game, the connection ends or the message pump says to stop. -2
// is passed on without a box, and -1 without a further one; other failures show a general box
// here.
int AVELDSession::Open(const std::string& directory, const std::string& path, const std::string& product) {
    directory_ = directory;
    path_ = path;
    product_ = product;
    const int r = Load();
    if (r == -2) return -2;
    if (r == -1) {
        stop_ = 1;
        return -1;
    }
    if (r != 0) {
        if (hooks_.message_box) hooks_.message_box("Failure has occured with Internet play.", "Failure", MB_ICONERROR);
        return r;
    }
    return WaitForNewGame() ? 0 : -1;
}

// One library_ object serves both libraries in turn, so the validation library is unloaded before
// the service library is loaded. Any result but 0 from validation is returned as it is, which is
// how -2 reaches Open's caller. Every failure leaves online_ at 0 and no monitor running.
int AVELDSession::Load() {
    char address[16] = "XXX.XXX.XXX.XXX";
    int first = 0, second = 0;
    int result;
    auto box = [this](const char* text, const char* caption) {
        if (hooks_.message_box) hooks_.message_box(text, caption, MB_ICONERROR);
    };
    if (!library_.Load(library_folder_ + platform::LibraryFileName(kValidationLibrary))) {
        box("CNWValid.dll not found in Windows system folder.\nPlease check your installation before continuing.",
            "File load error");
        result = -1;
    } else if (auto validate = reinterpret_cast<ValidateFn>(library_.Entry("CNWValidate")); !validate) {
        box("There was a problem Initializing CNWValid.dll.\nPlease check your installation before continuing.",
            "Initialization Error");
        result = -1;
    } else {
        result = validate(product_.c_str(), address, &first, &second, directory_.c_str(), path_.c_str(), nullptr);
        // The library writes into this 16-byte buffer, so the last byte is forced to end the
        // string.
        address[15] = 0;
    }
    library_.Unload();
    if (result != 0) {
        online_ = 0;
        return result;
    }
    if (!library_.Load(library_folder_ + platform::LibraryFileName(kServiceLibrary))) {
        box("CorvanNW.dll not found in Window system folder.\nPlease check your installation before continuing.",
            "File load error");
        online_ = 0;
        return -1;
    }
    if (!BindExports()) {
        Unload();
        box("There was a problem Initializing CorvanNW.dll.\nPlease check your installation before continuing.",
            "Initialization Error");
        online_ = 0;
        return -1;
    }
    if (Entry<InitializeFn>(kInitializeDLL)(address, first, second) == 0) {
        Unload();
        online_ = 0;
        return -1;
    }
    // All the flags are set before the thread starts. With online_ still 0 the monitor's first
    // IsConnected would answer false and end it at once.
    stop_ = 0;
    monitor_ended_ = false;
    online_ = 1;
    // Not signalled before the monitor starts: a game that is running already sets it at
    // the monitor's first look, before the wait begins.
    new_game_event_.Reset();
    monitor_ = std::thread([this] { MonitorThread(); });
    return 0;
}

// All or nothing: one entry missing fails the load, even if it is never called here. The entries
// found before it stay filled until the caller runs Unload.
bool AVELDSession::BindExports() {
    for (int i = 0; i < kServiceEntries; ++i) {
        entries_[static_cast<size_t>(i)] = library_.Entry(kServiceEntryNames[static_cast<size_t>(i)]);
        if (!entries_[static_cast<size_t>(i)]) {
            platform::DebugOutput(std::string("CorvanNW lacks ") + kServiceEntryNames[static_cast<size_t>(i)] + "\r\n");
            return false;
        }
    }
    return true;
}

void AVELDSession::Unload() {
    // The pointers lead into the library, so they are cleared before it goes; the null tests in
    // the other methods then hold them back.
    entries_.fill(nullptr);
    library_.Unload();
}

// The event means either a new game or a lost connection, as the monitor sets it for both, and
// stop_ tells them apart afterwards. Between waits of 300 ms the window's messages are pumped, so
// the program keeps responding.
bool AVELDSession::WaitForNewGame() {
    for (;;) {
        if (new_game_event_.Wait(kWaitStepMs)) break;
        if (hooks_.pump_messages && !hooks_.pump_messages()) return false;
        TakeActivation();
    }
    new_game_event_.Reset();
    TakeActivation();
    if (stop_) {
        Trace("NewGame NAK\n");
        return false;
    }
    Trace("NewGame ACK\n");
    return true;
}

// The monitor only raises the flag; the hook runs here, in the waiting thread. The exchange reads
// and clears in one step, so one request activates the window once.
void AVELDSession::TakeActivation() {
    if (activate_.exchange(0) && hooks_.activate_window) hooks_.activate_window();
}

void AVELDSession::MonitorThread() {
    Trace("MonitorThread-Birth\n");
    auto nap = [this] {
        std::unique_lock lock(monitor_mu_);
        // Testing stop_ under monitor_mu_ lets Close wake the monitor without waiting out the 350
        // ms.
        monitor_cv_.wait_for(lock, std::chrono::milliseconds(kMonitorPollMs), [this] { return stop_.load() != 0; });
    };
    for (;;) {
        if (stop_) break;
        if (!IsConnected()) {
            Trace("MonitorThread-Disconnect\n");
            // Set before the event, so that the thread the event wakes already sees the stop and
            // refuses the game.
            stop_ = 1;
            new_game_event_.Set();
            break;
        }
        if (IsGameRunning()) {
            Trace("MonitorThread-GameStart\n");
            // Signalled once for each game: the loop below then holds the monitor until that game
            // ends, and a later game signals again.
            new_game_event_.Set();
            activate_ = 1;
            while (!stop_ && IsGameRunning()) nap();
            Trace("MonitorThread-GameEnd\n");
        }
        nap();
    }
    Trace("MonitorThread-Death\n");
    monitor_ended_ = true;
    monitor_cv_.notify_all();
}

void AVELDSession::EndThread() {
    bool ended;
    {
        std::unique_lock lock(monitor_mu_);
        // The monitor cannot return from its nap until the wait below releases the mutex; no
        // wakeup is lost, since this thread is waiting by then.
        monitor_cv_.notify_all();
        ended = monitor_cv_.wait_for(lock, std::chrono::milliseconds(kEndThreadWaitMs),
                                     [this] { return monitor_ended_.load(); });
    }
    if (ended) {
        Trace("VELDEndThread thread terminated AOK\n");
        Trace("VELDEndThread Free Thread Resource\n");
        monitor_.join();
    } else {
        // A thread cannot be ended from outside; it is let go, and the library it may still
        // be calling stays loaded.
        Trace("VELDEndThread thread failed to terminate\n");
        Trace("VELDEndThread Forced thread termination\n");
        monitor_.detach();
    }
}

int AVELDSession::Close() {
    Trace("AVELDSession::Close\n");
    online_ = 0;
    game_running_ = 0;
    bool joined = true;
    if (monitor_.joinable()) {
        {
            std::lock_guard lock(monitor_mu_);
            // Changed under the mutex the nap uses, so the monitor either sees it before it sleeps
            // or is asleep when EndThread notifies it.
            stop_ = 1;
        }
        EndThread();
        joined = monitor_ended_.load();
    }
    // After a load that failed there is nothing to close, and the library's own shutdown is
    // skipped.
    if (library_.IsLoaded() && entries_[kCloseDLL]) {
        Entry<VoidFn>(kCloseDLL)();
        Trace("Unloading VELD DLL\n");
        if (joined) Unload();
        if (hooks_.activate_window) hooks_.activate_window();
    }
    return 1;
}

void AVELDSession::GameClose() {
    if (library_.IsLoaded() && entries_[kGameClose]) Entry<VoidFn>(kGameClose)();
    game_running_ = 0;
}

// The library answers -1 for a lost connection. That clears online_, and later calls then say
// false without asking the library until Load sets it again.
bool AVELDSession::IsConnected() {
    if (!entries_[kCheckGameConnectStatus] || !online_) return false;
    if (Entry<VoidFn>(kCheckGameConnectStatus)() == -1) {
        online_ = 0;
        return false;
    }
    online_ = 1;
    return true;
}

// Only status 1 is a running game. A status of 0 therefore means connected with no game, and -1
// gives false here but leaves online_ for IsConnected to clear.
bool AVELDSession::IsGameRunning() {
    if (!entries_[kCheckGameConnectStatus] || !online_) return false;
    const bool running = Entry<VoidFn>(kCheckGameConnectStatus)() == 1;
    game_running_ = running ? 1 : 0;
    return running;
}

int AVELDSession::NumberOfPlayers() { return entries_[kGetNumberOfPlayers] ? Entry<VoidFn>(kGetNumberOfPlayers)() : 0; }

int AVELDSession::MyPlayerNumber() { return entries_[kGetMyPlayerNumber] ? Entry<VoidFn>(kGetMyPlayerNumber)() : -1; }

// On failure *out is left untouched. A negative length gives an empty name, and a shorter name is
// returned whole.
bool AVELDSession::PlayerName(std::string* out, int length, int player) {
    if (!entries_[kGetPlayerXName]) return false;
    char buffer[512] = {};
    if (Entry<NameFn>(kGetPlayerXName)(buffer, player) == 0) return false;
    buffer[511] = 0;
    *out = std::string(buffer).substr(0, static_cast<size_t>(length < 0 ? 0 : length));
    return true;
}

bool AVELDSession::SendTo(int player, std::span<const uint8_t> message) {
    if (!entries_[kSendTCPPointMessage]) return false;
    return Entry<PointSendFn>(kSendTCPPointMessage)(player, reinterpret_cast<const char*>(message.data()),
                                                    static_cast<int>(message.size())) != 0;
}

// Returns the byte count, or 0 when nothing was taken, with the sender as a service player counted
// from 0. The buffer must hold at least one byte, since the first is cleared straight away.
int AVELDSession::Receive(uint8_t* buffer, int size, int* sender) {
    buffer[0] = 0;
    *sender = 0;
    // Here 0 from the library means that something is waiting, the reverse of most of its answers.
    if (!entries_[kCheckForAnyTCPMessage] || Entry<VoidFn>(kCheckForAnyTCPMessage)() != 0) return 0;
    const int count = NumberOfPlayers();
    char* text = reinterpret_cast<char*>(buffer);
    // Players are tried from 0 up and the first with a message wins, so one call takes one message
    // and lower numbers go first.
    for (int p = 0; p < count; ++p) {
        const int waiting = Entry<PeekFn>(kPeekForTCPMessage)(text, size, p);
        if (waiting <= 0) continue;
        // A message longer than the buffer ends the receive with nothing.
        if (waiting > size) return 0;
        // Asks for exactly the length the peek reported, which the test above has kept within the
        // buffer.
        const int got = Entry<PeekFn>(kRecvTCPMessage)(text, waiting, p);
        if (got <= 0) return 0;
        *sender = p;
        return got;
    }
    return 0;
}

bool AVELDSession::GetUDPPlayerData(int player, std::array<uint8_t, 4>* out) {
    if (!entries_[kGetUDPPlayerData]) return false;
    // The library gets 64 zeroed bytes to write into, and only the first 4 are handed on.
    unsigned char data[64] = {};
    if (Entry<UdpFn>(kGetUDPPlayerData)(player, data) == 0) return false;
    std::memcpy(out->data(), data, 4);
    return true;
}

}  // namespace qorse::net
