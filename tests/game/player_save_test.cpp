// The player record of a save game and the players' section: round trips, the version gates
// of older formats, and the records that are refused whole (cut short, counts beyond their
// limits, values that name no player).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/player_save.h"
#include "platform/record_io.h"
#include "support/log_reader.h"

namespace qorse {
namespace {

// The number of spell definitions that loads here are given. Ids 0 to 39 exist, so Fill's grants
// count with a small salt and fall outside the set with 500 or 1000.
constexpr int32_t kSpells = 40;

// Serves as the comparison of two players: equal bytes mean equal saved fields, while an unsaved
// field such as the attitude does not show. The check is an EXPECT because ASSERT cannot be used
// in a function that returns a value.
std::vector<uint8_t> Saved(const Player& p) {
    RecordWriter w;
    EXPECT_EQ(p.Save(w), 1);
    return w.Take();
}

// Gives a spell set as bytes, both to compare two sets and to place one in a hand-written record.
std::vector<uint8_t> SpellBytes(const SpellKnowledge& k) {
    std::vector<uint8_t> b;
    k.Save(&b);
    return b;
}

// Overwrites four bytes in place, lowest first, so -2 becomes FE FF FF FF. The vector keeps its
// size, and at + 3 must lie inside it, as nothing checks that.
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// The offset of the first int32 that holds v.
size_t Find(const std::vector<uint8_t>& b, int32_t v) {
    // Tries every byte offset, not every fourth one. Adding 4 on the left keeps the unsigned sum
    // from wrapping when the vector holds fewer than four bytes; the loop then does not run.
    for (size_t at = 0; at + 4 <= b.size(); ++at) {
        int32_t x;
        std::memcpy(&x, b.data() + at, 4);  // the test runs little-endian, as the format is
        if (x == v) return at;
    }
    // Marks the test as failed but lets it run on with offset 0, so what follows a failed search
    // means nothing.
    ADD_FAILURE() << "no " << v;
    return 0;
}

// Player `index` with a value of its own in every saved field; `salt` tells two apart.
void Fill(Player& p, int32_t index, int32_t salt) {
    // Has to be the slot the player sits in, because a record that names another slot is refused.
    p.index = index;
    p.race = 2 + salt;
    p.faith = 5;
    for (size_t i = 0; i < kPlayerCount; ++i) {
        PlayerRelation& r = p.relations[i];
        r.me = index;
        r.you = static_cast<int32_t>(i);
        r.treaty_bits = 16 + salt;
        // Relation 7 with salt 0 gets 40 + 7 = 47; each relation has its own level, so relations
        // read in the wrong order would show.
        r.diplomatic_level = 40 + static_cast<int32_t>(i) + salt;
        r.contact_count = 3 + salt;
        r.intel.levels[2] = 77 + salt;
        r.intel.reserved[1] = 9 + salt;
        r.intel.countdown = 1;
        r.spells.Resize(kSpells);
        // Grant reads the spell's flags through this pointer; 0 marks a spell that may be granted.
        const int32_t plain = 0;
        // With salt 0 relation i knows spell i. With salt 1000 the id is beyond kSpells, nothing
        // is granted, and the two players' sets differ.
        r.spells.Grant(static_cast<int32_t>(i) + salt, &plain);
    }
    // The one promise makes relation 4's record longer than the others. Offsets worked out by hand
    // therefore stay within relation 0, which has none.
    p.relations[4].promises = {Promise{5, 2, 7, 3, 1 + salt}};
    p.combat_ai.player = index;
    p.turn_ai.player = index;
    p.turn_ai.state = 12 + salt;
    // Read and not taken: the brain keeps the count of the game it plays. A marker as well.
    p.turn_ai.region_count = 0x5EED0000;
    p.turn_ai.response_codes[18] = 4 + salt;
    p.turn_ai.response_codes[21] = 6 + salt;
    p.turn_ai.relationships[9] = 4;
    // The three arrays start from 100, 200 and 300, so a mix-up between them shows, and the
    // current stocks also differ by resource.
    for (size_t r = 0; r < kResourceCount; ++r) {
        p.turn_start_stocks[r] = (100 + salt) << 8;
        p.stocks[r] = (200 + static_cast<int32_t>(r) + salt) << 8;
        p.predicted_stocks[r] = (300 + salt) << 8;
    }
    p.fame_from_actions = (11 + salt) << 8;
    p.spells.Resize(kSpells);
    const int32_t plain = 0;
    p.spells.Grant(33 + salt, &plain);
    std::snprintf(p.name.data(), p.name.size(), "Player%d", salt);
    // A loaded record's prediction is out of date; a saved one's usually is too.
    p.flags = kPlayerActive | kPlayerComputer | kPlayerPredictionStale | (salt ? kPlayerNeutral : 0u);
    // One word near the start and one far into the same record, so a record read in part does not
    // pass for a whole one.
    p.stolen_resources[6].words[1] = 50 + salt;
    p.stolen_resources[6].words[40] = 60 + salt;
    p.leader_type = 1;
    p.leader_unit_type = 70 + salt;
    p.deficit_turns = 2 + salt;
}

// Just the type and the other player vary, which is enough to tell events apart in a list.
HistoricEvent Event(int32_t type, int32_t who) {
    HistoricEvent e;
    e.type = type;
    e.who = who;
    e.what = 1;
    e.first_time = 3;
    e.last_time = 4;
    e.count = 1;
    return e;
}

// Saves a player from one game and loads it into another. Both use slot 3, since a record fits its
// own slot alone, and the target is filled with salt 1000 so that a field the load left alone can
// be told from one it took.
class PlayerSaveTest : public ::testing::Test {
protected:
    PlayerSaveTest() {
        Fill(source(), 3, 0);
        Fill(target(), 3, 1000);
    }
    Player& source() { return from_.Players[3]; }
    Player& target() { return to_.Players[3]; }
    // Reads from the start of the bytes with a reader of its own. The end position is handed back
    // on failure too, which lets the tests see that a refused record leaves the reader at 0.
    int Load(const std::vector<uint8_t>& bytes, int32_t version = kSaveGameVersion, size_t* end = nullptr) {
        RecordReader r(bytes);
        const int ok = target().Load(r, version, kSpells);
        if (end) *end = r.position();
        return ok;
    }

    Game from_;
    Game to_;
};

TEST_F(PlayerSaveTest, ARecordReadsBackWholeAndSavesTheSameBytes) {
    // Fill adds no events, so without this the event list would go through the round trip empty.
    source().AddHistoricEvent(Event(0, 1));
    const std::vector<uint8_t> bytes = Saved(source());
    size_t end = 0;
    ASSERT_EQ(Load(bytes, kSaveGameVersion, &end), 1);
    // The load must use up the record exactly, or the next thing in a save would be read from the
    // wrong place.
    EXPECT_EQ(end, bytes.size());
    // Fill gave both players the same region_count marker, so the bytes agree on that word whether
    // or not the load takes it.
    EXPECT_EQ(Saved(target()), bytes);
    EXPECT_TRUE(target().flags & kPlayerPredictionStale);
    EXPECT_EQ(std::string(target().name.data()), "Player0");
    // 40 + 7 from the source; the target held 1047 before the load.
    EXPECT_EQ(target().relations[7].diplomatic_level, 47);
    // The attitude is not saved: it stays as it was.
    target().relations[2].attitude = 99;
    ASSERT_EQ(Load(bytes), 1);
    EXPECT_EQ(target().relations[2].attitude, 99);
}

TEST_F(PlayerSaveTest, ListsComeBackInTheirOrderAndSaveTheSameBytesAgain) {
    // A at the head: A, B, C.
    for (int32_t type : {2, 1, 0}) source().AddHistoricEvent(Event(type, type + 4));
    // Two promises whose fields all differ, so that a swap of the promises or of their fields
    // changes the result.
    source().relations[4].promises = {Promise{0, 1, 2, 3, 4}, Promise{5, 6, 7, 8, 9}};
    // The expected order is read from the source's list, so the comparison does not depend on
    // which end AddHistoricEvent inserts at.
    std::vector<int32_t> order;
    for (const HistoricEvent& e : source().historic_events) order.push_back(e.type);
    const std::vector<uint8_t> bytes = Saved(source());
    ASSERT_EQ(Load(bytes), 1);
    ASSERT_EQ(target().historic_events.size(), 3u);
    for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(target().historic_events[k].type, order[k]) << k;
    // Each event was made with who = type + 4, so this ties the rest of the event to its type: a
    // first type of 0 must come with who 4.
    EXPECT_EQ(target().historic_events[0].who, order[0] + 4);
    EXPECT_EQ(target().relations[4].promises[0].kind, 0);
    EXPECT_EQ(target().relations[4].promises[1].kind, 5);
    EXPECT_EQ(Saved(target()), bytes);
}

TEST_F(PlayerSaveTest, ARecordCutShortAnywhereIsRefusedAndChangesNothing) {
    source().AddHistoricEvent(Event(0, 1));
    source().AddHistoricEvent(Event(1, 2));
    const std::vector<uint8_t> bytes = Saved(source());
    const std::vector<uint8_t> before = Saved(target());
    // Covers each length from 0 to one byte short of the whole, so the cut falls inside every
    // field and on every border between fields. ASSERT stops at the first bad length instead of
    // repeating the failure for the rest.
    for (size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        size_t end = 99;
        ASSERT_EQ(Load(cut, kSaveGameVersion, &end), 0) << n;
        ASSERT_EQ(end, 0u) << n;
        // The same target serves every length without being refilled, which works because a
        // refused load must leave it as it was.
        ASSERT_EQ(Saved(target()), before) << n;
    }
}

TEST_F(PlayerSaveTest, CountsBeyondTheirLimitsAndValuesNamingNoPlayerAreRefused) {
    const std::vector<uint8_t> good = Saved(source());  // no events; one promise in relation 4
    // The marker is the third word of the turn brain, after its player and its state, so 8 bytes
    // back is the brain's first word. The tactical brain's player lies 4 bytes before that, and
    // the count of response codes 12 bytes after it.
    const size_t turn_ai = Find(good, 0x5EED0000) - 8;
    // Four header words come first: index at 0, race at 4, faith at 8, event count at 12. With no
    // events relation 0 starts at 16, and its me, you and treaty bits take 12 bytes, which puts
    // the promise count at 28.
    const size_t promise_count = 16 + 12;  // relation 0
    // Relation 0 has no promises, so its intelligence record follows the count directly and the
    // spell count comes right after that.
    const size_t spell_count = promise_count + 4 + kIntelRecordSize;
    struct Patch {
        const char* what;
        size_t at;
        int32_t value;
    };
    // Counts are tried in two ways: values such as 0x7fffffff or -1 that no record may hold, and
    // moderate ones such as 5000 that ask for more than the bytes left. Player numbers end at 15,
    // so 16, 17 and -2 name nobody.
    const Patch patches[] = {
        {"another slot's record", 0, 4},
        {"event count beyond the limit", 12, 0x7fffffff},
        {"negative event count", 12, -1},
        {"more events than bytes", 12, 5000},
        {"treaty of no player", 16, 16},
        {"treaty with no player", 20, -2},
        {"promise count beyond the limit", promise_count, 1 << 20},
        {"more promises than bytes", promise_count, 3000},
        {"spell count beyond the bytes", spell_count, 0x7fffffff},
        {"tactical brain of no player", turn_ai - 4, 16},
        {"turn brain of no player", turn_ai, 17},
        {"too many response codes", turn_ai + 12, kResponseCodes + 1},
        {"negative response code count", turn_ai + 12, -1},
    };
    const std::vector<uint8_t> before = Saved(target());
    for (const Patch& p : patches) {
        // Each case damages a new copy of the good record, so a refusal comes from that one value.
        std::vector<uint8_t> b = good;
        PutI32(b, p.at, p.value);
        size_t end = 99;
        EXPECT_EQ(Load(b, kSaveGameVersion, &end), 0) << p.what;
        EXPECT_EQ(end, 0u) << p.what;
        EXPECT_EQ(Saved(target()), before) << p.what;
    }
    // The last byte of a name is always its terminator.
    std::vector<uint8_t> b = good;
    // The constant is the four letters as a little-endian int32: 0x50 'P' is its lowest byte and
    // comes first.
    const size_t name = Find(b, 0x79616c50);  // "Play"
    // All 31 bytes of the name field are overwritten, so the record holds no terminator there. The
    // load still accepts it and gives back 30 characters, the last byte having become the
    // terminator.
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(name), b.begin() + static_cast<std::ptrdiff_t>(name) + 31, 'x');
    ASSERT_EQ(Load(b), 1);
    EXPECT_EQ(std::string(target().name.data()), std::string(30, 'x'));
}

// A record as a writer of the given format wrote it, from the gates of the reader's tables;
// the word an old relation record carries and drops is 0x0ddba11.
std::vector<uint8_t> LegacyRecord(const Player& p, int32_t v) {
    // The record carries no tags or lengths for its fields, so their order and the version tests
    // here must agree with the reader's exactly; a word too many or too few shifts all that
    // follows.
    RecordWriter w;
    // Takes a span so that saved arrays and short lists of loose fields go through the same loop.
    // A temporary std::array lasts until the call returns.
    auto words = [&w](std::span<const int32_t> s) {
        for (int32_t x : s) w.WriteI32(x);
    };
    auto spells = [&w](const SpellKnowledge& k) { w.WriteBytes(SpellBytes(k)); };
    w.WriteI32(p.index);
    w.WriteI32(p.race);
    w.WriteI32(p.faith);
    // The event count: these records hold no events.
    w.WriteI32(0);
    for (const PlayerRelation& r : p.relations) {
        words(std::array{r.me, r.you, r.treaty_bits});
        if (v < 107) w.WriteI32(0x0ddba11);
        // The promise count, 0 for relation 4 as well, so the promise Fill gave it is not written.
        w.WriteI32(0);
        if (v >= 78) {
            words(r.intel.levels);
            words(r.intel.display);
            words(r.intel.reserved);
            words(std::array{r.intel.countdown, r.intel.display_flag});
            spells(r.spells);
        }
        if (v >= 91) w.WriteI32(r.diplomatic_level);
        if (v >= 107) w.WriteI32(r.contact_count);
    }
    w.WriteI32(p.combat_ai.player);
    words(std::array{p.turn_ai.player, p.turn_ai.state, p.turn_ai.region_count});
    // From format 77 the codes are preceded by their count. Formats 56 to 76 hold 19 codes without
    // one, so index 18 is the last they carry and index 21 is first found in format 77.
    if (v >= 77) w.WriteI32(kResponseCodes);
    if (v > 55) words(std::span(p.turn_ai.response_codes).first(v >= 77 ? kResponseCodes : 19));
    if (v > 90) words(p.turn_ai.relationships);
    if (v >= 57) {
        // The stocks are interleaved: the turn start, current and predicted values of resource 0,
        // then the same three of resource 1, and so on.
        for (size_t r = 0; r < kResourceCount; ++r)
            words(std::array{p.turn_start_stocks[r], p.stocks[r], p.predicted_stocks[r]});
        if (v >= 68) w.WriteI32(p.fame_from_actions);
        spells(p.spells);
    }
    if (v >= 76) w.WriteFixedString(p.name.data(), 31);
    if (v >= 86) w.WriteU32(p.flags);
    if (v >= 104)
        for (const StolenResourceRecord& s : p.stolen_resources) words(s.words);
    if (v >= 110) words(std::array{p.leader_type, p.leader_unit_type});
    if (v >= 111) w.WriteI32(p.deficit_turns);
    return w.Take();
}

TEST_F(PlayerSaveTest, OlderFormatsFillWhatTheyHoldAndKeepTheRest) {
    // Pairs a field with the first format that holds it. The comparison is given the loaded player
    // and whichever player the field should have come from.
    struct Gate {
        const char* what;
        int32_t from;  // the first format that holds it
        std::function<bool(const Player& a, const Player& b)> same;
    };
    // The flags are compared with the stale bit set on both sides, because a load leaves that bit
    // set whatever the file says. Response codes 18 and 21 stand on either side of the 19 codes
    // that formats before 77 hold.
    const Gate gates[] = {
        {"stocks", 57, [](auto& a, auto& b) { return a.stocks == b.stocks && a.predicted_stocks == b.predicted_stocks && a.turn_start_stocks == b.turn_start_stocks; }},
        {"spells", 57, [](auto& a, auto& b) { return SpellBytes(a.spells) == SpellBytes(b.spells); }},
        {"fame", 68, [](auto& a, auto& b) { return a.fame_from_actions == b.fame_from_actions; }},
        {"name", 76, [](auto& a, auto& b) { return a.name == b.name; }},
        {"flags", 86, [](auto& a, auto& b) { return (a.flags | kPlayerPredictionStale) == (b.flags | kPlayerPredictionStale); }},
        {"stolen", 104, [](auto& a, auto& b) { return a.stolen_resources == b.stolen_resources; }},
        {"leader", 110, [](auto& a, auto& b) { return a.leader_type == b.leader_type && a.leader_unit_type == b.leader_unit_type; }},
        {"deficit", 111, [](auto& a, auto& b) { return a.deficit_turns == b.deficit_turns; }},
        {"intelligence", 78, [](auto& a, auto& b) { return a.relations[5].intel == b.relations[5].intel && SpellBytes(a.relations[5].spells) == SpellBytes(b.relations[5].spells); }},
        {"diplomatic level", 91, [](auto& a, auto& b) { return a.relations[5].diplomatic_level == b.relations[5].diplomatic_level; }},
        {"response codes", 56, [](auto& a, auto& b) { return a.turn_ai.response_codes[18] == b.turn_ai.response_codes[18]; }},
        {"late response codes", 77, [](auto& a, auto& b) { return a.turn_ai.response_codes[21] == b.turn_ai.response_codes[21]; }},
        {"relationships", 91, [](auto& a, auto& b) { return a.turn_ai.relationships == b.turn_ai.relationships; }},
    };
    // The formats on both sides of each gate, such as 67 and 68 for the fame, so a gate that is
    // off by one fails.
    for (int32_t v : {55, 56, 57, 67, 68, 75, 76, 77, 78, 85, 86, 90, 91, 103, 104, 106, 107, 109, 110, 111}) {
        // The load for the previous format has overwritten the target, so it is filled again
        // before each one.
        Fill(target(), 3, 1000);
        const std::vector<uint8_t> bytes = LegacyRecord(source(), v);
        size_t end = 0;
        ASSERT_EQ(Load(bytes, v, &end), 1) << v;
        EXPECT_EQ(end, bytes.size()) << v;
        // A copy of the target as it was before the load, to compare with the fields that the
        // format lacks.
        Player kept;
        Fill(kept, 3, 1000);
        // In format 67 the fame must still be the target's 1011 << 8 = 258816; in format 68 it
        // must be the source's 11 << 8 = 2816.
        for (const Gate& g : gates)
            EXPECT_TRUE(g.same(target(), v >= g.from ? source() : kept)) << g.what << " in format " << v;
        // The fields every format holds, and the contact counter that older ones set to 10.
        EXPECT_EQ(target().race, source().race) << v;
        EXPECT_EQ(target().turn_ai.state, source().turn_ai.state) << v;
        // The 10 is neither the source's 3 nor the 1003 the target had, so a counter that was
        // merely kept would fail.
        EXPECT_EQ(target().relations[5].contact_count, v >= 107 ? source().relations[5].contact_count : 10) << v;
        EXPECT_TRUE(target().flags & kPlayerPredictionStale) << v;
    }
}

// ---------------------------------------------------------------- the players' section

class LeaderTypes final : public ArmiesPart {
public:
    Army* FixedArmy(int) override { return nullptr; }
    void ResetFixedArmies() override {}
    void ClearUnitRegistry() override {}
    // Puts both arguments into the answer, so a test can read from the type which faith and class
    // were asked for: 121 is faith 2, class 1. Faiths 0 to 7 with classes 0 to 2 give at most 172,
    // below the 200 types that exist.
    int32_t FindLeaderType(int32_t faith, int32_t champion_type) override { return 100 + 10 * faith + champion_type; }
    int32_t UnitTypeCount() override { return 200; }
    bool GetUnitType(int32_t type, UnitTypeFacts* facts) override {
        if (type < 0 || type >= 200) return false;
        facts->faith = type / 10 % 8;
        facts->special = type % 10;
        return true;
    }
};

// One game is saved and the other loaded. The players are filled after NewGame, so the test's
// values are the ones in place, and the salts 0, 1, 500 and 501 make all four differ.
class PlayersSectionTest : public ::testing::Test {
protected:
    PlayersSectionTest() {
        for (Game* g : {&from_, &to_}) {
            GameParts parts;
            parts.armies = std::make_unique<LeaderTypes>();
            g->Attach(std::move(parts));
            g->SpellDefinitionCount = kSpells;
            g->NewGame(2);
        }
        Fill(from_.Players[0], 0, 0);
        Fill(from_.Players[1], 1, 1);
        Fill(to_.Players[0], 0, 500);
        Fill(to_.Players[1], 1, 501);
        // LoadPlayersSection has no version argument; the format is set on the game that receives
        // the players.
        to_.Version = kSaveGameVersion;
    }
    std::vector<uint8_t> Section() {
        RecordWriter w;
        EXPECT_EQ(SavePlayersSection(from_, w), 1);
        return w.Take();
    }
    // Covers all players of the receiving game, the unlisted ones too. The flags are also written
    // on their own, so a changed bit shows even if Save were to alter it.
    std::vector<uint8_t> Snapshot() {
        RecordWriter w;
        for (const Player& p : to_.Players) {
            w.WriteU32(p.flags);
            p.Save(w);
        }
        return w.Take();
    }

    Game from_;
    Game to_;
    testing::DebugCapture debug_;
};

TEST_F(PlayersSectionTest, ListedPlayersComeBackAndTheOthersBecomeInactive) {
    // Sworn fealty without the active bit: the player is listed in the section but must not come
    // back active.
    from_.Players[9].flags = kPlayerSwornFealty;
    from_.Players[9].leader_unit_type = 5;
    // No leader type of its own, so the trailer's entry has to be looked up: faith 2 and class 1
    // give 100 + 20 + 1 = 121.
    from_.Players[6].leader_unit_type = -1;
    from_.Players[6].faith = 2;
    from_.FaithStartingLeaderType[6] = 1;
    from_.Players[7].leader_unit_type = 88;
    const std::vector<uint8_t> bytes = Section();
    // Players 0, 1, 9 and 15 (the wandering monsters), -1, then eight leader unit types, the
    // one missing found by the faith and the leader class of the player's index.
    RecordReader trailer(bytes);
    // The trailer is the last eight int32 values, 32 bytes.
    trailer.Skip(bytes.size() - 32);
    std::vector<int32_t> types(8);
    for (int32_t& t : types) trailer.ReadI32(&t);
    EXPECT_EQ(types[6], 121);
    EXPECT_EQ(types[7], 88);

    // Active in the receiving game but not in the section, so the load has to take the bit away.
    to_.Players[4].flags |= kPlayerActive;
    RecordReader r(bytes);
    ASSERT_EQ(LoadPlayersSection(to_, r), 1);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(Saved(to_.Players[1]), Saved(from_.Players[1]));
    EXPECT_FALSE(to_.Players[4].flags & kPlayerActive);
    EXPECT_EQ(to_.Players[9].flags & (kPlayerActive | kPlayerSwornFealty), kPlayerSwornFealty);
    // Inactive players 0..7 take the trailer's leader unit types.
    EXPECT_EQ(to_.Players[7].leader_unit_type, 88);
    EXPECT_EQ(to_.Players[6].leader_unit_type, 121);
    // Player 0 is active and keeps the 70 from its own record.
    EXPECT_EQ(to_.Players[0].leader_unit_type, 70);
}

TEST_F(PlayersSectionTest, BadIndicesAndDamagedRecordsAreRefusedWithTheirLines) {
    const std::vector<uint8_t> good = Section();
    // The section begins with the first player's index, 4 bytes, and that player's record; the
    // second index comes right after.
    const size_t second_index = 4 + Saved(from_.Players[0]).size();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    auto patched = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        PutI32(b, at, v);
        return b;
    };
    // Takes away the last of the eight leader types.
    const std::vector<uint8_t> no_trailer(good.begin(), good.end() - 4);
    std::vector<uint8_t> no_end = good;
    // 32 bytes of leader types and the 4 bytes of the -1 that ends the list.
    no_end.resize(good.size() - 36);
    // The line tells where the damage is: "players" for the list itself or its trailer, "player"
    // for a record that was refused. Offset 4 is the first word of player 0's record, its own
    // index. Just -1 ends the list, so -2 is an error.
    const Case cases[] = {
        {"index 16", patched(0, 16), "error loading players"},
        {"index -2", patched(second_index, -2), "error loading players"},
        {"index 99", patched(second_index, 99), "error loading players"},
        {"a record of another slot", patched(4, 7), "error loading player"},
        {"a record cut short", std::vector<uint8_t>(good.begin(), good.begin() + 1000), "error loading player"},
        {"no end of the list", no_end, "error loading players"},
        {"the leader types cut short", no_trailer, "error loading players"},
        {"nothing", {}, "error loading players"},
    };
    to_.Players[1].flags |= kPlayerNeutral;
    const std::vector<uint8_t> before = Snapshot();
    for (const Case& c : cases) {
        // Takes the lines logged so far, so that the call after the load returns this case's lines
        // alone.
        debug_.NewLines();
        RecordReader r(c.bytes);
        EXPECT_EQ(LoadPlayersSection(to_, r), 0) << c.what;
        EXPECT_EQ(r.position(), 0u) << c.what;
        // Also holds where player 0's record was good and the fault came after it: no player is
        // changed unless the whole section loads.
        EXPECT_EQ(Snapshot(), before) << c.what;
        EXPECT_EQ(testing::JoinLines(debug_.NewLines()), c.line) << c.what;
    }
}

TEST_F(PlayersSectionTest, OldFormatsCompleteTheLeadersOfInactivePlayers) {
    // Files before format 95 give inactive players 0..7 the faiths that no active player has,
    // in the order 0 6 3 5 1 7 2 4 from the first active player's faith, and the leader of
    // that faith for the leader class of the player's index.
    from_.Players[0].faith = 3;
    Fill(from_.Players[2], 2, 2);
    from_.Players[2].faith = 6;
    struct Case {
        int32_t version;
        std::vector<int32_t> leaders;  // of players 0..7; active ones are not looked at (0)
    };
    // With classes i % 3, format 85 starts at faith 0: player 1 gets faith 6 and class 1, so 161.
    // Format 94 starts at player 0's faith 3 and passes over 3 and 6: player 1 gets faith 5, so
    // 151, player 3 gets faith 1, so 110, and player 7 wraps round to faith 0, so 101.
    const Case cases[] = {
        // No flags in the records: nobody is active afterwards, so every player takes a faith
        // from faith 0's place.
        {85, {100, 161, 132, 150, 111, 172, 120, 141}},
        // Players 0 (faith 3) and 2 (faith 6) are active; the trailer's types are replaced.
        {94, {0, 151, 0, 110, 171, 122, 140, 101}},
    };
    for (const Case& c : cases) {
        RecordWriter w;
        for (int32_t i : {0, 2}) {
            w.WriteI32(i);
            w.WriteBytes(LegacyRecord(from_.Players[static_cast<size_t>(i)], c.version));
        }
        // Ends the list. Format 94 has the leader types after it and format 85 does not; the 900s
        // written for 94 are values that no lookup returns, so one left in place would show.
        w.WriteI32(-1);
        if (c.version >= 94)
            for (int32_t i = 0; i < 8; ++i) w.WriteI32(900 + i);
        to_.Version = c.version;
        for (int i = 0; i < 8; ++i) to_.FaithStartingLeaderType[static_cast<size_t>(i)] = i % 3;
        RecordReader r(w.bytes());
        ASSERT_EQ(LoadPlayersSection(to_, r), 1) << c.version;
        EXPECT_EQ(r.remaining(), 0u) << c.version;
        std::vector<int32_t> leaders;
        for (const Player& p : std::span(to_.Players).first(8))
            leaders.push_back(p.flags & kPlayerActive ? 0 : p.leader_unit_type);
        // Active players are entered as 0, which keeps the leaders from their own records out of
        // the comparison.
        EXPECT_EQ(leaders, c.leaders) << c.version;
    }
}

}  // namespace
}  // namespace qorse
