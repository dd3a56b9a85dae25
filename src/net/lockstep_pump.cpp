// The pump: receiving, acknowledging, merging estimates, the order of the queue, the due
// test, execution and dispatch, and the replay file.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "net/lockstep.h"
#include "net/pulse_message.h"
#include "messages/message_types.h"
#include "messages/payloads.h"
#include "platform/debug_output.h"
#include "platform/paths.h"

namespace qorse::net {

namespace {

uint32_t Bit(int computer) { return 1u << computer; }

int Sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Ids and ticks compare by their signed difference.
int CompareIds(MessageView a, MessageView b) { return Sign(static_cast<int32_t>(a.id() - b.id())); }

void LogRefused(const char* what, const char* reason, int type, int length, int computer) {
    char text[160];
    std::snprintf(text, sizeof text, "%s refused: %s (type %d, length %d, computer %d)\r\n", what, reason, type,
                  length, computer);
    platform::DebugOutput(text);
}

// From a copy raised to the type's full size, in which trimmed bytes read as 0.
bool DecodePulse(const GameMessage& received, PulseMessage* out) {
    GameMessage msg = received;
    RaiseToFullSize(msg);
    return Decode(msg, out);
}

}  // namespace

// ---- receiving ----

void Lockstep::ReceiveLoop() {
    // A provider's send retry runs the receive loop from inside a post; the outer run picks up
    // whatever is waiting.
    if (!net_ || std::exchange(receiving_, true)) return;
    net_->Poll(*this);
    receiving_ = false;
}

void Lockstep::ReceiveRecord(std::span<const uint8_t> wire, int from_computer) {
    GameMessage msg;
    if (const char* reason = RestoreReceived(wire, &msg)) {
        LogRefused("received message", reason, wire.size() > kOffsetType ? wire[kOffsetType] : -1,
                   static_cast<int>(wire.size()), from_computer);
        return;
    }
    // Senders send flags 0; a copy here is from the network and never this computer's own.
    msg.set_flags(kFlagFromNetwork);
    if (msg.type() != COMPUTER_INFO && from_computer >= 1 && from_computer <= kMaxComputers) {
        uint8_t& last = last_received_sequence_[static_cast<size_t>(from_computer)];
        const uint8_t expected = static_cast<uint8_t>(last + 1);
        if (msg.sequence() != expected) {
            char text[80];
            std::snprintf(text, sizeof text, "Error: expected message# %d from %d, got %d\r\n", expected,
                          from_computer, msg.sequence());
            platform::DebugOutput(text);
        }
        last = static_cast<uint8_t>(msg.sequence());
    }
    if (host_.ConsumeOnReceipt(msg)) return;
    switch (msg.type()) {
        case COMPUTER_INFO: return;  // the session's; never queued
        case PULSE: {
            PulseMessage pulse;
            if (!DecodePulse(msg, &pulse)) {
                LogRefused("received message", "payload does not decode", PULSE, msg.used_length(), from_computer);
                return;
            }
            if (pulse.computer >= 1 && pulse.computer <= kMaxComputers)
                last_pulse_tick_[static_cast<size_t>(pulse.computer)] = pulse.tick;
            if (msg.phase() == LocalPhase()) remote_pulse_tick_ = pulse.tick;
            return;
        }
        default: break;
    }
    if (msg.type() == READY && msg.phase() == 2 && HoldsOrRanReady(msg.id())) {
        platform::DebugOutput("a READY this computer holds or has run was dropped\r\n");
        return;
    }
    if (msg.phase() == 2 && !host_.CheckLeaveCombatMessage(msg)) {
        if (msg.type() == TIME_ESTIMATE) MergeTimeEstimate(msg);
        return;
    }
    if (!queue_.Push(msg.data())) {
        char text[64];
        std::snprintf(text, sizeof text, "message queue full, received type %d lost\r\n", msg.type());
        platform::DebugOutput(text);
    }
}

// ---- acknowledging and merging ----

bool Lockstep::OtherCombatMessagePending(const uint8_t* except) const {
    bool pending = false;
    ForEachQueued([&](uint8_t* record) {
        MessageView m(record);
        if (record != except && m.phase() == 2 && m.type() != TIME_ESTIMATE && HasLiveStamp(m) &&
            m.pending_mask() != 0)
            pending = true;
    });
    return pending;
}

bool Lockstep::HoldsOrRanReady(uint32_t id) const {
    // A battle has one READY, and a battle computer whose clock runs has run it.
    if (LocalPhase() == 2 && !stopped_) return true;
    bool held = false;
    ForEachQueued([&](uint8_t* record) {
        MessageView m(record);
        held = held || (m.type() == READY && m.id() == id);
    });
    return held;
}

bool Lockstep::ReadyQueued() const {
    bool held = false;
    ForEachQueued([&](uint8_t* record) { held = held || MessageView(record).type() == READY; });
    return held;
}

void Lockstep::AcknowledgeMessage(MessageRef msg) {
    const uint32_t self = Bit(ThisComputer());
    if (!HasLiveStamp(msg) || msg.type() == TIME_ESTIMATE || msg.execute_tick() == kUnscheduled ||
        !(msg.pending_mask() & self))
        return;
    // Without the READY's sender, and with no READY held, a LEAVE_COMBAT is answered while
    // the clock stands: no other combat message can be while it stands, and the leave drops
    // them all.
    const bool stopped_leave = msg.type() == LEAVE_COMBAT && LeaveCombatWhileStopped();
    if (stopped_ && msg.phase() == 2 && msg.type() != READY && !stopped_leave) return;
    if (msg.type() == READY && !stopped_) return;
    if (msg.type() == LEAVE_COMBAT && !stopped_leave && OtherCombatMessagePending(msg.data())) return;
    msg.set_pending_mask(msg.pending_mask() & ~self);
    ScheduleMessage(msg);
    GameMessage estimate(TIME_ESTIMATE);
    estimate.set_id(msg.id());
    estimate.set_phase(msg.phase());
    estimate.set_stamp(msg.stamp());
    // Only the computers that hold the message can merge its estimate: in any other queue
    // (the sender of a message for the others, a third computer beside the one a message
    // was for) it would wait for ever.
    PostGameMessage(estimate, OtherHoldersMask(msg));
}

void Lockstep::MergeInto(const MessageView estimate, MessageRef msg) {
    if (estimate.execute_tick() > msg.execute_tick()) msg.set_execute_tick(estimate.execute_tick());
    msg.set_pending_mask(msg.pending_mask() & estimate.pending_mask());
    if (msg.phase() == LocalPhase() && estimate.sent_tick() < current_tick_)
        half_speed_ticks_ = current_tick_ - estimate.sent_tick();
}

bool Lockstep::MergeTimeEstimate(const GameMessage& estimate) {
    int32_t cursor = queue_.Head();
    while (uint8_t* record = queue_.Next(&cursor)) {
        MessageView m(record);
        if (m.id() == estimate.id() && m.type() != TIME_ESTIMATE && HasLiveStamp(m)) {
            MergeInto(estimate, MessageRef(record));
            return true;
        }
    }
    return false;
}

void Lockstep::MergeEstimates() {
    // The estimates merge in queue order, each into the first queued message of its id; an
    // index of those messages keeps a full queue from costing a scan per estimate.
    const int local = LocalPhase();
    bool any = false;
    merge_index_.clear();
    ForEachQueued([&](uint8_t* record) {
        MessageView m(record);
        if (m.type() == TIME_ESTIMATE)
            any = true;
        else if (HasLiveStamp(m, local))
            merge_index_.push_back({m.id(), record});
    });
    if (!any) return;
    std::stable_sort(merge_index_.begin(), merge_index_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ForEachQueued([&](uint8_t* record) {
        MessageRef m(record);
        if (m.type() != TIME_ESTIMATE) return;
        auto it = std::lower_bound(merge_index_.begin(), merge_index_.end(), m.id(),
                                   [](const auto& entry, uint32_t id) { return entry.first < id; });
        // An estimate whose message has not arrived yet waits for a later pump.
        if (it == merge_index_.end() || it->first != m.id()) return;
        MergeInto(m, MessageRef(it->second));
        m.set_type(NO_MESSAGE);  // merged: dropped below
    });
    GameMessage kept;
    for (int n = queue_.Count(); n > 0; --n) {
        if (!queue_.Pop(kept.data())) break;
        if (kept.type() != NO_MESSAGE) queue_.Push(kept.data());
    }
}

// ---- order and due test ----

bool Lockstep::IsMessageDue(MessageView msg, int local) const {
    if (!HasLiveStamp(msg, local) || msg.execute_tick() == kUnscheduled) return true;
    if (msg.pending_mask() != 0) return false;
    switch (msg.type()) {
        case READY: return stopped_ != 0;
        // While the clock stands (its READY's sender gone) the battle is left at once, unless a
        // READY is held: then every battle computer holds it, and the clocks start first.
        case LEAVE_COMBAT: return stopped_ ? LeaveCombatWhileStopped() : current_tick_ >= msg.execute_tick();
        case START_GAME:
        case COMPUTERS_ASSIGNED:
        case GAME_STARTED: return true;
        default: return current_tick_ >= msg.execute_tick();
    }
}

int Lockstep::CompareMessages(MessageView a, MessageView b, int local) const {
    const bool estimate_a = a.type() == TIME_ESTIMATE, estimate_b = b.type() == TIME_ESTIMATE;
    if (estimate_a != estimate_b) return estimate_a ? 1 : -1;
    if (estimate_a) return CompareIds(a, b);
    if (a.phase() != b.phase()) {
        if (a.phase() == local) return -1;
        if (b.phase() == local) return 1;
        // Two other phases: by phase, so that every computer holds them in one order.
        return a.phase() < b.phase() ? -1 : 1;
    }
    const bool live_a = HasLiveStamp(a, local), live_b = HasLiveStamp(b, local);
    if (live_a != live_b) return live_a ? 1 : -1;
    if (!live_a) return CompareIds(a, b);
    // READY starts the phase's clock, which nothing else of the phase runs before: a message
    // that waits for it (a LEAVE_COMBAT of a battle whose clock stands) must not hold it back.
    const bool ready_a = a.type() == READY, ready_b = b.type() == READY;
    if (ready_a != ready_b) return ready_a ? -1 : 1;
    const uint32_t tick_a = a.execute_tick(), tick_b = b.execute_tick();
    if (tick_a != tick_b) {
        if (tick_a == kUnscheduled) return -1;
        if (tick_b == kUnscheduled) return 1;
        return Sign(static_cast<int32_t>(tick_a - tick_b)) < 0 ? -1 : 1;
    }
    // At one tick a message that still waits holds back the due ones, so that every computer
    // runs the messages of that tick together and in id order.
    const bool due_a = IsMessageDue(a, local), due_b = IsMessageDue(b, local);
    if (due_a != due_b) return due_a ? 1 : -1;
    return CompareIds(a, b);
}

void Lockstep::SortQueue() {
    const int local = LocalPhase();
    queue_.Sort([this, local](const uint8_t* a, const uint8_t* b) {
        return CompareMessages(MessageView(a), MessageView(b), local);
    });
}

// ---- the pump ----

int Lockstep::PumpMessages() {
    remote_pulse_tick_ = 0;
    ReceiveLoop();
    if (status_display_flag_) host_.DrawNetworkStatus(*this);
    host_.BeforeQueuePass();
    SendPulse();

    ForEachQueued([this](uint8_t* record) { AcknowledgeMessage(MessageRef(record)); });
    MergeEstimates();
    SortQueue();

    while (queue_.Count() > 0) {
        if (host_.IsQuitting()) return 0;
        int32_t cursor = queue_.Head();
        const uint8_t* head = queue_.Next(&cursor);
        MessageView view(head);
        if (!IsMessageDue(view)) break;
        if (host_.GameOverState() == 1 && view.type() != SCRIPTCALLBACK) break;
        // A copy: the handler may post, and a push may reuse the slot the head was taken from.
        GameMessage msg = GameMessage::FromRecord(head);
        queue_.TakeHead();
        RaiseToFullSize(msg);
        ExecuteMessage(msg);
    }
    if (host_.IsQuitting()) return 0;
    RecomputeStopTick();
    return 0;
}

int Lockstep::FlushMessages() {
    const int local = LocalPhase();
    ForEachQueued([&](uint8_t* record) {
        MessageRef msg(record);
        if (msg.phase() == local && HasLiveStamp(msg) && msg.pending_mask() == 0 &&
            msg.execute_tick() != kUnscheduled && msg.execute_tick() > current_tick_)
            msg.set_execute_tick(current_tick_);
    });
    PumpMessages();
    return 1;
}

// ---- execution and dispatch ----

int Lockstep::ExecuteMessage(const GameMessage& msg) {
    if (msg.from_network()) {
        const bool runs = msg.phase() == LocalPhase() || (msg.type() != PULSE && msg.phase() == 1);
        if (!runs) return 0;
    }
    DispatchGameMessage(msg);
    return 1;
}

int Lockstep::DispatchGameMessage(const GameMessage& msg) {
    if (host_.IsQuitting()) return 1;
    const int type = msg.type();
    if (!IsValidMessageType(type)) {
        LogRefused("dispatch", "unknown message type", type, msg.used_length(), msg.sender());
        return 1;
    }
    const MessageTypeInfo& info = MessageTypeOf(type);
    // Until the connection is complete a joining computer runs only what sets it up.
    if (info.waits_for_activation && net_ && !net_->IsHost() && net_->ComputerSlots() >= 2 && !net_->IsActive())
        return 1;
    switch (info.dispatch) {
        case DispatchKind::kHandler:
            if (const MessageHandler* handler = handlers_.Find(type)) (*handler)(msg);
            break;
        case DispatchKind::kBuiltIn:
            if (PulseMessage pulse; type == PULSE && DecodePulse(msg, &pulse)) {
                if (current_tick_ > latency_ + pulse.tick) half_speed_ticks_ = 2 * (current_tick_ - pulse.tick);
            } else if (type == READY) {
                StartLockstepClock();
            }
            break;
        case DispatchKind::kNoEffect:
        case DispatchKind::kNeverDispatched:
        case DispatchKind::kNeverSent: break;
    }
    if (host_.IsQuitting()) return 1;
    if (info.checksum_after) host_.SendChecksum(msg);
    if (host_.LogTrimmingOn() &&
        (type == END_COMBAT || (type == START_COMBAT && host_.CombatComputersOption() == 0)))
        host_.TrimLogFile(1, 20000);
    return 1;
}

// ---- the replay file ----

int Lockstep::ReplayMessageFile(const std::string& path) {
    if (LocalPhase() != 1) return 0;
    const std::string name = platform::ResolvePath(path);
    std::string data;
    if (!platform::ReadWholeFile(name, &data)) return 1;
    RecordReader file(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    if (const size_t trailing = data.size() % kGameMessageSize; trailing != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: %zu trailing bytes ignored\r\n", path.c_str(), trailing);
        platform::DebugOutput(text);
    }
    std::span<const uint8_t> record;
    while (!host_.IsQuitting() && file.ReadSpan(kGameMessageSize, &record)) {
        GameMessage msg = GameMessage::FromRecord(record.data());
        if (const char* reason = CheckRecord(msg)) {
            LogRefused(path.c_str(), reason, msg.type(), msg.used_length(), msg.sender());
            continue;
        }
        RaiseToFullSize(msg);
        ExecuteMessage(msg);
    }
    std::error_code ec;
    std::filesystem::remove(name, ec);
    return 1;
}

bool WriteMessageFile(const std::string& path, std::span<const GameMessage> messages) {
    std::string data;
    data.reserve(messages.size() * kGameMessageSize);
    for (const GameMessage& m : messages) data.append(reinterpret_cast<const char*>(m.data()), kGameMessageSize);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return data.empty() ? platform::AppendToFile(path, "") : platform::AppendToFile(path, data);
}

}  // namespace qorse::net
