#pragma once
// The lockstep road of game messages. Shared game state changes only when a game message is
// executed, and every computer of a game (one to four) executes every message at the same
// lockstep tick and in the same order:
//
// - Posting gives a message its id and phase, trims it, stamps it with a proposed execute
//   tick and the mask of computers that must acknowledge it, and routes it to the computers
//   that run it (this one included, through the local queue).
// - Each receiver acknowledges a message at its next pump: it raises the execute tick to its
//   own estimate and tells every other computer in a TIME_ESTIMATE. Each computer merges the
//   estimates it receives (maximum tick, AND of the masks), so once the mask is 0 all of them
//   hold the same execute tick.
// - The clock advances one tick per game tick, but never past the execute tick of a queued
//   message of the current phase (the stop tick). The pump sorts the queue and executes, from
//   the head, the messages that are due.
//
// A game on one computer runs the same road with no peers: messages are stamped with the
// current tick and executed at the next pump. Everything here runs on the main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/queue.h"
#include "net/message_wire.h"
#include "net/lockstep_host.h"
#include "net/message_handlers.h"
#include "net/net_interface.h"

namespace qorse::net {

inline constexpr int kMessageQueueRecords = 1000;
inline constexpr uint32_t kStallClearMs = 30000;
inline constexpr uint32_t kPulseSpacingMs = 250;
inline constexpr uint32_t kMaxRunAheadTicks = 1000;  // per call of PulseLockstep

// The numbers behind the status overlay.
struct LockstepStatus {
    uint32_t latency, latency_total, latency_samples, halt_ticks, average_tick_ms;
    int32_t stopped;
    uint32_t user_tick, stop_tick, half_speed_ticks;
    int32_t suppress_messages;
    int32_t not_time;       // queued messages that are not due
    int32_t late_messages;  // queued stamped messages whose execute tick is below the current tick
};

class Lockstep final : private Receiver {
public:
    using Clock = std::function<uint32_t()>;

    // The queue must have been initialised (1000 records of 261 bytes for the game).
    Lockstep(Queue& queue, LockstepHost& host);
    Lockstep(const Lockstep&) = delete;
    Lockstep& operator=(const Lockstep&) = delete;

    // The network interface, or null for a game on this computer alone.
    void SetInterface(NetInterface* net) { net_ = net; }
    NetInterface* Interface() const { return net_; }
    // The millisecond clock for pulses and the stall rule; the platform tick count by default.
    void SetClock(Clock now) { now_ = std::move(now); }
    MessageHandlers& Handlers() { return handlers_; }

    // ---- posting ----
    // 1 when the message was routed; 0 when the combat filter refused it, its type is not
    // 1..97, or this computer's copy would not fit into the queue (then nothing is sent). The
    // caller's record is modified (id, phase, used length, stamp, sequence).
    // `only_to` narrows the route to the computers of its bits (bit c for computer c).
    int PostGameMessage(GameMessage& msg, uint32_t only_to = ~0u);

    // ---- the pump ----
    // Once per frame: polls the network, acknowledges, merges, sorts and executes what is due.
    int PumpMessages();
    // Every fully acknowledged current-phase message whose execute tick lies in the future
    // gets the current tick; then one pump. Returns 1.
    int FlushMessages();
    // Executes the whole records of the replay file in file order and deletes the file; only
    // in the campaign phase. 1 in the campaign phase (file or not), else 0.
    int ReplayMessageFile(const std::string& path = "MESSAGE.DAT");
    // Runs one message unless it is a network copy of another phase. Returns 1 if it ran.
    int ExecuteMessage(const GameMessage& msg);
    // Runs a message's handler by the rules of its type. Returns 1.
    int DispatchGameMessage(const GameMessage& msg);
    // Polls the interface, unless a run of this loop is already under way further up the
    // stack (a provider's send retry runs it from inside a post).
    void ReceiveLoop();
    // The latency and tick statistics start again (a computer left).
    void ResetClockStatistics();
    // What a poll hands over: one record from computer `from` (checked, restored, queued).
    void ReceiveRecord(std::span<const uint8_t> wire, int from_computer);

    // ---- the clock ----
    // Once per game tick: 1 when the current tick advanced, 0 when this tick must not run.
    int LockstepClockTick();
    // After each game tick, with the latest remote pulse tick: lets the clock run ahead.
    void PulseLockstep(uint32_t remote_tick);
    void PulseLockstep() { PulseLockstep(remote_pulse_tick_); }
    void SendPulse();
    void SaveLockstepTick() { saved_tick_ = current_tick_; }
    // The campaign clock never stands: a battle left before its READY ran (the computer that
    // sent it was gone) leaves the clock running from the saved tick as well.
    void RestoreLockstepTick() {
        current_tick_ = stop_tick_ = saved_tick_;
        stopped_ = 0;
    }
    void StopLockstepClock();
    void StartLockstepClock();
    void RecomputeStopTick();
    void ClearAcknowledgeBit(int computer);
    void ClearAllAcknowledgeMasks();
    // The battle's clock starts with the attacker's computer's READY, which that computer may
    // have sent to some of the others only before it left. Once it is gone, each battle
    // computer that holds a READY from it that has not run (on the combat map or not yet
    // there) sends it to the other battle computers (a copy that one of them already holds,
    // or has run, is dropped there), before it answers anything else. So when a LEAVE_COMBAT is acknowledged by all of them, either
    // every one holds that READY and their clocks start together, or none does and the battle
    // is left at its tick 0 on every one (see LeaveCombatWhileStopped).
    void RelayDepartedReady(int departed);
    // A LEAVE_COMBAT may be posted, acknowledged and run while the battle's clock stands: the
    // attacker's computer, whose READY would start it, is gone, and no READY is held here (one
    // that is held starts the clock, and the battle is left on the running clock).
    bool LeaveCombatWhileStopped() const;

    // ---- queries ----
    // Removes every queued message of the phase except LEAVE_COMBAT and READY; 1 if any went.
    int DropPhaseMessages(int phase);
    int IsMessageTypePending(int type) const;
    int IsThisComputerInCombat() const;
    // The computers that run the current real-time combat's messages, one bit each (bit c for
    // computer c): the two sides' computers, or every computer when option 8 says so.
    uint32_t CombatComputersMask() const;
    int HasStampedMessage() const;
    int ThisComputer() const { return net_ ? net_->ThisComputer() : 1; }
    int LocalPhase() const { return host_.NetPhase(); }
    bool HasLiveStamp(MessageView msg) const { return HasLiveStamp(msg, LocalPhase()); }
    // The message's stamp while it is live; none for a message that is due at once and never
    // acknowledged.
    std::optional<TickStamp> GetTickStamp(MessageView msg) const {
        return HasLiveStamp(msg) ? std::optional<TickStamp>(msg.stamp()) : std::nullopt;
    }
    bool IsMessageDue(MessageView msg) const { return IsMessageDue(msg, LocalPhase()); }
    // < 0 when a sorts before b. A total order, the same on every computer.
    int CompareMessages(MessageView a, MessageView b) const { return CompareMessages(a, b, LocalPhase()); }
    LockstepStatus Status() const;

    // ---- state ----
    uint32_t current_tick() const { return current_tick_; }
    void set_current_tick(uint32_t t) { current_tick_ = t; }  // setusertick
    uint32_t stop_tick() const { return stop_tick_; }
    uint32_t saved_tick() const { return saved_tick_; }
    bool stopped() const { return stopped_ != 0; }
    uint32_t latency() const { return latency_; }
    void set_latency(uint32_t v) { latency_ = v; }  // setlatency
    uint32_t half_speed_ticks() const { return half_speed_ticks_; }
    uint32_t halt_ticks() const { return halt_ticks_; }
    uint32_t remote_pulse_tick() const { return remote_pulse_tick_; }
    uint32_t last_pulse_tick(int computer) const;
    uint32_t last_execute_tick(int phase) const {
        return phase >= 0 && phase <= 2 ? last_execute_tick_[static_cast<size_t>(phase)] : 0;
    }
    // The computers that control the two sides of the current real-time combat.
    void SetCombatComputers(int a, int b) {
        combat_computer_a_ = a;
        combat_computer_b_ = b;
    }
    int combat_computer_a() const { return combat_computer_a_; }
    int combat_computer_b() const { return combat_computer_b_; }
    // A tactical battle's END_COMBAT runs at the saved campaign tick on every computer, so
    // that the outcome meets the same world everywhere: each computer but the attacker's,
    // which sends it, keeps its campaign clock from passing that tick until it has run (on
    // the combat map the clock is the battle's own). The hold ends by itself when the
    // attacker's computer is gone.
    void HoldForEndCombat(bool hold) { battle_hold_ = hold; }
    bool held_for_end_combat() const { return battle_hold_; }
    int suppress_flag() const { return suppress_flag_; }
    void set_suppress_flag(int v) { suppress_flag_ = v; }  // suppressnetworkmessages
    int status_display_flag() const { return status_display_flag_; }
    void set_status_display_flag(int v) { status_display_flag_ = v; }  // networkstatusdisplay
    uint32_t serial() const { return serial_; }
    Queue& queue() { return queue_; }

private:
    // The same with the local phase read once by the caller (the sort asks it for every pair).
    static bool HasLiveStamp(MessageView msg, int local);
    bool IsMessageDue(MessageView msg, int local) const;
    int CompareMessages(MessageView a, MessageView b, int local) const;

    void OnReceive(std::span<const uint8_t> wire, int from_computer) override { ReceiveRecord(wire, from_computer); }

    bool IsCombatComputer(int computer) const;
    int HostComputer() const;
    uint32_t MustAcknowledgeMask(MessageView msg) const;
    uint32_t OtherHoldersMask(MessageView msg) const;
    uint32_t PresentOthersMask() const;
    bool IsPresent(int computer) const;
    int ComputerSlots() const { return net_ ? net_->ComputerSlots() : 1; }
    bool IsNetworkGame() const { return host_.IsNetworkGame(); }

    void StampNewMessage(MessageRef msg);
    void ScheduleMessage(MessageRef msg);
    void RouteMessage(GameMessage& msg, int computer);
    void AcknowledgeMessage(MessageRef msg);
    bool OtherCombatMessagePending(const uint8_t* except) const;
    bool HoldsOrRanReady(uint32_t id) const;
    bool ReadyQueued() const;
    bool MergeTimeEstimate(const GameMessage& estimate);
    void MergeInto(MessageView estimate, MessageRef msg);
    void MergeEstimates();
    void SortQueue();
    bool MayRunAhead() const;
    bool HoldsForEndCombat() const { return battle_hold_ && LocalPhase() != 2 && current_tick_ >= saved_tick_; }
    void ReportNextMessageTick();
    void RunLockstepTo(uint32_t target);
    void UpdateLatency();
    uint32_t Now() const { return now_(); }

    // Walks the queued records in queue order.
    template <class F>
    void ForEachQueued(F&& f) const;

    Queue& queue_;
    LockstepHost& host_;
    NetInterface* net_ = nullptr;
    Clock now_;
    MessageHandlers handlers_;

    uint32_t serial_ = 1;          // incremented before each use: the first message has 2
    uint8_t local_sequence_ = 255;  // incremented before each use: the first local copy has 0
    std::array<uint8_t, kMaxComputers + 1> last_received_sequence_{255, 255, 255, 255, 255};
    bool receiving_ = false;
    std::vector<std::pair<uint32_t, uint8_t*>> merge_index_;  // reused by every pump

    uint32_t current_tick_ = 0;
    uint32_t stop_tick_ = kNoTick;
    uint32_t saved_tick_ = 0;
    int32_t stopped_ = 0;
    std::array<uint32_t, 3> last_execute_tick_{};
    uint32_t latency_ = 1;
    uint32_t latency_total_ = 1;
    uint32_t latency_samples_ = 1;
    bool previous_call_blocked_ = false;
    uint32_t half_speed_ticks_ = 0;
    uint32_t half_speed_toggle_ = 0;
    uint32_t halt_ticks_ = 0;
    uint32_t stall_start_ = 0;
    uint32_t clock_calls_ = 0;
    uint32_t ticks_advanced_ = 0;
    uint32_t clock_start_time_ = 0;
    uint32_t last_pulse_time_ = 0;
    std::array<uint32_t, kMaxComputers + 1> last_pulse_tick_{};
    uint32_t remote_pulse_tick_ = 0;
    int combat_computer_a_ = 0;
    int combat_computer_b_ = 0;
    bool battle_hold_ = false;
    int suppress_flag_ = 0;
    int status_display_flag_ = 0;
};

// Writes messages as back-to-back 261-byte records (the replay file's format); false when the
// file cannot be written.
bool WriteMessageFile(const std::string& path, std::span<const GameMessage> messages);

template <class F>
void Lockstep::ForEachQueued(F&& f) const {
    int32_t cursor = queue_.Head();
    while (uint8_t* record = queue_.Next(&cursor)) f(record);
}

}  // namespace qorse::net
