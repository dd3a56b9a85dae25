/*
 * Puts spell effects on the map, counts down their turns, and saves and loads them. SendAddSpell
 * only posts the cast's context as a message; ApplyAddSpell turns a context into a sprite on a
 * cell and gives it the spell's graphics. BeginTurn, reached through the registered sprite kind,
 * runs the spell's turn procedure and removes the effect once its turns are used up. Both may run
 * scripts that remove the effect, so each looks it up again by id afterwards.
 */
#include "magic/spell_effect.h"

#include <cstddef>

#include "app/app.h"
#include "magic/magic.h"
#include "messages/payloads.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

#define SI_FIELD(member) {static_cast<int32_t>(offsetof(SpellEffectData, member)), kDataInt32}
// In SI_ id order, with army before city, unlike the cast context. turns and action have no id and
// so no entry.
constexpr DataIdField kSpellInfoFields[] = {
    SI_FIELD(spell),        SI_FIELD(location),     SI_FIELD(army),
    SI_FIELD(city),         SI_FIELD(unit),         SI_FIELD(sprite),
    SI_FIELD(faith),        SI_FIELD(player),       SI_FIELD(self),
    SI_FIELD(casting_army), SI_FIELD(casting_unit), SI_FIELD(casting_unit_unique_id),
    SI_FIELD(artifact_unique_id), {0, kDataEnd},
};
#undef SI_FIELD

class SpellEffectKind final : public SpriteKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<SpellEffect>(); }
    void BeginTurn(Sprite& sprite) const override;
};

World* WorldOfSprite(const Sprite& s) {
    Map* map = s.GetMap();
    return map ? map->world() : nullptr;
}

// `SpellEffect::BeginTurn`: the turn procedure runs once for every turn start of the effect's
// player; at the turn start that uses up its last turn the effect goes.
void SpellEffectKind::BeginTurn(Sprite& sprite) const {
    auto& effect = static_cast<SpellEffect&>(sprite);
    World* world = WorldOfSprite(effect);
    Magic* magic = world ? MagicOf(&world->game()) : nullptr;
    if (!magic) return;
    const int32_t self = effect.id;
    // Put back afterwards rather than reset, so a turn started while another effect is current
    // leaves that one current.
    const int32_t before = magic->current_spell_effect;
    magic->current_spell_effect = self;
    const SpellDef* spell = magic->Spell(effect.data.spell);
    if (Interpreter* in = magic->scripts(); spell && in && IsRule(spell->begin_turn_proc))
        in->ExecuteChecked(spell->begin_turn_proc, 0);
    magic->current_spell_effect = before;
    // The procedure may have removed the effect.
    Sprite* still = world->FindSprite(self, kSpriteSpellEffect);
    // Only the pointers are compared, so an effect already deleted is not read.
    if (still != &effect) return;
    // With turns at 3 the procedure runs at three turn starts and the third removes the effect; 1
    // or less ends at the first. The count falls even when the spell has no turn procedure.
    if (--effect.data.turns < 1) world->RemoveSprite(&effect);
}

}  // namespace

const DataIdField* SpellInfoFields() { return kSpellInfoFields; }

// self stays -1 until ApplyAddSpell fills it in, and the context's kUnitUniqueId is not carried
// over.
SpellEffectData SpellEffectData::FromContext(const SpellContext& c) {
    SpellEffectData d;
    d.spell = c[SpellContext::kSpell];
    d.location = c[SpellContext::kLocation];
    d.city = c[SpellContext::kCity];
    d.army = c[SpellContext::kArmy];
    d.sprite = c[SpellContext::kSprite];
    d.unit = c[SpellContext::kUnit];
    d.faith = c[SpellContext::kFaith];
    d.player = c[SpellContext::kPlayer];
    d.casting_army = c[SpellContext::kCastingArmy];
    d.casting_unit = c[SpellContext::kCastingUnit];
    d.turns = c[SpellContext::kTurns];
    d.action = c[SpellContext::kAction];
    d.casting_unit_unique_id = c[SpellContext::kCastingUnitUniqueId];
    d.artifact_unique_id = c[SpellContext::kArtifactUniqueId];
    return d;
}

// Load must read these 13 values in the same order. action is not among them, so it is -1 after a
// load.
int SpellEffect::Save(RecordWriter& out) {
    SaveBase(out);
    for (int32_t v : {data.spell, data.city, data.army, data.unit, data.sprite, data.faith, data.player, data.turns,
                      data.casting_army, data.casting_unit, data.turns, data.casting_unit_unique_id,
                      data.artifact_unique_id})
        out.WriteI32(v);
    return 1;
}

int SpellEffect::Load(RecordReader& in) {
    if (!LoadBase(in)) return 0;
    // Filled aside so that a short record leaves data as it was. turns is read twice and the
    // second value stands.
    SpellEffectData d;
    int32_t* fields[] = {&d.spell, &d.city, &d.army, &d.unit, &d.sprite, &d.faith, &d.player, &d.turns,
                         &d.casting_army, &d.casting_unit, &d.turns, &d.casting_unit_unique_id,
                         &d.artifact_unique_id};
    for (int32_t* f : fields)
        if (!in.ReadI32(f)) return 0;
    d.location = location;
    d.self = id;
    data = d;
    return 1;
}

void RegisterSpellEffectKind(SpriteKinds& kinds) {
    // Static because Set is given only its address, which has to stay valid after this call.
    static const SpellEffectKind kind;
    kinds.Set(kSpriteSpellEffect, &kind);
}

GameMessage EncodeAddSpell(const SpellContext& context) { return EncodeWire(kAddSpellWire, context); }

int SendAddSpell(Game& game, const SpellContext& context) {
    World* world = WorldOf(game);
    App* app = world ? world->app() : nullptr;
    if (!app) return 0;
    GameMessage msg = EncodeAddSpell(context);
    return app->PostGameMessage(msg) != 0 ? 1 : 0;
}

int ApplyAddSpell(Game& game, const SpellContext& c) {
    Magic* magic = MagicOf(&game);
    World* world = WorldOf(game);
    Map* map = world ? &world->map() : nullptr;
    SpellDef* spell = magic ? magic->Spell(c[SpellContext::kSpell]) : nullptr;
    if (!spell || !map) return 0;
    const int32_t location = c[SpellContext::kLocation];
    // A location that a peer or a script made up is refused as a refused insertion is.
    if (!map->ValidLocation(location)) {
        platform::DebugOutput("AddSpell failed\r\n");
        return 0;
    }
    if (map->SpriteAt(location, kSpriteSpellEffect)) return 1;  // one effect per cell: the first stays
    auto effect = std::make_unique<SpellEffect>();
    effect->data = SpellEffectData::FromContext(c);
    // The unique_ptr owns the sprite until the map accepts it, so a refused one is freed on
    // return; release() comes only after success.
    if (map->AddSprite(effect.get(), location) < 0) {
        platform::DebugOutput("AddSpell failed\r\n");
        return 0;
    }
    SpellEffect* e = effect.release();
    e->data.self = e->id;
    const int32_t id = e->id;
    // The kel-file procedure runs a script, which may remove the effect again.
    Interpreter* in = magic->scripts();
    const int32_t kel = in ? magic->spells.GetKel(*spell, game, *in) : -1;
    e = static_cast<SpellEffect*>(world->FindSprite(id, kSpriteSpellEffect));
    // Still 1, because the effect was added before its script took it away.
    if (!e) return 1;
    // Without a kel the effect stands all the same, and its action is not set.
    if (kel >= 0) {
        e->SetKel(kel);
        e->SetAction(c[SpellContext::kAction]);
    }
    e->UpdateScreenPosition();
    return 1;
}

}  // namespace qorse
