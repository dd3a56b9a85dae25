/*
 * Connects the game to its spells: the game's calls for casts, missiles, bolts and spell facts end
 * here. A cast order arrives as bytes, is decoded into a SpellContext, checked against the
 * player's known spells and the caster's funds, and only then handed to BeginCast. SetMaxSpells
 * sizes the definition table and the players' known-spell sets from one count, and the order check
 * reads both. Without the spell or the world it needs, a call does nothing or returns a refusal
 * value.
 */
#include "magic/magic.h"

#include <cstdio>

#include "app/app.h"
#include "app/game_scripts.h"
#include "platform/debug_output.h"
#include "armies/army.h"
#include "game/game.h"
#include "magic/magic_units.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "world/world.h"
#include "script/interpreter.h"

namespace qorse {

// Null both for a null game and for a game whose magic part is absent or of another class.
Magic* MagicOf(Game* game) { return game ? dynamic_cast<Magic*>(game->magic()) : nullptr; }
Magic* MagicOf(Interpreter& in) { return MagicOf(GameOf(in)); }

Interpreter* Magic::scripts() { return ScriptsOf(game_); }

World* Magic::world() const { return WorldOf(game_); }

GameState* Magic::state() const {
    World* world = this->world();
    return world ? &world->state() : nullptr;
}

void Magic::SetMaxSpells(int32_t n) {
    spell_def_ids.Init(SpellDefFields());
    cast_data_ids.Init(CastDataFields());
    spell_info_ids.Init(SpellInfoFields());
    // A count of zero or less leaves the definition table as it is, while the known-spell sets
    // below shrink to no bits.
    if (n > 0) spells.Allocate(n);
    const int32_t bits = n > 0 ? n : 0;
    game_.SpellDefinitionCount = bits;
    // The callbacks capture this object, so it must live as long as the game may call them. They
    // look the spell up at each call and write the output only when it exists.
    game_.SpellTypeOf = [this](int32_t spell, int32_t* type) {
        const SpellDef* d = Spell(spell);
        if (d) *type = d->spell_type;
        return d != nullptr;
    };
    game_.SpellFieldOf = [this](int32_t spell, int32_t field, ScriptObject* value) {
        const SpellDef* d = Spell(spell);
        return d && SpellDefField(*d, field, value);
    };
    for (int p = 0; p < kPlayerCount; ++p) {
        Player* player = game_.GetPlayer(p);
        // The set is replaced before it is resized, so no old bit survives even when the count is
        // unchanged.
        player->spells = SpellKnowledge{};
        player->spells.Resize(bits);
        for (PlayerRelation& r : player->relations) {
            r.spells = SpellKnowledge{};
            r.spells.Resize(bits);
        }
    }
}

void RegisterMagicKinds(SpriteKinds& kinds) {
    RegisterSpellEffectKind(kinds);
    RegisterMissileKind(kinds);
}

int Magic::FireMissile(Army& army, Army& target) {
    World* world = this->world();
    // The qualifier is needed: the plain name would find this member function instead of the free
    // one.
    return world ? qorse::FireMissile(*world, army, target) : 0;
}

bool Magic::GetSpellFacts(int32_t index, ArtifactSpellFacts* facts) {
    const SpellDef* spell = Spell(index);
    if (!spell) return false;
    facts->spell_type = spell->spell_type;
    facts->target_type = spell->target_type;
    facts->mana = spell->mana;
    return true;
}

void Magic::RunGhostHitProc(int32_t spell, int32_t source_army, int32_t source_unit, int32_t target_army,
                            int32_t target_unit) {
    SpellDef* def = Spell(spell);
    Interpreter* in = scripts();
    if (!def || !in || def->ghost_hit_proc.is_null()) return;
    // Pushed in this order, the target unit ends on top of the script stack and the spell lies
    // deepest.
    for (int32_t v : {spell, source_army, source_unit, target_army, target_unit}) in->PushInt(v);
    in->ExecuteChecked(def->ghost_hit_proc, -5);
}

void Magic::TickLightning() {
    if (World* world = this->world()) bolts.Tick(*world);
}

void Magic::ClearLightning() { bolts.ClearAll(); }

void Magic::DrawLightning() {
    if (World* world = this->world()) bolts.DrawAll(*world);
}

bool Magic::BeginCastOrder(Army& army, std::span<const uint8_t> bytes) {
    SpellContext c;
    if (!SpellContext::FromBytes(bytes, &c)) return false;
    // A cast that names another caster, a spell the caster's player does not know or one it
    // cannot pay for is refused alike on every computer.
    const Player* owner = game_.GetPlayer(army.owner);
    const int32_t spell = c[SpellContext::kSpell];
    // The definition lookup and the count are tested before the bit, so the set is not asked for a
    // spell beyond its size.
    const bool known = owner && Spell(spell) && spell < owner->spells.Count() && owner->spells.Test(spell);
    if (c[SpellContext::kCastingArmy] != army.id || !known || !CanCastSpell(*this, army, c)) {
        char line[96];
        std::snprintf(line, sizeof line, "ORDERS: army %d may not cast spell %d, refused\r\n", army.id, spell);
        platform::DebugOutput(line);
        return false;
    }
    // A negative casting unit means unit 0, the same reading that the funds check uses.
    army.drawn_unit = c[SpellContext::kCastingUnit] < 0 ? 0 : c[SpellContext::kCastingUnit];
    if (BeginCast(c)) return true;
    // The drawn unit has already changed, so the army's graphics are brought up to date although
    // no cast began.
    army.UpdateGraphics();
    return false;
}

int32_t Magic::CasterAuraType(int32_t spell) {
    const SpellDef* def = Spell(spell);
    return def ? def->caster_aura_type : -1;
}

bool Magic::MayCastInBattle(Army& army, std::span<const uint8_t> bytes, int32_t* range) {
    SpellContext c;
    if (!SpellContext::FromBytes(bytes, &c)) return false;
    const SpellDef* def = Spell(c[SpellContext::kSpell]);
    if (!def || !CanCastSpell(*this, army, c)) return false;
    *range = def->range;
    return true;
}

bool Magic::BeginBattleCast(std::span<const uint8_t> bytes, bool ability) {
    SpellContext c;
    if (!SpellContext::FromBytes(bytes, &c)) return false;
    return ability ? BeginInnateCast(c) : BeginCast(c);
}

}  // namespace qorse
