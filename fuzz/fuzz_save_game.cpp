// Reads arbitrary bytes as a save-game file. A file that is refused leaves the game exactly
// as it was (every section saves the same bytes as before); one that is accepted saves a
// file that loads again, and since the lists that reading rebuilds head first come back
// reversed, two more rounds give the bytes of the first (after a round that marks every
// player read as needing a new prediction).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_world.h"
#include "game/game.h"
#include "platform/record_io.h"

namespace {

using namespace qorse;

std::vector<uint8_t> Saved(Game& game) {
    RecordWriter w;
    game.WriteSaveGame(w);
    return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzWorld& world = []() -> fuzz::FuzzWorld& {
        static fuzz::FuzzWorld w;
        w.game().NewGame(3);
        w.map().Create(fuzz::FuzzWorld::kWidth, fuzz::FuzzWorld::kHeight, true);
        w.Populate();
        return w;
    }();
    Game& game = world.game();
    // The sprites a load replaced are freed at the frame's next fixed point.
    struct FreeAfter {
        Game& game;
        ~FreeAfter() { game.FreeRemovedSprites(); }
    } free_after{game};
    const std::vector<uint8_t> before = Saved(game);
    if (!game.ReadSaveGame(std::span(data, size))) {
        Check(Saved(game) == before);
        return 0;
    }
    // One round first: a player that a load reads is marked for a new prediction, which the
    // players of a file without their section never were.
    Check(game.ReadSaveGame(Saved(game)) == 1);
    const std::vector<uint8_t> first = Saved(game);
    std::vector<uint8_t> saved = first;
    for (int round = 0; round < 2; ++round) {
        Check(game.ReadSaveGame(saved) == 1);
        saved = Saved(game);
    }
    Check(saved == first);
    return 0;
}
