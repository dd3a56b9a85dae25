// Spells, casting, spell effects, missiles and lightning bolts in whole games: the spell
// table's operators; a cast that is paid, counted down and invoked (and one that cannot be
// paid); spell requests that wait for a world-map cast; an effect that lasts its turns; the
// flight of every kind of missile tick by tick with its hits and misses; a bolt's strikes and
// result; a map with missiles in flight and effects saved, loaded and saved to the same
// bytes; and on two and four computers a cast and its missiles alike everywhere.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/artifact_rules.h"
#include "armies/artifact_type.h"
#include "armies/unit_extension.h"
#include "combat/order_messages.h"
#include "magic/magic.h"
#include "magic/magic_units.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "support/lockstep_computer.h"
#include "support/log_reader.h"
#include "support/script_runner.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "world/map.h"

namespace qorse {
namespace {

// Every computer runs it: two spells of faith 0, the first cast at an army, the second
// leaving an effect; `note` keeps values in `log`.
constexpr const char* kStartScript = R"(
100 dict begin
/log [ ] def
/note { /v exch def /log [ log aload pop v ] def } def
/bolt { 1000 getgametick add note } def
/zap { getgametick note 6 getcastdata note 2 getcastdata note } def
/ward { 3 10 exch setcastdata 5 5 1 0 addspelleffect } def
/wardturn { -1 0 getspellinfo 100 add note } def
/later { getgametick 500 add note } def
4 setmaxspells
2 0 "Zap" 0 12 0 0 0 2 5 /zap cvx 0 0 0 0 0 0 addspelldef pop
0 0 "Ward" 0 0 0 0 0 2 5 /ward cvx 0 /wardturn cvx 0 0 0 0 addspelldef pop
0 0 grantspellknowledge 0 1 grantspellknowledge
)";

// One computer of a test game, watching the order and magic messages. The tests wait for ORDERS
// and ADD_SPELL and read the ticks at which ORDERS ran, so those types have to stay watched.
struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        Watch(OrderMessageHandlers(), {ORDERS});
        Watch(MagicMessageHandlers());
    }
    Magic& magic() { return *MagicOf(&app.game); }
    Map& map() { return world.world->map(); }
    // Returns the integers of a script array in their order. `aload pop` leaves just the elements
    // on the cleared stack, so the stack's count is the array's length; they come off last first,
    // which is why the vector is filled from its end. For [ 7 8 9 ] the first pop gives 9 and goes
    // to v[2]. An element that is not an integer fails the test.
    std::vector<int32_t> Log(const char* name = "log") {
        Interpreter& in = *app.interpreter;
        in.ClearStack();
        EXPECT_TRUE(in.ExecuteText(std::string(name) + " aload pop"));
        std::vector<int32_t> v(static_cast<size_t>(in.Count()));
        for (size_t i = v.size(); i-- > 0;) EXPECT_TRUE(in.PopInt(&v[i]));
        return v;
    }
    // Cells are numbered row by row: on the map 16 wide, (3, 4) is cell 4 * 16 + 3 = 67.
    Army* ArmyAt(int32_t x, int32_t y) { return map().ArmyAt(y * map().Width() + x); }
};

// The fixture of all the tests here. The parameter is read only by the derived network fixture;
// tests written with TEST_F use the default of one computer and must not call GetParam, which has
// no value there.
class MagicTest : public ::testing::TestWithParam<int> {
protected:
    explicit MagicTest(int computers = 1) : computers_(computers) {}
    int Computers() { return static_cast<int>(computers_.size()); }
    // Computers are numbered from 1, as in the network, so computer 1 is element 0.
    Computer& computer(int n = 1) { return computers_[static_cast<size_t>(n - 1)]; }

    // A 16 x 12 map; a wizard of player 0 at (3, 4) and an archer of player 1 at (9, 4).
    void Start() {
        // The map, the unit types and the script are set up on each computer separately and must
        // be the same on all of them, or the games would differ from the start. The game has at
        // least two players even with one computer, because the archer belongs to player 1.
        for (auto& c : computers_) {
            c->Run(std::to_string(std::max(2, Computers())) + " newgame gamemode");
            ASSERT_EQ(c->map().Create(16, 12, true), 1);
            c->world.armies->unit_types.Allocate(2);
            UnitType wizard;
            wizard.max_hit_points = 6;
            wizard.military_units = 1;
            wizard.max_mps = 5;
            wizard.special_unit_type = 0;
            UnitType archer;
            archer.max_hit_points = 6;
            archer.military_units = 1;
            archer.max_mps = 5;
            archer.missile_type = 0;
            archer.missile_speed = 1;
            // The order matters: the wizard becomes type 0 and the archer type 1, and the units
            // added below and later lookups such as Get(0) go by these indices.
            c->world.armies->unit_types.Append(wizard);
            c->world.armies->unit_types.Append(archer);
            c->Run(kStartScript);
            // An error in a script is found in error_description. A true result of ExecuteText is
            // not enough, as the table test shows with its failing operators.
            EXPECT_STREQ(c->app.interpreter->error_description.data(), "") << "start";
        }
        // Unlike the setup above, each army is added on one computer only, the wizard on the first
        // and the archer on the last. By tick 10 both must stand on every computer's map, which
        // the loop below checks.
        computer().Run("3 4 0 0 0 naddunit");
        computers_.back().Run("9 4 1 1 0 naddunit");
        ASSERT_TRUE(computers_.RunTo(10));
        for (auto& c : computers_) {
            ASSERT_NE(c->ArmyAt(3, 4), nullptr);
            ASSERT_NE(c->ArmyAt(9, 4), nullptr);
        }
    }
    int32_t WizardId() { return computer().ArmyAt(3, 4)->id; }
    int32_t ArcherId() { return computer().ArmyAt(9, 4)->id; }
    // The wizard's own data on computer n, taken from the first unit of the army at (3, 4). It
    // needs that army to be there. A write through the reference changes that one computer only,
    // so a network test has to make the same write on all of them.
    WizardExtension& Wizard(int n = 1) {
        return *static_cast<WizardExtension*>(computer(n).ArmyAt(3, 4)->units[0].extension);
    }
    // The cast data of spell s by the wizard at the archer (and the further fields given),
    // then cast.
    std::string Cast(int32_t spell, const std::string& more = "") {
        // Each group is a field number, a value and setcastdata: field 0 is the spell, 6 the
        // casting army, 2 the target army and 1 the target's cell, 4 * 16 + 9 = 73. `more` comes
        // after these, so it can add a field or replace one; it must end in a blank, as in "9 900
        // setcastdata ", or it would run into castspell.
        return "initcastdata 0 " + std::to_string(spell) + " setcastdata 6 " + std::to_string(WizardId()) +
               " setcastdata 7 0 setcastdata 2 " + std::to_string(ArcherId()) + " setcastdata 4 0 setcastdata 1 " + std::to_string(4 * 16 + 9) + " setcastdata " + more + "castspell";
    }

    // Declared before the computers, so it captures from before they are built until after they
    // are gone. The tests look in it for the lines about refused casts.
    testing::DebugCapture debug_;
    testing::LockstepGames<Computer> computers_;
};

TEST_F(MagicTest, TheSpellTableAndItsFields) {
    Start();
    testing::LockstepComputer& c = computer();
    // The rows run in order on one spell table and build on each other. Disabling spell 1 is
    // undone by the row after it, and the additions fill the table: "X" gets index 2, "Y" takes
    // index 3, the last of the 4 places, and "Z" finds none left and gets -1.
    struct Row {
        const char* script;
        int32_t result;
    } rows[] = {
        {"getnumspells", 2},
        {"getmaxspells", 4},
        {"0 7 getspelldefdata", 5},    // cast ticks
        {"0 8 getspelldefdata", 2},    // recover ticks
        {"0 9 getspelldefdata", 11},   // MINOR_SPELL
        {"1 18 getspelldefdata", 1},   // its own index
        {"0 6 getspelldefdata", 12},   // mana
        {"0 3 getspelldefdata", 2},    // TARGET_ARMY
        {"3 isdisabledspell?", 0},     // beyond the count
        {"1 disablespell 1 isdisabledspell?", -1},
        {"enableallspells 1 isdisabledspell?", 0},
        {"0 14 7 setspelldefdata 0 14 getspelldefdata", 7},
        {"3 0 \"X\" 0 0 0 0 0 2 0 0 0 0 0 0 0 0 addspelldef", 2},
        {"3 0 \"Y\" 0 0 0 0 0 2 0 0 0 0 0 0 0 0 addspelldef pop "
         "3 0 \"Z\" 0 0 0 0 0 2 0 0 0 0 0 0 0 0 addspelldef", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        Interpreter& in = *c.app.interpreter;
        // Clears what the row before left, so that the one value popped below is this row's
        // result.
        in.ClearStack();
        ASSERT_TRUE(in.ExecuteText(r.script));
        int32_t v = 0;
        ASSERT_TRUE(in.PopInt(&v));
        EXPECT_EQ(v, r.result);
    }
    Interpreter& in = *c.app.interpreter;
    in.ClearStack();
    // ExecuteText returns true although the operator fails; the failure shows only in the error
    // description. The stack is cleared before the next script, because a failed operator may
    // leave its operands there.
    EXPECT_TRUE(in.ExecuteText("0 30 getspelldefdata"));
    EXPECT_STREQ(in.error_description.data(), "invalid data_id");
    in.ClearStack();
    EXPECT_TRUE(in.ExecuteText("9 getspellname"));
    EXPECT_STREQ(in.error_description.data(), "No such spell");
    in.ClearStack();
    EXPECT_TRUE(in.ExecuteText("0 getspellname length"));
    int32_t n = 0;
    ASSERT_TRUE(in.PopInt(&n));
    // The name is "Zap", so its length is 3.
    EXPECT_EQ(n, 3);
}

TEST_F(MagicTest, ACastIsPaidCountedDownAndInvokedAndOneThatCannotBePaidDoesNotStart) {
    Start();
    // 20 pays for one Zap at 12 mana and leaves 8, too little for the second cast below.
    Wizard().mana = 20;
    computer().Run(Cast(0));
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ORDERS, 1));
    // The later waits are counted from the tick at which the order ran, not from when the script
    // sent it.
    const uint32_t applied = computer().ticks[ORDERS].back();
    Army* caster = computer().ArmyAt(3, 4);
    EXPECT_EQ(Wizard().mana, 8) << "12 paid";
    // Read directly after the order ran, so the countdown still has all 5 of the spell's cast
    // ticks.
    EXPECT_EQ(caster->cast_countdown, 5);
    EXPECT_EQ(caster->action, 11) << "the caster casts";
    EXPECT_EQ(caster->facing, 2) << "turned toward the target in the east";
    EXPECT_EQ(computer().magic().WatchedCasts(), 1u);
    // 5 cast ticks and 2 recovery ticks make 7, so after 12 the spell has been invoked and the
    // caster is idle again.
    ASSERT_TRUE(computers_.RunTo(static_cast<int32_t>(applied) + 12));
    const std::vector<int32_t> log = computer().Log();
    // /zap notes three values: the game tick, cast data field 6 (the caster) and field 2 (the
    // target). The tick depends on when the order arrived, so only the other two are compared.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], WizardId());
    EXPECT_EQ(log[2], ArcherId());
    EXPECT_EQ(caster->cast_countdown, 0);
    EXPECT_EQ(caster->action, kArmyActionStand);
    EXPECT_EQ(caster->order.code, 1) << "back to guarding";

    // 8 mana left for a spell of 12: refused, nothing paid, no countdown.
    EXPECT_EQ(computer().app.interpreter->ExecuteText(std::to_string(WizardId()) + " 0 0 cancastspell?"), true);
    computer().Run(Cast(0));
    // A refused cast is still sent and run as an order, so the count goes to 2. The refusal shows
    // only in what the order leaves unchanged and in the log line.
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ORDERS, 2));
    EXPECT_EQ(Wizard().mana, 8);
    EXPECT_EQ(caster->cast_countdown, 0);
    EXPECT_NE(debug_.Text().find("may not cast spell 0, refused"), std::string::npos);
}

TEST_F(MagicTest, ACastThroughAnArtifactUsesItsChargesAndItsManaBeforeTheWizards) {
    Start();
    // Each row costs Zap's 12 mana. With its own 15 the artifact pays all and keeps 3. With 5 and
    // the wizard's mana allowed, the artifact gives 5 and the wizard the other 7, so 20 becomes
    // 13. Where only a charge is asked, or nothing, no mana is paid at all. A refused cast leaves
    // charges and both stores of mana as they were.
    struct Row {
        const char* name;
        uint32_t type_flags;
        int32_t charges, artifact_mana;
        bool starts;
        int32_t charges_after, artifact_mana_after, wizard_mana_after;
    } rows[] = {
        {"a charge used", kArtifactUsesCharges, 2, 0, true, 1, 0, 20},
        {"no charge left", kArtifactUsesCharges, 0, 0, false, 0, 0, 20},
        {"its own mana pays", kArtifactUsesArtifactMana, 0, 15, true, 0, 3, 20},
        {"its own mana short", kArtifactUsesArtifactMana, 0, 5, false, 0, 5, 20},
        {"the wizard pays the shortfall", kArtifactUsesWizardMana, 0, 5, true, 0, 0, 13},
        {"a charge and the mana", kArtifactUsesCharges | kArtifactUsesArtifactMana, 1, 12, true, 0, 0, 20},
        {"an artifact that asks nothing", 0, 0, 0, true, 0, 0, 20},
    };
    FixedArmies& armies = *computer().world.armies;
    ASSERT_EQ(armies.artifact_types.SetMax(static_cast<int32_t>(std::size(rows))), 1);
    // One artifact type is made for each row in the same order, so that row i can use type i
    // below.
    for (const Row& r : rows) {
        ArtifactType t;
        t.type_flags = static_cast<int32_t>(r.type_flags);
        ASSERT_GE(armies.artifact_types.Append(t), 0);
    }
    Artifact* artifact = NewArtifact();
    artifact->unique_id = 900;
    // One artifact serves all the rows. The test keeps the pointer and rewrites type, charges and
    // mana before each cast, while the unique id 900 stays the same for the cast data to name.
    AddArtifact(computer().ArmyAt(3, 4)->units[0], artifact);
    int orders = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        artifact->type = static_cast<int32_t>(i);
        artifact->charges = r.charges;
        artifact->mana = r.artifact_mana;
        Wizard().mana = 20;
        // Field 9 of the cast data names the artifact by its unique id. Without it the cast would
        // be the wizard's own.
        computer().Run(Cast(0, "9 900 setcastdata "));
        // Each row sends one order, whether it is refused or not, so the count to wait for rises
        // by one every time.
        ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ORDERS, ++orders));
        const int32_t applied = static_cast<int32_t>(computer().ticks[ORDERS].back());
        EXPECT_EQ(computer().ArmyAt(3, 4)->cast_countdown != 0, r.starts);
        EXPECT_EQ(artifact->charges, r.charges_after);
        EXPECT_EQ(artifact->mana, r.artifact_mana_after);
        EXPECT_EQ(Wizard().mana, r.wizard_mana_after);
        // Lets the cast run out, 7 ticks at most, so that the next row starts with an idle caster
        // and its countdown can only come from its own order.
        ASSERT_TRUE(computers_.RunTo(applied + 12));
    }
}

// The local interface of the first computer, with the wizard selected by its player.
struct LocalInterface {
    // The services are set before the interface is attached, and the destructor goes the other way
    // round. The object has to be local to a test body: it is then gone before the fixture's
    // computers, whose app it points to.
    explicit LocalInterface(App& app) : app_(app) {
        app.services.ui = &ui;
        app.services.selection = &rules;
        ui.Attach(&app);
    }
    ~LocalInterface() {
        ui.Attach(nullptr);
        app_.services.ui = nullptr;
        app_.services.selection = nullptr;
    }
    // Puts the army in the first slot and makes its owner the selecting player. Both are needed:
    // the targeting test ends by changing only the player, and the order then starts nothing.
    void Select(const Army& army) {
        Selection& s = app_.LocalSelection();
        s.player = army.owner;
        s.slots[0] = SelectionSlot{army.location, army.id, 0};
    }
    App& app_;
    Interface ui;
    SelectionRules rules;
};

TEST_F(MagicTest, AHeldArtifactOrAWizardsCurrentSpellStartsTheTargetingOfItsSpell) {
    Start();
    // Spell 2 needs no target; spell 3 is cast only in battles.
    computer().Run("3 0 \"Self\" 0 0 0 0 0 2 5 /zap cvx 0 0 0 0 0 0 addspelldef pop "
                   "2 0 \"Melee\" 0 0 0 0 0 1 5 /zap cvx 0 0 0 0 0 0 addspelldef pop");
    LocalInterface local(computer().app);
    Army* wizard = computer().ArmyAt(3, 4);
    local.Select(*wizard);
    FixedArmies& armies = *computer().world.armies;
    ASSERT_EQ(armies.artifact_types.SetMax(4), 1);
    // Every type made here fits either hand, and -1 sets all the faith and champion bits. Whether
    // an artifact works then depends only on its use flags, its charges, its spell and the hand
    // that holds it.
    auto type = [&](uint32_t flags, int32_t spell) {
        ArtifactType t;
        t.type_flags = static_cast<int32_t>(flags | kWieldLeft | kWieldRight);
        t.spell_id = spell;
        t.wield_faith_bits = t.wield_champion_bits = -1;
        return armies.artifact_types.Append(t);
    };
    const int32_t wand = type(kArtifactCanBeUsed, 0);
    const int32_t charged = type(kArtifactCanBeUsed | kArtifactUsesCharges, 0);
    const int32_t plain = type(0, 0);
    // In these rows 28 is the order for the left hand's artifact and 29 the one for the right
    // hand's. `orders_sent` is 1 only where the spell needs no target and is cast without a pick.
    struct Row {
        const char* name;
        int32_t artifact_type;
        int32_t spell;  // of the wand when it is the artifact's type
        uint32_t hand;
        int32_t charges;
        int32_t order;  // ORDER_ code
        int32_t mode_after;
        int32_t orders_sent;
    } rows[] = {
        {"the left hand's wand targets an army", wand, 0, kWieldLeft, 0, 28, kOrderModeSpellAtTarget, 0},
        {"the right hand's, used by the right-hand order", wand, 0, kWieldRight, 0, 29, kOrderModeSpellAtTarget, 0},
        {"the left-hand order finds nothing in the right hand", wand, 0, kWieldRight, 0, 28, kOrderModeNone, 0},
        {"a wand targeting a place", wand, 1, kWieldLeft, 0, 28, kOrderModeSpellAtLocation, 0},
        {"a spell without a target is cast at once", wand, 2, kWieldLeft, 0, 28, kOrderModeNone, 1},
        {"a battle's spell is not used on the map", wand, 3, kWieldLeft, 0, 28, kOrderModeNone, 0},
        {"an artifact that cannot be used", plain, 0, kWieldLeft, 0, 28, kOrderModeNone, 0},
        {"no charge left", charged, 0, kWieldLeft, 0, 28, kOrderModeNone, 0},
        {"a charge left", charged, 0, kWieldLeft, 1, 28, kOrderModeSpellAtTarget, 0},
        {"an unheld artifact", wand, 0, 0, 0, 28, kOrderModeNone, 0},
    };
    Artifact* artifact = NewArtifact();
    artifact->unique_id = 901;
    AddArtifact(wizard->units[0], artifact);
    int sent = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The wand's type is changed in place for each row, while `charged` and `plain` keep spell
        // 0, which is also the spell their rows expect.
        armies.artifact_types.Get(wand)->spell_id = r.spell;
        artifact->type = r.artifact_type;
        artifact->flags = r.hand;
        artifact->charges = r.charges;
        // Mode and cast context are reset, so that what is checked below comes from this row's
        // order and not from the row before.
        local.ui.SetOrderMode(kOrderModeNone);
        computer().magic().cast_context = SpellContext{};
        computer().Run(std::to_string(r.order) + " startordermode");
        EXPECT_EQ(local.ui.order_mode(), r.mode_after);
        // The context is compared only where targeting began or a cast went out. The other rows
        // are judged by the order mode alone.
        if (r.mode_after != kOrderModeNone || r.orders_sent) {
            const SpellContext& c = computer().magic().cast_context;
            EXPECT_EQ(c[SpellContext::kSpell], r.spell);
            EXPECT_EQ(c[SpellContext::kCastingArmy], wizard->id);
            EXPECT_EQ(c[SpellContext::kCastingUnitUniqueId], wizard->units[0].unique_id);
            EXPECT_EQ(c[SpellContext::kArtifactUniqueId], 901);
        }
        sent += r.orders_sent;
    }
    // An order sent by mistake would run only some ticks later, so the game goes on for 20 ticks
    // before the orders are counted.
    ASSERT_TRUE(computers_.RunTo(computers_.LatestTick() + 20));
    EXPECT_EQ(computer().ticks[ORDERS].size(), static_cast<size_t>(sent)) << "only the cast at once sent its order";
    // Picked by the pointer, the charged wand's target is cast: the order names the
    // artifact, whose charge pays for it.
    computer().Run("0 29 { pop pop pop 1 } setspelldefdata");
    // The procedure stored in field 29 of spell 0 drops three operands and leaves 1. It is set
    // before the order starts, and TargetSpell below then accepts the archer with 1.
    armies.artifact_types.Get(charged)->spell_id = 0;
    artifact->type = charged;
    artifact->flags = kWieldLeft;
    artifact->charges = 2;
    computer().Run("28 startordermode");
    ASSERT_EQ(local.ui.order_mode(), kOrderModeSpellAtTarget);
    // Accepting the target ends the targeting and sends one order. The charge is taken only when
    // that order runs, so 2 becomes 1 after the wait below.
    EXPECT_EQ(local.ui.TargetSpell(-1, ArcherId(), 0), 1);
    EXPECT_EQ(local.ui.order_mode(), kOrderModeNone);
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ORDERS, ++sent));
    EXPECT_EQ(artifact->charges, 1);
    EXPECT_NE(wizard->cast_countdown, 0);
    ASSERT_TRUE(computers_.RunTo(computers_.LatestTick() + 12));
    // The wizard's current general spell (the wand's left hand emptied), and an attack spell
    // it does not have.
    artifact->flags = 0;
    // With the artifact in no hand, the spell can only come from the wizard. Order 45 takes its
    // current general spell, and the artifact id in the cast context is -1, which stands for none.
    Wizard().current_spells[static_cast<size_t>(SpellKind::kGeneral)] = 0;
    local.ui.SetOrderMode(kOrderModeNone);
    computer().Run("45 startordermode");
    EXPECT_EQ(local.ui.order_mode(), kOrderModeSpellAtTarget);
    EXPECT_EQ(computer().magic().cast_context[SpellContext::kArtifactUniqueId], -1);
    local.ui.SetOrderMode(kOrderModeNone);
    computer().Run("42 startordermode");
    EXPECT_EQ(local.ui.order_mode(), kOrderModeNone);
    // Another player's army is not the seat's to use.
    artifact->flags = kWieldLeft;
    armies.artifact_types.Get(wand)->spell_id = 0;
    // The wizard, of player 0, stays in the selection slot; only the selecting player changes. The
    // same order that worked for the wand above must now leave the mode at none.
    computer().app.LocalSelection().player = 1;
    computer().Run("28 startordermode");
    EXPECT_EQ(local.ui.order_mode(), kOrderModeNone);
}

TEST_F(MagicTest, AWizardOfAnotherFaithCastsASpellWhileItCarriesItsScroll) {
    Start();
    // The spells of the start script are of faith 0, so a wizard of faith 1 can cast Zap only with
    // the help of the scroll.
    computer().world.armies->unit_types.Get(0)->faith = 1;
    FixedArmies& armies = *computer().world.armies;
    ASSERT_EQ(armies.artifact_types.SetMax(2), 1);
    ArtifactType scroll;
    scroll.category = kArtifactCategoryScroll;
    scroll.spell_id = 0;
    ArtifactType other = scroll;
    other.spell_id = 1;
    // The index is what the loop below uses as `type`: 0 is the scroll of spell 1, the wrong one,
    // and 1 is the scroll of spell 0, the one being cast.
    ASSERT_EQ(armies.artifact_types.Append(other), 0);
    ASSERT_EQ(armies.artifact_types.Append(scroll), 1);
    Artifact* artifact = NewArtifact();
    artifact->unique_id = 902;
    AddArtifact(computer().ArmyAt(3, 4)->units[0], artifact);
    int orders = 0;
    for (int32_t type : {0, 1}) {
        SCOPED_TRACE(type == 1 ? "the spell's scroll" : "another spell's scroll");
        artifact->type = type;
        Wizard().mana = 20;
        computer().Run(Cast(0));
        ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ORDERS, ++orders));
        const int32_t applied = static_cast<int32_t>(computer().ticks[ORDERS].back());
        // With the wrong scroll nothing starts and all 20 mana is kept; with the right one the
        // countdown runs and 20 - 12 = 8 is left. The scroll permits the cast but does not pay for
        // it.
        EXPECT_EQ(computer().ArmyAt(3, 4)->cast_countdown != 0, type == 1);
        EXPECT_EQ(Wizard().mana, type == 1 ? 8 : 20);
        ASSERT_TRUE(computers_.RunTo(applied + 12));
    }
}

TEST_F(MagicTest, SpellRequestsWaitForAWorldMapCastAndRunOnePerTickOldestFirst) {
    Start();
    Wizard().mana = 20;
    computer().Run(Cast(0));
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ORDERS, 1));
    const int32_t applied = static_cast<int32_t>(computer().ticks[ORDERS].back());
    // Sent while the countdown of 5 is still running, so both requests find a cast in progress.
    // The log is emptied first, which leaves it to the cast and the two requests.
    computer().Run("/log [ ] def 1 /later cvx spellrequest /later cvx spellrequest");
    ASSERT_TRUE(computers_.RunTo(applied + 12));
    const std::vector<int32_t> log = computer().Log();
    // Entries 0 to 2 are /zap's tick, caster and target. Entries 3 and 4 come from /later, each
    // the game tick plus 500, which tells them apart and is taken off again before the comparison
    // with the cast.
    ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
    const int32_t invoked = log[0];
    EXPECT_EQ(log[3], log[4] - 1) << "two requests on two consecutive ticks";
    EXPECT_GT(log[3] - 500, invoked) << "after the cast's invoke";
}

TEST_F(MagicTest, AnEffectRunsItsTurnProcedureForItsTurnsAndThenGoes) {
    Start();
    computer().Run("initcastdata 0 1 setcastdata 6 " + std::to_string(WizardId()) + " setcastdata 8 0 setcastdata");
    // The invoke procedure gives the effect 3 turns and adds it at (5, 5).
    computer().Run("initcastdata 8 0 setcastdata 6 " + std::to_string(WizardId()) + " setcastdata 0 1 setcastdata "
                   "10 3 setcastdata 5 5 1 0 addspelleffect 5 5 1 0 addspelleffect");
    // Both additions are sent and run as messages. The second, for the same cell, has no effect
    // only when it is run, so the test waits for two before it counts.
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ADD_SPELL, 2));
    const int32_t cell = 5 * 16 + 5;
    Sprite* effect = computer().map().SpriteAt(cell, kSpriteSpellEffect);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(static_cast<SpellEffect*>(effect)->data.turns, 3);
    int effects = 0;
    // The search starts after id -1 and goes on from the last id found; a negative result ends it.
    for (int32_t id = computer().map().sprites.NextIdOfType(-1, kSpriteSpellEffect); id >= 0;
         id = computer().map().sprites.NextIdOfType(id, kSpriteSpellEffect))
        ++effects;
    EXPECT_EQ(effects, 1) << "one effect per cell: the first stays";
    // The effect is player -1's (no player was given): its turn starts are player 0's when
    // it names player 0.
    static_cast<SpellEffect*>(effect)->data.player = 0;
    for (int turn = 1; turn <= 3; ++turn) {
        // The id is read before the turn starts. When the third turn ends the effect, the sprite
        // is freed below and the pointer may no longer be used, so the lookup goes by id.
        const int32_t id = effect->id;
        computer().map().sprites.BeginTurnSpellEffects();
        computer().app.game.FreeRemovedSprites();
        const bool there = computer().app.game.FindSprite(id, kSpriteSpellEffect) != nullptr;
        // With 3 turns the effect is still there after the first and second turn start and gone
        // after the third, yet its procedure runs in all three. /wardturn notes the spell's index
        // plus 100, so each entry is 101.
        EXPECT_EQ(there, turn < 3) << "turn " << turn;
    }
    const std::vector<int32_t> log = computer().Log();
    EXPECT_EQ(log, (std::vector<int32_t>{101, 101, 101})) << "the effect's spell, three times";
}

// One missile from (2, 4) on the flat map, ticked by itself: its position after each tick.
struct FlightRow {
    const char* name;
    int32_t flags;
    float speed, gravity;
    int32_t destination;  // cell
    float da, dda;
    int32_t turn_time;
    std::vector<std::array<float, 3>> positions;  // x, y, z from the map's centre
};

TEST_F(MagicTest, EveryKindOfFlightTickByTick) {
    Start();
    Game& game = computer().app.game;
    ASSERT_TRUE(computer().magic().missile_types.Allocate(1));
    computer().magic().missile_types.Add(MissileType{});
    // Positions are measured from the middle of the 16 x 12 map to the middle of the cell: x = 2 +
    // 0.5 - 8 = -5.5 and y = 4 + 0.5 - 6 = -1.5.
    const int32_t start = 4 * 16 + 2;  // centre (-5.5, -1.5)
    // The ballistic heights follow z = 0.3t - 0.05t², which is 0.25 after one tick, 0.45 at the
    // top after three and 0 after six. The vortex flies one cell east, then turns by 90 degrees on
    // each tick from the second on, so its four positions close a square back at the start.
    const FlightRow rows[] = {
        {"ballistic over 6 cells: a parabola that lands on the sixth tick", 0, 1, -0.1f, 4 * 16 + 8, 0, 0, 0,
         {{-4.5f, -1.5f, 0.25f}, {-3.5f, -1.5f, 0.4f}, {-2.5f, -1.5f, 0.45f}, {-1.5f, -1.5f, 0.4f},
          {-0.5f, -1.5f, 0.25f}}},
        {"vortex: straight, a right angle at its turn time, then 90 degrees a tick", kMissileVortex, 1, 0,
         4 * 16 + 6, 90, 0, 2,
         {{-4.5f, -1.5f, 0}, {-4.5f, -0.5f, 0}, {-5.5f, -0.5f, 0}, {-5.5f, -1.5f, 0}}},
        {"wandering: straight on until something is hit", kMissileWandering, 0.5f, 0, 4 * 16 + 6, 0, 0, 0,
         {{-5.0f, -1.5f, 0}, {-4.5f, -1.5f, 0}, {-4.0f, -1.5f, 0}}},
        {"guided at a cell: steered onto it each tick", kMissileGuided, 1, 0,
         6 * 16 + 2, 0, 0, 0, {{-5.5f, -0.5f, 0}, {-5.5f, 0.5f, 0}}},
    };
    for (const FlightRow& r : rows) {
        SCOPED_TRACE(r.name);
        MissileLaunch l;
        l.start_location = start;
        l.destination_location = r.destination;
        l.speed = r.speed;
        l.gravity = r.gravity;
        // A flight without gravity stays at height 0, where a ballistic missile would land, so
        // those rows get the flag that keeps them from being grounded.
        l.flags = r.flags | kMissileNeverGrounded * (r.gravity == 0 ? 1 : 0);
        l.vortex_da = r.da;
        l.vortex_dda = r.dda;
        l.vortex_turn_time = r.turn_time;
        l.lifespan = 20;
        Missile* m = AddMissile(*WorldOf(game), l);
        ASSERT_NE(m, nullptr);
        // This tick only launches: the missile does not move yet, so positions[0] belongs to the
        // next call of Tick.
        m->Tick(0);  // the first tick launches it
        ASSERT_TRUE(m->launched());
        for (size_t t = 0; t < r.positions.size(); ++t) {
            ASSERT_EQ(m->Tick(0), 1) << "tick " << t + 1;
            EXPECT_NEAR(m->current.x, r.positions[t][0], 1e-4) << "tick " << t + 1;
            EXPECT_NEAR(m->current.y, r.positions[t][1], 1e-4) << "tick " << t + 1;
            EXPECT_NEAR(m->current.z, r.positions[t][2], 1e-4) << "tick " << t + 1;
        }
        // The missile is removed and freed before the next row adds its own, and `m` is not used
        // after this.
        game.RemoveSprite(m);
        game.FreeRemovedSprites();
    }
    // The ballistic arc ends on the ground at its destination on the sixth tick.
    MissileLaunch l;
    l.start_location = start;
    l.destination_location = 4 * 16 + 8;
    l.speed = 1;
    l.gravity = -0.1f;
    Missile* m = AddMissile(*WorldOf(game), l);
    // Kept because the missile is gone once Tick returns 0; only a lookup by id can then show it.
    const int32_t id = m->id;
    // The first call launches and the other five move it one cell each, from column 2 to column 7.
    // The seventh call, the sixth of the flight, brings it down at column 8 and returns 0.
    for (int t = 0; t < 6; ++t) ASSERT_EQ(m->Tick(0), 1);
    EXPECT_EQ(m->location, 4 * 16 + 7);
    EXPECT_EQ(m->Tick(0), 0);
    EXPECT_EQ(game.FindSprite(id, kSpriteMissile), nullptr) << "grounded at (8, 4) and gone";
}

TEST_F(MagicTest, AnArchersShotHitsItsTargetAndMissesOneThatMovedAway) {
    Start();
    Game& game = computer().app.game;
    // The procedure drops its two operands and notes 9000, so the log has one 9000 for each hit
    // and stays empty after a miss.
    computer().Run("{ pop pop 9000 note } setmissilehitproc");  // the missile-hit rule
    ASSERT_TRUE(computer().magic().missile_types.Allocate(1));
    // The archer's unit type shoots missile type 0, so this one entry has to exist before
    // FireMissile is called.
    computer().magic().missile_types.Add(MissileType{});
    Army* archer = computer().ArmyAt(9, 4);
    Army* wizard = computer().ArmyAt(3, 4);
    for (bool moves : {false, true}) {
        SCOPED_TRACE(moves ? "the target moved away" : "the target stays");
        computer().Run("/log [ ] def");
        ASSERT_EQ(FireMissile(*WorldOf(game), *archer, *wizard), 1);
        // The target moves after the shot but before the first tick, to (3, 8), so the missile is
        // already aimed at the cell it left. This pass comes second because the wizard stays
        // there.
        if (moves) game.GetMap()->MoveSprite(wizard, wizard->location, 8 * 16 + 3);
        // A miss flies on past the cell it aimed at until it comes down.
        for (int t = 0; t < 50; ++t) game.GetMap()->sprites.Tick(0);
        game.FreeRemovedSprites();
        EXPECT_EQ(game.GetMap()->sprites.NextIdOfType(-1, kSpriteMissile), -1) << "the missile is gone";
        EXPECT_EQ(computer().Log(), moves ? std::vector<int32_t>{} : std::vector<int32_t>{9000});
    }
}

TEST_F(MagicTest, ABoltStrikesElevenTimesAndItsResultSeesBothArmies) {
    Start();
    Army* wizard = computer().ArmyAt(3, 4);
    wizard->SetArmyFacing(0);  // facing north: it turns east first
    // Makes room for bolts before the first one is created.
    computer().Run("2 setmaxlightningbolts");
    computer().Run(std::to_string(WizardId()) + " 0 11 " + std::to_string(ArcherId()) +
                   " 0 7 1 1 0 -1 0 -1 -1 -1 -1 -1 -1 -1 -1 "
                   "{ 2 array astore /ids exch def 9 getlightningdata /left exch def } 0 -1 10 50 lightning");
    // Read straight after the script, with no tick run: the operator starts the bolt at once.
    EXPECT_EQ(computer().magic().bolts.ActiveCount(), 1);
    int strikes = 0;
    for (int t = 0; t < 20 && computer().magic().bolts.ActiveCount() > 0; ++t) {
        // The facing is read before the tick, so the ticks in which the wizard is still turning
        // east are not counted as strikes. The limit of 20 ends the loop even if the bolt never
        // does.
        const int32_t facing = wizard->facing;
        computer().magic().TickLightning();
        if (facing == 2) ++strikes;
    }
    EXPECT_EQ(wizard->facing, 2);
    // Counting from 10 down to 0 makes eleven ticks. The result procedure runs after the last one,
    // which is why it finds -1 in field 9.
    EXPECT_EQ(strikes, 11) << "every bolt starts with 10 ticks, whatever the operand";
    Interpreter& in = *computer().app.interpreter;
    in.ClearStack();
    // The result procedure stored its two operands in `ids` and the remaining ticks in `left`.
    // They are pushed as attacker, defender, left and therefore popped the other way round.
    ASSERT_TRUE(in.ExecuteText("ids aload pop left"));
    int32_t left = 0, defender = 0, attacker = 0;
    ASSERT_TRUE(in.PopInt(&left) && in.PopInt(&defender) && in.PopInt(&attacker));
    EXPECT_EQ(attacker, WizardId());
    EXPECT_EQ(defender, ArcherId());
    EXPECT_EQ(left, -1);
    in.ClearStack();
    // Lightning data can be read only while a bolt's procedure runs. Here none does, so the same
    // operator that worked in the result procedure fails.
    EXPECT_TRUE(in.ExecuteText("0 getlightningdata"));
    EXPECT_STREQ(in.error_description.data(), "no current bolt");
}

TEST_F(MagicTest, AMapWithMissilesInFlightAndEffectsSavesLoadsAndSavesTheSameBytes) {
    Start();
    computer().Run("initcastdata 8 0 setcastdata 10 3 setcastdata 5 5 1 0 addspelleffect 6 6 1 0 addspelleffect");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ADD_SPELL, 2));
    Game& game = computer().app.game;
    ASSERT_TRUE(computer().magic().missile_types.Allocate(1));
    computer().magic().missile_types.Add(MissileType{});
    ASSERT_EQ(FireMissile(*WorldOf(game), *computer().ArmyAt(9, 4), *computer().ArmyAt(3, 4)), 1);
    // The first tick only launches the missile and the second moves it, so it is saved in the
    // middle of its flight.
    game.GetMap()->sprites.Tick(0);
    game.GetMap()->sprites.Tick(0);
    const std::vector<uint8_t> saved = computer().SavedWorld();
    ASSERT_TRUE(game.ReadSaveGame(saved));
    // Compared as a plain truth value, so that a failure does not print two whole saved games.
    EXPECT_TRUE(computer().SavedWorld() == saved) << "the same bytes again";
    // Equal bytes would also come from a save that leaves these sprites out both times, so the
    // missile and the two effects are counted in the loaded map as well.
    int missiles = 0, effects = 0;
    for (int32_t id = game.GetMap()->sprites.NextIdOfType(-1, kSpriteMissile); id >= 0;
         id = game.GetMap()->sprites.NextIdOfType(id, kSpriteMissile))
        ++missiles;
    for (int32_t id = game.GetMap()->sprites.NextIdOfType(-1, kSpriteSpellEffect); id >= 0;
         id = game.GetMap()->sprites.NextIdOfType(id, kSpriteSpellEffect))
        ++effects;
    EXPECT_EQ(missiles, 1);
    EXPECT_EQ(effects, 2);
}

class NetworkMagicTest : public MagicTest {
protected:
    NetworkMagicTest() : MagicTest(GetParam()) {}
};

TEST_P(NetworkMagicTest, ACastAndItsMissilesAreAlikeOnEveryComputer) {
    Start();
    // Mana written here is not sent to the other computers, so each one gets the same amount.
    // Otherwise the cast would be paid on one and refused on another, and the games would part.
    for (int n = 1; n <= Computers(); ++n) Wizard(n).mana = 20;
    computer().Run(Cast(0));
    // A peer's cast of a spell that does not exist, by an archer, is refused everywhere.
    computers_.back().Run("initcastdata 0 3 setcastdata 6 " + std::to_string(ArcherId()) +
                          " setcastdata 7 0 setcastdata castspell");
    // The good cast comes from the first computer and the bad one from the last. Both are run as
    // orders everywhere, the refused one too, hence two.
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ORDERS, 2));
    for (auto& c : computers_) {
        // The missile type is also local data and must be in place on every computer before the
        // launch is sent.
        ASSERT_TRUE(c->magic().missile_types.Allocate(1));
        c->magic().missile_types.Add(MissileType{});
    }
    computers_.back().Run(std::to_string(ArcherId()) + " 0 " + std::to_string(WizardId()) +
                          " 0 -1 0 -1 1 0.5 9.8 0 -1 0 -1 0 -1 0 -1 0 0 0 launchmissile");
    const int32_t end = computers_.LatestTick() + 40;
    // All computers stop at the same tick, because their saved worlds can only be compared at
    // equal times. The 40 ticks leave room for the cast of 5 ticks to be invoked.
    ASSERT_TRUE(computers_.HoldAt(end));
    const std::vector<int32_t> log = computer().Log();
    // Just the three values of one /zap, so the refused order invoked nothing.
    ASSERT_EQ(log.size(), 3u);
    for (int n = 1; n <= Computers(); ++n) {
        SCOPED_TRACE("computer " + std::to_string(n));
        // The log begins with the game tick of the invoke, so equal logs mean the same tick as
        // well as the same caster and target.
        EXPECT_EQ(computer(n).Log(), log) << "invoked at the same tick";
        EXPECT_EQ(Wizard(n).mana, 8);
        EXPECT_TRUE(computer(n).SavedWorld() == computer(1).SavedWorld());
    }
    EXPECT_NE(debug_.Text().find("army " + std::to_string(ArcherId()) + " may not cast spell 3, refused"),
              std::string::npos);
}

// Only the network test is repeated for 2 and 4 computers; the tests on the base fixture run once,
// on one computer.
INSTANTIATE_TEST_SUITE_P(Computers, NetworkMagicTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
