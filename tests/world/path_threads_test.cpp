// A path search on another thread while this one moves armies about: the blockers are read
// under the location lock, the continents under the geography's (the thread sanitizer's
// build runs it).
#include <gtest/gtest.h>

#include <thread>

#include "path_fixture.h"

namespace qorse::testing {
namespace {

TEST_F(PathTest, ASearchOnAnotherThreadWhileArmiesMove) {
    Paint(std::vector<std::string>(24, "........hh......~~~~........"));
    std::vector<Army*> walkers;
    for (int i = 0; i < 12; ++i) walkers.push_back(AddMover(2 + i, 3 + i, kWalker, 1));
    Army* a = AddMover(0, 0, kWalker);
    PathMover mover;
    ASSERT_TRUE(MakePathMover(map(), *a, &mover));
    int found = 0;
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            FindMoveRequest r;
            r.target = At(10 + i % 6, 20);
            found += map().move_map.FindPath(mover, r);
            r.mode = kFindMoveOwnBlockOnly;
            map().move_map.FindPath(mover, r);
        }
    });
    uint32_t seed = 5;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        Army* w = walkers[(seed >> 8) % walkers.size()];
        const int32_t to = At(static_cast<int32_t>((seed >> 12) % 8) + 2, static_cast<int32_t>((seed >> 16) % 24));
        map().MoveSprite(w, w->location, to);
    }
    worker.join();
    EXPECT_GT(found, 0);
}

}  // namespace
}  // namespace qorse::testing
