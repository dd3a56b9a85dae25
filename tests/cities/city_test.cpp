// The city: its nine slots produce through the static building, its levels and their costs,
// its saved record with a garrison and modifiers byte for byte, damaged records refused,
// its operators and modifiers, and the messages that carry city changes to every computer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "building_fixture.h"
#include "messages/message_types.h"

namespace qorse {
namespace {

using testing::BuildingTest;
using testing::Case;
using Bytes = std::vector<uint8_t>;

// Offsets in a city's record.
constexpr size_t kSizeAt = 24;
constexpr size_t kBlockAt = 28;
constexpr size_t kOwnerAt = kBlockAt + 32;
constexpr size_t kSlotsAt = kBlockAt + 124;
constexpr size_t kArmyFlagAt = kBlockAt + 764;

void PutI32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

class CityTest : public BuildingTest {
protected:
    CityTest() {
        DefineUnitTypes(2);
        city_ = new City(1, 2);
        city_->owner = 3;
        EXPECT_GE(map().AddSprite(city_, Loc(8, 8)), 0);
        // Scripts: each slot's delta is its type in gold, and FOOD 1 for the keep.
        runner_.Execute("{ 0 getbuildingdata dup 0 eq { 1 } { 0 } ifelse exch 0 exch 0 0 } setbuildingdeltaproc");
        rules().data_ids_valid = true;
    }
    Bytes Record() {
        RecordWriter w;
        city_->Save(w);
        return w.Take();
    }
    int LoadRecord(const Bytes& bytes, int32_t version, City* into) {
        into->SetHome(world_);
        game().Version = version;
        RecordReader r(bytes);
        const int ok = into->Load(r);
        game().Version = 0;
        return ok && r.remaining() == 0 ? 1 : 0;
    }
    void FillCity() {
        city_->SetName("Karsk");
        city_->reserved736[2] = 0x5a5a;
        city_->pad31 = 7;
        city_->loyalty[4] = 40;
        for (int32_t i = 0; i < kBuildingSlots; ++i) city_->buildings[static_cast<size_t>(i)].initiates = i * 10;
        city_->garrison = std::make_unique<Army>(3);
        for (int32_t t : {0, 1}) {
            Unit u;
            u.type = t;
            u.unique_id = 90 + t;
            city_->garrison->AddUnit(u);
        }
        CityMod m;
        m.duration = 3;
        m.spell_def = 11;
        city_->mods.Add(m, city_->id);
        m.spell_def = 12;
        m.amounts[2] = 512;
        city_->mods.Add(m, city_->id);
        city_->gate_hit_points = 150;  // not saved
        // Found once under its container's id, as the game finds it.
        EXPECT_EQ(game().FindArmy(city_->id, kFindWriteScope), city_->garrison.get());
    }
    City* city_;
};

TEST_F(CityTest, TheNineSlotsProduceThroughTheStaticBuildingAtTurnStart) {
    // While a slot is evaluated, TEMP_BUILDING is that slot, owned by the city's owner.
    std::array<int32_t, 5> delta{};
    ASSERT_EQ(city_->GetResourceDelta(&delta), 1);
    // Gold: 0 + 1 + ... + 8; food: 1 from the keep.
    EXPECT_EQ(delta[kGold], 36 << 8);
    EXPECT_EQ(delta[kFood], 1 << 8);
    EXPECT_EQ(Run("-2 0 getbuildingdata -2 8 getbuildingdata"), "int:8 int:3");

    game().CurrentPlayer = 3;
    game().Players[3].stocks[kGold] = 0;
    CityMod m;
    m.duration = 2;
    m.amounts[kGold] = 4 << 8;
    city_->mods.Add(m, city_->id);
    world_->BeginTurnOf(3);
    EXPECT_EQ(game().Players[3].stocks[kGold], 40 << 8) << "slots and the modifier";
    world_->BeginTurnOf(3);
    world_->BeginTurnOf(3);
    EXPECT_EQ(game().Players[3].stocks[kGold], (40 + 40 + 36) << 8) << "a modifier of 2 turns counts twice";
    EXPECT_TRUE(city_->mods.records().empty());
    EXPECT_EQ(game().CurrentCity, nullptr);
}

TEST_F(CityTest, LevelsAndTheirCosts) {
    const std::string id = std::to_string(city_->id);
    Check({
        {id + " 0 getcitybuilding " + id + " 7 getcitybuilding 999 0 getcitybuilding",
         "int:1 int:1 | getcitybuilding : No city with that id"},
    });
    // Keep 3 raises every slot; a tavern only itself.
    Run(id + " 0 3 setcitybuilding " + id + " 3 2 setcitybuilding");
    ASSERT_TRUE(Deliver());
    for (int32_t i = 0; i < kBuildingSlots; ++i) EXPECT_EQ(city_->GetBuildingLevel(i), i == 3 ? 2 : 3) << i;
    EXPECT_EQ(city_->GetWallGrade(), 2);

    // A paid level: refused while the player cannot pay, then paid from the stocks and the
    // keep's initiates.
    BuildingRequirements req;
    req.type = 1;
    req.level = 4;
    req.faith = 2;
    req.gold = 5 << 8;
    req.initiates = 2 << 8;
    ASSERT_TRUE(rules().requirements.Create(4));
    rules().requirements.Set(req);
    city_->buildings[kKeepSlot].initiates = 3;
    game().Players[3].stocks[kGold] = 4 << 8;
    EXPECT_EQ(city_->SetBuildingLevel(1, 4, 3), 0);
    EXPECT_EQ(city_->GetBuildingLevel(1), 3);
    game().Players[3].stocks[kGold] = 6 << 8;
    EXPECT_EQ(city_->SetBuildingLevel(1, 4, 3), 1);
    EXPECT_EQ(city_->GetBuildingLevel(1), 4);
    EXPECT_EQ(game().Players[3].stocks[kGold], 1 << 8);
    EXPECT_EQ(city_->buildings[kKeepSlot].initiates, 1);
    // A payer that is no player is refused; a library needs a wizard's tower.
    EXPECT_EQ(city_->SetBuildingLevel(1, 5, 16), 0);
    EXPECT_EQ(city_->SetBuildingLevel(kBuildingLibrary, 1, -1), 0);
    EXPECT_EQ(city_->SetBuildingLevel(21, 1, -1), 0);
}

TEST_F(CityTest, CityOperators) {
    const std::string id = std::to_string(city_->id);
    Check({
        {id + " 0 1 getcitydata " + id + " 0 8 getcitydata " + id + " 0 7 getcitydata", "int:3 str:\"A capitol\" int:1"},
        {id + " 0 9 getcitydata", "int:0 | getcitydata : getcitydata - invalid data id"},
        {id + " 16 0 getcitydata", "int:0 | getcitydata : getcitydata - invalid player reference"},
        {"999 0 1 getcitydata", "int:0 | getcitydata : getcitydata - no city"},
        {id + " 0 8 \"abcdefghijklmnopqrstuvwxyz0123456789\" setcitydata " + id + " 0 8 getcitydata",
         "str:\"abcdefghijklmnopqrstuvwxyz012\""},
        {id + " 0 7 2 setcitydata", " | setcitydata : setcitydata - invalid data id"},
        {id + " 0 8 5 setcitydata", " | setcitydata : Invalid Operand Type"},
        {id + " 5 0 77 setcitydata " + id + " 5 0 getcitydata", "int:77"},
        {"999 0 1 2 setcitydata", " | setcitydata : no city"},
        {id + " 0 getcityinitiates " + id + " 0 6 setcityinitiates " + id + " 0 getcityinitiates", "int:0 int:6"},
        {id + " 9 getcityinitiates", " | getcityinitiates : Invalid building type"},
        {"999 0 getcityinitiates", " | getcityinitiates : city doesn't exist in getcityinitiates"},
        {id + " 4 setnewinitiates " + id + " getnewinitiates " + id + " 0 getcityinitiates", "int:4 int:10"},
        {id + " donewithnewinitiates " + id + " getnewinitiates", "int:0"},
        {"2 findcityoffaith 7 findcityoffaith", "int:" + id + " int:-1"},
        {id + " totalcitymods", "fixed:0 fixed:0 fixed:0 fixed:0 fixed:0"},
        {"5 getcitymoddata", " | getcitymoddata : no current mod"},
        {"-3 0 1 2 nsetcitydata", " | nsetcitydata : Can't use TURN_CITY for network message"},
        {"5 setnewunitproc getnewunitproc", "null | setnewunitproc : Invalid Operand"},
        {"999 destroycity", " | destroycity : No city with that id"},
        {"999 1 2 setcitybuildingdata", " | setcitybuildingdata : No building or city"},
        {"999 {} enumpossiblebuildings", " | enumpossiblebuildings : not a city or building"},
    });
    // The networked forms post and run through the handlers; an array is not sent at all.
    const size_t before = net_.queue.size();
    Run(id + " 0 1 [1] nsetcitydata");
    EXPECT_EQ(net_.queue.size(), before);
    Run(id + " 0 8 \"Over thirty characters long name\" nsetcitydata " + id + " 0 2 9 nsetcitydata " + id +
        " 2 5 nsetcityinitiates");
    ASSERT_TRUE(Deliver());
    EXPECT_EQ(city_->Name(), "Over thirty characters long n");
    EXPECT_EQ(city_->affection, 9);
    EXPECT_EQ(city_->buildings[2].initiates, 5);
}

TEST_F(CityTest, ModifiersEnumerateAgeAndGoByKey) {
    const std::string id = std::to_string(city_->id);
    Check({
        {id + " 7 1 2 1 2 3 4 5 addcitymod " + id + " 7 1 -1 0 1.5 0 0 0 addcitymod " + id + " 8 1 5 0 0 0 0 0 addcitymod " +
             id + " totalcitymods",
         "fixed:256 fixed:896 fixed:768 fixed:1024 fixed:1280"},
        // Newest first; the procedure may remove records, the current one included.
        {id + " { 7 getcitymoddata 6 getcitymoddata } enumcitymods", "int:8 int:5 int:7 int:-1 int:7 int:2"},
        {id + " { 6 99 setcitymoddata } enumcitymods " + id + " { 6 getcitymoddata } enumcitymods",
         "int:99 int:99 int:99"},
        {id + " { " + id + " 8 removecitymod 6 getcitymoddata } enumcitymods",
         "int:99 int:99 | getcitymoddata : no current mod"},
        {id + " { 7 getcitymoddata } enumcitymods", "int:7 int:7"},
        {id + " \"x\" 1 1 1 1 1 1 1 addcitymod " + id + " { 7 getcitymoddata } enumcitymods",
         "int:" + id + " int:7 int:7 | addcitymod : Invalid Operand Type"},
    });
    city_->mods.Clear();
    CityMod m;
    m.duration = -4;
    city_->mods.Add(m, city_->id);
    city_->mods.Age();
    EXPECT_TRUE(city_->mods.records().empty()) << "a negative duration lasts one turn";
}

TEST_F(CityTest, TheRecordWithGarrisonAndModifiersRoundTripsByteForByte) {
    FillCity();
    const Bytes record = Record();
    ASSERT_GT(record.size(), kArmyFlagAt + 4);
    EXPECT_EQ(record[kSizeAt], 764 & 0xff);
    EXPECT_EQ(record[kSizeAt + 1], 764 >> 8);
    EXPECT_EQ(record[kBlockAt], 'K');
    EXPECT_EQ(record[kBlockAt + 30], 1);
    EXPECT_EQ(record[kBlockAt + 31], 7);
    EXPECT_EQ(record[kOwnerAt], 3);
    EXPECT_EQ(record[kSlotsAt + 68 * 5 + 12], 5) << "slot 5's type";
    EXPECT_EQ(record[kArmyFlagAt], 1);

    // Through the save game twice: the city is found again with its garrison under its own
    // id and its modifiers in their order, and its record is the same to the byte.
    const int32_t id = city_->id;
    for (int pass = 0; pass < 2; ++pass) {
        RecordWriter w;
        game().WriteSaveGame(w);
        ASSERT_EQ(game().ReadSaveGame(w.Take()), 1) << pass;
        City* back = game().FindCity(id, kFindSprite);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->mods.records().size(), 2u);
        EXPECT_EQ(back->mods.records()[0].spell_def, 12) << "the order is kept";
        ASSERT_NE(back->garrison, nullptr);
        EXPECT_EQ(game().FindArmy(id, kFindReadScope), back->garrison.get());
        EXPECT_EQ(back->garrison->units[1].unique_id, 91);
        EXPECT_EQ(back->gate_hit_points, 200);
        city_ = back;
    }
    const Bytes reloaded = Record();
    ASSERT_EQ(reloaded.size(), record.size());
    for (size_t i = 0; i < record.size(); ++i) ASSERT_EQ(reloaded[i], record[i]) << "byte " << i;
}

TEST_F(CityTest, ACityReadBackUnderAnotherIdTakesItsModifiersAndGarrisonAlong) {
    FillCity();
    // A sprite file whose city claims an id beyond the list: the list gives it a free one.
    Bytes file(8, 0);
    PutI32(file, 0, 1);
    PutI32(file, 4, kSpriteCity);
    Bytes record = Record();
    PutI32(record, 16, 0x00ffff00);
    file.insert(file.end(), record.begin(), record.end());
    RecordReader r(file);
    SpriteList& list = map().sprites;
    ASSERT_EQ(list.Load(r, false, nullptr), 1);
    ASSERT_EQ(list.Count(), 1);
    City* back = nullptr;
    for (int32_t id = 0; id < 1000 && !back; ++id) back = game().FindCity(id, kFindSprite);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->mods.records().size(), 2u);
    for (const CityMod& m : back->mods.records()) EXPECT_EQ(m.city_id, back->id);
    ASSERT_NE(back->garrison, nullptr);
    EXPECT_EQ(game().FindArmy(back->id, kFindReadScope), back->garrison.get());
    EXPECT_EQ(back->garrison->id, back->id);
}

TEST_F(CityTest, OlderRecordsAndDamagedOnes) {
    FillCity();
    const Bytes record = Record();
    for (size_t n = 0; n < record.size(); ++n) {
        City c;
        EXPECT_EQ(LoadRecord(Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n)), 111, &c), 0) << n;
    }
    struct Damage {
        const char* what;
        size_t at;
        int32_t value;
    };
    for (const Damage& d : {Damage{"size -1", kSizeAt, -1}, Damage{"size past the end", kSizeAt, 100000},
                            Damage{"owner 16", kOwnerAt, 16}, Damage{"army flag 2", kArmyFlagAt, 2},
                            Damage{"modifier count -1", record.size() - 4 - 2 * kCityModRecordSize, -1},
                            Damage{"modifier count 3", record.size() - 4 - 2 * kCityModRecordSize, 3}}) {
        Bytes bad = record;
        PutI32(bad, d.at, d.value);
        City c;
        EXPECT_EQ(LoadRecord(bad, 111, &c), 0) << d.what;
        EXPECT_EQ(c.owner, -1) << d.what << ": a refused record changes nothing";
    }
    // A name without its NUL is cut to 29 characters.
    Bytes unterminated = record;
    for (size_t i = 0; i < 30; ++i) unterminated[kBlockAt + i] = 'x';
    City named;
    ASSERT_EQ(LoadRecord(unterminated, 111, &named), 1);
    EXPECT_EQ(named.Name(), std::string(29, 'x'));

    // Version 51: a 700-byte block without its size, no modifiers; the slots without a
    // description go to level 0, the fields past the block keep their defaults.
    Bytes v51(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(kSizeAt));
    v51.insert(v51.end(), record.begin() + kBlockAt, record.begin() + kBlockAt + 700);
    for (int i = 0; i < 4; ++i) v51.push_back(0);
    City old;
    ASSERT_EQ(LoadRecord(v51, 51, &old), 1);
    EXPECT_EQ(old.Name(), "Karsk");
    EXPECT_EQ(old.sight_radius, 4);
    EXPECT_EQ(old.GetBuildingLevel(0), 0) << "validated: no description";
    EXPECT_EQ(old.garrison, nullptr);
    EXPECT_TRUE(old.mods.records().empty());
    // A longer block has its excess skipped.
    Bytes longer(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(kArmyFlagAt));
    PutI32(longer, kSizeAt, 768);
    for (int i = 0; i < 4; ++i) longer.push_back(0xee);
    longer.insert(longer.end(), record.begin() + kArmyFlagAt, record.end());
    City wide;
    ASSERT_EQ(LoadRecord(longer, 111, &wide), 1);
    EXPECT_EQ(wide.sight_radius, 4);
    EXPECT_NE(wide.garrison, nullptr);
}

// A unit bought at a barracks: charged once, placed beside the building, the new-unit
// procedure told; a purchase the stocks no longer allow is refused without charge.
TEST_F(CityTest, TrainingAndTheBuyUnitMessage) {
    UnitType* t = armies_->unit_types.Get(1);
    t->required_levels[kBuildingBarracks] = 2;
    t->faith = 2;
    t->max_hit_points = 5;
    armies_->unit_types.Get(0)->required_levels[kBuildingBarracks] = 0;
    ASSERT_TRUE(runner_.Execute("{ pop pop pop 0 0 2 0 1 }"));
    armies_->unit_hooks.cost = in().Pop();
    Building* barracks = AddBuildingAt(3, 3, 3, kBuildingBarracks, 2, city_->id, 2);
    city_->buildings[kKeepSlot].initiates = 5;
    game().Players[3].stocks[kGold] = 9 << 8;
    const std::string b = std::to_string(barracks->id);
    Check({
        {b + " 1 cantrain? " + b + " 0 cantrain? " + b + " 1 4 cantrainmultiple " + b + " 1 5 cantrainmultiple",
         "int:-1 int:0 int:-1 int:0"},
        {b + " 1 unittraincost", "fixed:0 fixed:0 fixed:512 fixed:0 fixed:256"},
        {b + " { } enumpossibletrainees " + b + " { } enumpossibleunits", "int:1 int:1"},
        {b + " 1 0 1 can_train_hire_multiple", "int:-1"},
        {b + " 1 0 6 train_hire_multiple_getresourcesinfo", "int:0 int:-1 int:-1 int:0 int:-1 int:-1"},
        {"2 0 unitcodegettype 3 0 unitcodegettype", "int:1 int:-1"},
    });
    // The new-unit procedure leaves what it is given. Both purchases pass the test where
    // they are sent; the second finds no initiates left when it runs.
    city_->buildings[kKeepSlot].initiates = 1;
    Run("{ } setnewunitproc " + b + " 1 trainunit " + b + " 1 trainunit");
    ASSERT_EQ(net_.queue.size(), 2u);
    ASSERT_TRUE(Deliver());
    const std::string told = testing::TypedStack(in());
    EXPECT_EQ(game().Players[3].stocks[kGold], 7 << 8) << "the second purchase found no initiates left";
    EXPECT_EQ(city_->buildings[kKeepSlot].initiates, 0);
    Army* army = map().ArmyAt(Loc(4, 4));
    ASSERT_NE(army, nullptr) << "beside the building";
    EXPECT_EQ(army->owner, 3);
    EXPECT_EQ(army->unit_count, 1);
    EXPECT_EQ(told, "int:" + b + " int:" + std::to_string(army->id) + " int:0");
}


// What a peer sends is checked before it names or indexes anything: a refused message
// changes nothing.
TEST_F(CityTest, MessagesFromPeersAreChecked) {
    Building* barracks = AddBuildingAt(3, 3, 3, kBuildingBarracks, 2, city_->id, 2);
    struct Sent {
        const char* what;
        GameMessage msg;
        bool accepted;
    };
    const Sent sent[] = {
        {"initiates of slot 9", Encode(SetCityInitiatesMessage{city_->id, 9, 5}), false},
        {"a string handle for the name", Encode(SetCityDataMessage{city_->id, 0, 8, ScriptObject{kString, 1}}), false},
        {"an array handle", Encode(SetCityDataMessage{city_->id, 0, 2, ScriptObject{kArray, 1}}), false},
        {"a unit type past the table", Encode(BuyUnitMessage{barracks->id, 7, 0, -1}), false},
        {"a hire flag of 2", Encode(BuyUnitMessage{barracks->id, 1, 2, -1}), false},
        {"a location off the map", Encode(BuyUnitMessage{barracks->id, 1, 0, 100000}), false},
        {"a missing city", Encode(SetCityInitiatesMessage{999, 1, 5}), true},
        {"a number for the affection", Encode(SetCityDataMessage{city_->id, 0, 2, MakeInt(33)}), true},
    };
    for (const Sent& s : sent) {
        net_.queue.push_back(s.msg);
        EXPECT_EQ(Deliver(), s.accepted) << s.what;
    }
    EXPECT_EQ(city_->affection, 33);
    for (const BuildingBlock& b : city_->buildings) EXPECT_EQ(b.initiates, 0);
    EXPECT_EQ(map().ArmyAt(Loc(4, 4)), nullptr);
    // An owner that is no player cannot buy.
    barracks->block.owner = 99;
    net_.queue.push_back(Encode(BuyUnitMessage{barracks->id, 1, 0, -1}));
    EXPECT_FALSE(Deliver());
    // A name that fills the field without its terminator is cut to 29 characters.
    GameMessage name = Encode(SetCityNameMessage{city_->id, std::string(31, 'n')});
    for (int i = 0; i < 31; ++i) name.SetPayloadU8(4 + i, 'n');
    net_.queue.push_back(name);
    ASSERT_TRUE(Deliver());
    EXPECT_EQ(city_->Name(), std::string(29, 'n'));
}

TEST_F(CityTest, CapitolsRegentsAndTheCityRemoved) {
    const std::string id = std::to_string(city_->id);
    // A capitol on a cell that holds a city already adds nothing.
    Run("8 8 0 0 addcapitol 40 8 4 5 addcapitol");
    City* other = static_cast<City*>(map().SpriteAt(Loc(16, 8), kSpriteCity));
    ASSERT_NE(other, nullptr) << "(40, 8) wraps to (16, 8)";
    EXPECT_EQ(other->owner, -1);
    EXPECT_EQ(other->faith, 5);
    EXPECT_EQ(other->GetBuildingLevel(8), 1);
    EXPECT_EQ(Run("5 findcityoffaith"), "int:" + std::to_string(other->id));

    // A regent's army leaves the map and answers to the city's id; a second one joins it.
    auto army_at = [&](int32_t x, int32_t y, int32_t type) {
        auto* a = new Army(3);
        Unit u;
        u.type = type;
        a->AddUnit(u);
        EXPECT_GE(map().AddSprite(a, Loc(x, y)), 0);
        return a;
    };
    Army* regent = army_at(2, 2, 0);
    const int32_t regent_id = regent->id;
    Check({{id + " " + std::to_string(regent_id) + " installregent", ""},
           {id + " 999 installregent", " | installregent : no army"}});
    EXPECT_EQ(city_->garrison.get(), regent);
    EXPECT_EQ(game().FindArmy(city_->id, kFindReadScope), regent);
    EXPECT_EQ(map().ArmyAt(Loc(2, 2)), nullptr);
    EXPECT_EQ(game().FindArmy(regent_id, kFindReadScope), nullptr);
    Army* second = army_at(2, 3, 1);
    Run(id + " " + std::to_string(second->id) + " installregent");
    game().FreeRemovedSprites();
    EXPECT_EQ(city_->garrison->unit_count, 2);
    EXPECT_EQ(city_->GetSightRadius(), 4);
    // The city's produce leaves the garrison's upkeep out; its turn start counts it.
    ASSERT_TRUE(runner_.Execute("{ pop pop 0 0 1 0 0 }"));
    armies_->unit_hooks.maintenance = in().Pop();
    std::array<int32_t, 5> with{};
    city_->GetResourceDelta(&with);
    EXPECT_EQ(Run(id + " getcityresourcedelta pop pop exch pop exch pop"), "fixed:" + std::to_string(with[kGold] + (2 << 8)));

    // A battle's end hands the city's children over; the arrival reads and clears its new
    // initiates.
    Building* child = AddBuildingAt(5, 8, 3, kBuildingBarracks, 1, city_->id, 2);
    cities_->ChangeOwnerAfterCombat(game(), city_->id, 4);
    EXPECT_EQ(child->block.owner, 4);
    city_->SetNewInitiates(3);
    EXPECT_EQ(cities_->GetNewInitiates(game(), city_->id), 3);
    cities_->ClearNewInitiates(game(), city_->id);
    EXPECT_EQ(city_->GetNewInitiates(), 0);

    // DESTROY_CITY takes the city and its garrison.
    const int32_t city_id = city_->id;
    Run(id + " destroycity");
    ASSERT_TRUE(Deliver());
    EXPECT_EQ(game().FindCity(city_id, kFindSprite), nullptr);
}


// A unit bought where another owner's army stands goes to the nearest free cell; a city
// taken over hands its children to the new owner, but a satellite whose other capitol its
// owner holds goes to that capitol instead.
TEST_F(CityTest, PlacesOfBoughtUnitsAndAnOwnerChange) {
    armies_->unit_types.Get(1)->required_levels[kBuildingBarracks] = 1;
    armies_->unit_types.Get(1)->faith = 2;
    Building* barracks = AddBuildingAt(3, 3, 3, kBuildingBarracks, 1, city_->id, 2);
    auto* foreign = new Army(5);
    Unit u;
    u.type = 0;
    foreign->AddUnit(u);
    ASSERT_GE(map().AddSprite(foreign, Loc(4, 4)), 0);
    game().Players[3].stocks[kGold] = 1 << 8;
    const int32_t near = map().FindEmptyLocation(barracks->location, kArmyMovesOnLand);
    ASSERT_EQ(ApplyBuyUnit(game(), BuyUnitMessage{barracks->id, 1, 0, -1}), 1);
    EXPECT_EQ(foreign->unit_count, 1) << "not joined";
    ASSERT_NE(map().ArmyAt(near), nullptr);
    EXPECT_EQ(map().ArmyAt(near)->owner, 3);

    barracks->block.research_line = 4;
    City* second = new City(0, 2);
    second->owner = 7;
    ASSERT_GE(map().AddSprite(second, Loc(14, 8)), 0);
    Building* hut = AddBuildingAt(11, 8, 7, kBuildingHut, 1, city_->id, 2);
    hut->block.capitol1 = city_->id;
    hut->block.capitol2 = second->id;
    city_->ChangeOwner(6);
    EXPECT_EQ(barracks->block.owner, 6);
    EXPECT_EQ(barracks->block.research_line, -1);
    EXPECT_EQ(hut->block.owner, 7);
    EXPECT_EQ(hut->block.parent, second->id);
}


// The interface's next and previous city keys: the player's cities in sprite-list order,
// wrapping once.
TEST_F(CityTest, NextAndPreviousCityOfAPlayer) {
    std::vector<int32_t> ids{city_->id};
    for (int32_t owner : {3, 5, 3}) {
        City* c = new City();
        c->owner = owner;
        ASSERT_GE(map().AddSprite(c, Loc(static_cast<int32_t>(ids.size()), 1)), 0);
        ids.push_back(c->id);
    }
    struct Step {
        bool next;
        int32_t player, from, found;
    };
    for (const Step& s : {Step{true, 3, ids[0], ids[1]}, Step{true, 3, ids[1], ids[3]}, Step{true, 3, ids[3], ids[0]},
                          Step{false, 3, ids[0], ids[3]}, Step{false, 3, ids[3], ids[1]}, Step{true, 5, ids[2], ids[2]},
                          Step{true, 9, ids[0], -1}, Step{false, 9, ids[0], -1}}) {
        const int32_t found = s.next ? FindNextCityOfPlayer(game(), s.player, s.from)
                                     : FindPreviousCityOfPlayer(game(), s.player, s.from);
        EXPECT_EQ(found, s.found) << (s.next ? "next" : "previous") << " of player " << s.player << " from " << s.from;
    }
}

}  // namespace
}  // namespace qorse
