// The player's historic events: a list, newest first, in which an event of a type, who and
// what seen before merges into the one already there.

#include "state/player.h"

namespace qorse {

int Player::AddHistoricEvent(const HistoricEvent& event) {
    for (HistoricEvent& e : historic_events)
        if (e.Merge(event)) return 1;
    HistoricEvent copy = event;
    copy.serial = next_event_serial_++;
    historic_events.insert(historic_events.begin(), copy);
    return 1;
}

const HistoricEvent* Player::FindHistoricEvent(uint64_t serial) const {
    for (const HistoricEvent& e : historic_events)
        if (e.serial == serial) return &e;
    return nullptr;
}

}  // namespace qorse
