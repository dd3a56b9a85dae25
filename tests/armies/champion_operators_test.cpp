// Champions' names, mana and lookups; infection spreading through an army; polymorph and its
// return on every computer; the unit order changed by posted messages; healing spread over
// the wounded units and the indicator images.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view_mode.h"
#include "armies/champion_operators.h"
#include "armies/polymorph.h"
#include "combat/combat_state.h"
#include "army_script_fixture.h"
#include "support/log_reader.h"
#include "support/quiet_sound.h"

namespace qorse::testing {
namespace {

class ChampionOperatorTest : public ArmyScriptTest {
protected:
    // Short names keep the armies below on one line each. Of these types the wizard, warrior and
    // thief are champions; the plain type is not.
    static constexpr int32_t P = kPlainType, Wz = kWizardType, Wr = kWarriorType, Th = kThiefType;
    static std::string Id(const Army* a) { return std::to_string(a->id) + " "; }
    UnitContext Context(const Army& a) { return a.MakeUnitContext(kArmyWrittenVersion); }
};

// The unit order of the panel, posted and run by the handlers. Letters name the units:
// upper case are champions (W wizard, T thief, X warrior), lower case plain units.
TEST_F(ChampionOperatorTest, UnitOrderFollowsTheGroups) {
    // first and second are the operator's two operands after the army id, and after is the
    // expected order written in the letters of army.
    struct Case {
        const char* army;
        const char* op;
        int32_t first, second;
        const char* after;
    };
    // A champion leads the plain units behind it up to the next champion. WabTc is therefore the
    // groups Wab and Tc, and switching them gives TcWab. setunitcommander puts a unit at the end
    // of the new group: a of WaTb goes behind b, giving WTba. switchunits swaps two places without
    // regard to groups, so WaTb turns into baTW.
    const Case cases[] = {
        {"WabTc", "switchcommanders", 3, 0, "TcWab"},
        {"WaTbcXd", "switchcommanders", 0, 5, "XdTbcWa"},
        {"WaTb", "setunitcommander", 1, 2, "WTba"},
        {"WaTb", "setunitcommander", 3, 0, "WabT"},
        {"WaTb", "setunitcommander", 1, 0, "WaTb"},  // already in the group
        {"WaTb", "setunitcommander", 2, 0, "WaTb"},  // a champion is no unit to move
        {"WaTb", "setunitcommander", 1, 3, "WaTb"},  // to a unit that leads nothing
        {"WaTb", "switchcommanders", 0, 1, "WaTb"},
        {"WaTb", "switchunits", 0, 3, "baTW"},
        {"WaTb", "switchunits", 2, 2, "WaTb"},
        {"WaTb", "switchunits", 0, 4, "WaTb"},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> types;
        for (const char* p = c.army; *p; ++p) types.push_back(*p == 'W' ? Wz : *p == 'T' ? Th : *p == 'X' ? Wr : P);
        Army* a = ArmyOf(2, 2, types);
        std::string names;
        // Taken before the operator runs. Plain units share a type, so only their serials can show
        // which of them moved.
        const std::vector<int32_t> serials = Serials(*a);
        EXPECT_EQ(Typed(Id(a) + std::to_string(c.first) + " " + std::to_string(c.second) + " " + c.op), "");
        EXPECT_EQ(Serials(*a), serials) << "nothing before the message runs";
        Deliver();
        // Each serial's old position picks its letter from the original string: if the serials now
        // come in the order 0, 2, 3, 1, WaTb reads WTba.
        for (int32_t s : Serials(*a))
            names += c.army[std::find(serials.begin(), serials.end(), s) - serials.begin()];
        EXPECT_EQ(names, c.after) << c.army << " " << c.op << " " << c.first << " " << c.second;
        // Each case puts its army on the same square, so the old one is removed and freed first.
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
    // An army that does not exist: posted, and nothing happens.
    EXPECT_EQ(Typed("999 0 1 switchunits"), "");
    EXPECT_EQ(Deliver(), 1);
}

TEST_F(ChampionOperatorTest, NamesManaAndLookups) {
    Army* a = ArmyOf(2, 2, {Wz, P, Wr});
    Army* b = ArmyOf(5, 5, {P, Th});
    // Naming the plain unit raises no error, but it does not make the unit findable, as the search
    // for "Plain" shows further down.
    EXPECT_EQ(Typed(Id(b) + "1 \"Shadow\" setchampionname " + Id(b) + "0 \"Plain\" setchampionname"), "");
    EXPECT_EQ(Typed(Id(b) + "1 getchampionname " + Id(b) + "1 getunitname " + Id(a) + "0 getunitname"),
              "str:\"Shadow\" str:\"Shadow\" str:\"\"");
    // The text has 34 characters and 31 of them come back, so a longer name is cut short without
    // an error.
    EXPECT_EQ(Typed(Id(b) + "1 \"0123456789012345678901234567890123\" setchampionname " + Id(b) + "1 getunitname"),
              "str:\"0123456789012345678901234567890\"");
    // The name is set again because the long one replaced it; the search is exact and would
    // otherwise find nothing.
    EXPECT_EQ(Typed(Id(b) + "1 \"Shadow\" setchampionname \"Shadow\" findunitwithname"), "int:" + std::to_string(b->id) + " int:1");
    EXPECT_EQ(Typed("\"Plain\" findunitwithname \"shadow\" findunitwithname"), "int:-1 int:-1 int:-1 int:-1")
        << "a plain unit is not looked at; the name is compared exactly";
    EXPECT_EQ(Typed(Id(b) + "1 7 setchampionname"), "int:" + std::to_string(b->id) + " int:1 | setchampionname : Invalid Operand Type")
        << "the army and unit stay behind";
    // The lookup goes by the unit's unique id and gives army and unit index, or -1 twice for an id
    // no champion has.
    EXPECT_EQ(Typed(std::to_string(a->units[2].unique_id) + " locatechampion 123456 locatechampion"),
              "int:" + std::to_string(a->id) + " int:2 int:-1 int:-1");

    static_cast<WizardExtension*>(a->units[0].extension)->mana = 40;
    // A warrior and a plain unit answer -1 without an error; only a unit number outside the army
    // raises one, as the last line of this test shows.
    EXPECT_EQ(Typed(Id(a) + "0 getunitmana " + Id(a) + "2 getunitmana " + Id(a) + "1 getunitmana"),
              "int:40 int:-1 int:-1");
    // A wizard of a warrior's type keeps its record, which no longer counts.
    a->units[0].type = Wr;
    // Reading mana has to go by the unit's current type: the record behind unit 0 still holds the
    // 40, but the answer is -1.
    EXPECT_EQ(Typed(Id(a) + "0 getunitmana"), "int:-1");
    EXPECT_EQ(Typed(Id(a) + "9 getunitmana"), " | getunitmana : bad unit number");
}

TEST_F(ChampionOperatorTest, PolymorphAndItsReturnOnEveryComputer) {
    Army* a = ArmyOf(2, 2, {Wz, P});
    // The registry holds the type that originalunittype reports and that the unit returns to, so
    // the units must be entered before the first change.
    for (int32_t i = 0; i < 2; ++i) armies_->unit_registry.Register(a->units[static_cast<size_t>(i)]);
    // Two marks with different fates: the mana is lost with the wizard's record and comes back as
    // 255, while the portrait survives the change and the return.
    static_cast<WizardExtension*>(a->units[0].extension)->mana = 7;
    a->units[0].extension->portrait = 12;

    // Changing into the type the unit already has is refused, and so is an unknown type; both
    // answer 0 rather than raise an error.
    EXPECT_EQ(Typed(Id(a) + "0 " + std::to_string(P) + " canpolymorph? " + Id(a) + "0 " + std::to_string(Wz) +
                    " canpolymorph? " + Id(a) + "0 99 canpolymorph?"),
              "int:-1 int:0 int:0");
    ASSERT_EQ(a->units[0].ChangeType(Context(*a), P), 1);
    EXPECT_EQ(Typed(Id(a) + "0 getunitmana " + Id(a) + "0 ispolymorphed? " + Id(a) + "0 originalunittype"),
              "int:-1 int:-1 int:" + std::to_string(Wz));
    // The answer tells whether the unit was polymorphed, but a message goes out in both cases;
    // that is why two are delivered.
    EXPECT_EQ(Typed(Id(a) + "0 unpolymorph " + Id(a) + "1 unpolymorph"), "int:-1 int:0");
    EXPECT_EQ(a->units[0].type, P) << "undone by the message, not by the operator";
    EXPECT_EQ(Deliver(), 2);
    EXPECT_EQ(a->units[0].type, Wz);
    EXPECT_EQ(a->units[0].extension->portrait, 12);
    EXPECT_EQ(Typed(Id(a) + "0 getunitmana " + Id(a) + "0 ispolymorphed?"), "int:255 int:0")
        << "a fresh wizard record";

    // Made permanent: the registry takes the type.
    EXPECT_EQ(Typed(Id(a) + "1 " + std::to_string(Wr) + " permanentpolymorph " + Id(a) + "1 originalunittype " + Id(a) +
                    "1 ispolymorphed?"),
              "int:" + std::to_string(Wr) + " int:0");
    EXPECT_EQ(Typed(Id(a) + "1 99 permanentpolymorph"), " | permanentpolymorph : failed");
    // Messages naming nothing change nothing.
    network_.posted.push_back(Encode(ArmyUnitMessage{UNPOLYMORPH, a->id, 7}));
    network_.posted.push_back(Encode(ArmyUnitMessage{UNPOLYMORPH, 999, 0}));
    EXPECT_EQ(Deliver(), 2);
    EXPECT_EQ(Types(*a), (std::vector<int32_t>{Wz, Wr}));
}

// A squad changing type needs room for the figure that leaves it.
TEST_F(ChampionOperatorTest, PolymorphOfASquadNeedsRoom) {
    // Eight units still leave a place for the figure that splits off; the ninth, added below,
    // takes that place and turns the answer to 0.
    Army* a = ArmyOf(2, 2, {kSquadType, P, P, P, P, P, P, P});
    EXPECT_EQ(CanPolymorphTo(a, 0, P, false), 1);
    a->AddUnit(NewUnit(*a, P));
    EXPECT_EQ(CanPolymorphTo(a, 0, P, false), 0);
    EXPECT_EQ(CanPolymorphTo(a, 1, Wz, false), 1) << "a single figure needs no room";
}

// What the army actions ask of the sound: loops stopped, effects played, losses and moods.
class ActionSound : public QuietSound {
public:
    // Each override writes one line with its arguments into calls, so the tests can compare the
    // order of the requests as well as their content.
    void StopRequesterLoops(int32_t requester) override { calls.push_back("loops " + std::to_string(requester)); }
    void StopRequester(int32_t requester) override { calls.push_back("stop " + std::to_string(requester)); }
    int PlayFx(int32_t sound, int32_t requester, int32_t volume, int32_t pan, bool loop) override {
        calls.push_back("play " + std::to_string(sound) + " " + std::to_string(requester) + " " +
                        std::to_string(volume) + " " + std::to_string(pan) + (loop ? " loop" : ""));
        return 1;
    }
    // A fixed volume, which shows up as the 60 in the expected lines of the unit effects.
    int32_t FxVolume() override { return 60; }
    void ArmyDied(bool on_map, bool local, bool champion, int32_t worth) override {
        calls.push_back(std::string("died ") + (on_map ? "" : "off the map ") + (local ? "ours" : "theirs") +
                        (champion ? " champion " : " ") + std::to_string(worth));
    }
    // Swapping empties the list, so each comparison covers just the calls made since the one
    // before.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
};

TEST_F(ChampionOperatorTest, ArmyActionsSoundAndADeathMovesTheBattleMusic) {
    ActionSound sound;
    app_.services.sound = &sound;
    app_.LocalSelection().player = 0;
    // Three distinct numbers tell the effects apart in the recorded lines. Both types get them
    // because the champion's army has a wizard for its first unit.
    for (int32_t t : {P, Wz}) {
        UnitType& type = *armies_->unit_types.Get(t);
        type.sounds[kArmyActionMeleeAttack] = 17;
        type.sounds[kArmyActionMove] = 18;
        type.sounds[kArmyActionDie] = 19;
    }
    Army* a = ArmyOf(2, 2, {P});
    const std::string id = std::to_string(a->id);
    // Each StartAction first stops the requester's loops, which accounts for four "loops" lines.
    // Only the first attack adds an effect: the move leaves its sound to SetKelAction, standing
    // has none, and the second attack falls within the barter.
    a->StartAction(kArmyActionMeleeAttack);
    a->StartAction(kArmyActionMove);
    a->StartAction(kArmyActionStand);
    game().BarterInProgress = true;
    a->StartAction(kArmyActionMeleeAttack);
    game().BarterInProgress = false;
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"loops " + id, "play 17 " + id + " 60 0", "loops " + id,
                                                      "loops " + id, "loops " + id}))
        << "a walk's sound loops from the walking; a barter keeps the effects quiet";

    // The walk's own sound loops while the walk is seen, and ends with it.
    a->SetKelAction(kArmyActionMove);
    app_.LocalSelection().view_mode = kCombatScreen;
    a->SetKelAction(kArmyActionMove);
    app_.LocalSelection().view_mode = 0;
    // Set by hand so that Stop has a walk to end and the army goes back to standing.
    a->action = kArmyActionMove;
    a->Stop(false);
    EXPECT_EQ(a->action, kArmyActionStand);
    // Acknowledgements speak from the drawn type's lists under one requester; an emptied
    // list says nothing though its old entry stands.
    UnitType& type = *armies_->unit_types.Get(P);
    // The select list has one entry and a count of 1, so 31 is played. The attack list gets an
    // entry while its count is left alone, so 32 must not be heard.
    type.select_acknowledgements[0] = 31;
    type.select_acknowledgement_count = 1;
    type.attack_acknowledgements[0] = 32;
    // Each of the three calls first stops requester -1000, so a new acknowledgement cuts off the
    // last. The melee attack is not an acknowledgement and yields nothing beyond that stop.
    a->PlayAcknowledgeSound(kArmyActionSelect);
    a->PlayAcknowledgeSound(kArmyActionAttackAcknowledge);
    a->PlayAcknowledgeSound(kArmyActionMeleeAttack);
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"play 18 " + id + " 60 0 loop", "loops " + id, "stop -1000",
                                                      "play 31 -1000 100 0", "stop -1000", "stop -1000"}));

    Army* theirs = ArmyOf(4, 4, {P}, 1);
    Army* champion = ArmyOf(6, 6, {Wz, P}, 0);
    // Worked out before the deaths, as the sound is told what the army was worth.
    const std::string worth = std::to_string(theirs->SumBarterValues());
    const std::string champion_worth = std::to_string(champion->SumBarterValues());
    // The death is announced first, then the loops end, then the effect 19 plays. Player 0 is the
    // local one, so the second army is "ours", and its wizard adds the word champion.
    theirs->StartAction(kArmyActionDie);
    champion->StartAction(kArmyActionDie);
    champion->StartAction(kArmyActionMeleeAttack);
    const std::string t = std::to_string(theirs->id), c = std::to_string(champion->id);
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"died theirs " + worth, "loops " + t, "play 19 " + t + " 60 0",
                                                      "died ours champion " + champion_worth, "loops " + c,
                                                      "play 19 " + c + " 60 0"}))
        << "the dead do nothing more";
    // The recorder is a local object, so the pointer to it must be taken back before the test
    // ends.
    app_.services.sound = nullptr;
}

// On the combat map a squad stands as one figure per member, each pointing at the squad's
// unit in its side's combat-time army.
TEST_F(ChampionOperatorTest, OnTheCombatMapAPolymorphedFigureLeavesItsSquad) {
    app_.LocalSelection().view_mode = kCombatScreen;
    Army* side = armies_->FixedArmyOfId(kAttackerArmyId);
    side->owner = 0;
    // Builds an army of one unit on row 2. combat_slot is the index of the side's unit that the
    // figure stands for, so figures with the same slot and owner belong together. Only a plain
    // copy goes into the army, hence the unit it was taken from is destroyed here.
    const auto figure = [&](int32_t x, int32_t type, uint8_t slot, int32_t owner = 0) {
        Army* f = AddArmy(x, 2, owner);
        Unit u = NewUnit(*f, type);
        f->AddUnit(u.PlainCopy());
        u.Destroy();
        f->combat_slot = slot;
        return f;
    };
    // The side holds the squad at slot 0 and a plain unit at slot 1; the figures below refer to
    // these two indexes.
    Unit squad = NewUnit(*side, kSquadType);
    side->AddUnit(squad.PlainCopy());
    side->AddUnit(NewUnit(*side, P).PlainCopy());
    Army* first = figure(1, kSquadType, 0);
    Army* second = figure(3, kSquadType, 0);
    // NewUnit gives each figure an id of its own, but members of one squad share the squad's, so
    // the second takes over that of the first.
    second->units[0].unique_id = first->units[0].unique_id;  // members of one squad
    const int32_t squad_id = second->units[0].unique_id;

    ASSERT_EQ(second->units[0].ChangeType(Context(*second), P), 1);
    // The figure that leaves gets a unit of its own at the end of the side's army, index 2, and
    // its slot moves there.
    ASSERT_EQ(side->unit_count, 3);
    EXPECT_EQ(side->units[2].type, P) << "a unit of its own, of the new type";
    EXPECT_EQ(side->units[2].unique_id, squad_id);
    EXPECT_EQ(second->combat_slot, 2);
    // The side's new unit keeps the squad's id while the figure gets a derived one. With squad 12
    // and army 5 it would be 12 + 5 + 100000 = 100017, which keeps figures of one squad apart.
    EXPECT_EQ(second->units[0].unique_id, squad_id + second->id + 100000);
    EXPECT_TRUE(IsUnitPolymorphed(Context(*second), second->units[0])) << "a combat copy";
    EXPECT_EQ(first->combat_slot, 0);
    EXPECT_EQ(first->units[0].unique_id, squad_id) << "the other figure stays the squad's";

    // The last figure standing for its unit changes without leaving it.
    ASSERT_EQ(first->units[0].ChangeType(Context(*first), P), 1);
    EXPECT_EQ(side->unit_count, 3);
    EXPECT_EQ(first->combat_slot, 0);
    EXPECT_EQ(first->units[0].unique_id, squad_id);
    EXPECT_FALSE(first->units[0].flags & kUnitPolymorphCopy);

    // A full side, or an owner on no side, keeps the figure as it was.
    Army* third = figure(5, kSquadType, 1);
    figure(7, kSquadType, 1);
    Army* stray = figure(9, kSquadType, 0, 3);
    while (side->unit_count < kMaxUnits) side->AddUnit(NewUnit(*side, P).PlainCopy());
    EXPECT_EQ(CanPolymorphTo(third, 0, P, true), 0);
    // A refused change returns 0 and must leave no half-done work: type, slot and the side's unit
    // count are checked for it.
    EXPECT_EQ(third->units[0].ChangeType(Context(*third), P), 0);
    EXPECT_EQ(third->units[0].type, kSquadType);
    EXPECT_EQ(side->unit_count, kMaxUnits);
    EXPECT_EQ(third->combat_slot, 1);
    EXPECT_EQ(stray->units[0].ChangeType(Context(*stray), P), 0);
    EXPECT_EQ(stray->units[0].type, kSquadType);
    // The loose squad unit was only copied from and is destroyed by hand. The side is a fixed
    // army, not one made by this test, so it is emptied again.
    squad.Destroy();
    side->Clear();
}

TEST_F(ChampionOperatorTest, InfectionAsksTheProcedurePerTarget) {
    Army* a = ArmyOf(2, 2, {P, P, P});
    UnitModifier plague;
    // Source 9 and priority 4 are the values to look for among the procedure's operands below.
    plague.data_id = 150;
    plague.amount = -1;
    plague.source_id = 9;
    plague.priority = 4;
    plague.flags = 0x400;
    a->units[0].AddModifier(plague, false);
    // astore gathers the six operands into an array. The new list is then built with that array
    // first and the old entries behind it, so asked runs from the newest call to the oldest. The
    // closing -1 is the procedure's yes.
    EXPECT_EQ(Typed("20 dict begin /asked [] def { 6 array astore /asked exch [ exch asked aload pop ] def -1 } setinfectproc"), "");
    a->SpreadInfection();
    const std::string id = std::to_string(a->id);
    // Each call gets source, priority, the carrier's army and unit, and the target's army and
    // unit. Unit 2 was asked last and so comes first in the list: 9, 4, army, 0, army, 2.
    EXPECT_EQ(Typed("asked length asked 0 get aload pop asked 1 get aload pop"),
              "int:2 int:9 int:4 int:" + id + " int:0 int:" + id + " int:2 int:9 int:4 int:" + id + " int:0 int:" + id +
                  " int:1");
    for (int32_t i = 1; i < 3; ++i) {
        ASSERT_NE(a->units[static_cast<size_t>(i)].modifiers, nullptr);
        EXPECT_EQ(a->units[static_cast<size_t>(i)].modifiers->source_id, 9);
    }
    // Every unit carries it now: the next pass finds no one left to ask.
    EXPECT_EQ(Typed("/asked [] def"), "");
    a->SpreadInfection();
    EXPECT_EQ(Typed("asked length"), "int:0");
    // A procedure that answers no: nobody is infected.
    Army* b = ArmyOf(5, 5, {P, P});
    // Here the carrier is the last unit, so the only candidate stands before it in the army.
    b->units[1].AddModifier(plague, false);
    // A procedure must take all six operands off the stack before leaving its answer; 0 means no.
    EXPECT_EQ(Typed("{ pop pop pop pop pop pop 0 } setinfectproc"), "");
    b->SpreadInfection();
    EXPECT_EQ(b->units[0].modifiers, nullptr);
}

TEST_F(ChampionOperatorTest, InfectionWithinASquad) {
    Army* a = ArmyOf(2, 2, {kSquadType});
    SquadExtension* s = a->units[0].Squad();
    ASSERT_NE(s, nullptr);
    // Three members live in six slots. The carrier in slot 0 is not asked, which leaves the five
    // calls counted below.
    s->member_count = 3;
    s->member_hit_points = {10, 10, 10, 0, 0, 0};
    UnitModifier plague;
    plague.data_id = 150;
    plague.source_id = 5;
    plague.flags = 0x400;
    s->member_modifiers[0] = NewUnitModifier(plague);
    // The answer is 1 this time, not -1, and it infects all the same: a yes need not be the
    // script's own true.
    EXPECT_EQ(Typed("20 dict begin /n 0 def { pop pop pop pop pop pop /n n 1 add def 1 } setinfectproc"), "");
    a->SpreadInfection();
    // Members 1 and 2 and the empty slots after them are each asked once.
    EXPECT_EQ(Typed("n"), "int:5");
    EXPECT_NE(s->member_modifiers[1], nullptr);
    EXPECT_NE(s->member_modifiers[2], nullptr);
}

TEST_F(ChampionOperatorTest, HealingIsSpreadRoundRobin) {
    Army* a = ArmyOf(2, 2, {P, P, P});
    a->units[0].hit_points = 9;
    a->units[1].hit_points = 0;
    a->units[2].hit_points = 2;
    // The mask 3 picks units 0 and 1, and the 5 points go out one at a time. Unit 0 takes one and
    // is full at 10; the other four go to unit 1, which rises from 0 to 4.
    EXPECT_EQ(Typed(Id(a) + "3 5 restorehealth"), "");
    EXPECT_EQ(a->units[0].hit_points, 10);
    EXPECT_EQ(a->units[1].hit_points, 4);
    EXPECT_EQ(a->units[2].hit_points, 2) << "not in the mask";
    // A mask of -1 has each bit set and so covers the whole army. 14 points are missing and 100
    // are given; no unit goes above 10, and the rest is lost.
    EXPECT_EQ(Typed(Id(a) + "-1 100 restorehealth"), "");
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a->units[static_cast<size_t>(i)].hit_points, 10);

    struct Case {
        int32_t hit_points, percent;
        const char* result;
    };
    // Healing is needed strictly below the given share of the full 10: at 50 percent the limit is
    // 5, so 5 hit points answer 0 and 4 answer -1.
    for (const Case& c : {Case{5, 50, "int:0"}, Case{4, 50, "int:-1"}, Case{10, 100, "int:0"}, Case{9, 100, "int:-1"}}) {
        a->units[0].hit_points = c.hit_points;
        EXPECT_EQ(Typed(Id(a) + "0 " + std::to_string(c.percent) + " needhealing?"), c.result) << c.hit_points;
    }
    EXPECT_EQ(Typed("99 1 1 restorehealth"), " | restorehealth : no army");
}

// Scripts animate and kill armies through messages every computer runs; cpr acts at once.
TEST_F(ChampionOperatorTest, ActionsOverTheNetwork) {
    Army* a = ArmyOf(2, 2, {P, P});
    // killunit does not check its army when the script runs: the one for 999 is posted as well,
    // which makes three messages, and has no effect on arrival.
    EXPECT_EQ(Typed(Id(a) + std::to_string(kArmyActionMeleeAttack) + " armyanim " + Id(a) + "killunit 999 killunit"), "");
    EXPECT_EQ(a->action, kArmyActionStand) << "nothing before the messages run";
    EXPECT_EQ(Deliver(), 3);
    EXPECT_TRUE(a->flags & kArmyDeath);
    EXPECT_EQ(a->action, kArmyActionDie);
    EXPECT_EQ(a->unit_count, 2) << "the army dies whole; no unit is removed";
    // Emptied so that the revival has to give the unit a hit point; one with 0 would be back in an
    // army that lives without being alive itself.
    a->units[1].hit_points = 0;
    EXPECT_EQ(Typed(Id(a) + "cpr"), "");
    EXPECT_FALSE(a->flags & kArmyDeath);
    EXPECT_EQ(a->units[1].hit_points, 1);
    EXPECT_EQ(a->pending_action, kArmyActionStand);
    // stoparmy does check the army at once, unlike killunit, so only the second call posts a
    // message.
    EXPECT_EQ(Typed("999 stoparmy " + Id(a) + "stoparmy"), " | stoparmy : stoparmy failed -- no such army");
    EXPECT_EQ(Deliver(), 1);
    EXPECT_EQ(Typed("999 cpr"), " | cpr : no army");
}

// A dying leader costs its battle side, or marks the game outside a battle; the local
// player's script hears of its own army's death; cpr gives a battle side its leader back.
TEST_F(ChampionOperatorTest, DeathMarksTheLeaderAndTellsTheLocalScript) {
    // lost_attacker and lost_defender are the two entries of the session's lost_leader; calls is
    // how often the script's procedure ran.
    struct Case {
        int32_t owner;
        bool leader, battle;
        int32_t lost_attacker, lost_defender;
        bool game_mark;
        const char* debug;
        const char* calls;
    };
    // Player 0 is local, 1 owns the attacking side, 2 the defending one, and 3 neither. Hence only
    // owner 0 gives calls of 1, and a leader of player 3 dying in battle marks no side and leaves
    // just the debug line.
    const Case cases[] = {
        {0, true, false, 0, 0, true, "", "int:1"},
        {3, true, false, 0, 0, true, "", "int:0"},
        {0, false, false, 0, 0, false, "", "int:1"},
        {1, true, true, 1, 0, false, "", "int:0"},
        {2, true, true, 0, 1, false, "", "int:0"},
        {3, true, true, 0, 0, false, "Bystanding Leader died during combat?\r\n", "int:0"},
        {2, false, true, 0, 0, false, "", "int:0"},
    };
    EXPECT_EQ(Typed("20 dict begin /calls 0 def { /calls calls 1 add def } newlocationproc calls"), "int:0");
    app_.LocalSelection().player = 0;
    game().FindArmy(kAttackerArmyId, kFindFixedArmy)->owner = 1;
    game().FindArmy(kDefenderArmyId, kFindFixedArmy)->owner = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        Army* a = ArmyOf(2, 2, {Wz, P}, c.owner);
        if (c.leader) a->units[0].extension->flags |= kChampionLeader;
        // Every battle case uses the same player flag, the defender's included. It says that the
        // player is in a battle; the side that pays is found by comparing the owner with the two
        // fixed armies.
        game().GetPlayer(c.owner)->flags |= c.battle ? kPlayerAttackingSide : 0;
        // Both marks are reset, since the expected values are those of this one death.
        combat_->session.lost_leader = {};
        game().LeaderDied = false;
        Typed("/calls 0 def");
        // Made anew in each case, so its text holds no output of the deaths before.
        DebugCapture debug;
        a->StartAction(kArmyActionDie);
        EXPECT_EQ(combat_->session.lost_leader[0], c.lost_attacker);
        EXPECT_EQ(combat_->session.lost_leader[1], c.lost_defender);
        EXPECT_EQ(game().LeaderDied, c.game_mark);
        EXPECT_EQ(debug.Text(), c.debug);
        EXPECT_EQ(Typed("calls"), c.calls);

        // Revive gives the side its leader back only while the combat screen is up; the end of
        // this test shows the same call without it.
        app_.LocalSelection().view_mode = kCombatScreen;
        a->Revive();
        EXPECT_EQ(combat_->session.lost_leader[0], 0);
        EXPECT_EQ(combat_->session.lost_leader[1], 0);
        app_.LocalSelection().view_mode = kScrollingMapScreen;
        // The player outlasts the case, so its battle flag is cleared for later cases with the
        // same owner.
        game().GetPlayer(c.owner)->flags &= ~kPlayerAttackingSide;
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
    // Revived away from the battle screen, the side stays without its leader.
    Army* a = ArmyOf(2, 2, {Wz}, 1);
    a->units[0].extension->flags |= kChampionLeader;
    // Set by hand, because the player is in no battle here and the death below would mark the game
    // instead of the side. The 1 must still stand after the revival.
    combat_->session.lost_leader = {1, 0};
    a->StartAction(kArmyActionDie);
    a->Revive();
    EXPECT_EQ(combat_->session.lost_leader[0], 1);
}

TEST_F(ChampionOperatorTest, MountTypes) {
    EXPECT_EQ(Typed("0 maxmounttypes"), " | maxmounttypes : maxmounttypes failed");
    EXPECT_EQ(Typed("1 maxmounttypes"), "");
    // The table has room for one mount, which gets index 0. The second call finds it full and
    // brings numbers where the name and the procedure belong; it leaves -1 and an error.
    EXPECT_EQ(Typed("\"a.kel\" { pop \"b.kel\" } 7 addmounttype 1 2 3 addmounttype"),
              "int:0 int:-1 | addmounttype : addmounttype failed");
    EXPECT_EQ(armies_->mount_types.count(), 1);
    EXPECT_EQ(Typed("5 mountkel"), " | mountkel : Invalid Operand Type");
    DebugCapture debug;
    // The type is checked before the image: both calls name 12345, which is no doodad, yet the
    // first reports only the unknown type 99. Both complaints go to the debug text and raise no
    // script error.
    EXPECT_EQ(Typed("12345 0 2 1 99 unitsnapshot 12345 0 2 1 0 unitsnapshot"), "");
    EXPECT_EQ(debug.Text(), "unitsnapshot - no such unit type\r\nunitsnapshot: no doodad\r\n");
}

TEST_F(ChampionOperatorTest, IndicatorImagesKeepOnlyDoodads) {
    // A wrong image is no error for the script: the indicator is stored with -1 for its doodad,
    // while the position given with it is kept.
    EXPECT_EQ(Typed("12345 4 5 setthinkingimage 777 setdetectthiefimage"), "");
    EXPECT_EQ(armies_->thinking_image.doodad, -1) << "not a doodad: none";
    EXPECT_EQ(armies_->thinking_image.x, 4);
    EXPECT_EQ(armies_->detect_thief_image.doodad, -1);
    // This operator needs an image and two coordinates; with one operand short it reports the
    // underflow and then the missing operand's type.
    EXPECT_EQ(Typed("1 2 setconfusedimage"), " | setconfusedimage : Operand Stack Underflow | setconfusedimage : Invalid Operand Type");
}

}  // namespace
}  // namespace qorse::testing
