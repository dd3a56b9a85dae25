#pragma once
// The session with the online service, through its two libraries loaded at run time: the
// validation library ("CNWValid", entry "CNWValidate") and the service library ("CorvanNW",
// nineteen entries bound by name). Opening validates, loads, initialises and starts the
// monitor thread, then waits for the service's game to start while the window messages are
// pumped. The monitor thread polls the service every 350 ms: it wakes the waiting start when
// the game starts or the connection ends, and asks for the main window to be brought forward
// (done on the main thread, which alone touches windows). Closing stops and joins it.
//
// Threads: the monitor thread reads the flags and the connection status entry and sets the
// new-game event; everything else runs on the main thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/shared_library.h"

namespace qorse::net {

inline constexpr const char* kValidationLibrary = "CNWValid.dll";
inline constexpr const char* kServiceLibrary = "CorvanNW.dll";
inline constexpr const char* kProductCode = "QOR_SE";
inline constexpr int kServiceEntries = 19;
// The names of the service library's entries, in the order the session keeps them.
extern const std::array<const char*, kServiceEntries> kServiceEntryNames;

// A manual-reset event: set stays set until reset.
class ManualEvent {
public:
    void Set();
    void Reset();
    // True when the event was set within the time.
    bool Wait(int ms);

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool set_ = false;
};

class AVELDSession {
public:
    // What the session asks of the program around it (message boxes, the window messages of
    // the wait, the main window); tests put in their own.
    struct Hooks {
        std::function<int(std::string_view text, std::string_view caption, uint32_t style)> message_box;
        // Pumps the waiting window messages; false when a quit message waits (left in place).
        std::function<bool()> pump_messages;
        // Restores the main window and brings it forward; called on the main thread.
        std::function<void()> activate_window;
    };

    AVELDSession(std::string library_folder, Hooks hooks);
    ~AVELDSession();
    AVELDSession(const AVELDSession&) = delete;
    AVELDSession& operator=(const AVELDSession&) = delete;

    // 0 started; -1 refused or failed; -2 quit requested; another value: the validation's.
    int Open(const std::string& directory, const std::string& path, const std::string& product);
    int Close();
    void GameClose();
    bool IsConnected();
    bool IsGameRunning();
    int NumberOfPlayers();
    int MyPlayerNumber();
    bool IsPlayerZero() { return MyPlayerNumber() == 0; }
    // At most `length` characters of the player's name; false when the service gives none.
    bool PlayerName(std::string* out, int length, int player);
    bool SendTo(int player, std::span<const uint8_t> message);
    // Bytes received (at most `size`), with the sender's player number; 0 for none.
    int Receive(uint8_t* buffer, int size, int* sender);
    bool GetUDPPlayerData(int player, std::array<uint8_t, 4>* out);

    bool monitor_running() const { return monitor_.joinable(); }
    bool online() const { return online_.load() != 0; }
    bool stopped() const { return stop_.load() != 0; }
    // The main window is brought forward when the monitor asked for it (main thread).
    void TakeActivation();

private:
    int Load();
    bool BindExports();
    bool WaitForNewGame();
    void MonitorThread();
    void EndThread();
    void Unload();
    void Trace(const char* text);
    template <class F>
    F Entry(int index) const {
        return reinterpret_cast<F>(entries_[static_cast<size_t>(index)]);
    }

    std::string library_folder_;
    Hooks hooks_;
    std::atomic<int> game_running_{0};
    std::atomic<int> online_{0};
    std::atomic<int> stop_{0};
    std::atomic<int> activate_{0};
    std::thread monitor_;
    std::atomic<bool> monitor_ended_{false};
    std::mutex monitor_mu_;
    std::condition_variable monitor_cv_;
    ManualEvent new_game_event_;
    std::string directory_, path_, product_;
    platform::SharedLibrary library_;
    std::array<void*, kServiceEntries> entries_{};
};

}  // namespace qorse::net
