#pragma once
// A follower sprite: it walks behind its leader, found by its two keys. Followers come from
// and go back to the follower pool (`Follower::Create`, `Follower::Destroy`).

#include <cstdint>

#include "world/sprite.h"

namespace qorse {

class Follower : public Sprite {
public:
    Follower() { type = kSpriteFollower; }
    static Follower* Create();
    static void Destroy(Follower* follower);
    static int32_t LiveCount();

    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;

    int32_t leader_key = -1;
    int32_t second_key = -1;
};

}  // namespace qorse
