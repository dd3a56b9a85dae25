// The lockstep clock: the stop tick, latency, half speed, the stall rule, pulses and running
// ahead of the other computers.

#include <algorithm>
#include <vector>

#include "net/lockstep.h"
#include "net/pulse_message.h"
#include "messages/message_types.h"
#include "messages/payloads.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace qorse::net {

// Paces this computer's game against the others: LockstepClockTick moves the tick one step per
// call and halts at the stop tick, which RecomputeStopTick rebuilds from the messages queued for
// the local phase. Calls spent halted feed the latency, which ScheduleMessage adds to the current
// tick for messages that await acknowledgement. SendPulse tells the others the tick reached here,
// while PulseLockstep and ReportNextMessageTick catch up through the host's RunToTick.
void LockstepHost::RunToTick(Lockstep& lockstep, uint32_t target) {
    // A refused tick ends the run, so a stop tick, a hold or a half-speed skip can leave it short
    // of the target.
    while (lockstep.current_tick() < target && lockstep.LockstepClockTick()) {
    }
}

Lockstep::Lockstep(Queue& queue, LockstepHost& host)
    : queue_(queue), host_(host), now_([] { return platform::TickCount(); }) {
    clock_start_time_ = Now();
}

uint32_t Lockstep::last_pulse_tick(int computer) const {
    return computer >= 1 && computer <= kMaxComputers ? last_pulse_tick_[static_cast<size_t>(computer)] : 0;
}

void Lockstep::ResetClockStatistics() {
    half_speed_ticks_ = 0;
    halt_ticks_ = 0;
    ticks_advanced_ = 0;
    stall_start_ = 0;
    clock_start_time_ = Now();
    // Both start at 1, so the division in UpdateLatency gives 1 and never divides by zero.
    latency_samples_ = 1;
    latency_total_ = 1;
}

void Lockstep::StopLockstepClock() {
    stopped_ = 1;
    current_tick_ = 0;
    // ScheduleMessage gives out ticks above the last one of the phase. A leftover 500 would put
    // the first message after the restart at 501.
    last_execute_tick_ = {};
    stop_tick_ = kNoTick;
    ResetClockStatistics();
}

void Lockstep::StartLockstepClock() {
    stop_tick_ = kNoTick;
    stopped_ = 0;
    current_tick_ = 0;
    last_execute_tick_ = {};
    ResetClockStatistics();
    // WorldAtRest wants these flags clear, so no running ahead happens until the host has cleared
    // them.
    host_.SetSpriteMovingFlags();
}

void Lockstep::RecomputeStopTick() {
    const int local = LocalPhase();
    uint32_t absent = 0;
    for (int c = 1; c <= kMaxComputers; ++c)
        if (!IsPresent(c)) absent |= 1u << c;
    stop_tick_ = kNoTick;
    ForEachQueued([&](uint8_t* record) {
        MessageRef msg(record);
        if (!HasLiveStamp(msg, local) || msg.phase() != local) return;
        // A computer that has left can't acknowledge, so its bit would keep the message waiting.
        msg.set_pending_mask(msg.pending_mask() & ~absent);
        if (msg.execute_tick() != kUnscheduled && msg.execute_tick() < stop_tick_) stop_tick_ = msg.execute_tick();
    });
    // Outside phase 2 a held battle also stops the clock at the saved tick, until the computer in
    // combat_computer_a_ leaves and the hold is dropped.
    if (battle_hold_) {
        if (!IsPresent(combat_computer_a_))
            battle_hold_ = false;
        else if (local != 2 && saved_tick_ < stop_tick_)
            stop_tick_ = saved_tick_;
    }
}

// The latency is the number of blocked calls divided by the number of switches between blocked and
// running. From the reset values, six blocked calls and then a free one give 7 / 3 = 2.
void Lockstep::UpdateLatency() {
    const int present = net_ ? net_->CountComputers() : 1;
    if (present < 2 || stopped_) {
        latency_ = 1;
    } else {
        const bool blocked = stop_tick_ == current_tick_;
        if (blocked) {
            ++latency_total_;
            if (!previous_call_blocked_) ++latency_samples_;
        } else if (previous_call_blocked_) {
            ++latency_samples_;
        }
        previous_call_blocked_ = blocked;
        latency_ = latency_total_ / std::max(latency_samples_, 1u);
    }
    // The cap is one second's worth of ticks: 10 at 100 ms. Intervals over 1000 ms make it 0,
    // which the final max lifts to 1.
    const uint32_t cap = 1000u / static_cast<uint32_t>(std::max(host_.TickIntervalMs(), 1));
    latency_ = std::max(std::min(latency_, cap), 1u);
}

// Returns 1 only when the tick has moved, and RunToTick relies on that to end its loop.
int Lockstep::LockstepClockTick() {
    if (stopped_ || host_.IsClockHeld()) return 0;
    // Waiting for a battle's outcome is neither a stall nor latency.
    if (HoldsForEndCombat()) return 0;
    ++clock_calls_;
    UpdateLatency();
    // Every other call is refused while the count lasts. A message sent 4 ticks back sets it to 8
    // in ScheduleMessage, which costs 4 calls.
    if (half_speed_ticks_ != 0) {
        --half_speed_ticks_;
        half_speed_toggle_ ^= 1;
        if (half_speed_toggle_ == 1) {
            // A skipped call is taken out again, so that Status averages over the calls that were
            // not skipped.
            --clock_calls_;
            return 0;
        }
    }
    if (current_tick_ < stop_tick_) {
        ++current_tick_;
        ++ticks_advanced_;
        stall_start_ = 0;
        return 1;
    }
    const uint32_t now = Now();
    // Zero means that no stall is being timed; a successful tick puts it back to zero.
    if (stall_start_ == 0) {
        stall_start_ = now;
    } else if (now - stall_start_ > kStallClearMs) {
        // A computer that stops answering must not hold the others for ever.
        platform::DebugOutput("lockstep stall: cleared acknowledgements\r\n");
        // This drops the waiting for acknowledgements but leaves the stop tick where it is.
        ClearAllAcknowledgeMasks();
        stall_start_ = 0;
    }
    ++halt_ticks_;
    return 0;
}

void Lockstep::SendPulse() {
    if (!net_ || net_->CountComputers() < 2) return;
    const uint32_t now = Now();
    if (now - last_pulse_time_ <= kPulseSpacingMs) return;
    GameMessage pulse = Encode(PulseMessage{ThisComputer(), current_tick_});
    PostGameMessage(pulse);
    last_pulse_time_ = now;
}

bool Lockstep::MayRunAhead() const { return LocalPhase() != 2 && host_.WorldAtRest(); }

void Lockstep::PulseLockstep(uint32_t remote_tick) {
    if (!MayRunAhead()) return;
    // With a stamped message in the queue, the ticks found there set how far to run, not the
    // remote one.
    if (HasStampedMessage()) {
        ReportNextMessageTick();
        return;
    }
    const uint32_t margin = std::max(latency_, 5u);
    // A remote tick below the margin would wrap the target round to "run for ever".
    if (remote_tick != 0 && stop_tick_ == kNoTick && remote_tick > margin) {
        // Staying behind the sender leaves room for messages still under way: remote tick 200 with
        // latency 8 gives 192.
        const uint32_t target = remote_tick - margin;
        if (current_tick_ < target) RunLockstepTo(target);
    }
}

void Lockstep::ReportNextMessageTick() {
    if (!MayRunAhead()) return;
    uint32_t earliest = stop_tick_;
    ForEachQueued([&](uint8_t* record) {
        MessageView msg(record);
        if (!HasLiveStamp(msg) || msg.pending_mask() != 0 || msg.execute_tick() == kUnscheduled) return;
        // Own copies don't set the target, except for the start and end of combat.
        if (msg.own_copy() && msg.type() != START_COMBAT && msg.type() != END_COMBAT) return;
        earliest = std::min(earliest, msg.execute_tick());
    });
    if (earliest != kNoTick && earliest > current_tick_) RunLockstepTo(earliest);
}

void Lockstep::RunLockstepTo(uint32_t target) {
    // The 64-bit sum keeps a target of 0 from wrapping. At tick 100, target 102 is too near to
    // bother with, while 103 runs to 102, one short of the target.
    if (int64_t{target} - current_tick_ - 1 <= 1) return;
    // Running ahead only paces this computer; a far target from a confused peer must not hold
    // the frame for minutes, so a long way is made over several frames.
    host_.RunToTick(*this, std::min(target - 1, current_tick_ + kMaxRunAheadTicks));
}

void Lockstep::ClearAcknowledgeBit(int computer) {
    // Keeps the shift below within the bits that name computers.
    if (computer < 1 || computer > kMaxComputers) return;
    ForEachQueued([&](uint8_t* record) {
        MessageRef msg(record);
        msg.set_pending_mask(msg.pending_mask() & ~(1u << computer));
    });
}

void Lockstep::ClearAllAcknowledgeMasks() {
    ForEachQueued([](uint8_t* record) { MessageRef(record).set_pending_mask(0); });
}

// combat_computer_a_ must be non-zero, so that an unset side doesn't count as one that left.
bool Lockstep::LeaveCombatWhileStopped() const {
    return stopped_ && LocalPhase() == 2 && combat_computer_a_ != 0 && !IsPresent(combat_computer_a_) &&
           !ReadyQueued();
}

void Lockstep::RelayDepartedReady(int departed) {
    // While only the two sides' computers fight, the other side's is the only one that can
    // hold the attacker's READY: there is nobody to relay it to.
    if (!net_ || IsPresent(departed) || host_.CombatComputersOption() == 0) return;
    const int self = ThisComputer();
    std::vector<GameMessage> relayed;
    ForEachQueued([&](uint8_t* record) {
        // The low byte of an id is the posting computer and the rest its serial: 0x0503 is
        // computer 3, serial 5.
        MessageView m(record);
        if (m.type() == READY && m.phase() == 2 && static_cast<int>(m.id() & 0xff) == departed)
            relayed.push_back(GameMessage::FromRecord(record));
    });
    for (GameMessage& ready : relayed) {
        ready.set_flags(0);  // as a sender sends it
        for (int c = 1; c <= kMaxComputers; ++c)
            if (c != self && IsPresent(c)) net_->SendTo(ready, c);
    }
    if (!relayed.empty()) platform::DebugOutput("relayed the READY of a computer that left\r\n");
}

// Returns whether something was dropped, not how many.
int Lockstep::DropPhaseMessages(int phase) {
    int removed = 0;
    GameMessage msg;
    // The count is taken once, so each record comes round once and the kept ones stay in order: A
    // B C without B ends as A C.
    for (int n = queue_.Count(); n > 0; --n) {
        if (!queue_.Pop(msg.data())) break;
        if (msg.phase() == phase && msg.type() != LEAVE_COMBAT && msg.type() != READY) {
            removed = 1;
            continue;
        }
        queue_.Push(msg.data());
    }
    return removed;
}

int Lockstep::IsMessageTypePending(int type) const {
    int found = 0;
    // Looks at the type alone; phase, tick and acknowledgements play no part.
    ForEachQueued([&](uint8_t* record) { found |= MessageView(record).type() == type; });
    return found;
}

int Lockstep::HasStampedMessage() const {
    int found = 0;
    ForEachQueued([&](uint8_t* record) { found |= HasLiveStamp(MessageView(record)); });
    return found;
}

int Lockstep::IsThisComputerInCombat() const { return IsCombatComputer(ThisComputer()) ? 1 : 0; }

LockstepStatus Lockstep::Status() const {
    LockstepStatus s{};
    s.latency = latency_;
    s.latency_total = latency_total_;
    s.latency_samples = latency_samples_;
    s.halt_ticks = halt_ticks_;
    s.average_tick_ms = clock_calls_ ? (Now() - clock_start_time_) / clock_calls_ : 0;
    s.stopped = stopped_;
    s.user_tick = current_tick_;
    s.stop_tick = stop_tick_;
    s.half_speed_ticks = half_speed_ticks_;
    s.suppress_messages = suppress_flag_;
    ForEachQueued([&](uint8_t* record) {
        MessageView msg(record);
        if (!IsMessageDue(msg)) ++s.not_time;
        // Counts live messages whose execute tick the clock has already passed.
        if (HasLiveStamp(msg) && msg.execute_tick() < current_tick_) ++s.late_messages;
    });
    return s;
}

}  // namespace qorse::net
