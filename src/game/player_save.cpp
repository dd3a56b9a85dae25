// The players' section of a save game around the player records: the list of saved players
// and the leader unit types that follow it.

#include "game/player_save.h"

#include "app/app.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "platform/record_io.h"

namespace qorse {

// ---------------------------------------------------------------- the players' section

namespace {

constexpr int kLeaderTrailerPlayers = 8;
// The order in which players without a leader take the faiths left over, in files that
// carried no leader unit types of their own.
constexpr int32_t kFaithOrder[8] = {0, 6, 3, 5, 1, 7, 2, 4};

int32_t TrailerLeaderType(Game& game, int32_t i) {
    const Player& p = game.Players[static_cast<size_t>(i)];
    if (p.leader_unit_type >= 0) return p.leader_unit_type;
    // The leader class is taken by the player's index, not by its faith.
    ArmiesPart* armies = game.armies();
    return armies ? armies->FindLeaderType(p.faith, game.FaithStartingLeaderType[static_cast<size_t>(i)]) : -1;
}

// Inactive players 0..7 of an old file get a faith that no active one has, and its leader.
void CompleteOldLeaders(Game& game, bool network) {
    bool used[8] = {};
    int32_t first_faith = -1;
    for (int32_t i = 0; i < kLeaderTrailerPlayers; ++i) {
        const Player& p = game.Players[static_cast<size_t>(i)];
        if (!(p.flags & kPlayerActive)) continue;
        if (p.faith >= 0 && p.faith < 8) used[p.faith] = true;
        if (first_faith < 0) first_faith = p.faith;
    }
    int position = 0;
    for (int k = 0; k < 8; ++k)
        if (kFaithOrder[k] == first_faith) position = k;
    ArmiesPart* armies = game.armies();
    for (int32_t i = 0; i < kLeaderTrailerPlayers; ++i) {
        Player& p = game.Players[static_cast<size_t>(i)];
        if (p.flags & kPlayerActive) continue;
        int k = 0;
        while (k < 8 && used[kFaithOrder[(position + k) % 8]]) ++k;
        if (k == 8) return;
        position = (position + k) % 8;
        const int32_t faith = kFaithOrder[position];
        used[faith] = true;
        const int32_t type = armies ? armies->FindLeaderType(faith, game.FaithStartingLeaderType[static_cast<size_t>(i)]) : -1;
        SetLeaderUnitType(game, p, type, network);
    }
}

// One pass over the list: into scratch records when `game` is null (the check), into the
// players otherwise. The message of the first fault, or null.
const char* ReadPlayerList(Game& game, RecordReader& in, bool apply) {
    for (;;) {
        int32_t index = 0;
        if (!in.ReadI32(&index)) return "error loading players\r\n";
        if (index == -1) return nullptr;
        if (index < 0 || index >= kPlayerCount) return "error loading players\r\n";
        Player scratch;
        scratch.index = index;
        Player& target = apply ? game.Players[static_cast<size_t>(index)] : scratch;
        if (!target.Load(in, game.Version, game.SpellDefinitionCount)) return "error loading player\r\n";
    }
}

}  // namespace

int SavePlayersSection(Game& game, RecordWriter& out) {
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        const Player& p = game.Players[static_cast<size_t>(i)];
        if (!(p.flags & (kPlayerActive | kPlayerSwornFealty))) continue;
        out.WriteI32(i);
        p.Save(out);
        game.UpdateFileProgress(out.size());
    }
    out.WriteI32(-1);
    for (int32_t i = 0; i < kLeaderTrailerPlayers; ++i) out.WriteI32(TrailerLeaderType(game, i));
    return 1;
}

int LoadPlayersSection(Game& game, RecordReader& in) {
    const size_t start = in.position();
    const bool trailer = game.Version >= 94;
    RecordReader check = in;
    const char* fault = ReadPlayerList(game, check, false);
    if (!fault && trailer && !check.Skip(4 * kLeaderTrailerPlayers)) fault = "error loading players\r\n";
    if (fault) {
        platform::DebugOutput(fault);
        in.Rewind(start);
        return 0;
    }
    for (Player& p : game.Players) p.flags &= ~kPlayerActive;
    ReadPlayerList(game, in, true);
    App* app = game.app();
    const bool network = app && app->NetworkGame;
    if (trailer) {
        for (int32_t i = 0; i < kLeaderTrailerPlayers; ++i) {
            int32_t type = -1;
            in.ReadI32(&type);
            Player& p = game.Players[static_cast<size_t>(i)];
            if (!(p.flags & kPlayerActive)) SetLeaderUnitType(game, p, type, network);
        }
    }
    if (game.Version < 95) CompleteOldLeaders(game, network);
    return 1;
}

}  // namespace qorse
