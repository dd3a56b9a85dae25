#include "world/map_operators.h"

#include "app/app.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/sprite.h"

namespace qorse {

namespace {

// Any sprite of the host's map with that id; none without a game.
Sprite* SpriteOfId(Interpreter& in, int32_t id) {
    Game* game = GameOf(in);
    Map* map = game ? game->GetMap() : nullptr;
    return map ? map->sprites.GetSprite(id) : nullptr;
}

template <bool kY>
void op_getspritescreen(Interpreter& in) {
    int32_t id = 0;
    if (!PopInts(in, id)) return;
    const Sprite* s = FoundOrRaise(in, SpriteOfId(in, id), "no sprite");
    if (s) in.PushInt(kY ? s->drawn_y : s->drawn_x);
}

constexpr OperatorEntry kMapScreenOperators[] = {
    {"getspritescreenx", op_getspritescreen<false>},
    {"getspritescreeny", op_getspritescreen<true>},
};

}  // namespace

std::span<const OperatorEntry> MapScreenOperators() { return kMapScreenOperators; }

}  // namespace qorse
