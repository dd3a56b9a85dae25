// Effective values with modifiers stacked on a unit and its squad members, the unit's own
// values by data id, merging, removing, walking and ranking modifiers, and modifiers through
// the unit record. The script operators of modifiers run on the game's full operator table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "army_fixture.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse::testing {
namespace {

// Data ids name either a field of the unit's type or, from 150 up in these tests, a value of the
// unit itself. The kind of the field decides which reader answers: EffectiveValue for integers
// such as 0 and 47, EffectiveFixedValue for fixed and float fields such as 18 and 16, and neither
// for the string 48 or the procedure 70.
constexpr int32_t kAttack = 0;
constexpr int32_t kFoodToBuild = 18;  // a fixed field
constexpr int32_t kMissileSpeed = 16;  // a float field
constexpr int32_t kMaxHitPoints = 47;
constexpr int32_t kName = 48;  // a string field
constexpr int32_t kLevelProcedure = 70;
// Each flag is a bit of its own, so a modifier can carry several and a removal mask can name
// several. The palette and coexist bits matter to the choice of the displayed effect.
constexpr uint32_t kFromSpell = 0x1, kFromArtifact = 0x2, kTemporaryTurn = 0x20000, kPalette = 0x1000000,
                   kCoexist = 0x2000000;

// The defaults make a plain spell modifier of source 1 with no displayed effect, since an effect
// id of -1 means none. Two calls that differ only in amount or parameter describe the same kind of
// modifier and merge when added to one list.
UnitModifier Mod(int32_t data_id, int32_t amount, int32_t source = 1, uint32_t flags = kFromSpell,
                 int32_t effect = -1, int32_t priority = 0, int32_t parameter = 0) {
    UnitModifier m;
    m.data_id = data_id;
    m.amount = amount;
    m.source_id = source;
    m.flags = flags;
    m.effect_id = effect;
    m.priority = priority;
    m.effect_parameter = parameter;
    return m;
}

// Gives the unit types known base values, so that an expected number in the tests is the base plus
// the modifiers put on by the test: attack 7 for the plain unit and 4 for the squad.
class UnitEffectiveTest : public ArmyTest {
protected:
    UnitEffectiveTest() {
        UnitType* plain = armies_->unit_types.Get(kPlain);
        plain->attack = 7;
        // Fixed values have 8 fractional bits: 3 * 256 + 128 is 896, which stands for 3.5.
        plain->cost_to_build[0] = 3 * 256 + 128;
        // A float field is answered as a fixed value too: 1.5 * 256 gives the 384 expected further
        // down.
        plain->missile_speed = 1.5f;
        armies_->unit_types.Get(kSquad)->attack = 4;
    }
    const UnitTypeTable* types() { return &armies_->unit_types; }
    // A refused read comes back as -12345, a number no test expects, so a refusal can't pass for a
    // real attack value.
    int32_t Effective(const Unit& u, int32_t id) {
        int32_t v = -12345;
        return EffectiveValue(u, types(), id, &v) ? v : -12345;
    }
};

// The steps build on each other, so their order matters: each expected attack includes what the
// earlier rows added to the same unit. For the plain unit that is 7 + 3 - 1 + 5 + 3 = 17.
TEST_F(UnitEffectiveTest, StackedModifiersOnTheUnitAndItsSquadMembers) {
    Army* army = AddArmy(1, 1);
    army->AddUnit(NewUnit(*army, kPlain));
    army->AddUnit(NewUnit(*army, kSquad));  // three members
    Unit& plain = army->units[0];
    Unit& squad = army->units[1];

    struct Step {
        const char* what;
        Unit* unit;
        UnitModifier add;
        bool combat_view;
        // Read after the modifier is added. The squad reaches 7 as its base 4, a members' share of
        // (2 + 2 + 2) / 3 = 2, and 1 from its own list.
        int32_t attack;  // effective attack afterwards
    };
    const Step steps[] = {
        {"the type's field alone", &plain, Mod(1, 0), false, 7},
        {"a spell", &plain, Mod(kAttack, 3, 10), false, 10},
        {"an artifact of another source", &plain, Mod(kAttack, -1, 20, kFromArtifact), false, 9},
        {"a temporary one", &plain, Mod(kAttack, 5, 10, kTemporaryTurn), false, 14},
        {"the same spell again merges", &plain, Mod(kAttack, 3, 10), false, 17},
        {"another data id changes nothing", &plain, Mod(kMaxHitPoints, 50), false, 17},
        // Outside a battle a squad's modifier goes to every member: the share is its amount.
        {"a squad's spell on the world map", &squad, Mod(kAttack, 2, 10), false, 6},
        // In a battle it goes onto the unit's own list.
        {"a squad's spell in a battle", &squad, Mod(kAttack, 1, 11), true, 7},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(s.unit->AddModifier(s.add, s.combat_view), 1);
        EXPECT_EQ(Effective(*s.unit, kAttack), s.attack);
    }
    // Six modifiers were added to the plain unit. The temporary one has the spell's source 10 but
    // other flags, so it keeps a node of its own; only the repeated spell finds a match.
    EXPECT_EQ(CountUnitModifiers(plain.modifiers), 5) << "the repeated spell merged into one node";
    EXPECT_EQ(CountUnitModifiers(squad.modifiers), 1);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(CountUnitModifiers(squad.Squad()->member_modifiers[m]), 1);

    // The members' share is their total divided by the member count, truncated: +2 +2 +1
    // and +1 of its own give base + 1 + 5 / 3.
    squad.RemoveModifiers(0xffffffffu, -1);
    SquadExtension* members = squad.Squad();
    // Writing to the members' lists directly allows unequal amounts, which AddModifier outside a
    // battle would not give, as it hands the same amount to each member.
    for (int m = 0; m < 3; ++m) MergeOrPushModifier(&members->member_modifiers[m], Mod(kAttack, m == 2 ? 1 : 2));
    squad.AddModifier(Mod(kAttack, 1), true);
    // The result also shows that the removal above reached the members. Had their earlier +2 each
    // remained, the total would be 11, the share 3 and the attack 8 instead of 6.
    EXPECT_EQ(Effective(squad, kAttack), 4 + 1 + 1);

    // The turn start takes the temporary modifiers away, and only those.
    EXPECT_EQ(plain.RemoveModifiers(kTemporaryTurn, -1), 1);
    // The 17 from before loses the temporary 5. The merged spell of 6 and the artifact's -1 stay:
    // 7 + 6 - 1 = 12.
    EXPECT_EQ(Effective(plain, kAttack), 12);
    // A removal has to invalidate what was derived from the old values: the rating is marked stale
    // and the cached level goes back to -1.
    EXPECT_EQ(plain.flags & kUnitRatingStale, kUnitRatingStale);
    EXPECT_EQ(plain.cached_level, -1);
}

TEST_F(UnitEffectiveTest, KindsOfFieldAndTheUnitsOwnValues) {
    Army* army = AddArmy(1, 1);
    army->AddUnit(NewUnit(*army, kPlain));
    army->AddUnit(NewUnit(*army, kWizard));
    Unit& u = army->units[0];
    u.experience = 5 * 256;
    // An amount counts whole units even on a fixed field, so 2 adds 2 * 256 to the raw value. The
    // same holds for id 156, where an experience of 5 * 256 and an amount of 1 read as 6 * 256.
    u.AddModifier(Mod(kFoodToBuild, 2), false);
    u.AddModifier(Mod(156, 1), false);
    u.AddModifier(Mod(153, -2), false);

    struct Row {
        int32_t id;
        bool integer_ok;
        int32_t integer;
        bool fixed_ok;
        int32_t fixed;
    };
    // Each id is put to both readers, and at most one of them answers. Ids that neither answers
    // include the string, the procedure, a negative id and the unit's own 154 and 161.
    const Row rows[] = {
        {kAttack, true, 7, false, 0},
        {kFoodToBuild, false, 0, true, 3 * 256 + 128 + 2 * 256},
        {kMissileSpeed, false, 0, true, 384},
        {kName, false, 0, false, 0},
        {kLevelProcedure, false, 0, false, 0},
        {-1, false, 0, false, 0},
        {150, true, kPlain, false, 0},
        {153, true, u.movement_points - 2, false, 0},
        {154, false, 0, false, 0},
        {156, false, 0, true, 6 * 256},
        {158, true, u.unique_id, false, 0},
        {161, false, 0, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        int32_t v = 0;
        EXPECT_EQ(EffectiveValue(u, types(), r.id, &v), r.integer_ok ? 1 : 0);
        // The value is compared only when the reader reports success, because v means nothing
        // after a refusal.
        if (r.integer_ok) { EXPECT_EQ(v, r.integer); }
        EXPECT_EQ(EffectiveFixedValue(u, types(), r.id, &v), r.fixed_ok ? 1 : 0);
        if (r.fixed_ok) { EXPECT_EQ(v, r.fixed); }
    }

    // Without a type nothing is answered.
    Unit none;
    int32_t v = 0;
    EXPECT_EQ(EffectiveValue(none, types(), kAttack, &v), 0);
    // The variant with a fallback turns the same refusal into the caller's number, here 42.
    EXPECT_EQ(EffectiveValueOr(none, types(), kAttack, 42), 42);

    // The own values, and sets that refuse (every set marks the unit changed).
    const UnitContext c = army->MakeUnitContext(kArmyWrittenVersion);
    Unit& wizard = army->units[1];
    // Flags and cached level start from known values, so the marks left by the next call can be
    // told from older ones. That call is refused and returns 0, yet it still sets the stale flag
    // and resets the level.
    wizard.flags = 0;
    wizard.cached_level = 4;
    EXPECT_EQ(wizard.SetData(c, 151, 10), 0);
    EXPECT_EQ(wizard.flags, kUnitRatingStale);
    EXPECT_EQ(wizard.cached_level, -1);
    // Value 159 lives in the wizard's extension record. A unit without that record refuses both
    // the set and the get.
    EXPECT_EQ(wizard.SetData(c, 159, 77), 1);
    EXPECT_EQ(wizard.GetData(types(), 159, &v), 1);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(u.SetData(c, 159, 77), 0) << "no wizard record";
    EXPECT_EQ(u.GetData(types(), 159, &v), 0);
    EXPECT_EQ(u.SetData(c, 157, 3), 0) << "no champion record";
    // Reading is more lenient than setting here: without a champion record the set of 157 fails,
    // but the get succeeds and answers -1.
    EXPECT_EQ(u.GetData(types(), 157, &v), 1);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(u.GetData(types(), 155, &v), 1);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(wizard.GetData(types(), 155, &v), 1);
    EXPECT_EQ(v, 0);
    // A portrait set reaches the registry only while its entry has none.
    EXPECT_EQ(wizard.SetData(c, 157, 6), 1);
    // The first portrait, 6, lands both in the unit's extension and in its registry entry. The
    // later 8 changes the extension alone, so the two may differ from then on.
    EXPECT_EQ((*armies_->unit_registry.Find(wizard.unique_id))[UnitRegistry::kPortrait], 6);
    EXPECT_EQ(wizard.SetData(c, 157, 8), 1);
    EXPECT_EQ((*armies_->unit_registry.Find(wizard.unique_id))[UnitRegistry::kPortrait], 6);
    EXPECT_EQ(wizard.extension->portrait, 8);
    // The fixed setter stores the raw value without scaling it: 700 goes in and 700 is the
    // experience. It refuses 153, which is an integer value.
    EXPECT_EQ(u.SetFixedData(c, 156, 700), 1);
    EXPECT_EQ(u.experience, 700);
    EXPECT_EQ(u.SetFixedData(c, 153, 700), 0);
    // Id 160 replaces the whole flags word, so -1 turns on all 32 bits.
    EXPECT_EQ(u.SetData(c, 160, -1), 1);
    EXPECT_EQ(u.flags, 0xffffffffu);
    // A new type of another champion class takes a record of that class.
    EXPECT_EQ(wizard.SetData(c, 150, kWarrior), 1);
    // Changing the type swaps the extension for one of the new class but carries the portrait
    // over. An unknown type such as 99 is refused and leaves the type as it was.
    EXPECT_EQ(wizard.extension->kind, kExtensionWarrior);
    EXPECT_EQ(wizard.extension->portrait, 8);
    EXPECT_EQ(wizard.SetData(c, 150, 99), 0);
    EXPECT_EQ(wizard.type, kWarrior);
}

// Setting the total divides it over the members, and the remainder goes one point at a time to the
// first ones: 17 over 3 is 5 each with 2 left over, hence 6, 6 and 5. No member is lost, and the
// unit's own total stays equal to the members' sum.
TEST_F(UnitEffectiveTest, SettingASquadsHitPointsDealsThemToTheMembers) {
    Army* army = AddArmy(1, 1);
    army->AddUnit(NewUnit(*army, kSquad));  // 3 x 10
    Unit& squad = army->units[0];
    const UnitContext c = army->MakeUnitContext(kArmyWrittenVersion);
    EXPECT_EQ(squad.SetData(c, 152, 17), 1);
    EXPECT_EQ(squad.Squad()->member_count, 3);
    EXPECT_EQ(squad.Squad()->member_hit_points[0], 6);
    EXPECT_EQ(squad.Squad()->member_hit_points[1], 6);
    EXPECT_EQ(squad.Squad()->member_hit_points[2], 5);
    EXPECT_EQ(squad.hit_points, 17);
}

// A modifier goes when its flags share a bit with the mask and its source matches, with -1
// matching any source. A mask of all ones overrides the source as well: asked for source 7, it
// also takes the modifiers of source 8.
TEST_F(UnitEffectiveTest, RemovingBySourceAndFlags) {
    struct Case {
        const char* what;
        int32_t source;
        uint32_t mask;
        int32_t removed;
        std::vector<int32_t> left;  // the amounts left, in list order
    };
    const Case cases[] = {
        {"every modifier whatever its source", 7, 0xffffffffu, 4, {}},
        {"every spell of any source", -1, kFromSpell, 2, {4, 3}},
        {"source 7 with a shared flag", 7, kFromSpell | kFromArtifact, 2, {2, 3}},
        {"source 7 without a shared flag", 7, kTemporaryTurn, 0, {4, 2, 1, 3}},
        {"a source nobody has", 9, kFromSpell, 0, {4, 2, 1, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Unit u;
        u.type = kPlain;
        // Pushed onto the head: the list reads 4 2 1 3.
        u.AddModifier(Mod(kAttack, 3, 8, kFromArtifact), false);
        // The four modifiers have four different pairs of source and flags, so none of them merges
        // and each stays a separate node.
        u.AddModifier(Mod(kAttack, 1, 7, kFromSpell), false);
        u.AddModifier(Mod(kAttack, 2, 8, kFromSpell), false);
        u.AddModifier(Mod(kAttack, 4, 7, kFromArtifact), false);
        EXPECT_EQ(u.RemoveModifiers(k.mask, k.source), k.removed);
        std::vector<int32_t> left;
        for (const UnitModifier* m = u.modifiers; m; m = m->next) left.push_back(m->amount);
        EXPECT_EQ(left, k.left);
        u.Destroy();
    }
}

// Priority, effect id, flags and source each keep two modifiers apart; a different parameter does
// not. Six additions therefore leave five nodes, and the merged one holds 2 + 2 = 4.
TEST_F(UnitEffectiveTest, MergingNeedsEveryKeyField) {
    Unit u;
    u.type = kPlain;
    const UnitModifier base = Mod(kAttack, 2, 5, kFromSpell, 3, 1, 10);
    UnitModifier other_priority = base, other_effect = base, other_flags = base, other_source = base, same = base;
    other_priority.priority = 2;
    other_effect.effect_id = 4;
    other_flags.flags = kFromArtifact;
    other_source.source_id = 6;
    same.effect_parameter = 99;
    // The copy with the new parameter comes last, after its match is already in the list, so the
    // 99 has to overwrite the 10 stored there.
    for (const UnitModifier& m : {base, other_priority, other_effect, other_flags, other_source, same})
        u.AddModifier(m, false);
    EXPECT_EQ(CountUnitModifiers(u.modifiers), 5);
    const UnitModifier* merged = nullptr;
    for (const UnitModifier* m = u.modifiers; m; m = m->next)
        if (m->SameKindAs(base)) merged = m;
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->amount, 4);
    EXPECT_EQ(merged->effect_parameter, 99) << "the later parameter is taken";
    u.Destroy();
}

// Candidates are ranked by priority, then by the size of the amount regardless of sign, and the
// earlier one wins a tie. On the unit's own list a coexisting aura doesn't compete; it appears
// only beside a winning palette. For example, a palette of amount 1 beats a plain aura of 900, and
// of the coexisting auras 4 and 5 the later, 5, is shown with it.
TEST_F(UnitEffectiveTest, TheDisplayedEffect) {
    struct Case {
        const char* what;
        std::vector<UnitModifier> own;  // in list order
        std::vector<UnitModifier> member;
        int32_t aura, aura_parameter, palette, palette_parameter;
    };
    const Case cases[] = {
        {"none", {}, {}, -1, 0, -1, 0},
        {"no effect id is no candidate", {Mod(0, 50, 1, 0, -1)}, {}, -1, 0, -1, 0},
        {"an aura", {Mod(0, 2, 1, 0, 5, 0, 11)}, {}, 5, 11, -1, 0},
        {"the larger magnitude of two palettes", {Mod(0, -5, 1, kPalette, 8, 1, 1), Mod(0, 3, 1, kPalette, 9, 1, 2)},
         {}, -1, 0, 8, 1},
        {"of equal ranks the earlier", {Mod(0, 3, 1, 0, 8, 0, 1), Mod(0, -3, 1, 0, 9, 0, 2)}, {}, 8, 1, -1, 0},
        {"priority outranks amount", {Mod(0, 200, 1, 0, 8), Mod(0, 1, 1, 0, 9, 1)}, {}, 9, 0, -1, 0},
        {"a palette beats an aura, with the last coexisting aura beside it",
         {Mod(0, 900, 1, 0, 3), Mod(0, 1, 1, kCoexist, 4, 0, 40), Mod(0, 1, 1, kPalette, 6, 0, 60),
          Mod(0, 1, 1, kCoexist, 5, 0, 50)},
         {}, 5, 50, 6, 60},
        {"a coexisting aura alone shows nothing", {Mod(0, 1, 1, kCoexist, 4)}, {}, -1, 0, -1, 0},
        {"a member's effect competes; its coexist flag is not looked at",
         {Mod(0, 1, 1, 0, 3)}, {Mod(0, 1, 1, kCoexist, 7, 2, 70)}, 7, 70, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Unit u;
        u.type = kSquad;
        // The unit holds its extension by raw pointer, so the smart pointer has to give it up
        // here; from then on the record belongs to the unit.
        u.extension = CreateUnitExtension(kExtensionSquad).release();
        auto* squad = u.Squad();
        squad->member_count = 1;
        // Each push goes to the head, so push in reverse to get the list order.
        for (auto it = k.own.rbegin(); it != k.own.rend(); ++it) {
            // The nodes are linked by hand because AddModifier outside a battle would send a
            // squad's modifiers to its members. The unit's own list is what these cases need to
            // control.
            UnitModifier* n = NewUnitModifier(*it);
            n->next = u.modifiers;
            u.modifiers = n;
        }
        for (const UnitModifier& m : k.member) MergeOrPushModifier(&squad->member_modifiers[0], m);
        // These are left unset on purpose of the check below: GetDisplayEffects must write all
        // four even when nothing is shown, with -1 for an id and 0 for its parameter.
        int32_t aura, aura_parameter, palette, palette_parameter;
        u.GetDisplayEffects(&aura, &aura_parameter, &palette, &palette_parameter);
        EXPECT_EQ(aura, k.aura);
        EXPECT_EQ(aura_parameter, k.aura_parameter);
        EXPECT_EQ(palette, k.palette);
        EXPECT_EQ(palette_parameter, k.palette_parameter);
        u.Destroy();
    }
}

TEST_F(UnitEffectiveTest, ModifiersThroughTheUnitRecord) {
    Army* army = AddArmy(1, 1);
    army->AddUnit(NewUnit(*army, kPlain));
    army->AddUnit(NewUnit(*army, kSquad));
    Unit& plain = army->units[0];
    plain.AddModifier(Mod(kAttack, 3, 10, kFromSpell, 4, 2, 9), false);
    // Added last, this modifier becomes the head of the list, so it is the first one written to
    // the record.
    plain.AddModifier(Mod(kMaxHitPoints, -2, 11, kTemporaryTurn | kFromArtifact, -1, 0, 0), false);
    army->units[1].AddModifier(Mod(kAttack, 1, 12), false);

    RecordWriter w;
    ASSERT_EQ(plain.Save(w), 1);
    const std::vector<uint8_t> first = w.Take();
    // The image, no extension, two modifier records of 28 bytes, no artifacts.
    ASSERT_EQ(first.size(), 76u + 4 + 2 * 28 + 4);
    // Seven little-endian 32-bit values: data id 47, amount -2 (0xfffffffe), source 11, flags
    // 0x20002 for the temporary and artifact bits together, effect -1, priority 0 and parameter 0.
    // They begin at byte 80, after the 76-byte image and the 4-byte count.
    const uint8_t head[28] = {47, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff, 11, 0, 0, 0, 2, 0, 2, 0,
                              0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(first.begin() + 80, first.begin() + 108), std::vector<uint8_t>(head, head + 28));

    // Read back, the list keeps its order: written again, and read and written once more, it
    // is the first bytes.
    UnitContext c = army->MakeUnitContext(kArmyWrittenVersion);
    Unit back;
    RecordReader r(first);
    ASSERT_EQ(back.Load(r, c), 1);
    EXPECT_EQ(Effective(back, kAttack), 10);
    // Loading has to append rather than push each record onto the head, otherwise the list would
    // come back reversed and the attack modifier would stand first.
    EXPECT_EQ(back.modifiers->data_id, kMaxHitPoints);
    RecordWriter w2;
    back.Save(w2);
    EXPECT_EQ(w2.bytes(), first);
    Unit again;
    RecordReader r2(w2.bytes());
    ASSERT_EQ(again.Load(r2, c), 1);
    RecordWriter w3;
    again.Save(w3);
    EXPECT_EQ(w3.Take(), first);

    // A squad's members' lists travel inside the squad record.
    RecordWriter ws;
    ASSERT_EQ(army->units[1].Save(ws), 1);
    Unit squad_back;
    RecordReader rs(ws.bytes());
    ASSERT_EQ(squad_back.Load(rs, c), 1);
    // Added outside a battle, the modifier sits on the three members, so the share of 3 / 3 = 1
    // can only come from their restored lists.
    EXPECT_EQ(Effective(squad_back, kAttack), 4 + 1);

    // A negative count, and a record cut short, are refused.
    std::vector<uint8_t> negative = first;
    // Bytes 76 to 79 hold the modifier count, and four 0xff bytes make it -1.
    negative[76] = negative[77] = negative[78] = negative[79] = 0xff;
    // The full record is 140 bytes. Cut to 130, it ends inside the second modifier, which occupies
    // bytes 108 to 135, so the load fails after one modifier could already be read.
    std::vector<uint8_t> short_record(first.begin(), first.end() - 10);
    for (const auto& bad : {negative, short_record}) {
        Unit u;
        RecordReader rb(bad);
        EXPECT_EQ(u.Load(rb, c), 0);
        // Destroy runs after a refused load too, so a partly read unit must still be in a state
        // that can be taken apart.
        u.Destroy();
    }
    back.Destroy();
    again.Destroy();
    squad_back.Destroy();
}

// ---- the script operators ----

class UnitModifierOperatorTest : public UnitEffectiveTest {
protected:
    // The interpreter with the full operator table has to be in place before the runner attaches
    // to it. Unit 0 of the army is the plain one and unit 1 the squad; the script texts address
    // them by these numbers.
    UnitModifierOperatorTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        army_ = AddArmy(2, 2);
        army_->AddUnit(NewUnit(*army_, kPlain));
        army_->AddUnit(NewUnit(*army_, kSquad));
    }
    std::string Typed(const std::string& text) { return runner_.RunForTypes(text); }
    // The trailing space lets the next operand follow directly in the script text.
    std::string A() { return std::to_string(army_->id) + " "; }

    Army* army_ = nullptr;
    // Declared before the runner, because members are built in this order and the runner's log
    // path is taken from the folder.
    TempFolder dir_{"unit_modifier_operators", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
};

TEST_F(UnitModifierOperatorTest, StackEffectsAndErrors) {
    struct Case {
        std::string text;
        std::string result;
    };
    // The cases share one army and run in order, so a modifier lasts until a later case removes
    // it. Attack goes from 7 to 10, then to 13, because 3.5 loses its fraction and merges with the
    // first spell, and back to 7 after the removal. A wrong operand type drops that operand and
    // leaves those below it on the stack, while an unknown army or unit uses up all the operands.
    const Case cases[] = {
        {A() + "0 UNITTYPE_ATTACK getuniteffectivedata", "int:7"},
        {A() + "0 UNITTYPE_FOOD_TO_BUILD getuniteffectivedata", "fixed:896"},
        {A() + "0 UNITTYPE_MISSILE_SPEED getuniteffectivedata", "fixed:384"},
        {A() + "0 UNITTYPE_NAME getuniteffectivedata", "int:0 | getuniteffectivedata : Invalid data_id"},
        {A() + "1 UNITTYPE_MAX_HIT_POINTS getuniteffectivedata", "int:30"},
        {A() + "0 UNIT_EXPERIENCE_POINTS getuniteffectivedata", "fixed:0"},
        {A() + "5 UNITTYPE_ATTACK getuniteffectivedata", " | getuniteffectivedata : bad unit number"},
        {"999 0 UNITTYPE_ATTACK getuniteffectivedata", " | getuniteffectivedata : no army"},
        {A() + "0 /x getuniteffectivedata", "int:" + std::to_string(army_->id) + " int:0 | getuniteffectivedata : Invalid Operand Type"},
        {A() + "0 UNITTYPE_ATTACK 3 10 MODIFIER_FLAG_FROM_SPELL -1 0 0 addunitmodifier "
             + A() + "0 UNITTYPE_ATTACK getuniteffectivedata", "int:10"},
        {A() + "0 UNITTYPE_ATTACK 3 10 1 -1 0 /p addunitmodifier", "int:" + std::to_string(army_->id) +
             " int:0 int:0 int:3 int:10 int:1 int:-1 int:0 | addunitmodifier : Invalid Operand Type"},
        {A() + "0 UNITTYPE_ATTACK 3.5 10 1 -1 0 0 addunitmodifier "
             + A() + "0 UNITTYPE_ATTACK getuniteffectivedata", "int:13"},
        {A() + "0 10 -1 removeunitmodifiers " + A() + "0 UNITTYPE_ATTACK getuniteffectivedata", "int:7"},
        {A() + "7 10 -1 removeunitmodifiers", " | removeunitmodifiers : removeunitmodifiers - no such unit"},
        {"-4 0 10 -1 removeunitmodifiers", " | removeunitmodifiers : removeunitmodifiers - no such unit"},
        // Each modifier's seven values, in list order; exit ends the walk.
        {A() + "0 UNITTYPE_DEFENSE 2 5 4 -1 6 1 addunitmodifier " + A() +
             "0 UNITTYPE_ATTACK 1 5 4 8 9 2 addunitmodifier " + A() + "0 {} enumunitmodifiers",
         "int:0 int:1 int:5 int:4 int:8 int:9 int:2 int:2 int:2 int:5 int:4 int:-1 int:6 int:1"},
        {A() + "0 { exit } enumunitmodifiers", "int:0 int:1 int:5 int:4 int:8 int:9 int:2"},
        // A procedure that removes the modifiers ends the walk at the node it took away.
        {A() + "0 { 7 { pop } repeat 1 " + A() + "0 -1 -1 removeunitmodifiers } enumunitmodifiers " + A() +
             "0 {} enumunitmodifiers",
         "int:1"},
        {A() + "0 5 enumunitmodifiers", "int:" + std::to_string(army_->id) + " int:0 | enumunitmodifiers : Invalid Operand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(c.text), c.result);
    }
}

TEST_F(UnitModifierOperatorTest, ASquadsModifierFollowsTheView) {
    // On the world map a squad's modifier goes to every member; in a battle to the unit.
    Typed(A() + "1 UNITTYPE_ATTACK 2 10 1 -1 0 0 addunitmodifier");
    // The unit's own list stays empty here, and the last member is checked to show that the
    // modifier got as far as the end of the squad.
    EXPECT_EQ(CountUnitModifiers(army_->units[1].modifiers), 0);
    EXPECT_EQ(CountUnitModifiers(army_->units[1].Squad()->member_modifiers[2]), 1);
    // The operator takes no argument for the view; it follows the view mode of the local
    // selection, so changing that mode changes where the next modifier goes.
    app_.LocalSelection().view_mode = kCombatScreen;
    // Both places count towards the result: base 4, the members' share of 6 / 3 = 2 from before,
    // and 3 on the unit itself make 9.
    EXPECT_EQ(Typed(A() + "1 UNITTYPE_ATTACK 3 11 1 -1 0 0 addunitmodifier " + A() +
                    "1 UNITTYPE_ATTACK getuniteffectivedata"),
              "int:9");
    EXPECT_EQ(CountUnitModifiers(army_->units[1].modifiers), 1);
}

}  // namespace
}  // namespace qorse::testing
