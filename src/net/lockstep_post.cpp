// Posting: id and phase, the combat filter, trimming, stamping, scheduling and routing.

#include <algorithm>
#include <cstdio>

#include "net/lockstep.h"
#include "messages/message_types.h"
#include "platform/debug_output.h"

namespace qorse::net {

namespace {

uint32_t Bit(int computer) { return 1u << computer; }

// These go to every computer of the route whether or not it must acknowledge them.
bool SentRegardlessOfMask(int type) {
    return type == XFER || type == END_COMBAT || type == TIME_ESTIMATE || type == GO;
}

// The host's messages, and a target's: the computer they go to is the only one to run them.
bool ForOneComputer(MessageView msg) {
    const Route route = MessageTypeOf(msg.type()).route;
    return route == Route::kH || (route == Route::kT && msg.PayloadU8(1) != 0);
}

}  // namespace

bool Lockstep::IsPresent(int computer) const {
    if (!net_) return computer == 1;
    return net_->GetComputer(computer) != nullptr;
}

uint32_t Lockstep::PresentOthersMask() const {
    uint32_t mask = 0;
    const int self = ThisComputer();
    for (int c = 1; c <= ComputerSlots() && c <= kMaxComputers; ++c)
        if (c != self && IsPresent(c)) mask |= Bit(c);
    return mask;
}

// The computer that hosts now: the first host until it leaves, then the one after it. Bit 0,
// which names no computer, when none is left.
int Lockstep::HostComputer() const {
    const int host = net_ ? net_->HostComputer() : 1;
    return host >= 1 && host <= kMaxComputers ? host : 0;
}

bool Lockstep::IsCombatComputer(int computer) const {
    return computer == combat_computer_a_ || computer == combat_computer_b_ || host_.CombatComputersOption() != 0;
}

uint32_t Lockstep::CombatComputersMask() const {
    uint32_t mask = 0;
    for (int c = 1; c <= kMaxComputers; ++c)
        if (IsCombatComputer(c)) mask |= Bit(c);
    return mask;
}

uint32_t Lockstep::MustAcknowledgeMask(MessageView msg) const {
    uint32_t mask = 0;
    const int type = msg.type();
    // READY is the combat computers' own: the others never stop their clocks, and a READY
    // waits while the clock runs, so asking them would hold the battle for ever.
    const bool everyone = msg.phase() != 2 || type == XFER || type == END_COMBAT;
    for (int c = 1; c <= kMaxComputers; ++c)
        if (everyone || IsCombatComputer(c)) mask |= Bit(c);
    return mask;
}

bool Lockstep::HasLiveStamp(MessageView msg, int local) {
    const int type = msg.type();
    if (type == TIME_ESTIMATE) return true;
    if (!IsValidMessageType(type) || MessageTypeOf(type).stamp == StampClass::kNever) return false;
    return local == 1 || local == 2;
}

uint32_t Lockstep::OtherHoldersMask(MessageView msg) const {
    const int slots = std::min(ComputerSlots(), kMaxComputers);
    const uint32_t everyone = (Bit(slots + 1) - 1) & ~1u;
    const uint32_t sender = Bit(static_cast<int>(msg.id() & 0xff));
    uint32_t holders = everyone;
    switch (MessageTypeOf(msg.type()).route) {
        case Route::kO: holders = everyone & ~sender; break;
        case Route::kT: {
            const int target = msg.PayloadU8(1);
            holders = target == 0 ? everyone & ~sender : target <= kMaxComputers ? Bit(target) : 0;
            break;
        }
        case Route::kH: holders = Bit(HostComputer()); break;
        default: break;
    }
    return holders & ~Bit(ThisComputer());
}

int Lockstep::PostGameMessage(GameMessage& msg, uint32_t only_to) {
    const int local = LocalPhase();
    const bool fresh = msg.posted_marker() == kPostedMarker;
    if (fresh && msg.type() != TIME_ESTIMATE) {
        ++serial_;
        msg.set_id(static_cast<uint32_t>(ThisComputer()) + 256u * serial_);
        msg.set_phase(local);
    }
    if (local == 2) {
        if (msg.type() != TIME_ESTIMATE) msg.set_phase(2);
        if (!host_.MayPostCombatMessage(msg)) return 0;
    }
    if (!IsValidMessageType(msg.type())) {
        platform::DebugOutput("Unknown message type\r\n");
        return 0;
    }
    if (msg.phase() > 2) {  // only a record posted again can carry one
        platform::DebugOutput("PostGameMessage - phase out of range\r\n");
        return 0;
    }
    TrimMessage(msg);
    if (fresh) {
        if (msg.type() == XFER && msg.phase() == 2) msg.set_phase(1);
        if (msg.type() != TIME_ESTIMATE && HasLiveStamp(msg)) StampNewMessage(MessageRef(msg));
    }
    if (msg.type() == LEAVE_COMBAT) host_.NoteLeaveCombatPosted(msg.id());
    msg.set_posted_marker(kPostedMarker);
    if (HasLiveStamp(msg)) msg.set_pending_mask(msg.pending_mask() & MustAcknowledgeMask(msg));

    // The computers of the route, in increasing order.
    const int self = ThisComputer();
    const int slots = std::min(ComputerSlots(), kMaxComputers);
    uint32_t to = 0;
    const uint32_t everyone = (Bit(slots + 1) - 1) & ~1u;
    switch (MessageTypeOf(msg.type()).route) {
        case Route::kG: to = !suppress_flag_ && local != 0 ? everyone : Bit(self); break;
        case Route::kA: to = everyone; break;
        case Route::kO: to = everyone & ~Bit(self); break;
        case Route::kT: {
            const int target = msg.PayloadU8(1);
            to = target == 0 ? everyone & ~Bit(self) : target <= kMaxComputers ? Bit(target) : 0;
            break;
        }
        case Route::kH: to = Bit(HostComputer()); break;
        case Route::kN: break;
    }
    to &= only_to;
    // The other computers would run a message that this one lost: refuse it before any send.
    if ((to & Bit(self)) && queue_.Count() >= queue_.Capacity() - 1) {
        char text[48];
        std::snprintf(text, sizeof text, "message queue full (type %d)\r\n", msg.type());
        platform::DebugOutput(text);
        return 0;
    }
    for (int c = 1; c <= kMaxComputers; ++c)
        if (to & Bit(c)) RouteMessage(msg, c);
    return 1;
}

void Lockstep::RouteMessage(GameMessage& msg, int computer) {
    if (computer == ThisComputer()) {
        msg.set_sequence(++local_sequence_);
        GameMessage copy = msg;
        copy.set_flags(copy.flags() | kFlagOwnCopy);
        if (!queue_.Push(copy.data())) platform::DebugOutput("message queue full\r\n");
        return;
    }
    if (!net_) return;
    const ComputerInfo* info = net_->GetComputer(computer);
    if (!info || info->lost) return;
    if (HasLiveStamp(msg) && !(msg.pending_mask() & Bit(computer)) && !SentRegardlessOfMask(msg.type()) &&
        !ForOneComputer(msg))
        return;
    // A failed send has been dealt with by the provider (retries, loss of the computer).
    net_->SendTo(msg, computer);
}

void Lockstep::StampNewMessage(MessageRef msg) {
    msg.set_sent_tick(current_tick_);
    msg.set_execute_tick(kUnscheduled);
    msg.set_pending_mask(0);
    if (msg.phase() == 0) return;
    // A message for one computer alone is run there only: the others never receive it and
    // could never acknowledge it, so it waits for nobody.
    msg.set_pending_mask(ForOneComputer(msg) ? 0 : PresentOthersMask() & MustAcknowledgeMask(msg));
    ScheduleMessage(msg);
    switch (msg.type()) {
        case THIEF_MESSAGE:
        case THIEF_STOLEN_RESOURCE: msg.set_execute_tick(saved_tick_); break;
        case XFER:
        case END_COMBAT:
            msg.set_execute_tick(saved_tick_);
            msg.set_pending_mask(0);
            break;
        case READY: msg.set_execute_tick(0); break;
        case GO:
            if (host_.GoCountdown() > 0) {
                msg.set_execute_tick(current_tick_);
                msg.set_pending_mask(0);
            }
            break;
        default: break;
    }
    // A tick given here below the scheduled one still holds the clock before it.
    if (msg.phase() == LocalPhase() && msg.execute_tick() < stop_tick_) stop_tick_ = msg.execute_tick();
}

void Lockstep::ScheduleMessage(MessageRef msg) {
    const int type = msg.type();
    if ((type == START_COMBAT && IsNetworkGame()) || type == BARTER_PROPOSE) host_.ClosePopups();
    uint32_t t;
    if (msg.phase() == LocalPhase()) {
        if (IsNetworkGame())
            t = current_tick_ + (msg.pending_mask() != 0 ? latency_ : 1);
        else
            t = current_tick_;
        if (msg.execute_tick() != kUnscheduled && msg.execute_tick() > t) t = msg.execute_tick();
        if (t < stop_tick_) stop_tick_ = t;
    } else {
        // A message of another phase that has no tick yet takes the saved tick too, so that
        // the sentinel never becomes a phase's last execute tick.
        t = msg.execute_tick();
        if (t < saved_tick_ || t == kUnscheduled) t = saved_tick_;
    }
    if (IsNetworkGame()) {
        // Execute ticks given out here strictly increase within a phase.
        uint32_t& last = last_execute_tick_[static_cast<size_t>(msg.phase())];
        if (t <= last) t = last + 1;
        last = t;
    }
    msg.set_execute_tick(t);
    if (current_tick_ < msg.sent_tick())
        msg.set_sent_tick(current_tick_);
    else if (current_tick_ - msg.sent_tick() > 3)
        half_speed_ticks_ = 2 * (current_tick_ - msg.sent_tick());
}

}  // namespace qorse::net
