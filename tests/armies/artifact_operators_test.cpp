// Artifact types and the artifacts units carry: the type table, creating and enumerating,
// the hand rules of wielding with their procedures, transfers and wielding through the
// messages every computer runs, the spoils list and the current artifact.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armies/artifact_rules.h"
#include "army_script_fixture.h"
#include "support/log_reader.h"

namespace qorse::testing {
namespace {

// The values serve both as type ids in the scripts and as indexes into the flags table of the
// fixture, so a new type goes before kTypeCount and needs its entry there at the same position.
enum : int32_t { kSword, kShield, kDagger, kGreatsword, kRing, kTrinket, kTypeCount };

// Typed gives back the operands a script leaves, then its errors after a bar. Operands do not
// carry over to the next call, but definitions do, because the dictionary begun in the constructor
// stays open; mods, unmods, n and turns live in it between calls.
class ArtifactOperatorTest : public ArmyScriptTest {
protected:
    ArtifactOperatorTest() {
        // Every type counts its MOD and UNMOD runs; the ring admits no faith, which an
        // invisible type does not need.
        std::string setup = "40 dict begin /mods 0 def /unmods 0 def " + std::to_string(kTypeCount) + " setmaxartifacttypes ";
        // What each value leads to can be read from HandRules: 1 ends in wield bit 1, 2 in bit 2,
        // 4 in both bits at once (3), 8 in whichever of the two applies. The ring's 16 makes it
        // invisible with a wield bit of its own, and the trinket's 0 gives it no hand.
        const int32_t flags[kTypeCount] = {1, 2, 8, 4, 16, 0};
        // artifacttype leaves the new type's id, and four dups keep it there for the next field.
        // The last field has no dup, so it uses up the id; one dup too many would leave an operand
        // and fail the empty check below.
        for (int32_t t = 0; t < kTypeCount; ++t)
            setup += "artifacttype dup ARTIFACT_TYPE_FLAGS " + std::to_string(flags[t]) +
                     " setartifacttypedata dup ARTIFACT_WIELD_FAITH_BITS " + (t == kRing ? "0" : "-1") +
                     " setartifacttypedata dup ARTIFACT_WIELD_CHAMPION_BITS -1 setartifacttypedata "
                     "dup ARTIFACT_MOD_PROC { /mods mods 1 add def } setartifacttypedata "
                     "ARTIFACT_UNMOD_PROC { /unmods unmods 1 add def } setartifacttypedata ";
        // An empty answer means that no operand was left and no error raised. After it the table
        // is full, which the first line of TheTypeTable builds on.
        EXPECT_EQ(Typed(setup), "");
    }
    // The trailing space lets the unit number follow directly: Id(a) + "0 " is the army and unit
    // pair that the unit operators take.
    static std::string Id(const Army* a) { return std::to_string(a->id) + " "; }
    // A new artifact of the type on the unit; its unique id.
    int32_t Give(Army* a, int32_t unit, int32_t type) {
        const std::string r = Typed(Id(a) + std::to_string(unit) + " " + std::to_string(type) + " createartifactnow");
        // An error alone would start with a bar, so the prefix shows that an id came back; the
        // next line cuts off the four characters of "int:" before reading the number.
        EXPECT_EQ(r.rfind("int:", 0), 0u) << r;
        return std::stoi(r.substr(4));
    }
    // The wield bits of the unit's artifacts, newest first.
    static std::vector<uint32_t> Hands(const Unit& u) {
        // The mask drops the bits that tell which players know the artifact, so a carried but
        // unwielded one shows as 0 whoever owns it.
        std::vector<uint32_t> h;
        for (const Artifact* a = u.artifacts; a; a = a->next) h.push_back(a->flags & kWieldBits);
        return h;
    }
    std::string Counts() { return Typed("mods unmods"); }
};

// A field that was not set reads as -1, a query about a type off the table may answer 0, and a
// wrong id given to getartifacttypedata is an error.
TEST_F(ArtifactOperatorTest, TheTypeTable) {
    // The constructor made six types in a table of six, so a seventh request is answered with -1
    // and raises no error.
    EXPECT_EQ(Typed("artifacttype"), "int:-1") << "full";
    EXPECT_EQ(Typed("0 setmaxartifacttypes"), " | setmaxartifacttypes : setmaxartifacts failed");
    // Script truth is -1 and falsehood 0. Type 9 does not exist, yet this question answers 0,
    // while getartifacttypedata with the same 9 below reports an error.
    EXPECT_EQ(Typed("4 isartifacttypeinvisible? 0 isartifacttypeinvisible? 9 isartifacttypeinvisible?"),
              "int:-1 int:0 int:0") << "the old table kept";
    EXPECT_EQ(Typed("0 ARTIFACT_TYPE_FLAGS getartifacttypedata 0 ARTIFACT_SPELL_ID getartifacttypedata "
                    "0 ARTIFACT_OVERRIDE_FLAG getartifacttypedata"),
              "int:1 int:-1 int:-1");
    EXPECT_EQ(Typed("0 ARTIFACT_NAME \"Sword\" setartifacttypedata 0 ARTIFACT_NAME getartifacttypedata"), "str:\"Sword\"");
    EXPECT_EQ(Typed("9 0 getartifacttypedata"), " | getartifacttypedata : no such artifact type");
    EXPECT_EQ(Typed("0 21 getartifacttypedata"), " | getartifacttypedata : invalid data_id");
    // The procedure finds the type's id on the stack and has to pop it. The exit ends just that
    // one call, so n still reaches 6; enumartifactswon differs, where an exit ends the walk.
    EXPECT_EQ(Typed("/n 0 def { pop /n n 1 add def exit } enumartifacttypes n"), "int:6") << "exit does not stop it";
    EXPECT_EQ(Typed("3 enumartifacttypes"), " | enumartifacttypes : Invalid Operand");
}

TEST_F(ArtifactOperatorTest, CreatingAndEnumerating) {
    // The owner, player 3, matters below: a new artifact is marked as known to its owner with bit
    // 8 + 3, which is the 2048 read back from its flags.
    Army* a = ArmyOf(2, 2, {kWizardType, kPlainType}, 3);
    // Set before the sword is made, since a new artifact starts with its type's maximum as its
    // charges.
    EXPECT_EQ(Typed("0 ARTIFACT_MAX_CHARGES 5 setartifacttypedata"), "");
    const int32_t first = Give(a, 0, kSword);
    const int32_t second = Give(a, 0, kTrinket);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(a->units[0].artifacts->unique_id, second) << "the newest heads the list";
    const int32_t ring = Give(a, 0, kRing);
    // The ring heads the list with bit 16, and the trinket and sword behind it hold 0. Its MOD
    // procedure has already run at creation, which the count on the next line shows.
    EXPECT_EQ(Hands(a->units[0]), (std::vector<uint32_t>{16, 0, 0})) << "an invisible one is wielded at once";
    EXPECT_EQ(Counts(), "int:1 int:0");
    const std::string u0 = Id(a) + "0 ";
    EXPECT_EQ(Typed(u0 + std::to_string(first) + " ARTIFACT_CHARGES getartifactdata " + u0 + std::to_string(first) +
                    " ARTIFACT_FLAGS getartifactdata " + u0 + std::to_string(first) + " ARTIFACT_TYPE_FLAGS getartifactdata"),
              "int:5 int:2048 int:1")
        << "full charges, known to its owner (player 3), the type's field below 21";
    // Both writes go through the artifact, but only the charges change. The type still reads 1
    // afterwards, so writing a type's field by way of one artifact does not alter it for the
    // others.
    EXPECT_EQ(Typed(u0 + std::to_string(first) + " ARTIFACT_TYPE_FLAGS 4 setartifactdata " + u0 + std::to_string(first) +
                    " ARTIFACT_CHARGES 2 setartifactdata 0 ARTIFACT_TYPE_FLAGS getartifacttypedata"),
              "int:1");
    // The sword was made first of the three, so it stands last in the list, two steps behind the
    // head.
    EXPECT_EQ(a->units[0].artifacts->next->next->charges, 2);

    // Each enumeration with its filter, newest first.
    const std::string walk = " { artifactself } ";
    EXPECT_EQ(Typed(u0 + walk + "enumunitartifacts"), "int:" + std::to_string(second) + " int:" + std::to_string(first));
    EXPECT_EQ(Typed(u0 + walk + "enuminvisibleartifacts"), "int:" + std::to_string(ring));
    EXPECT_EQ(Typed(u0 + walk + "enumallartifacts"),
              "int:" + std::to_string(ring) + " int:" + std::to_string(second) + " int:" + std::to_string(first));
    // The ring carries a wield bit, yet this walk leaves it out; wielded here means held in a
    // hand.
    EXPECT_EQ(Typed(u0 + walk + "enumwieldedartifacts"), "");
    // A procedure that destroys the artifact it is shown goes on with the next one.
    EXPECT_EQ(Typed(u0 + "{ artifactarmy artifactunit artifactself destroyartifact artifactself } enumallartifacts"),
              "int:" + std::to_string(ring) + " int:" + std::to_string(second) + " int:" + std::to_string(first));
    EXPECT_EQ(a->units[0].artifacts, nullptr);
    EXPECT_EQ(Counts(), "int:1 int:1") << "the wielded ring was unwielded first";
    EXPECT_EQ(Typed("validcurrentartifact? ARTIFACT_CHARGES getcurrentartifactdata"),
              "int:0 | getcurrentartifactdata : no current artifact");

    EXPECT_EQ(Typed(Id(a) + "5 0 createartifact"), " | createartifact : no such unit");
    EXPECT_EQ(Typed(Id(a) + "0 99 createartifactnow"), " | createartifactnow : failed to create artifact");
    EXPECT_EQ(Typed(Id(a) + "1 77 destroyartifact"), " | destroyartifact : no such artifact");
    // This lookup answers -1 both for a unit without such an artifact and for unit 9, which does
    // not exist, whereas createartifact reports a missing unit as an error.
    EXPECT_EQ(Typed(Id(a) + "1 " + std::to_string(kSword) + " artifacttypegetuniqueid " + Id(a) + "9 0 artifacttypegetuniqueid"),
              "int:-1 int:-1");
}

// The hand rules, each case from a fresh unit: the artifacts given in order, then each of
// them wielded in order; the wield bits newest first afterwards.
TEST_F(ArtifactOperatorTest, HandRules) {
    // The two lists run in opposite directions: types is in order of giving, hands in list order.
    // For sword then shield, {2, 1} means the shield has bit 2 and the sword bit 1.
    struct Case {
        std::vector<int32_t> types;
        std::vector<uint32_t> hands;
        const char* counts;
    };
    // In the third case the sword was wielded first, so the dagger takes its bit 1 and the shield
    // keeps 2: three MOD runs, one UNMOD. The greatsword of the fourth case needs both hands and
    // drives out sword and shield, hence two UNMOD runs.
    const Case cases[] = {
        {{kSword, kShield}, {2, 1}, "int:2 int:0"},
        {{kDagger, kSword}, {1, 2}, "int:2 int:0"},  // the dagger moves over, no procedure runs
        {{kSword, kShield, kDagger}, {1, 2, 0}, "int:3 int:1"},  // the oldest hand goes
        {{kSword, kShield, kGreatsword}, {3, 0, 0}, "int:3 int:2"},
        {{kGreatsword, kSword}, {1, 0}, "int:2 int:1"},
        {{kTrinket}, {0}, "int:0 int:0"},  // carried, never wielded
    };
    for (const Case& c : cases) {
        // The counters live in the script dictionary and would otherwise carry the runs of the
        // previous case into this one.
        EXPECT_EQ(Typed("/mods 0 def /unmods 0 def"), "");
        Army* a = ArmyOf(2, 2, {kWizardType});
        std::vector<int32_t> ids;
        // Everything is given before anything is wielded, so the list order is settled first and
        // the displacing depends on the order of wielding alone.
        for (int32_t t : c.types) ids.push_back(Give(a, 0, t));
        for (int32_t id : ids) {
            // A second identical call must return 0 and leave the counters alone; a repeated MOD
            // run would show up in the counts. The trinket, which no hand takes, answers 0 as
            // well.
            WieldArtifact(*a, 0, id, 1);
            EXPECT_EQ(WieldArtifact(*a, 0, id, 1), 0) << "already wielded: nothing";
        }
        EXPECT_EQ(Hands(a->units[0]), c.hands) << c.types.size() << " " << c.types.back();
        EXPECT_EQ(Counts(), c.counts) << c.types.size() << " " << c.types.back();
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
}

TEST_F(ArtifactOperatorTest, RoomAndHandLookups) {
    Army* a = ArmyOf(2, 2, {kWizardType});
    const int32_t great = Give(a, 0, kGreatsword);
    const int32_t sword = Give(a, 0, kSword);
    const std::string u0 = Id(a) + "0 ";
    // Unlike WieldArtifact, this operator does not push out what is held. The greatsword takes
    // both hands, and the sword then stays unwielded without an error.
    EXPECT_EQ(Typed(u0 + std::to_string(great) + " wieldartifactifroom " + u0 + std::to_string(sword) + " wieldartifactifroom"), "");
    EXPECT_EQ(Hands(a->units[0]), (std::vector<uint32_t>{0, 3})) << "no room left beside two hands";
    // A two-handed artifact is reported by the left lookup only; the right one answers -1 although
    // the wield bits are 3.
    EXPECT_EQ(Typed(u0 + "getunitleftartifact " + u0 + "getunitrightartifact"), "int:" + std::to_string(great) + " int:-1");
    EXPECT_EQ(Typed(u0 + "77 wieldartifactifroom"), " | wieldartifactifroom : no such artifact");
    // Whether a unit may wield: the faith test, by any unit of the world.
    Army* b = ArmyOf(5, 5, {kPlainType});
    // The ring belongs to the other army, yet the next script asks about it for a unit of the
    // first, so the lookup must search beyond the asking unit.
    const int32_t ring = Give(b, 0, kRing);
    // The sword's type has flag 1, so asking for hand 2 gives 0. An unknown artifact gives 0 as
    // well, but with an error beside it.
    EXPECT_EQ(Typed(u0 + std::to_string(sword) + " canwieldartifact " + u0 + std::to_string(ring) + " canwieldartifact " +
                    u0 + std::to_string(sword) + " 2 canwieldartifactwithhand " + u0 + "999 canwieldartifact"),
              "int:-1 int:-1 int:0 int:0 | canwieldartifact : artifact not found");
    EXPECT_EQ(Typed(u0 + std::to_string(sword) + " canuseartifact"), "int:0") << "no spell to cast";
    // With no current unit the operator still leaves -1 along with its error, so a script finds an
    // operand either way.
    EXPECT_EQ(Typed("getleftartifact"), "int:-1 | getleftartifact : no current unit");
}

TEST_F(ArtifactOperatorTest, TransfersRunOnEveryComputer) {
    Army* a = ArmyOf(2, 2, {kWizardType, kPlainType}, 1);
    Army* b = ArmyOf(5, 5, {kWarriorType}, 2);
    const int32_t sword = Give(a, 0, kSword);
    const int32_t shield = Give(a, 0, kShield);
    // Wielded beforehand so that the transfer has something to undo: the sword must arrive with
    // empty wield bits and one UNMOD run.
    WieldArtifact(*a, 0, sword, 1);
    EXPECT_EQ(Typed("/mods 0 def /unmods 0 def " + Id(a) + "0 " + Id(b) + "0 " + std::to_string(sword) +
                    " transferartifact " + Id(a) + "0 " + Id(b) + "0 " + std::to_string(shield) + " transferartifactandwield"),
              "");
    EXPECT_EQ(CountArtifacts(a->units[0].artifacts), 2) << "nothing before the messages run";
    // Deliver runs the posted messages and returns their number, which makes it a check on how
    // many the script posted.
    EXPECT_EQ(Deliver(), 2);
    ASSERT_EQ(CountArtifacts(b->units[0].artifacts), 2);
    EXPECT_EQ(Counts(), "int:1 int:1") << "unwielded on the way, the shield wielded on arrival";
    // Arrivals go to the head of the list like new artifacts, so the shield, sent second, stands
    // before the sword.
    const Artifact* got_shield = b->units[0].artifacts;
    const Artifact* got_sword = got_shield->next;
    EXPECT_EQ(got_sword->flags & kWieldBits, 0u);
    EXPECT_EQ(got_sword->flags & 0xff00u, (1u << 9) | (1u << 10)) << "known to both owners";
    // The whole flag word is compared here, not a masked part: 512 + 1024 + 2, the two owners'
    // bits and the shield's hand, with nothing else set.
    EXPECT_EQ(got_shield->flags, (1u << 9) | (1u << 10) | 2u) << "created known to 1, told to 2 only";
    EXPECT_EQ(Typed("findartifact"), " | findartifact : Operand Stack Underflow | findartifact : Invalid Operand Type");
    EXPECT_EQ(Typed(std::to_string(shield) + " findartifact 999 findartifact"),
              "int:" + std::to_string(b->id) + " int:0 int:-1 int:-1");

    // Wielding through the message; refusals on the posting computer.
    EXPECT_EQ(Typed(Id(b) + "0 " + std::to_string(sword) + " wieldartifact"), "");
    Deliver();
    EXPECT_EQ(got_sword->flags & kWieldBits, 1u);
    EXPECT_EQ(Typed(Id(b) + "0 " + std::to_string(sword) + " unwieldartifact"), "");
    Deliver();
    EXPECT_EQ(got_sword->flags & kWieldBits, 0u);
    // The sword has moved to the other army, so the source lookup fails when the script runs and
    // no message goes out, as the empty queue below confirms.
    EXPECT_EQ(Typed(Id(a) + "0 " + Id(b) + "0 " + std::to_string(sword) + " transferartifact"),
              " | transferartifact : no such artifact");
    EXPECT_EQ(Typed(Id(a) + "0 " + Id(b) + "4 " + std::to_string(sword) + " transferartifact"),
              "int:" + std::to_string(a->id) + " int:0 | transferartifact : no such unit")
        << "the source's operands stay behind";
    EXPECT_TRUE(network_.posted.empty());

    // A peer naming an artifact, unit or army that is not there: dropped, nothing changes.
    DebugCapture debug;
    // The fields are source army and unit, target army and unit, the artifact, and whether to
    // wield it. Each message has one wrong name: an unknown artifact, unit 7 of the source, army
    // 999, and unit 3 in the wield request.
    network_.posted.push_back(Encode(TransferArtifactMessage{b->id, 0, a->id, 0, 4242, 0}));
    network_.posted.push_back(Encode(TransferArtifactMessage{b->id, 7, a->id, 0, sword, 0}));
    network_.posted.push_back(Encode(TransferArtifactMessage{999, 0, a->id, 0, sword, 1}));
    network_.posted.push_back(Encode(WieldArtifactMessage{b->id, 3, sword, 1}));
    // Dropped messages are counted too; the artifact counts below show that they had no effect.
    EXPECT_EQ(Deliver(), 4);
    EXPECT_EQ(CountArtifacts(b->units[0].artifacts), 2);
    EXPECT_EQ(CountArtifacts(a->units[0].artifacts), 0);
    EXPECT_NE(debug.Text().find("TRANSFER_ARTIFACT names no artifact"), std::string::npos);
    EXPECT_NE(debug.Text().find("WIELD_ARTIFACT names no artifact"), std::string::npos);
}

// A turn's start refills every artifact's mana but runs the procedures of the wielded ones.
TEST_F(ArtifactOperatorTest, TurnProceduresOfWieldedArtifacts) {
    // The for loop pushes 0 and then 1, and that number is the type operand of
    // setartifacttypedata, so one line sets the field for the sword and the shield alike.
    EXPECT_EQ(Typed("/turns 0 def 0 1 1 { ARTIFACT_MAX_MANA 9 setartifacttypedata } for "
                    "0 1 1 { ARTIFACT_BEGIN_TURN_PROC { /turns turns 1 add def } setartifacttypedata } for"),
              "");
    Army* a = ArmyOf(2, 2, {kWizardType});
    const int32_t sword = Give(a, 0, kSword);
    Give(a, 0, kShield);
    WieldArtifact(*a, 0, sword, 1);
    // Lowered from the maximum of 9 so that the refill can be seen on both artifacts, while turns
    // counts just the wielded sword.
    for (Artifact* x = a->units[0].artifacts; x; x = x->next) x->mana = 1;
    RunArmyArtifactProcs(*a, ArtifactRun::kBeginTurn);
    EXPECT_EQ(Typed("turns"), "int:1");
    for (Artifact* x = a->units[0].artifacts; x; x = x->next) EXPECT_EQ(x->mana, 9);
}

TEST_F(ArtifactOperatorTest, SpoilsAndTheirContext) {
    Army* a = ArmyOf(2, 2, {kWizardType});
    const int32_t sword = Give(a, 0, kSword);
    armies_->spoils_army = 77;
    EXPECT_EQ(Typed("{ artifactarmy } enumartifactswon artifactarmy artifactunit"), "int:77 int:0")
        << "an empty list runs nothing and still sets the context";
    std::string add;
    // Twenty entries fill the list. The same sword is added each time, so the list does not refuse
    // duplicates, and the next one fails for lack of room.
    for (int i = 0; i < 20; ++i) add += Id(a) + "0 " + std::to_string(sword) + " addartifacttowonlist ";
    EXPECT_EQ(Typed(add), "");
    EXPECT_EQ(Typed(Id(a) + "0 " + std::to_string(sword) + " addartifacttowonlist"),
              " | addartifacttowonlist : no more room in list of artifacts won");
    EXPECT_EQ(CountArtifacts(a->units[0].artifacts), 1) << "it stays with its unit";
    // The procedure takes off both operands it makes, so the stack stays level through each round.
    // The exit at n = 2 ends the walk, although twenty entries are there.
    EXPECT_EQ(Typed("/n 0 def { /n n 1 add def artifactself ARTIFACT_TYPE getcurrentartifactdata pop pop "
                    "n 2 eq { exit } if } enumartifactswon n"),
              "int:2");
}

// After a battle resolved at once the fallen's record, which stands on no map, hands its
// artifacts to the winner, and those are the battle's spoils.
TEST_F(ArtifactOperatorTest, TheFallensRecordHandsItsArtifactsToTheWinner) {
    Army* winner = ArmyOf(2, 2, {kPlainType, kWarriorType}, 0);
    Army* carrier = ArmyOf(3, 3, {kPlainType}, 1);
    const int32_t crown = Give(carrier, 0, kSword);
    Army& fallen = *armies_->FixedArmyOfId(-7);
    fallen.Clear();
    fallen.owner = 1;
    ASSERT_EQ(fallen.AddUnit(carrier->units[0]), 0);
    // The record has taken over the unit with its crown, so the carrier's unit lets go of its own
    // hold; the crown must have a single holder.
    carrier->units[0].Forget();
    // Emptied so that the count of 1 below can come from this hand-over alone.
    armies_->spoil_count = 0;
    fallen.GiveArtifactsTo(*winner, true);
    // The winner's first unit is a plain one; the crown passes over it to the warrior at index 1.
    EXPECT_NE(FindArtifact(winner->units[1], crown), nullptr) << "to the champion";
    EXPECT_EQ(fallen.units[0].artifacts, nullptr);
    ASSERT_EQ(armies_->spoil_count, 1);
    EXPECT_EQ(armies_->spoils[0].unique_id, crown);
}

// After a battle on the combat map the first army in play takes the artifacts of the fallen
// and the captured; those of another owner are the spoils the winner picks up.
TEST_F(ArtifactOperatorTest, GatheringAfterABattle) {
    Army* winner = ArmyOf(2, 2, {kPlainType, kWarriorType}, 0);
    Army* fallen = ArmyOf(3, 3, {kPlainType}, 1);
    Army* own_fallen = ArmyOf(4, 4, {kPlainType}, 0);
    const int32_t axe = Give(fallen, 0, kSword);
    const int32_t ring = Give(fallen, 0, kRing);
    const int32_t helm = Give(own_fallen, 0, kShield);
    // Death and captivity each open an army to the gathering; one flag is set on an enemy and the
    // other on an army of the winner's own player, to cover both.
    fallen->flags |= kArmyDeath;
    own_fallen->flags |= kArmyPrisoner;
    // Only the axe is listed. The helm changes hands too, but it came from an army of the same
    // owner and so is no spoil.
    EXPECT_EQ(Typed("gatherartifactsincombat { artifactself } enumartifactswon"), "int:" + std::to_string(axe));
    EXPECT_EQ(armies_->spoils_army, winner->id);
    EXPECT_NE(FindArtifact(winner->units[1], axe), nullptr) << "to the first champion";
    EXPECT_NE(FindArtifact(winner->units[1], helm), nullptr);
    EXPECT_NE(FindArtifact(fallen->units[0], ring), nullptr) << "an invisible one stays";
}

// At the end of a battle on the combat map every wielded artifact there runs its
// end-of-combat procedure as its unit's, the fallen's too, before the field is gathered.
TEST_F(ArtifactOperatorTest, TheArtifactsEndTheirBattleBeforeTheFieldIsGathered) {
    // forall pushes each type id of this array before running its body, where the id is the type
    // operand for the end-of-combat procedure.
    const std::string types = "[ " + std::to_string(kRing) + " " + std::to_string(kSword) + " ]";
    EXPECT_EQ(Typed("/runs 0 def /seen 0 def " + types +
                    " { ARTIFACT_END_COMBAT_PROC { /runs runs 1 add def "
                    "/seen seen artifactarmy 10 mul artifactunit add add def } setartifacttypedata "
                    "} forall"),
              "");
    Army* winner = ArmyOf(2, 2, {kPlainType, kWarriorType}, 0);
    Army* fallen = ArmyOf(3, 3, {kPlainType, kPlainType}, 1);
    // The rings need no call to wield them, as an invisible artifact is wielded from its creation.
    // They sit on unit 1 in both armies so that the unit number has a share in the sum.
    Give(winner, 1, kRing);
    Give(fallen, 1, kRing);
    const int32_t axe = Give(fallen, 0, kSword);  // not wielded: no procedure
    fallen->flags |= kArmyDeath;
    EndCombatArtifacts(game());
    // Each run adds army * 10 + unit. With army ids 3 and 4 the sum would be 31 + 41 = 72; a
    // procedure run under the wrong army or unit would give another total.
    const int32_t seen = winner->id * 10 + 1 + fallen->id * 10 + 1;
    EXPECT_EQ(Typed("runs seen"), "int:2 int:" + std::to_string(seen));
    // The axe has reached the winner by the time the call returns, so one call both runs the
    // procedures and gathers the field.
    EXPECT_NE(FindArtifact(winner->units[1], axe), nullptr);
    ASSERT_EQ(armies_->spoil_count, 1);
    EXPECT_EQ(armies_->spoils[0].unique_id, axe);
    EXPECT_EQ(armies_->spoils_army, winner->id);
}

}  // namespace
}  // namespace qorse::testing
