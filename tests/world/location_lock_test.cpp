// The location lock: a second thread tests locations for blocking sprites while the main
// thread moves sprites between locations, as the path-finding worker and the game do. Run
// under the thread sanitizer, a chain change outside the lock is reported as a race.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

using LocationLockTest = WorldTest;

TEST_F(LocationLockTest, AWorkerSeesWholeChainsWhileSpritesMove) {
    constexpr int kMovers = 24;
    std::vector<Sprite*> movers;
    for (int i = 0; i < kMovers; ++i) {
        movers.push_back(i % 3 == 0 ? static_cast<Sprite*>(AddArmy(i % kWidth, 0, i % 8))
                                    : Add<Missile>(i % kWidth, 0));
    }
    Follower* f = Follower::Create();
    map().AddSprite(f, Loc(0, 5));  // never blocks, whatever moves past it

    std::atomic<bool> stop{false};
    std::atomic<long> blocked{0};
    std::atomic<long> probes{0};
    const Map& m = map();
    std::thread worker([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            for (int32_t loc = 0; loc < m.LocationCount(); ++loc) blocked += m.IsBlockedForPath(loc) ? 1 : 0;
            ++probes;
        }
    });
    // Every step moves each sprite one location on, across both edges of the map.
    for (int step = 0; step < 400; ++step) {
        for (int i = 0; i < kMovers; ++i) {
            Sprite* s = movers[static_cast<size_t>(i)];
            const int32_t to = map().Neighbour(s->location, (i + step / 50) % 8);
            ASSERT_EQ(map().MoveSprite(s, s->location, to), 1);
        }
        if (step % 40 == 0) {
            // Links and unlinks outside a move take the lock as well.
            Sprite* s = movers[0];
            map().UnlinkSpriteAt(s, s->location);
            map().LinkSpriteAt(s, s->location);
        }
    }
    while (probes.load() < 3) std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_GT(blocked.load(), 0);
    // Every sprite is on exactly the chain of its location.
    int on_chains = 0;
    for (int32_t loc = 0; loc < map().LocationCount(); ++loc)
        for (Sprite* s = map().ChainHead(loc); s; s = s->next) {
            EXPECT_EQ(s->location, loc);
            ++on_chains;
        }
    EXPECT_EQ(on_chains, kMovers + 1);
}

}  // namespace
}  // namespace qorse
