#pragma once
// A world as the program builds it, on a small map, for the fuzz targets and their seeds.

#include <memory>
#include <vector>

#include "app/app.h"
#include "armies/follower.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "support/program_world.h"
#include "world/map.h"

namespace qorse::fuzz {

class FuzzWorld {
public:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    FuzzWorld() {
        const testing::ProgramWorld attached = testing::AttachProgramWorld(app_.game);
        world_ = attached.world;
        armies_ = attached.armies;
        map().Create(kWidth, kHeight, true);
        // A warrior's type, a wizard's and a squad's of three figures, so that units read back
        // take every path of their record.
        armies_->unit_types.Allocate(3);
        UnitType warrior, wizard, squad;
        warrior.special_unit_type = 1;
        wizard.special_unit_type = 0;
        wizard.maximum_mana = 30;
        squad.military_units = 3;
        squad.max_hit_points = 10;
        for (const UnitType& t : {warrior, wizard, squad}) armies_->unit_types.Append(t);
    }

    Game& game() { return app_.game; }
    World& world() { return *world_; }
    Map& map() { return world_->map(); }
    SpriteList& list() { return world_->map().sprites; }
    FixedArmies& armies() { return *armies_; }
    int32_t Loc(int32_t x, int32_t y) const { return x + kWidth * y; }

    // A dead figure, which a sprite file puts into a fixed record of its side.
    void AddDeadArmy() {
        auto* dead = new Army(3);
        dead->flags |= kArmyDeath;
        dead->AddUnit(Unit{});
        map().AddSprite(dead, Loc(9, 9));
    }

    std::vector<uint8_t> SaveList() {
        RecordWriter w;
        list().Save(w);
        return w.Take();
    }

    // One object of every kind the factory makes, spread over the map.
    void Populate() {
        auto* army = new Army(3);
        army->flags |= kArmyLongMove;
        map().AddSprite(army, Loc(1, 1));
        const UnitContext context = army->MakeUnitContext(kArmyWrittenVersion);
        for (int32_t type : {0, 1, 2}) {
            Unit u;
            u.unique_id = game().WorldUnitSerial++;
            u.InitFromType(context, type, kUnitRatingStale);
            UnitModifier m;
            m.data_id = type;
            m.amount = 2;
            u.AddModifier(m, false);
            if (type == 1) {
                u.artifacts = NewArtifact();
                u.artifacts->charges = 3;
            }
            army->AddUnit(u);
        }
        const uint8_t steps[] = {2, 3, 4};
        army->SetPath(steps);
        auto* building = new Building();
        building->block.owner = 1;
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
    FixedArmies* armies_ = nullptr;
};

}  // namespace qorse::fuzz
