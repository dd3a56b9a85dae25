// The setup of a network game: who plays which player. Each computer's person chooses a
// leader and with it a faith (every faith at most once, the host deciding), the host
// collects every computer's machine identifier so that a saved network game gives each
// player back to its machine, and the host sends the whole setup state again whenever a
// computer joins or leaves.

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "game/game_messages.h"
#include "game/network_start.h"
#include "net/lockstep.h"
#include "net/multiplayer.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace qorse::net {

namespace {

// Assigns leaders to players and matches computers to players by machine identifier. RequestLeader
// posts a wish, the host's OnRequestLeader answers with ASSIGN_LEADER, and OnAssignLeader applies
// it through SetPlayerLeader, which keeps leaders_ and faith_taken_ in step and tells the script.
// A newcomer's JustEntered makes the host store its identifier and post the setup state again.
// MatchGuids then uses the collected identifiers and those in the options block to seat the
// computers. Players count from 0 and computers from 1, so computer 2 asks for player 1.
constexpr uint32_t kGameSelectSpacingMs = 100;

}  // namespace

// Returns -1 when there is no armies part, the unit type is unknown or its faith is out of range,
// so any other result can index faith_taken_.
int32_t Multiplayer::FaithOf(int32_t unit_type) const {
    UnitTypeFacts facts;
    ArmiesPart* armies = app_.game.armies();
    if (!armies || !armies->GetUnitType(unit_type, &facts)) return -1;
    return facts.faith >= 0 && facts.faith < kLeaderPlayers ? facts.faith : -1;
}

// Callers pass b as -1 for a faith that is taken and 0 for one set free; a is -1 only when the
// taken faith is this computer's own.
void Multiplayer::RunAssignLeader(int32_t a, int32_t b, int32_t faith) {
    if (!app_.interpreter || !assign_leader_proc.is_proc()) return;
    app_.interpreter->PushInt(a);
    app_.interpreter->PushInt(b);
    app_.interpreter->PushInt(faith);
    app_.interpreter->Execute(assign_leader_proc);
}

void Multiplayer::JustEntered(int computer) {
    JustEnteredMessage m;
    m.computer = computer;
    m.guid = game().MachineId;
    GameMessage msg = Encode(m);
    app_.PostGameMessage(msg);
}

int Multiplayer::SetComputerGuid(int computer, const std::array<uint8_t, kGuidSize>& guid) {
    if (computer < 1 || computer > kMaxComputers) return 0;
    guids_[static_cast<size_t>(computer)] = guid;
    // Bit computer - 1 marks the identifier as known, so computer 3 sets the bit worth 4. A
    // repeated call overwrites the earlier identifier.
    known_mask_ |= 1u << (computer - 1);
    return 1;
}

int Multiplayer::GetComputerGuid(int computer, std::array<uint8_t, kGuidSize>* guid) const {
    // Cleared first, so a caller that ignores the 0 result finds zeros and not stale bytes.
    guid->fill(0);
    if (computer < 1 || computer > kMaxComputers || !(known_mask_ & (1u << (computer - 1)))) return 0;
    *guid = guids_[static_cast<size_t>(computer)];
    return 1;
}

int Multiplayer::SetPlayerLeader(int32_t player, int32_t unit_type) {
    if (player < 0 || player >= kLeaderPlayers) return 0;
    const int32_t faith = unit_type == -1 ? -1 : FaithOf(unit_type);
    // All refusals come before the first change. A player's own present faith counts as taken too,
    // so a repeated ASSIGN_LEADER from SendSetupState changes nothing; unit type -1 skips the test
    // and clears the leader.
    if (unit_type != -1 && (faith < 0 || FaithTaken(faith))) return 0;
    Game& g = game();
    g.SetPlayerLeaderUnitType(player, unit_type);
    g.Players[static_cast<size_t>(player)].name.fill(0);
    const int32_t old = leaders_[static_cast<size_t>(player)];
    // The old faith is released before the new one is claimed, so the script hears of the free
    // faith first and faith_taken_ keeps no mark for a leader nobody has.
    if (old != -1) {
        const int32_t old_faith = FaithOf(old);
        if (old_faith >= 0) faith_taken_[static_cast<size_t>(old_faith)] = false;
        RunAssignLeader(0, 0, old_faith);
    }
    leaders_[static_cast<size_t>(player)] = unit_type;
    if (unit_type != -1) {
        faith_taken_[static_cast<size_t>(faith)] = true;
        RunAssignLeader(player == lockstep_.ThisComputer() - 1 ? -1 : 0, -1, faith);
    }
    return 1;
}

int Multiplayer::RequestLeader(int32_t unit_type) {
    GameMessage msg = Encode(LeaderMessage{REQUEST_LEADER, lockstep_.ThisComputer() - 1, unit_type});
    return app_.PostGameMessage(msg);
}

void Multiplayer::SendSetPlayer(int32_t player, int32_t computer) {
    Post(&app_, SetPlayerMessage{computer, player, game().CurrentPlayer});
}

// Host only, or a computer without a network interface. It posts leaders, names, options and
// identifiers, in that order.
void Multiplayer::SendSetupState() {
    NetInterface* n = net();
    if (n && !n->IsHost()) return;
    for (int32_t p = 0; p < kLeaderPlayers; ++p) {
        if (leaders_[static_cast<size_t>(p)] == -1) continue;
        GameMessage msg = Encode(LeaderMessage{ASSIGN_LEADER, p, leaders_[static_cast<size_t>(p)]});
        app_.PostGameMessage(msg);
    }
    // Names must follow the leaders, because applying an ASSIGN_LEADER blanks that player's name.
    for (int32_t p = 0; p < kPlayerCount; ++p) {
        const Player& pl = game().Players[static_cast<size_t>(p)];
        if (pl.name[0] != 0) Post(&app_, SetPlayerNameMessage{p, std::string(pl.name.data())});
    }
    SendOptions();
    SavedGuidsMessage guids;
    // The message counts computers from 0 while guids_ counts from 1; known_mask tells the
    // receiver which entries count.
    for (int c = 1; c <= kMaxComputers; ++c) guids.guids[static_cast<size_t>(c - 1)] = guids_[static_cast<size_t>(c)];
    guids.known_mask = known_mask_;
    GameMessage msg = Encode(guids);
    app_.PostGameMessage(msg);
}

void Multiplayer::OnRequestLeader(const LeaderMessage& m) {
    NetInterface* n = net();
    if (n && !n->IsHost()) return;
    // This does not mark the faith as taken; that happens when the assignment is applied. A second
    // request for the same faith arriving in between passes here and is refused by
    // SetPlayerLeader.
    if (m.unit_type != -1 && FaithTaken(FaithOf(m.unit_type))) return;
    GameMessage msg = Encode(LeaderMessage{ASSIGN_LEADER, m.player, m.unit_type});
    app_.PostGameMessage(msg);
}

void Multiplayer::OnAssignLeader(const LeaderMessage& m) { SetPlayerLeader(m.player, m.unit_type); }

void Multiplayer::OnJustEntered(const JustEnteredMessage& m) {
    NetInterface* n = net();
    if (n && !n->IsHost()) return;
    // The identifier is stored before the state is sent, so the SAVED_GUIDS message already
    // includes the newcomer.
    if (!SetComputerGuid(m.computer, m.guid)) return;
    SendSetupState();
    const int here = lockstep_.ThisComputer();
    SendSetPlayer(here - 1, here);
}

// Merges the known identifiers into the local ones; a computer absent from the mask keeps what was
// stored for it.
void Multiplayer::OnSavedGuids(const SavedGuidsMessage& m) {
    for (int c = 1; c <= kMaxComputers; ++c)
        if (m.known_mask & (1u << (c - 1))) SetComputerGuid(c, m.guids[static_cast<size_t>(c - 1)]);
}

// Seats computers in two passes, so that a player without a match cannot take a computer whose
// identifier is saved for a later player. If player 0's identifier is absent and player 1's
// belongs to computer 1, the first pass gives computer 1 to player 1 and the second gives computer
// 2 to player 0.
void Multiplayer::MatchGuids() {
    NetInterface* n = net();
    const int count = n ? n->ComputerSlots() : 1;
    Game& g = game();
    std::array<uint8_t, 164>& block = g.NetOptions.block;
    const bool saved = g.NetOptions.Get(kScenarioModeOption).value != 0;
    std::array<bool, kMaxComputers + 1> used{};
    std::array<bool, kMaxComputers> given{};
    // The identifiers lie in the block after the scenario name, 16 bytes for each player from byte
    // 100: player 2's starts at byte 132.
    const auto saved_guid = [&](int p) { return &block[static_cast<size_t>(100 + 16 * p)]; };
    if (saved) {
        for (int p = 0; p < count && p < kMaxComputers; ++p)
            for (int c = 1; c <= kMaxComputers; ++c) {
                // Each computer is given out once, and one whose identifier is not known has
                // nothing to compare.
                if (used[static_cast<size_t>(c)] || !(known_mask_ & (1u << (c - 1)))) continue;
                if (std::memcmp(saved_guid(p), guids_[static_cast<size_t>(c)].data(), kGuidSize) != 0) continue;
                g.SetPlayerComputer(p, c, 1);
                used[static_cast<size_t>(c)] = true;
                given[static_cast<size_t>(p)] = true;
                break;
            }
    }
    for (int p = 0; p < count && p < kMaxComputers; ++p) {
        if (given[static_cast<size_t>(p)]) continue;
        for (int c = 1; c <= kMaxComputers; ++c) {
            if (used[static_cast<size_t>(c)]) continue;
            g.SetPlayerComputer(p, c, 1);
            // Writes the identifier into the options block, so that a later save can return this
            // player to the same machine.
            std::memcpy(saved_guid(p), guids_[static_cast<size_t>(c)].data(), kGuidSize);
            used[static_cast<size_t>(c)] = true;
            break;
        }
    }
}

void Multiplayer::GameSelectPulse() {
    // BeforeQueuePass calls this on every pass; the script procedure runs only in screen state 2
    // and at most once every 100 ms.
    if (net_screen_state_ != 2) return;
    const uint32_t now = platform::TickCount();
    if (now - last_game_select_ < kGameSelectSpacingMs) return;
    last_game_select_ = now;
    RunHook(game_select_proc);
}

void Multiplayer::EnterNetScreen(int state) {
    net_screen_state_ = state;
    // On entering state 3 the script is told again of every faith already taken, with this
    // computer's own marked. With no own leader my_faith is -1, which matches none.
    if (state != 3) return;
    const int32_t mine = Leader(lockstep_.ThisComputer() - 1);
    const int32_t my_faith = mine == -1 ? -1 : FaithOf(mine);
    for (int32_t f = 0; f < kLeaderPlayers; ++f)
        if (faith_taken_[static_cast<size_t>(f)]) RunAssignLeader(f == my_faith ? -1 : 0, -1, f);
}

void Multiplayer::ExitNetScreen(int state) {
    // Clears the state only if that screen is still the current one, so a late exit does not undo
    // the entry of the next screen.
    if (net_screen_state_ == state) net_screen_state_ = 0;
}

}  // namespace qorse::net
