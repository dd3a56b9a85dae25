#pragma once
// A world as the program builds it, on a small map, for the fuzz targets and their seeds.

#include <memory>
#include <vector>

#include "app/app.h"
#include "armies/follower.h"
#include "support/program_world.h"
#include "world/map.h"

namespace qorse::fuzz {

class FuzzWorld {
public:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    FuzzWorld() : world_(testing::AttachProgramWorld(app_.game).world) {
        map().Create(kWidth, kHeight, true);
    }

    Game& game() { return app_.game; }
    World& world() { return *world_; }
    Map& map() { return world_->map(); }
    SpriteList& list() { return world_->map().sprites; }
    int32_t Loc(int32_t x, int32_t y) const { return x + kWidth * y; }

    std::vector<uint8_t> SaveList() {
        RecordWriter w;
        list().Save(w);
        return w.Take();
    }

    // One object of every kind the factory makes, spread over the map.
    void Populate() {
        auto* army = new Army(3);
        army->flags |= kArmyFromCity;
        map().AddSprite(army, Loc(1, 1));
        auto* building = new Building();
        building->owner = 1;
        map().AddSprite(building, Loc(2, 2));
        auto* city = new City();
        city->owner = 2;
        map().AddSprite(city, Loc(3, 3));
        Follower* follower = Follower::Create();
        follower->leader_key = 9;
        map().AddSprite(follower, Loc(1, 1));
        map().AddSprite(new SpellEffect(), Loc(4, 4));
        map().AddSprite(new Missile(), Loc(5, 5));
    }

private:
    App app_;
    World* world_ = nullptr;
};

}  // namespace qorse::fuzz
