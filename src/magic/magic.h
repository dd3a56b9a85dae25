#pragma once
// The game's magic: the spell definitions, the cast data that spell procedures read and
// write, the spell request queue with the world-map casts it waits for, the current spell
// effect, the missile types and the current missile, and the lightning bolts. One per game,
// attached to it as its magic part; the game's tick and the army tick hand over to it.

#include <cstdint>
#include <list>

#include "armies/artifact_type.h"
#include "game/game_parts.h"
#include "magic/lightning.h"
#include "magic/missile_type.h"
#include "magic/spell_context.h"
#include "magic/spell_def.h"
#include "script/data_id.h"

namespace qorse {

class Army;
class Game;
struct GameState;
class World;
class Interpreter;
struct Artifact;
class SpriteKinds;

// A queued script procedure with the cast data it runs with.
struct SpellRequest {
    SpellContext context;
    ScriptObject proc{};
};

// It also tells the artifacts what they read of the spells they cast.
class Magic final : public MagicPart, public ArtifactSpellSource {
public:
    explicit Magic(Game& game) : game_(game) {}

    void ClearSpellRequests() override;
    int ProcessSpellRequests() override;
    bool HasSpellWork() override { return !requests_.empty() || !watched_.empty(); }
    void InvokeCast(Army& army) override;
    void TickLightning() override;
    void ClearLightning() override;
    void DrawLightning() override;
    bool BeginCastOrder(Army& army, std::span<const uint8_t> context) override;
    int32_t CasterAuraType(int32_t spell) override;
    bool MayCastInBattle(Army& army, std::span<const uint8_t> context, int32_t* range) override;
    bool BeginBattleCast(std::span<const uint8_t> context, bool ability) override;
    int FireMissile(Army& army, Army& target) override;
    bool GetSpellFacts(int32_t spell, ArtifactSpellFacts* facts) override;
    void RunGhostHitProc(int32_t spell, int32_t source_army, int32_t source_unit, int32_t target_army,
                         int32_t target_unit) override;

    Game& game() { return game_; }
    // The world that holds the game's map, and what it keeps of the game; null while the
    // game has no world.
    World* world() const;
    GameState* state() const;
    Interpreter* scripts();

    // ---- spell definitions (spell_operators.cpp) ----
    // `setmaxspells`: the data-id tables made ready; for n > 0 a fresh table of n; every
    // player's known-spell sets resized to n bits and cleared.
    void SetMaxSpells(int32_t n);
    SpellDef* Spell(int32_t index) { return spells.Get(index); }

    // ---- casting (spell_casting.cpp) ----
    // `App::CastSpell`: the unique ids filled in, then the cast order sent. 1.
    int CastSpell(SpellContext context);
    // The local selection's caster targets the spell: 1 when the order mode changed.
    int StartSpellMode(int32_t spell);
    // `Artifact::Use`: the unit of the army targets the spell the artifact casts (its
    // charges and mana are spent by the cast). 0 when the army or the spell is missing.
    int UseArtifact(const Artifact& artifact, int32_t army_id, int32_t unit);
    // The spell's target check at a location, army and unit; 0 invalid.
    int32_t IsValidTarget(const SpellContext& context, int32_t location, int32_t army, int32_t unit);
    // The start of a cast (payment, facing, countdown, the watched-cast list); false when
    // it did not start.
    bool BeginCast(SpellContext context);
    // The start of a breath or web attack: no payment, facing or watched-cast list.
    bool BeginInnateCast(SpellContext context);
    void Invoke(SpellContext context);
    // `spellrequest`: the procedure queued with a copy of the cast data.
    void QueueRequest(ScriptObject proc);
    size_t PendingRequests() const { return requests_.size(); }
    size_t WatchedCasts() const { return watched_.size(); }

    SpellDefTable spells;
    DataIdTable spell_def_ids;
    DataIdTable cast_data_ids;
    DataIdTable spell_info_ids;
    // `m_spell_context`, the current cast data of the scripts; `m_cast_context`, what the
    // targeting interface builds.
    SpellContext spell_context;
    SpellContext cast_context;
    // The spell effect whose turn procedure runs; -1 none.
    int32_t current_spell_effect = -1;


    MissileTypeTable missile_types;
    DataIdTable missile_ids;
    // The missile whose hit procedure runs; -1 none.
    int32_t current_missile = -1;

    LightningBolts bolts;

private:
    // The cast data of the local player's caster, then the target mode of the spell's target
    // kind; a spell that needs no target is cast at once.
    int StartTargeting(const SpellDef& spell, Army& caster, int32_t unit, int32_t artifact);
    void StartCountdown(Army& caster, const SpellDef& spell, const SpellContext& c, bool full);

    Game& game_;
    // Newest first, as queued; the oldest runs first.
    std::list<SpellRequest> requests_;
    std::list<SpellContext> watched_;
};

// The spell effects' and the missiles' kinds of map object.
void RegisterMagicKinds(SpriteKinds& kinds);

Magic* MagicOf(Game* game);
Magic* MagicOf(Interpreter& in);

// The game operators of the spells, casting, spell effects, missiles, bolts and army spells.
std::span<const OperatorEntry> SpellOperators();
std::span<const OperatorEntry> CastOperators();
std::span<const OperatorEntry> SpellEffectOperators();
std::span<const OperatorEntry> MissileOperators();
std::span<const OperatorEntry> LightningOperators();
std::span<const OperatorEntry> ArmySpellOperators();

}  // namespace qorse
