// Barter: the session's moves posted as BARTER_PROPOSE and applied by the handler, the item
// codes and slots, the values from the value hooks, every kind of item moved by an accepted
// trade, and the received records that are refused with nothing moved.

#include <gtest/gtest.h>

#include "building_fixture.h"
#include "messages/message_types.h"
#include "platform/debug_output.h"
#include "qorse/game_operator_table.h"
#include "world/terrain_sprite.h"

namespace qorse {
namespace {

using testing::BuildingTest;
using testing::Case;

// This is the index of the warrior in the unit type table, which depends on the constructor
// appending the plain type first.
constexpr int32_t kWarrior = 1;

// Sets up two neighbouring armies of players 1 and 2, with player 3 as an outsider, and drives the
// barter both through script operators and through records put straight in the message queue. An
// operator posts a move, and Deliver lets the handler apply it, so the tests check state on either
// side of that call.
class BarterTest : public BuildingTest {
protected:
    BarterTest() {
        UnitType plain, warrior;
        warrior.special_unit_type = 1;
        EXPECT_EQ(armies_->unit_types.Allocate(2), 1);
        for (const UnitType& t : {plain, warrior}) armies_->unit_types.Append(t);
        for (int32_t p : {1, 2, 3}) {
            game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
            game().Players[static_cast<size_t>(p)].spells.Resize(16);
            game().Players[static_cast<size_t>(p)].ResetTreaties(16);
            // Stocks are fixed point with eight fraction bits, so 500 << 8 is 500 whole units, and
            // scripts read it as 500.
            for (int32_t r : {kFood, kGold, kCrystals, kInitiates}) game().Players[static_cast<size_t>(p)].stocks[r] = 500 << 8;
        }
        app_.LocalSelection().player = 1;
        // The warrior, the champion of each army, sits at index 2 here and at index 1 in the other
        // army; the tests below rely on these positions.
        mine_ = AddArmy(3, 3, 1, {0, 0, kWarrior, 0, 0});
        theirs_ = AddArmy(4, 3, 2, {0, kWarrior, 0});
    }
    Army* AddArmy(int32_t x, int32_t y, int32_t owner, std::initializer_list<int32_t> types) {
        auto* a = new Army(owner);
        EXPECT_GE(map().AddSprite(a, Loc(x, y)), 0);
        for (int32_t t : types) {
            Unit u;
            // Each unit takes a fresh serial as its unique id, which is how a trade finds it again
            // after its index has changed.
            u.unique_id = game().WorldUnitSerial++;
            EXPECT_EQ(u.InitFromType(a->MakeUnitContext(kArmyWrittenVersion), t, kUnitRatingStale), 1);
            a->AddUnit(u);
        }
        return a;
    }
    BarterSession& session() { return cities_->barter; }
    BarterRecord& record() { return session().record; }
    std::string Ints(const std::string& text) { return runner_.RunForIntegers(text); }
    void CheckInts(std::initializer_list<Case> cases) {
        // The rows run in order against the same session, so a row may depend on what the rows
        // before it added or removed.
        for (const Case& c : cases) EXPECT_EQ(Ints(c.text), c.result) << c.text;
    }
    static std::string S(int32_t v) { return std::to_string(v); }
    std::string Code(int32_t kind, int32_t quantity, int32_t id, int32_t index = 0) {
        // The packed code is returned as decimal text so that it can be spliced into a script.
        return S(EncodeBarterItem(kind, quantity, id, index));
    }
    // A session between the two armies with the items on each player's GIVE side.
    void Offer(std::initializer_list<int32_t> mine, std::initializer_list<int32_t> theirs) {
        // Start must come first because the items go into the record it sets up. A failed ASSERT
        // here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(session().Start(game(), mine_->id, theirs_->id));
        for (int32_t code : mine) ASSERT_TRUE(AddItem(game(), record(), 1, code)) << code;
        for (int32_t code : theirs) ASSERT_TRUE(AddItem(game(), record(), 2, code)) << code;
    }
    // Player 1 proposes, player 2 accepts; every message delivered.
    void Trade() {
        EXPECT_EQ(Ints("barterpropose"), "");
        EXPECT_TRUE(Deliver());
        EXPECT_EQ(Ints("2 playerbarteraccept"), "");
        EXPECT_TRUE(Deliver());
    }
    int32_t Stock(int32_t p, int32_t r) { return game().Players[static_cast<size_t>(p)].stocks[r]; }
    // A received record delivered as a peer would post it.
    bool Receive(const BarterRecord& r) {
        // The record goes into the queue without passing through the operators, so the handler
        // alone has to judge it.
        net_.queue.push_back(EncodeBarterPropose(r));
        return Deliver();
    }

    Army* mine_;
    Army* theirs_;
};

TEST_F(BarterTest, TheRecordTravelsWholeInBarterPropose) {
    Offer({EncodeBarterItem(kBarterGold, 100, 0, 0)}, {EncodeBarterItem(kBarterUnit, 1, theirs_->id, 1)});
    record().tone = 5;
    record().flags = 0x11;
    const GameMessage m = EncodeBarterPropose(record());
    EXPECT_EQ(m.type(), BARTER_PROPOSE);
    EXPECT_EQ(m.PayloadI32(0), mine_->id);
    EXPECT_EQ(m.PayloadI32(4), theirs_->id);
    EXPECT_EQ(m.PayloadI32(8), 1);
    EXPECT_EQ(m.PayloadI32(12), 2);
    EXPECT_EQ(m.PayloadI32(24), kBarterStartup);
    // The tone 5 fills the low byte and the flags 0x11 the next one, giving 0x1105; the mask drops
    // the two bytes after them.
    EXPECT_EQ(m.PayloadI32(28) & 0xffff, 0x1105);
    EXPECT_EQ(m.PayloadI32(32), 1) << "initiator + 256 x the counter before the start";
    // Side 1 (what the initiator gets) at 40: the unit, its unique id, kind 5, index 1.
    EXPECT_EQ(m.PayloadI32(40), (theirs_->units[1].unique_id << 16) | theirs_->id);
    // A slot takes six bytes: value and unique id of two bytes each, then kind and index of one
    // byte each. With seven slots to a side, the second side starts at 40 + 7 * 6 = 82.
    EXPECT_EQ(m.PayloadI32(44) & 0xffff, 0x0105);
    // Side 2 at 82: gold 100 with no unique id.
    EXPECT_EQ(m.PayloadI32(82), static_cast<int32_t>(0xffff0064));
    EXPECT_EQ(m.PayloadI32(86) & 0xffff, kBarterGold);
    BarterRecord back;
    ASSERT_TRUE(DecodeBarterPropose(m, &back));
    // Decoding must restore the whole record, including the fields not checked by offset above.
    EXPECT_EQ(back, record());
}

TEST_F(BarterTest, ItemCodesAndSlots) {
    ASSERT_TRUE(session().Start(game(), mine_->id, theirs_->id));
    City* city = AddCity(10, 10, 1, 0);
    const std::string gold = [&](int32_t q) { return Code(kBarterGold, q, 0); }(100);
    // The kind sits in the top byte of a code, so 201326592 is 12 << 24 and decodes as kind 12,
    // while a negative code decodes as kind -1. Gold of 50 and of 100 share one slot as 150, and
    // removing 200 from it fails and leaves the 150. Slots run from 0 to 6, so 9 is an error. Once
    // the gold is removed, slot 0 is the first empty one again. Player 3 is no party to the
    // barter, so its add returns 0.
    CheckInts({
        {"1 250 0 0 encodebarter", S((1 << 24) | 250)},
        {S((1 << 24) | 250) + " decodebarter", "1 250 0 0"},
        {"5 0 40 3 encodebarter decodebarter", "5 1 40 3"},
        {"-5 decodebarter 201326592 decodebarter", "-1 0 0 0 12 0 0 0"},
        {"1 " + Code(kBarterGold, 50, 0) + " addtobarter 1 " + gold + " addtobarter", "-1 -1"},
        {"1 1 getbarterslot", "0"},
        {"1 0 getbarterslot decodebarter", "2 150 0 0"},
        {"1 " + Code(kBarterGold, 200, 0) + " removefrombarter 1 0 getbarterslot decodebarter", "0 2 150 0 0"},
        {"1 1 " + Code(kBarterSpell, 1, 7) + " setbarterslot 1 2 " + Code(kBarterSpell, 1, 9) + " setbarterslot", ""},
        {"1 " + Code(kBarterSpell, 1, 9) + " removefrombarter 1 1 getbarterslot decodebarter 1 2 getbarterslot", "-1 6 1 7 0 0"},
        {"1 9 0 setbarterslot", " | setbarterslot : setbarterslot - no such slot"},
        {"1 3 " + Code(kBarterCity, 1, city->id) + " setbarterslot 1 3 getbarterslot decodebarter", "8 1 " + S(city->id) + " 0"},
        {"1 " + Code(kBarterGold, 150, 0) + " removefrombarter 1 emptybarterslot", "-1 0"},
        {"1 " + Code(kBarterUnit, 1, mine_->id, 2) + " addtobarter 1 " + Code(kBarterUnit, 1, mine_->id, 2) + " qtyinbarter 1 " +
             Code(kBarterUnit, 1, mine_->id, 3) + " qtyinbarter",
         "-1 1 0"},
        {"3 " + gold + " addtobarter 1 99 addtobarter 1 -1 addtobarter", "0 0 0"},
        {"1 5 getavailableforbarter 1 2 getavailableforbarter 1 4 getavailableforbarter 0 5 getavailableforbarter", "4 500 0 3"},
        {"1 getbarterarmy 0 getbarterarmy", S(mine_->id) + " " + S(theirs_->id)},
        {"[ 1 { } enumitemsinbarter ] length 1 { } enumunitsinbarter 1 { } enumcitiesinbarter", "3 " + S(mine_->id) + " 2 " + S(city->id)},
    });
    // What is already offered no longer counts as available: 500 - 100 = 400.
    EXPECT_EQ(Ints("1 " + Code(kBarterGold, 100, 0) + " addtobarter 1 2 getavailableforbarter"), "-1 400");
}

TEST_F(BarterTest, TheSessionsStatesAndItsMoves) {
    ASSERT_TRUE(session().Start(game(), mine_->id, theirs_->id));
    // The proposal is only posted here, so the state still reads 0 in the last row; it changes to
    // 1 with the delivery below.
    CheckInts({
        {"getbarterstate getbarterplayers getactivebarterplayer getpassivebarterplayer getbartertone", "0 1 2 1 2 3"},
        {"6 setbartertone getbartertone 7 setbartertone", "6 | setbartertone : invalid tone"},
        {"3 setbartertone barterpropose getbarterstate", "0"},
    });
    EXPECT_TRUE(Deliver());
    // The delivered proposal passes the turn: player 2 is now the active side and player 1 the
    // passive one.
    CheckInts({{"getbarterstate getbartersessioncount getactivebarterplayer getpassivebarterplayer", "1 1 2 1"}});
    EXPECT_TRUE(game().BarterInProgress) << "armies wait";
    // Only the player whose turn it is may renegotiate, so player 1 fails. The move of player 2 is
    // posted too, and the state stays 1 until it is delivered.
    CheckInts({{"1 playerbarterrenegotiate", " | playerbarterrenegotiate : command failed"},
               {"2 playerbarterrenegotiate getbarterstate", "1"}});
    EXPECT_EQ(session().backup.state, kBarterProposed) << "the record as it was kept";
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(record().state, kBarterChanging);
    // The tone is spoilt by hand so that the 3 read after the cancel can only come from the
    // backup.
    record().tone = 0;
    EXPECT_EQ(Ints("2 playerbartercancelrenegotiate"), "");
    EXPECT_TRUE(Deliver());
    CheckInts({{"getbarterstate getbartertone", "3 3"}});
    // The fight ends the session; the automatic flag travels for the barter procedure.
    EXPECT_EQ(Ints("barterattackautocalc"), "");
    EXPECT_TRUE(Deliver());
    // State 7 is an ended session, in which a further proposal fails; -1 is the script value for
    // true.
    CheckInts({{"getbarterstate barterautocalcattackspecified?", "7 -1"},
               {"barterpropose", " | barterpropose : command failed"}});
    EXPECT_FALSE(game().BarterInProgress);

    // A decline records a tied barter in both histories and counts a contact.
    ASSERT_TRUE(session().Start(game(), mine_->id, theirs_->id));
    // The session id is the initiator plus 256 times the counter. The earlier session moved the
    // counter to 1, so the id is 1 + 256 = 257. Both moves are posted before one Deliver applies
    // them in turn.
    EXPECT_EQ(Ints("getbartersessionid barterpropose 2 playerbarternotinterested"), S(1 + 256));
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(record().state, kBarterInactive);
    EXPECT_EQ(game().Players[1].GetContactCount(2), 1);
    EXPECT_EQ(game().Players[2].GetContactCount(1), 1);
    ASSERT_EQ(game().Players[1].historic_events.size(), 1u);
    // In the history 2 stands for a tie; the accepted trade further down records 1 for the side
    // that gave more and 0 for the other.
    EXPECT_EQ(game().Players[1].historic_events[0].what, 2);

    // Cancelled at its start: posted, a tie again.
    ASSERT_TRUE(session().Start(game(), mine_->id, theirs_->id));
    // Only the initiator can cancel at the start. Its cancel sets state 7 at once, before
    // delivery, while the contact is counted only when the message arrives.
    CheckInts({{"2 playercancelbartersession", " | playercancelbartersession : command failed"},
               {"1 playercancelbartersession getbarterstate", "7"}});
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(game().Players[1].GetContactCount(2), 2);
}

TEST_F(BarterTest, ValuesComeFromTheValueHooks) {
    City* city = AddCity(10, 10, 2, 0);
    Offer({EncodeBarterItem(kBarterFood, 30, 0, 0), EncodeBarterItem(kBarterGold, 10, 0, 0)},
          {EncodeBarterItem(kBarterCity, 1, city->id, 0)});
    // The second operand picks what the player gives (1) or gets (0), so "2 0" values the same
    // goods as "1 1". With the resource hooks, 30 food and 10 gold are worth 30 * 2 + 10 * 3 = 90.
    // The market hook runs once per item and adds 100 times the player number: (60 + 100) + (30 +
    // 100) = 290. For goods received, the BPC hook doubles the city's 77 to 154. A hook that
    // leaves a name instead of a number raises an error for each of the two items.
    CheckInts({
        // Without hooks: a resource is worth its quantity, a market value its value.
        {"1 1 marketbartervalue 1 1 perceivedbartervalue", "40 40"},
        {"{ 2 mul } setfoodbartervalueproc { 3 mul } setgoldbartervalueproc { pop 77 } setcitybartervalueproc", ""},
        {"1 1 marketbartervalue 1 0 marketbartervalue 2 0 marketbartervalue", "90 77 90"},
        // The market hook is given the player, the other party, the value and the code.
        {"{ pop exch pop exch 100 mul add } setmarketvalueproc 1 1 marketbartervalue", S(160 + 130)},
        {"{ 3 1 roll pop pop 1 add } setBPOproc { 3 1 roll pop pop 2 mul } setBPCproc 1 1 perceivedbartervalue "
         "1 0 perceivedbartervalue",
         S(61 + 31 + 5) + " " + S(154)},
        {"{ pop pop pop pop /x } setmarketvalueproc 1 1 marketbartervalue",
         "2 | /x : Invalid Operand Type | /x : Invalid Operand Type"},
    });
}

TEST_F(BarterTest, AdjustingAnOfferToARatio) {
    // The food grows by a third, rounded down, until it reaches the 90 gold: 10, 13, 17, 22, 29,
    // 38, 50, 66, 88, 117. It passes 88 because that is still short of 90. The ratio 0.25 is
    // already met by then, so the second call changes neither side.
    Offer({EncodeBarterItem(kBarterGold, 90, 0, 0)}, {EncodeBarterItem(kBarterFood, 10, 0, 0)});
    // Player 1 asks for more food, a third at a time, until it gets as much as it gives.
    CheckInts({{"1 1 adjustbartertoratio 0 0 getbarterslot decodebarter", "-1 1 117 0 0"},
               {"1 0.25 adjustbartertoratio 0 0 getbarterslot decodebarter 1 0 getbarterslot decodebarter",
                "-1 1 117 0 0 2 90 0 0"}});
    // Slots 0 to 6 hold what the initiator gets and 7 to 13 what it gives, so this empties the
    // only thing player 1 gives.
    record().slots[7].kind = kBarterEmpty;
    EXPECT_EQ(Ints("1 1 adjustbartertoratio"), "0") << "nothing given";
}

TEST_F(BarterTest, WhichUnitsMayBeTraded) {
    mine_->units[0].flags |= kUnitMercenary;
    // Only the extension carries the leader flag, so the warrior must have been created with one
    // before the flag is set.
    ASSERT_NE(mine_->units[2].extension, nullptr);
    mine_->units[2].extension->flags |= kChampionLeader;
    const std::string id = S(mine_->id);
    // The mercenary at 0 and the leader at 2 are refused, while the plain unit between them may
    // go. A bad unit number and a missing army are script errors, not a 0.
    CheckInts({{id + " 0 isvalidbarterunit? " + id + " 1 isvalidbarterunit? " + id + " 2 isvalidbarterunit?", "0 1 0"},
               {id + " 9 isvalidbarterunit?", " | isvalidbarterunit? : bad unit number"},
               {"999 0 isvalidbarterunit?", " | isvalidbarterunit? : no army"}});
    // Once the army holds a prisoner, its champion at index 1 can no longer be traded, though the
    // plain unit at 0 still can.
    theirs_->prisoner = 78;
    CheckInts({{S(theirs_->id) + " 1 isvalidbarterunit? " + S(theirs_->id) + " 0 isvalidbarterunit?", "0 1"}});
}

// Every kind of item, moved by accepted trades from player 1 to player 2.
TEST_F(BarterTest, AnAcceptedTradeMovesEveryKindOfItem) {
    City* city = AddCity(10, 10, 1, 0);
    Building* tower = AddBuildingAt(14, 10, 1, kBuildingWizardsTower, 1);
    // The library is made a child of the tower, so trading the tower alone must carry it along.
    Building* library = AddBuildingAt(14, 11, 1, kBuildingLibrary, 1, tower->id);
    // A research line is set so that its reset to -1 on the change of owner can be seen.
    library->block.research_line = 4;
    const int32_t ordinary = 0;
    ASSERT_EQ(game().Players[1].spells.Grant(7, &ordinary), 1);
    Artifact* art = NewArtifact();
    // The barter code names an artifact by this unique id and not by the unit that carries it.
    art->unique_id = 55;
    mine_->units[4].artifacts = art;
    Army* whole = AddArmy(5, 5, 1, {0, 0});
    // These seven items fill all seven slots of the side, which is why the unit, the army and the
    // building wait for a second session.
    Offer({EncodeBarterItem(kBarterFood, 10, 0, 0), EncodeBarterItem(kBarterGold, 20, 0, 0),
           EncodeBarterItem(kBarterCrystals, 30, 0, 0), EncodeBarterItem(kBarterInitiates, 4, 0, 0),
           EncodeBarterItem(kBarterSpell, 1, 7, 0), EncodeBarterItem(kBarterArtifact, 1, 55, 0),
           EncodeBarterItem(kBarterCity, 1, city->id, 0)},
          {});
    Trade();
    EXPECT_EQ(record().state, kBarterInactive);
    struct Row {
        int32_t resource;
        int32_t quantity;
    };
    for (const Row& r : {Row{kFood, 10}, Row{kGold, 20}, Row{kCrystals, 30}, Row{kInitiates, 4}}) {
        EXPECT_EQ(Stock(1, r.resource), (500 - r.quantity) << 8) << r.resource;
        EXPECT_EQ(Stock(2, r.resource), (500 + r.quantity) << 8) << r.resource;
    }
    EXPECT_EQ(game().Players[1].relations[2].intel.known_amounts[1], 20) << "the giver knows what it gave";
    EXPECT_TRUE(game().Players[2].spells.Test(7));
    EXPECT_TRUE(game().Players[1].spells.Test(7)) << "the giver keeps it";
    EXPECT_TRUE(game().Players[1].relations[2].spells.Test(7));
    EXPECT_EQ(mine_->units[4].artifacts, nullptr);
    // The same object is relinked and not copied, so the pointers are equal. The receiver's
    // champion is at index 1.
    EXPECT_EQ(theirs_->units[1].artifacts, art) << "to the receiver's champion with room";
    EXPECT_EQ(city->owner, 2);
    ASSERT_EQ(game().Players[1].historic_events.size(), 1u);
    EXPECT_EQ(game().Players[1].historic_events[0].what, 1) << "player 1 gave more than it got";
    EXPECT_EQ(game().Players[2].historic_events[0].what, 0);

    ASSERT_TRUE(session().Start(game(), mine_->id, theirs_->id));
    // The unique id is noted before the swap, since index 3 will then belong to another unit.
    const int32_t unit_unique = mine_->units[3].unique_id;
    for (int32_t code : {EncodeBarterItem(kBarterUnit, 1, mine_->id, 3), EncodeBarterItem(kBarterArmy, 1, whole->id, 0),
                         EncodeBarterItem(kBarterBuilding, 1, tower->id, 0)})
        ASSERT_TRUE(AddItem(game(), record(), 1, code));
    // The unit moved within its owner's army since the offer: found by its unique id.
    ASSERT_EQ(mine_->SwapUnits(3, 1), 1);
    Trade();
    // One of the five units has left, and the loop makes sure that it was the offered one and not
    // the unit now standing at index 3.
    EXPECT_EQ(mine_->unit_count, 4);
    for (int32_t i = 0; i < mine_->unit_count; ++i) EXPECT_NE(mine_->units[static_cast<size_t>(i)].unique_id, unit_unique);
    EXPECT_EQ(whole->owner, 2) << "a whole army changes hands";
    EXPECT_EQ(tower->block.owner, 2);
    EXPECT_EQ(library->block.owner, 2) << "with its children";
    EXPECT_EQ(library->block.research_line, -1);
    int32_t found = 0;
    // The id of the new army is not known in advance, so all armies are searched for one of player
    // 2 that holds just this unit.
    for (int32_t id = world_->NextArmyId(-1); id >= 0; id = world_->NextArmyId(id)) {
        Army* a = game().FindArmy(id, kFindWriteScope);
        if (a && a->owner == 2 && a->unit_count == 1 && a->units[0].unique_id == unit_unique) ++found;
    }
    EXPECT_EQ(found, 1) << "the traded unit split off into an army of the receiver";
}

TEST_F(BarterTest, HostileRecordsAreRefusedWithNothingMoved) {
    City* foreign = AddCity(10, 10, 3, 0);
    Offer({EncodeBarterItem(kBarterGold, 100, 0, 0)}, {});
    // Only this copy is accepted; the session keeps the open proposal, and the copy is what each
    // row spoils and sends.
    BarterRecord accepted = record();
    ASSERT_TRUE(accepted.Accept(2));
    struct Row {
        const char* why;
        // Each function changes either the record or the game; none captures anything, so a plain
        // function pointer is enough.
        void (*spoil)(BarterRecord&, Game&, int32_t);
    };
    // The valid 100 gold stays in slot 7 while the bad city or spell goes into slot 8 behind it.
    // The handler must therefore check the whole record before it moves anything, or the gold
    // would already have changed hands.
    const Row rows[] = {
        {"no such player", [](BarterRecord& r, Game&, int32_t) { r.responding = 40; }},
        {"a player who left", [](BarterRecord&, Game& g, int32_t) { g.Players[2].flags &= ~kPlayerActive; }},
        {"an army is gone", [](BarterRecord& r, Game&, int32_t) { r.army2 = 999; }},
        {"a city its giver does not hold",
         [](BarterRecord& r, Game&, int32_t city) { r.slots[8] = {static_cast<int16_t>(city), -1, kBarterCity, 0}; }},
        {"a negative quantity", [](BarterRecord& r, Game&, int32_t) { r.slots[7].value = -100; }},
        {"a spell its giver does not know",
         [](BarterRecord& r, Game&, int32_t) { r.slots[8] = {3, -1, kBarterSpell, 0}; }},
    };
    for (const Row& row : rows) {
        BarterRecord spoilt = accepted;
        row.spoil(spoilt, game(), foreign->id);
        // Delivery itself succeeds for a refused record, so the refusal shows only in the
        // unchanged stock and the inactive state.
        EXPECT_TRUE(Receive(spoilt)) << row.why;
        EXPECT_EQ(Stock(2, kGold), 500 << 8) << row.why;
        EXPECT_EQ(record().state, kBarterInactive) << row.why;
        // One row clears this flag in the game itself, and without the repair the later rows would
        // be refused for that reason instead of their own.
        game().Players[2].flags |= kPlayerActive;
    }
    EXPECT_EQ(foreign->owner, 3);
    // The unspoilt record still goes through after all the refusals, which shows that each row
    // failed through its own change: 500 + 100 = 600.
    EXPECT_TRUE(Receive(accepted));
    EXPECT_EQ(Stock(2, kGold), 600 << 8);
    EXPECT_TRUE(Receive(accepted)) << "accepted twice";
    EXPECT_EQ(Stock(2, kGold), 600 << 8) << "moved once";
}

// A computer player that is asked hears of each move through its turn brain, as the event of
// the move's state; the outcome reaches every computer player, accepted or declined.
TEST_F(BarterTest, ComputerPlayersHearOfTheMovesAndTheOutcome) {
    // The turn brains' operators beside the cities'.
    app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
    // The runner was attached to the interpreter that has just been replaced, so it must be
    // attached to the new one before any script runs.
    runner_.Attach(*app_.interpreter);
    // Player 3 takes no part in the barter; it is a computer player here to show that the outcome
    // reaches bystanders too.
    for (int32_t p : {2, 3}) game().Players[static_cast<size_t>(p)].flags |= kPlayerComputer;
    EXPECT_EQ(Ints("100 dict begin /heard [ ] def 2 0 50 setairesponse"), "");
    // For 11 the brain returns a procedure, and for other numbers 0. That procedure appends five
    // values to `heard`: the player, the event type, the number it was handed, and the accepted
    // and declined flags.
    for (const char* p : {"2", "3"})
        EXPECT_EQ(Ints(std::string(p) + " { 11 eq { { /c exch def /heard [ heard aload pop currentai geteventtype c "
                                        "waseventaccepted? waseventdeclined? ] def } } { 0 } ifelse } setturnaibrain"),
                  "");
    ASSERT_TRUE(session().Start(game(), mine_->id, theirs_->id));
    EXPECT_EQ(Ints("barterpropose 2 playerbarternotinterested"), "");
    EXPECT_TRUE(Deliver());
    // Read in groups of five: player 2 hears the proposal as event 0 with the 50 from
    // setairesponse, then players 2 and 3 each hear event 15 with declined at -1, which is true.
    EXPECT_EQ(Ints("heard aload pop"), "2 0 50 0 0 2 15 -1 0 -1 3 15 -1 0 -1");
    Offer({}, {});
    Trade();
    // The list keeps growing, so the first fifteen numbers repeat the declined barter. The
    // accepted one adds the proposal to player 2 and then event 13, with accepted at -1, for both
    // computer players.
    EXPECT_EQ(Ints("heard aload pop"), "2 0 50 0 0 2 15 -1 0 -1 3 15 -1 0 -1 2 0 50 0 -1 2 13 -1 -1 0 3 13 -1 -1 0");
}

}  // namespace
}  // namespace qorse
