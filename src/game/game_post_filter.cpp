// Which messages a computer may post during a combat, and which combat messages are dropped
// once the battle is being left. Both decide from replicated state and the message alone.

#include "app/app.h"
#include "game/game.h"
#include "messages/message_types.h"

namespace qorse {

namespace {

bool IsPlayer(int32_t p) { return p >= 0 && p < kPlayerCount; }

// An execute tick that was given: neither unscheduled nor none.
bool Stamped(const GameMessage& msg) {
    const uint32_t t = msg.execute_tick();
    return t != kUnscheduled && t != kNoTick;
}

}  // namespace

int Game::MayPostCombatMessage(GameMessage& msg) {
    const int type = msg.type();
    if (type == MOVE_ARMY || type == WIELD_ARTIFACT || type == ORDERS || type == BATCH_ORDERS) {
        Army* attacker = FindArmy(kAttackerArmyId, kFindFixedArmy);
        Army* defender = FindArmy(kDefenderArmyId, kFindFixedArmy);
        ArmiesPart* armies = parts_.armies.get();
        const int32_t a = attacker && armies ? armies->OwnerOf(*attacker) : -1;
        const int32_t d = defender && armies ? armies->OwnerOf(*defender) : -1;
        if (IsPlayer(a) && IsPlayer(d)) {
            NetworkService* net = app_ ? app_->services.net : nullptr;
            const int here = ThisComputer();
            const bool a_ai = IsAiPlayer(a) != 0;
            const bool d_ai = IsAiPlayer(d) != 0;
            if (a_ai && d_ai) {
                if (here != (net ? net->HostComputer() : 1)) return 0;
            } else if (a_ai != d_ai) {
                const Player& human = Players[static_cast<size_t>(a_ai ? d : a)];
                if (human.controlling_computer != here) return 0;
            }
        }
    }
    return CheckLeaveCombatMessage(msg);
}

int Game::CheckLeaveCombatMessage(GameMessage& msg) {
    const int type = msg.type();
    if (type == XFER || type == END_COMBAT) {
        msg.set_phase(1);
        return 1;
    }
    if (type == READY || type == GO || type == PULSE || type == CHECKSUM) return 1;
    // A LEAVE_COMBAT recorded as it was posted has no tick yet; it drops nothing until the
    // stamped copy is recorded.
    const uint32_t recorded_tick = static_cast<uint32_t>(LeaveCombatExecuteTick);
    const bool tick_known = recorded_tick != kUnscheduled && recorded_tick != kNoTick;
    if ((LeaveCombatFlags[0] || LeaveCombatFlags[1]) && tick_known && Stamped(msg)) {
        const bool recorded = type == LEAVE_COMBAT && msg.id() == static_cast<uint32_t>(LeaveCombatMessageId);
        const bool at_or_after =
            static_cast<int32_t>(msg.execute_tick() - recorded_tick) >= 0;
        if (!recorded && type != TIME_ESTIMATE && msg.phase() == 2 && at_or_after) return 0;
    }
    if (type == LEAVE_COMBAT) {
        LeaveCombatFlags[1] = 1;
        LeaveCombatMessageId = static_cast<int32_t>(msg.id());
        LeaveCombatExecuteTick = static_cast<int32_t>(msg.execute_tick());
        GoCountdown = 0;
    }
    return 1;
}

}  // namespace qorse
