/*
 * Puts a sprite on the chain of its location, or only into the map's list, and frees sprites
 * through their registered kind.
 */
#include "world/sprite_kinds.h"

#include "world/map.h"

namespace qorse {

bool SpriteKind::Place(Sprite& sprite, Map& map) const {
    if (map.ValidLocation(sprite.location)) return map.AddSprite(&sprite, sprite.location) >= 0;
    return map.sprites.Link(&sprite) >= 0;
}

void SpriteKinds::Destroy(Sprite* sprite) const {
    if (!sprite) return;
    if (const SpriteKind* k = Of(sprite->type))
        k->Destroy(sprite);
    else
        delete sprite;
}

}  // namespace qorse
