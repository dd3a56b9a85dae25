// Reads arbitrary bytes as the players' section of a save game (the first byte picks the
// format). A section that is refused leaves every player as it was and the reader where it
// started; one that is accepted writes out a section that reads again, and since every list
// comes back reversed, two more rounds give the bytes of the first.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "game/game.h"
#include "game/player_save.h"
#include "platform/record_io.h"

namespace {

using namespace qorse;

std::vector<uint8_t> Snapshot(const Game& game) {
    RecordWriter w;
    for (const Player& p : game.Players) {
        w.WriteU32(p.flags);
        p.Save(w);
    }
    return w.Take();
}

std::vector<uint8_t> Section(Game& game) {
    RecordWriter w;
    SavePlayersSection(game, w);
    return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game& game = []() -> Game& {
        static Game g;
        g.SpellDefinitionCount = 40;
        g.NewGame(3);
        return g;
    }();
    if (size == 0) return 0;
    constexpr int32_t kFormats[] = {55, 78, 85, 94, 95, 107, 111};
    game.Version = kFormats[data[0] % std::size(kFormats)];

    const std::vector<uint8_t> before = Snapshot(game);
    RecordReader in(std::span(data + 1, size - 1));
    if (!LoadPlayersSection(game, in)) {
        Check(in.position() == 0);
        Check(Snapshot(game) == before);
        return 0;
    }
    game.Version = kSaveGameVersion;
    const std::vector<uint8_t> first = Section(game);
    std::vector<uint8_t> saved = first;
    for (int round = 0; round < 2; ++round) {
        RecordReader again(saved);
        Check(LoadPlayersSection(game, again) == 1);
        Check(again.remaining() == 0);
        saved = Section(game);
    }
    Check(saved == first);
    return 0;
}
