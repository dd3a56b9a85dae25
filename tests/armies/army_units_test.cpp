// Units made from their types, the army's unit list, shallow copies and what each army owns,
// and where an army read back from a sprite file goes: the fixed records of a battle's
// outcome, its container, or the map. Nothing may be shared after a copy is detached or
// leaked after destruction (the sanitizer build checks the frees; the live-byte counters
// check the counts).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/armies_live_bytes.h"
#include "army_fixture.h"
#include "support/log_reader.h"

namespace qorse::testing {
namespace {

// Checks who owns the records a unit points at, and where a loaded army lands. The first tests
// build units from type tables and move them between armies, watching which holder frees an
// extension, a modifier list or a path and which merely shares it. The placing tests write one
// army to bytes, rebuild the map and load it back, so the army's flags and owner decide its place.
// Removed sprites stay readable until game().FreeRemovedSprites(), and game().Reset() makes the
// fixed battle records let go of their units, so the clean-up calls at the end of a case matter.
class ArmyUnitsTest : public ArmyTest {};

TEST_F(ArmyUnitsTest, AUnitIsMadeFromItsType) {
    UnitType squad4;
    squad4.military_units = 4;
    squad4.max_hit_points = 10;
    squad4.max_mps = 3;
    squad4.flags |= kUnitTypeCanRally | kUnitTypeCanSpitWeb;
    UnitType wizard_pair;  // a champion type of two figures
    wizard_pair.special_unit_type = 0;
    wizard_pair.military_units = 2;
    wizard_pair.max_hit_points = 5;
    UnitTypeTable types;
    types.Allocate(2);
    types.Append(squad4);
    types.Append(wizard_pair);
    UnitRegistry registry;

    struct Row {
        const char* name;
        int32_t type;
        bool combat_view;
        int result;
        int32_t hit_points;
        int32_t extension_kind;  // -1 none
        int32_t members;
    };
    // On the world map hit points are the type's maximum times its figures: 4 * 10 = 40 for the
    // squad, 2 * 5 = 10 for the pair. In a battle one figure counts, giving 10 and 5. Type 2 is
    // one past the table, whose indexes are 0 and 1.
    const Row rows[] = {
        {"a squad on the world map", 0, false, 1, 40, kExtensionSquad, 4},
        {"the same type in a battle: one figure", 0, true, 1, 10, -1, 0},
        {"a champion of several figures fails, its fields set", 1, false, 0, 10, kExtensionWizard, 0},
        {"the champion in a battle", 1, true, 1, 5, kExtensionWizard, 0},
        {"a type outside the table", 2, false, 0, 0, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UnitContext c{&types, &registry, nullptr, r.combat_view, kArmyWrittenVersion};
        Unit u;
        // The id has to be set before the unit is made, because making it enters it in the
        // registry under this id; the lookup of 9 below depends on that.
        u.unique_id = 9;
        EXPECT_EQ(u.InitFromType(c, r.type, 0x4), r.result);
        EXPECT_EQ(u.hit_points, r.hit_points);
        EXPECT_EQ(u.extension ? u.extension->kind : -1, r.extension_kind);
        if (r.members) {
            ASSERT_NE(u.Squad(), nullptr);
            EXPECT_EQ(u.Squad()->member_count, r.members);
            // Index 3 is the last of the four members: each starts with the type's full 10, which
            // together make the unit's 40.
            EXPECT_EQ(u.Squad()->member_hit_points[3], 10);
        }
        if (r.type == 0) {
            EXPECT_EQ(u.movement_points, 3);
            // The flags are the caller's 0x4 plus the abilities taken over from the type, with
            // nothing else left in them.
            EXPECT_EQ(u.flags, 0x4u | kUnitMayRally | kUnitMaySpitWeb);
            EXPECT_NE(registry.Find(9), nullptr);
        }
        // A unit that has a record is not made again.
        if (u.extension) {
            // Making it again would overwrite the extension pointer and lose the record. The
            // refusal also covers the champion whose first attempt failed, since that unit still
            // holds its wizard record.
            EXPECT_EQ(u.InitFromType(c, 0, 0), 0);
        }
        // Needed after a failure too: the pair of figures returns 0 on the world map but has an
        // extension to free.
        u.Destroy();
    }
    // A wizard's record holds the type's mana.
    Army* a = AddArmy(1, 1);
    Unit w = NewUnit(*a, kWizard);
    // The dynamic type is asserted first, so the static_cast on the next line cannot read another
    // kind of record.
    ASSERT_NE(dynamic_cast<WizardExtension*>(w.extension), nullptr);
    EXPECT_EQ(static_cast<WizardExtension*>(w.extension)->mana, 30);
    EXPECT_EQ(w.GetChampionType(&armies_->unit_types), 0);
    w.type = kWarrior;  // a changed type: the record stops counting as its champion record
    EXPECT_EQ(w.GetChampionType(&armies_->unit_types), -1);
    w.Destroy();
    // The probe of the unit rules keeps id -1 and is not registered.
    Unit probe;
    // The entry count is compared before and after, since a unit with id -1 offers no useful key
    // to look up. The making itself still succeeds.
    const size_t entries = armies_->unit_registry.entries().size();
    EXPECT_EQ(probe.InitFromType(a->MakeUnitContext(kArmyWrittenVersion), kPlain, 0), 1);
    EXPECT_EQ(armies_->unit_registry.entries().size(), entries);
}

TEST_F(ArmyUnitsTest, UnitNamesFlagBitsAndLeaderTypes) {
    Unit u;
    EXPECT_EQ(u.SetName(nullptr), 0);
    EXPECT_EQ(u.SetName("A name of more than thirty-one characters"), 1);
    // The name is cut at 31 characters, which here falls just after the space following
    // "thirty-one". The cut is not reported: the call still returns 1, and 0 is the answer to a
    // null name.
    EXPECT_EQ(u.OwnName(), "A name of more than thirty-one ");
    EXPECT_EQ(u.OwnName().size(), 31u);
    // Flag bits 0 to 7 are kept in the top byte of the flags, so bits 0 and 7 set its two ends,
    // 0x81000000. The numbers -1 and 8 lie just outside and must change nothing, rather than shift
    // into a neighbouring flag.
    for (int32_t bit : {-1, 0, 7, 8}) u.SetFlagBit(bit, true);
    EXPECT_EQ(u.flags, kUnitConstructedFlags | 0x81000000u);
    EXPECT_FALSE(u.TestFlagBit(8));

    UnitTypeTable types;
    types.Allocate(4);
    auto leader = [](int32_t code, int32_t faith) {
        UnitType t;
        t.code = code;
        t.faith = faith;
        return t;
    };
    types.Append(leader(kUnitCodeLeaderWarrior, 2));
    types.Append(leader(kUnitCodeLeaderWizard, 3));
    types.Append(leader(kUnitCodeLeaderWizard, 2));
    types.Append(leader(kUnitCodeLeaderWizard, 2));
    // The second argument picks the kind of leader, 0 for a wizard and 1 for a warrior. Index 1 is
    // a wizard of faith 3 and is passed over, leaving indexes 2 and 3 to choose from. Kinds 2 and
    // 3 match nothing in this table.
    EXPECT_EQ(types.FindLeaderType(2, 0), 2) << "of two, the lower index";
    EXPECT_EQ(types.FindLeaderType(2, 1), 0);
    EXPECT_EQ(types.FindLeaderType(2, 2), -1);
    EXPECT_EQ(types.FindLeaderType(2, 3), -1);
    EXPECT_EQ(types.Append(UnitType{}), -1) << "full";
}

TEST_F(ArmyUnitsTest, ModifiersMergeIntoTheirKindAndSquadsShareThem) {
    Army* a = AddArmy(1, 1);
    Unit squad = NewUnit(*a, kSquad);
    UnitModifier m;
    m.data_id = 0;  // UNITTYPE_ATTACK
    m.amount = 2;
    m.priority = 1;
    // The list must take a copy of the modifier: m is a local that is added again and then given
    // another priority, while the nodes already made keep their values.
    ASSERT_EQ(squad.AddModifier(m, false), 1);
    ASSERT_EQ(squad.AddModifier(m, false), 1);
    m.priority = 2;
    // A different priority makes a different kind, so this does not merge with the first node.
    // Each member now has two nodes: priority 2 with amount 2 in front, then priority 1 with
    // amount 4.
    ASSERT_EQ(squad.AddModifier(m, false), 1);
    ASSERT_EQ(squad.AddModifier(m, true), 1) << "in a battle: onto the unit's own list";
    EXPECT_EQ(CountUnitModifiers(squad.modifiers), 1);
    for (const UnitModifier* list : squad.Squad()->member_modifiers) {
        // The member array has more slots than this squad has members, so the walk ends at the
        // list head kept in slot 3, the first one past the three members.
        if (list == squad.Squad()->member_modifiers[3]) break;  // three members
        ASSERT_EQ(CountUnitModifiers(list), 2);
        EXPECT_EQ(list->priority, 2);
        EXPECT_EQ(list->next->amount, 4) << "the same kind twice: one node, the amounts added";
    }
    armies_->unit_types.Get(kSquad)->attack = 5;
    int32_t attack = 0;
    ASSERT_EQ(EffectiveValue(squad, &armies_->unit_types, 0, &attack), 1);
    // Each member's nodes add up to 4 + 2 = 6, so three members total 18, and dividing by three
    // gives 6 again. The unit's own list adds the 2 put there in battle mode, for 13 in all.
    EXPECT_EQ(attack, 5 + 2 + 6) << "the type, the own list, and the members' total over three";
    EXPECT_EQ(EffectiveValue(squad, &armies_->unit_types, unittype::kName, &attack), 0) << "not an integer field";
    Unit typeless;
    // A unit with no type has no record to read, so the value lookup fails, while the sight radius
    // and the frames per grid fall back to 5 and 10.
    EXPECT_EQ(EffectiveValue(typeless, &armies_->unit_types, 0, &attack), 0);
    EXPECT_EQ(typeless.GetSightRadius(&armies_->unit_types), 5);
    EXPECT_EQ(typeless.GetFramesPerGrid(&armies_->unit_types), 10);
    squad.Destroy();
}

TEST_F(ArmyUnitsTest, TheUnitListShiftsAndAnArmyEmptiedByDestroyingLeavesTheMap) {
    Army* a = AddArmy(1, 1);
    for (int32_t id : {10, 11, 12}) a->AddUnit(UnitOf(kPlain, id));
    // Both insertions return the index actually used: 13 goes to 1 and pushes 11 and 12 up, while
    // 99 is brought down to the count, 4.
    EXPECT_EQ(a->InsertUnit(UnitOf(kPlain, 13), 1), 1);
    EXPECT_EQ(a->InsertUnit(UnitOf(kPlain, 14), 99), 4) << "past the count: appended";
    auto ids = [&] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < a->unit_count; ++i) out.push_back(a->units[static_cast<size_t>(i)].unique_id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int32_t>{10, 13, 11, 12, 14}));
    // RemoveUnit returns 0 while units remain. A 1 has two meanings, an index outside the list, as
    // here, or an army that is now empty, so callers cannot take it as proof that a unit went.
    EXPECT_EQ(a->RemoveUnit(5, 1), 1) << "no such unit";
    EXPECT_EQ(a->RemoveUnit(1, 1), 0);
    EXPECT_EQ(ids(), (std::vector<int32_t>{10, 11, 12, 14}));
    EXPECT_EQ(a->units[4].unique_id, -1) << "the freed last slot is empty";

    // Without destroying, the unit's lists went elsewhere and the army stays, even empty.
    Army* b = AddArmy(2, 2);
    b->AddUnit(NewUnit(*b, kWizard));
    // This plain copy takes over the unit's pointers before the slot is cleared. The wizard's
    // record then has one owner, and Destroy on the copy below frees it once.
    Unit moved = b->units[0];
    EXPECT_EQ(b->RemoveUnit(0, 0), 1);
    EXPECT_EQ(b->unit_count, 0);
    EXPECT_EQ(game().FindSprite(b->id, kSpriteArmy), b);
    moved.Destroy();

    // The id is saved because the army removes itself from the map with its last destroyed unit,
    // and the pointer is dead once the removed sprites are freed.
    const int32_t id = a->id;
    while (a->unit_count > 1) EXPECT_EQ(a->RemoveUnit(0, 1), 0);
    EXPECT_EQ(a->RemoveUnit(0, 1), 1);
    EXPECT_EQ(game().FindSprite(id, kSpriteArmy), nullptr);
    game().FreeRemovedSprites();

    Army* full = FullArmy(3, 3);
    // A full army refuses with -1 and takes nothing, so the caller still owns the unit. These
    // plain units hold no records, so dropping them leaks nothing.
    EXPECT_EQ(full->AddUnit(UnitOf(kPlain, 1)), -1);
    EXPECT_EQ(full->InsertUnit(UnitOf(kPlain, 1), 0), -1);
    EXPECT_EQ(DeleteArmy(game(), full->id), 1);
    // The second deletion finds no such army and returns 0. Reading full->id is still valid here
    // because the removed sprite is not freed until the next line.
    EXPECT_EQ(DeleteArmy(game(), full->id), 0);
    game().FreeRemovedSprites();
}

TEST_F(ArmyUnitsTest, CopiesShareUntilDetachedAndNothingIsLeaked) {
    // The counters are compared with their values at the start rather than with zero, because the
    // fixture may already hold live records.
    const int64_t armies = live_bytes::army, modifiers = live_bytes::unit_modifier,
                  artifacts = live_bytes::artifact;
    {
        Army* a = FullArmy(2, 2);
        // A shallow copy shares every owned record; detached, it owns none of them.
        {
            Army copy;
            copy.Assign(*a);
            EXPECT_EQ(copy.units[1].extension, a->units[1].extension);
            EXPECT_EQ(copy.PathSteps(), a->PathSteps());
            EXPECT_EQ(copy.animation, nullptr);
            // This must run before the copy goes out of scope. Its destructor would otherwise free
            // extensions and path steps that the original still uses.
            EXPECT_EQ(copy.DetachUnits(0), -1);
            EXPECT_EQ(copy.unit_count, 0);
            EXPECT_EQ(copy.path_position, -1);
            EXPECT_EQ(copy.destination_event, -1);
        }
        EXPECT_EQ(a->PathSteps().size(), 5u) << "the original keeps its path";
        // A private copy for the path worker owns nothing of its original's.
        {
            Army worker_copy;
            // The mask 0x6 has bits 1 and 2 set, so units 1 and 2 are taken and packed into slots
            // 0 and 1. That is why the wizard from slot 1 is found in slot 0.
            a->CopyUnitsTo(worker_copy, 0x6);
            ASSERT_EQ(worker_copy.unit_count, 2);
            EXPECT_EQ(worker_copy.units[0].type, kWizard);
            EXPECT_EQ(worker_copy.units[0].extension, nullptr);
            EXPECT_EQ(worker_copy.units[1].artifacts, nullptr);
            // The second call replaces the two units from the first instead of adding to them, and
            // mask bits beyond the army's units are ignored.
            a->CopyUnitsTo(worker_copy, 0xffffffffu);  // reused
            EXPECT_EQ(worker_copy.unit_count, kMaxUnits);
        }
        // Clearing destroys what the army owns.
        Army* b = FullArmy(3, 3);
        b->Clear();
        EXPECT_EQ(b->unit_count, 0);
        EXPECT_EQ(b->units[1].extension, nullptr);
        // Rebuilding the map removes both armies and the next call frees them. Both must happen
        // inside this block, before the counters are compared.
        ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
        game().FreeRemovedSprites();
    }
    EXPECT_EQ(live_bytes::army, armies);
    EXPECT_EQ(live_bytes::unit_modifier, modifiers);
    EXPECT_EQ(live_bytes::artifact, artifacts);
    // Path steps come from a shared pool, not from the byte counters, so their return is checked
    // by the pool being entirely free again.
    EXPECT_EQ(armies_->paths.FreeBytes(), kArmyPathPoolSize);
    // Every unit type counts while it lives, copies too.
    const int64_t types = live_bytes::unit_type;
    {
        UnitTypeTable t;
        t.Allocate(3);
        UnitType one;
        t.Append(one);
        // Three slots in the table and the local type make four. Appending copies into a slot that
        // already exists, so the count does not rise.
        EXPECT_EQ(live_bytes::unit_type, types + 4 * kUnitTypeRecordSize);
        // Room that cannot be had: the old types are gone, and nothing is left to append to.
        EXPECT_EQ(t.Allocate(kMaxUnitTypes + 1), 0);
        EXPECT_FALSE(t.has_room());
        EXPECT_EQ(t.Append(one), -1);
    }
    EXPECT_EQ(live_bytes::unit_type, types);
}

// ---------------------------------------------------------------- armies read back

class ArmyPlacingTest : public ArmyTest {
protected:
    // A sprite file of one army of the owner with the flags (and two units).
    std::vector<uint8_t> FileOf(int32_t owner, uint32_t flags, int32_t escort = -1, int32_t before = -1) {
        // The saved army is the first sprite on a fresh map and gets id 200, the number the tests
        // look for. Slot 0 holds a champion and slot 1 a squad, so both have an extension whose
        // ownership can be followed.
        Army* a = AddArmy(4, 4, owner);
        a->AddUnit(NewUnit(*a, kWarrior));
        a->AddUnit(NewUnit(*a, kSquad));
        a->flags |= flags;
        a->escort = escort;
        a->owner_before_capture = before;
        std::vector<uint8_t> file = SaveList();
        // The original has to go before the file is loaded. Otherwise a later search for its id
        // could find this army instead of the one read back.
        EXPECT_EQ(map().Create(kWidth, kHeight, true), 1);
        game().FreeRemovedSprites();
        return file;
    }
    Army* Fixed(int32_t id) { return armies_->FixedArmyOfId(id); }
};

TEST_F(ArmyPlacingTest, DeadFiguresGoIntoTheKilledRecordsOfTheirSide) {
    struct Row {
        const char* name;
        int32_t owner;
        uint32_t flags;
        int32_t into;  // the fixed record that owns the units afterwards; 0 none
        int32_t id;    // its id then
    };
    // The owner normally picks the side, but a container flag overrides it: the third row belongs
    // to the attacker's player and still goes to the killed defender, keeping id 200 instead of
    // taking the record's.
    const Row rows[] = {
        {"the attacker's", 1, kArmyDeath, kKilledAttackerId, kKilledAttackerId},
        {"the defender's", 2, kArmyDeath, kKilledDefenderId, kKilledDefenderId},
        {"a garrison's keeps its own id", 1, kArmyDeath | kArmyBuildingArmy, kKilledDefenderId, 200},
        {"neither side's is discarded", 5, kArmyDeath, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixed(kAttackerArmyId)->owner = 1;
        Fixed(kDefenderArmyId)->owner = 2;
        const std::vector<uint8_t> file = FileOf(r.owner, r.flags);
        // Both records are emptied for each row, since they keep what the row before put there.
        Fixed(kKilledAttackerId)->Clear();
        Fixed(kKilledDefenderId)->Clear();
        ASSERT_EQ(LoadList(file), 1);
        EXPECT_EQ(game().FindSprite(200, kSpriteArmy), nullptr) << "discarded";
        for (int32_t id : {kKilledAttackerId, kKilledDefenderId}) {
            Army* k = Fixed(id);
            if (id != r.into) {
                EXPECT_EQ(k->unit_count, 0);
                continue;
            }
            ASSERT_EQ(k->unit_count, 2);
            EXPECT_EQ(k->id, r.id);
            EXPECT_TRUE(k->units[0].HasChampionRecord()) << "the record owns the units now";
        }
    }
    game().Reset();  // the killed records destroy what they own
    EXPECT_EQ(Fixed(kKilledDefenderId)->unit_count, 0);
    EXPECT_EQ(Fixed(kKilledDefenderId)->units[0].extension, nullptr);
}

TEST_F(ArmyPlacingTest, AGarrisonGoesBackIntoTheObjectOfTheBattle) {
    Fixed(kAttackerArmyId)->owner = 1;
    Fixed(kDefenderArmyId)->owner = 2;
    for (bool retreated : {false, true}) {
        SCOPED_TRACE(retreated);
        const std::vector<uint8_t> file = FileOf(2, kArmyFromCity | (retreated ? kArmyRetreated : 0u));
        City* city = Add<City>(6, 6);
        city->owner = 2;
        city->garrison = std::make_unique<Army>(2);
        city->garrison->SetHome(armies_);
        city->garrison->AddUnit(NewUnit(*city->garrison, kThief));  // replaced and freed
        // The loader finds the container through this id, so the city must stand on the new map
        // before the file is read.
        game().CombatObjectId = city->id;
        game().DefenderArmySpriteId = -1;
        RecordReader in(file);
        ASSERT_EQ(list().Load(in, true, nullptr), 1);
        ASSERT_NE(city->garrison, nullptr);
        EXPECT_EQ(city->garrison->unit_count, 2);
        EXPECT_EQ(city->garrison->units[0].type, kWarrior);
        EXPECT_EQ(city->garrison->id, city->id);
        EXPECT_EQ(game().FindSprite(200, kSpriteArmy), nullptr) << "not on the map";
        Army* found = game().FindArmy(city->id, kFindReadScope);
        EXPECT_EQ(found, city->garrison.get());
        // A garrison that stayed becomes the defending army under the city's id. One that
        // retreated leaves the field at the -1 set above.
        EXPECT_EQ(game().DefenderArmySpriteId, retreated ? -1 : city->id);
        // A retreated garrison is also the retreated defender, sharing its units.
        Army* r = Fixed(kRetreatedDefenderId);
        EXPECT_EQ(r->unit_count, retreated ? 2 : 0);
        if (retreated) {
            // Equal pointers show that the retreated record only shares the units. The city's
            // garrison stays their owner and the one to free them.
            EXPECT_EQ(r->units[0].extension, city->garrison->units[0].extension);
        }
        game().Reset();
        ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    }
    // Without its container the garrison is discarded.
    const std::vector<uint8_t> file = FileOf(2, kArmyBuildingArmy);
    // No object has this id, so the garrison has nowhere to go. The load as a whole still
    // succeeds; only the army is dropped, with a debug message.
    game().CombatObjectId = 999;
    DebugCapture debug;
    ASSERT_EQ(LoadList(file), 1);
    EXPECT_NE(debug.Text().find("********** BUILDING_ARMY with no Building *******!!\r\n"), std::string::npos);
    EXPECT_EQ(list().Count(), 0);
}

TEST_F(ArmyPlacingTest, RetreatedAndCapturedFiguresStayOnTheMapAndAreCopiedToTheirSide) {
    struct Row {
        const char* name;
        int32_t owner;
        uint32_t flags;
        int32_t escort, before;
        int32_t copied_into;  // 0 none
        uint32_t flags_after;
        int32_t attacker_id, defender_id;
    };
    // The two rows with escort 300 differ only in the owner before capture. With 1, the attacker's
    // own number, the army counts as captured from the attacker. With 2 it is a prisoner held by
    // another army: it is copied nowhere and loses its prisoner flag. An army without either flag
    // becomes the attacking or defending army if its owner is on that side.
    const Row rows[] = {
        {"a retreated attacker", 1, kArmyRetreated, -1, -1, kRetreatedAttackerId, kArmyRetreated, -1, -1},
        {"a retreated defender", 2, kArmyRetreated, -1, -1, kRetreatedDefenderId, kArmyRetreated, -1, -1},
        {"a captured defender", 2, kArmyPrisoner, -1, -1, kCapturedDefenderId, kArmyPrisoner, -1, -1},
        {"a captured attacker", 1, kArmyPrisoner, 300, 1, kCapturedAttackerId, kArmyPrisoner, -1, -1},
        {"a prisoner held by another army", 1, kArmyPrisoner, 300, 2, 0, 0, -1, -1},
        {"the attacker", 1, 0, -1, -1, 0, 0, 200, -1},
        {"the defender", 2, 0, -1, -1, 0, 0, -1, 200},
        {"someone else", 6, 0, -1, -1, 0, 0, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixed(kAttackerArmyId)->owner = 1;
        Fixed(kDefenderArmyId)->owner = 2;
        // Set back for each row, so that an id left by an earlier one cannot pass for this row's
        // result.
        game().AttackerArmySpriteId = game().DefenderArmySpriteId = -1;
        const std::vector<uint8_t> file = FileOf(r.owner, r.flags, r.escort, r.before);
        ASSERT_EQ(LoadList(file), 1);
        auto* a = static_cast<Army*>(game().FindSprite(200, kSpriteArmy));
        ASSERT_NE(a, nullptr) << "on the map";
        EXPECT_EQ(a->flags & (kArmyRetreated | kArmyPrisoner), r.flags_after);
        for (int32_t id : {kRetreatedAttackerId, kRetreatedDefenderId, kCapturedAttackerId, kCapturedDefenderId}) {
            const bool copied = id == r.copied_into;
            EXPECT_EQ(Fixed(id)->unit_count, copied ? 2 : 0) << id;
            if (copied) {
                EXPECT_EQ(Fixed(id)->units[1].extension, a->units[1].extension) << "shared, not owned";
            }
        }
        EXPECT_EQ(game().AttackerArmySpriteId, r.attacker_id);
        EXPECT_EQ(game().DefenderArmySpriteId, r.defender_id);
        game().Reset();  // the copies forget what they share
        ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
        game().FreeRemovedSprites();
    }
}

TEST_F(ArmyPlacingTest, APrisonerHeldByAnotherArmyThatCameFromACityStaysOnTheMapWhenReadAgain) {
    Fixed(kAttackerArmyId)->owner = 1;
    Fixed(kDefenderArmyId)->owner = 2;
    ASSERT_EQ(LoadList(FileOf(1, kArmyPrisoner | kArmyFromCity, 300, 2)), 1);
    auto* a = static_cast<Army*>(game().FindSprite(200, kSpriteArmy));
    ASSERT_NE(a, nullptr);
    // The container bits must go along with the prisoner flag. If the city bit stayed, the next
    // load would take the army for a garrison and, with no city of the battle to hold it, discard
    // it.
    EXPECT_EQ(a->flags & (kArmyPrisoner | kArmyContainerBits), 0u);
    RecordWriter w;
    list().Save(w);
    const std::vector<uint8_t> saved = w.Take();
    DebugCapture debug;
    ASSERT_EQ(LoadList(saved), 1);
    EXPECT_NE(game().FindSprite(200, kSpriteArmy), nullptr) << debug.Text();
}

TEST_F(ArmyUnitsTest, APlayerWithoutArmiesInPlay) {
    // No type in the fixture is assumed to be a gate, so the thief's type is turned into one for
    // the third row.
    armies_->unit_types.Get(kThief)->flags |= kUnitTypeGate;
    struct Row {
        const char* name;
        int32_t type;
        uint32_t flags;
        bool none, through_doorway;
    };
    const Row rows[] = {
        {"an army in play", kPlain, 0, false, false},
        {"a dead army", kPlain, kArmyDeath, true, false},
        {"a gate", kThief, 0, true, false},
        {"an army through a doorway", kPlain, kArmyThroughDoorway, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Army* a = AddArmy(2, 2, 1);
        a->AddUnit(UnitOf(r.type, 1));
        a->flags |= r.flags;
        // Player 4's army is in play in each row, so a check that forgot to compare owners would
        // wrongly report player 1 as having armies.
        AddArmy(3, 3, 4);  // another player's
        EXPECT_EQ(PlayerHasNoArmies(game(), 1), r.none);
        EXPECT_EQ(PlayerHasArmyThroughDoorway(game(), 1), r.through_doorway);
        EXPECT_FALSE(PlayerHasNoArmies(game(), 4));
        ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
        game().FreeRemovedSprites();
    }
    // The map was rebuilt after the last row, so this covers a player with no army at all, not
    // just one whose armies do not count.
    EXPECT_TRUE(PlayerHasNoArmies(game(), 1));
}

TEST_F(ArmyPlacingTest, AnOwnerChangeToTheSameOwnerChangesNothing) {
    Army* a = AddArmy(1, 1, 2);
    a->AddUnit(UnitOf(kWarrior, 5, kExtensionWarrior));
    a->units[0].SetChampionMark(kChampionLeader, true);
    app_.LocalSelection().player = 2;
    // A selection is kept in two places, the slot's sprite id and the army's own flag. The test
    // sets both by hand, and a real change of owner must clear both.
    app_.LocalSelection().slots[0].sprite_id = a->id;
    a->flags |= kArmySelected;
    // Returns 1 although nothing changes, so the result does not tell a caller whether the army
    // changed hands. The leader mark and the selection must survive this call.
    EXPECT_EQ(ChangeArmyOwner(game(), *a, 2), 1);
    EXPECT_TRUE(a->units[0].IsLeader());
    EXPECT_EQ(app_.LocalSelection().CountFilled(), 1);
    // A real change strips the leader mark, so the new owner does not gain the old owner's leader
    // along with the army.
    EXPECT_EQ(ChangeArmyOwner(game(), *a, 3), 1);
    EXPECT_EQ(a->owner, 3);
    EXPECT_FALSE(a->units[0].IsLeader());
    EXPECT_EQ(app_.LocalSelection().CountFilled(), 0) << "taken out of the local selection";
    EXPECT_FALSE(a->flags & kArmySelected);
}

}  // namespace
}  // namespace qorse::testing
