#pragma once
// A spell effect: the map object a spell leaves on a cell for a number of turns, with the
// cast's data, on which the spell's turn procedure runs at each turn start of the effect's
// player until its turns run out. Every computer adds it at the same tick through ADD_SPELL.

#include <cstdint>
#include <span>

#include "magic/spell_context.h"
#include "messages/payloads.h"
#include "world/sprite.h"

namespace qorse {

class Game;
class SpriteKinds;

// The fields by their SI_ data ids (0..12), then the two without one. Standard layout: the
// data-id table addresses the fields by offset.
struct SpellEffectData {
    int32_t spell = -1;
    int32_t location = -1;  // the sprite's, copied in for reading
    int32_t army = -1;
    int32_t city = -1;
    int32_t unit = -1;
    int32_t sprite = -1;
    int32_t faith = -1;
    int32_t player = -1;
    int32_t self = -1;  // the sprite's id, copied in for reading
    int32_t casting_army = -1;
    int32_t casting_unit = -1;
    int32_t casting_unit_unique_id = -1;
    int32_t artifact_unique_id = -1;
    int32_t turns = -1;
    int32_t action = -1;

    static SpellEffectData FromContext(const SpellContext& c);
};

inline constexpr int32_t kSpellInfoIds = 13;
const DataIdField* SpellInfoFields();

class SpellEffect : public Sprite {
public:
    SpellEffect() { type = kSpriteSpellEffect; }
    int32_t GetOwner() override { return data.player; }
    // The sprite record, then spell, city, army, unit, sprite, faith, player, turns, casting
    // army, casting unit, turns again, casting unit unique id, artifact unique id.
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;

    SpellEffectData data;
};

void RegisterSpellEffectKind(SpriteKinds& kinds);

// `Game::SendAddSpell`: ADD_SPELL with the 60-byte context. 1 when posted.
int SendAddSpell(Game& game, const SpellContext& context);
// `Game::ApplyAddSpell`: 1 when the effect stands (or one stood there already), else 0.
int ApplyAddSpell(Game& game, const SpellContext& context);

GameMessage EncodeAddSpell(const SpellContext& context);
std::span<const MessageHandlerEntry<Game>> MagicMessageHandlers();

}  // namespace qorse
