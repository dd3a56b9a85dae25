// The save-game file: what a save holds comes back whole and saves the same bytes again,
// sections come in any order, older formats load with their defaults, damaged files are
// refused with their lines and leave the running game as it was, a save that cannot be
// written leaves the old file, and a game saved on the way runs on as the one that did not
// stop.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/file_progress.h"
#include "game/player_save.h"
#include "platform/clock.h"
#include "platform/replace_file.h"
#include "support/log_reader.h"
#include "support/operator_tables.h"
#include "support/battle_setup.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world_fixture.h"

namespace qorse {
namespace {

using testing::ProgramWorld;

constexpr const char* kTags[] = {"LS_VER_", "LS_MULT", "LS_MAP_", "LS_SPR_", "LS_USER",
                                 "LS_GAME", "LS_PLR_", "LS_REGN", "LS_ALRM"};
constexpr int kTagCount = 9;

using Bytes = std::vector<uint8_t>;

Bytes Save(Game& g) {
    RecordWriter w;
    g.WriteSaveGame(w);
    return w.Take();
}

int Load(Game& g, const Bytes& b) { return g.ReadSaveGame(b); }

// One section of a save: its tag and where its bytes (tag included) lie.
struct Section {
    std::string tag;
    size_t start = 0, end = 0;
};

// The sections of a file this program wrote, found by their tags in writing order.
std::vector<Section> Sections(const Bytes& b) {
    std::vector<Section> out;
    size_t from = 0;
    for (const char* tag : kTags) {
        for (size_t at = from; at + 8 <= b.size(); ++at) {
            if (std::memcmp(&b[at], tag, 8) != 0) continue;
            if (!out.empty()) out.back().end = at;
            out.push_back({tag, at, b.size()});
            from = at + 8;
            break;
        }
    }
    return out;
}

Bytes SectionBytes(const Bytes& b, const std::string& tag) {
    for (const Section& s : Sections(b))
        if (s.tag == tag) return Bytes(b.begin() + static_cast<std::ptrdiff_t>(s.start), b.begin() + static_cast<std::ptrdiff_t>(s.end));
    return {};
}

// Where two saves first differ, by section and offset inside it: "" when they are equal.
std::string Difference(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    const std::vector<Section> sa = Sections(a), sb = Sections(b);
    for (size_t i = 0; i < sa.size() && i < sb.size(); ++i) {
        const Bytes x(a.begin() + static_cast<std::ptrdiff_t>(sa[i].start), a.begin() + static_cast<std::ptrdiff_t>(sa[i].end));
        const Bytes y(b.begin() + static_cast<std::ptrdiff_t>(sb[i].start), b.begin() + static_cast<std::ptrdiff_t>(sb[i].end));
        if (sa[i].tag != sb[i].tag) return "section " + sa[i].tag + " against " + sb[i].tag;
        if (x == y) continue;
        size_t k = 0;
        while (k < x.size() && k < y.size() && x[k] == y[k]) ++k;
        return "section " + sa[i].tag + " at offset " + std::to_string(k) + " (sizes " + std::to_string(x.size()) +
               ", " + std::to_string(y.size()) + ")";
    }
    return "sections " + std::to_string(sa.size()) + " against " + std::to_string(sb.size());
}

void PutI32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

void SetName(Player& p, const char* name) {
    p.name.fill(0);
    std::strncpy(p.name.data(), name, p.name.size() - 1);
}

// A game with something of its own in every section; `salt` makes two of them differ
// everywhere, the map's size included.
void Populate(App& app, World& world, FixedArmies& armies, int32_t salt) {
    Game& g = app.game;
    g.NewGame(2);
    Map& m = world.map();
    const int32_t w = 12 + 4 * salt, h = 10 + salt;
    ASSERT_EQ(m.Create(w, h, true), 1);
    for (int32_t i = 0; i < w * h; ++i)
        m.Cells()[static_cast<size_t>(i)] = MapCell{static_cast<int16_t>((i + salt) % 5), static_cast<int16_t>(salt),
                                                    0.25f * static_cast<float>(i % 7)};
    m.InitMovementFlags(true);
    for (int32_t i = 0; i < w * h; i += 3) m.SetExplored(i, salt % 2, true);
    for (int32_t k = 0; k < 3 + salt; ++k) {
        auto* a = new Army(k % 2);
        ASSERT_GE(m.AddSprite(a, k * 7 + salt), 0);
    }
    g.ScenarioProperties = 2 + salt % 2;

    for (int32_t p = 0; p < 2; ++p) {
        Player& pl = g.Players[static_cast<size_t>(p)];
        SetName(pl, p == 0 ? (salt == 1 ? "Ana" : "Ivo") : (salt == 1 ? "Bo" : "Lu"));
        pl.faith = (p + salt) % 8;
        pl.race = salt;
        pl.stocks[kGold] = (100 * salt + p) << 8;
        pl.leader_unit_type = 3 + p + salt;
    }
    g.Turn = 3 * salt;
    g.TickCounter = 40 * salt;
    g.CurrentPlayer = salt % 2;
    g.CurrentScenario = 4 + salt;
    g.DifficultyLevel = 1 + salt;
    for (int i = 0; i < 8; ++i) g.FaithStartingLeaderType[static_cast<size_t>(i)] = (i + salt) % 3;
    g.PlayingQuest = salt % 2;
    g.Quests.entries[0] = {7 + salt, 1};
    g.Quests.entries[1] = {9, static_cast<int8_t>(salt)};
    g.Quests.count = 2;
    g.ReservedInts[0] = 1000 + salt;
    g.ReservedInts[49] = -salt;
    g.NewGameSeed = 77 + salt;
    *armies.unit_registry.history() = {{50 + salt, 2, -1}};
    const char scenario[] = "scenario";
    std::memcpy(&g.NetOptions.block[50], scenario, sizeof scenario);
    g.NetOptions.block[0] = static_cast<uint8_t>(salt % 2);

    for (int i = 0; i < kSelections; ++i) {
        Selection& s = app.Selections[static_cast<size_t>(i)];
        s.brush_value = i + salt;
        s.brush_kind = i % 2;
        s.brush_elevation = 0.5f * static_cast<float>(salt);
        s.display_mode[3] = salt;
        s.Reset();
    }
    app.Selections[1].slots[0] = {7, 200 + salt, 3};
    app.Selections[1].view_mode = 5;
}

// A second game as the program builds it, for files to come from or go to.
struct OtherGame {
    OtherGame() : world(testing::AttachProgramWorld(app.game)) {}
    App app;
    ProgramWorld world;
};

class SaveGameTest : public testing::WorldTest {
protected:
    SaveGameTest() { Populate(app_, *world_, *armies_, 1); }
    ~SaveGameTest() override { platform::SetFileWriterForTests(nullptr); }

    testing::DebugCapture debug_;
};

TEST_F(SaveGameTest, SaveLoadSaveGivesTheSameBytes) {
    const Bytes saved = Save(game());
    ASSERT_EQ(Sections(saved).size(), static_cast<size_t>(kTagCount));

    OtherGame other;
    Populate(other.app, *other.world.world, *other.world.armies, 2);
    ASSERT_EQ(Load(other.app.game, saved), 1);
    EXPECT_EQ(Difference(Save(other.app.game), saved), "");
    Game& g = other.app.game;
    EXPECT_EQ(g.Version, kSaveGameVersion);
    EXPECT_EQ(g.Turn, 3);
    EXPECT_EQ(g.CurrentScenario, 5);
    EXPECT_STREQ(g.Players[1].name.data(), "Bo");
    EXPECT_EQ(other.world.world->map().Width(), 16);
    EXPECT_EQ(other.world.world->map().sprites.Count(), 4);
    EXPECT_EQ(other.app.Selections[1].view_mode, 5);
    EXPECT_EQ(other.app.Selections[1].slots[0], (SelectionSlot{7, 201, 3}));
    // Saving sets the scenario mode: a saved game is continued.
    EXPECT_EQ(g.NetOptions.Get(kScenarioModeOption).value, 1);

    // And into the game that wrote it.
    ASSERT_EQ(Load(game(), saved), 1);
    EXPECT_EQ(Difference(Save(game()), saved), "");
}

// What a load derives is written as the load will derive it, so that save, load, save gives
// the same bytes whatever the saving game had worked out: the movement flags the load
// recomputes, the continents and oceans it numbers again over them, the player flags it
// sets and clears; and the lists come back in their saved order.
TEST(SaveGameDerivedTest, SaveLoadSaveGivesTheSameBytesInEveryState) {
    struct Case {
        const char* name;
        std::function<void(Game&, Map&, FixedArmies&)> state;
    };
    const Case cases[] = {
        {"a new map: no movement flags, no continents", [](Game&, Map&, FixedArmies&) {}},
        {"continents numbered before the flags were set",
         [](Game&, Map& m, FixedArmies&) {
             ASSERT_GT(m.geography()->ContinentSize(m, 0), 0);
             m.InitMovementFlags(true);
         }},
        {"the flags set and the edges closed, numbered in between",
         [](Game&, Map& m, FixedArmies&) {
             m.InitMovementFlags(true);
             ASSERT_GT(m.geography()->ContinentSize(m, 0), 0);
             m.ClearEdgeMovement();
         }},
        {"players on the sides of a battle, a prediction made",
         [](Game& g, Map&, FixedArmies&) {
             g.Players[0].flags |= kPlayerAttackingSide;
             g.Players[1].flags |= kPlayerDefendingSide;
             g.Players[1].flags &= ~kPlayerPredictionStale;
         }},
        {"lists of several entries: the unit history, a player's events",
         [](Game& g, Map&, FixedArmies& armies) {
             *armies.unit_registry.history() = {{30, 1, -1}, {20, 2, 5}, {10, 0, -1}};
             for (int32_t k = 1; k <= 3; ++k) {
                 HistoricEvent e;
                 e.type = k;
                 e.what = 10 * k;
                 ASSERT_EQ(g.Players[0].AddHistoricEvent(e), 1);
             }
         }},
    };
    testing::BattleTerrain terrain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherGame saving;
        Game& g = saving.app.game;
        Map& m = saving.world.world->map();
        g.NewGame(2);
        ASSERT_EQ(m.Create(40, 30, true), 1);
        m.hooks.terrain = &terrain;
        // Land with a sea and a lake in it, so that coasts, continents and oceans differ.
        for (int32_t i = 0; i < m.LocationCount(); ++i) {
            const int32_t x = i % 40, y = i / 40;
            if (x >= 25 || (x >= 5 && x < 9 && y >= 5 && y < 9)) m.Cells()[static_cast<size_t>(i)].tile = testing::BattleTerrain::kWaterTile;
        }
        ASSERT_EQ(g.OnSetPlayerData(0, kStock, kGold, 77), 1);
        c.state(g, m, *saving.world.armies);

        const Bytes first = Save(g);
        OtherGame other;
        other.world.world->map().hooks.terrain = &terrain;
        ASSERT_EQ(Load(other.app.game, first), 1);
        EXPECT_EQ(Difference(Save(other.app.game), first), "") << "loaded into another game";
        ASSERT_EQ(Load(g, first), 1);
        EXPECT_EQ(Difference(Save(g), first), "") << "loaded into the game that saved it";
        // The loaded game holds what the file says: its own numbering gives the ids written.
        Map& loaded = other.world.world->map();
        const int32_t land = 0, sea = 30;
        EXPECT_NE(loaded.geography()->ContinentSize(loaded, land), loaded.geography()->ContinentSize(loaded, sea));
        EXPECT_EQ(Difference(Save(other.app.game), first), "") << "numbered again after the load";
    }
}

TEST_F(SaveGameTest, SectionsInAnotherOrderLoadAsInWritingOrder) {
    const Bytes saved = Save(game());
    const std::vector<Section> s = Sections(saved);
    // The version first (every other section is read by it), the map before its sprites.
    Bytes shuffled;
    for (int i : {0, 5, 6, 8, 1, 2, 4, 3, 7})
        shuffled.insert(shuffled.end(), saved.begin() + static_cast<std::ptrdiff_t>(s[static_cast<size_t>(i)].start),
                        saved.begin() + static_cast<std::ptrdiff_t>(s[static_cast<size_t>(i)].end));
    OtherGame other;
    Populate(other.app, *other.world.world, *other.world.armies, 2);
    ASSERT_EQ(Load(other.app.game, shuffled), 1);
    EXPECT_EQ(Difference(Save(other.app.game), saved), "");
}

TEST_F(SaveGameTest, AnEmptyFileLoadsAndChangesNothing) {
    const Bytes before = Save(game());
    ASSERT_EQ(Load(game(), {}), 1);
    EXPECT_EQ(Difference(Save(game()), before), "");
    EXPECT_EQ(game().Version, 0);
}

// A file of an older format, as its writer made it from a game: the sections of that
// format, no player records and no sprites (their own records' formats are their tests').
Bytes OldFile(App& app, int32_t v) {
    Game& g = app.game;
    RecordWriter w;
    w.WriteFixedString("LS_VER_", 8);
    w.WriteI32(v);
    w.WriteFixedString("LS_MULT", 8);
    w.WriteI32(kMultiplayerOptionsSize);
    w.WriteBytes(g.NetOptions.block);
    if (v >= 99)
        for (int i = 0; i < kPlayerCount; ++i) {
            w.WriteI32(40 + i);
            w.WriteFixedString("old", 32);
        }
    w.WriteFixedString("LS_MAP_", 8);
    Map& m = *g.GetMap();
    m.Save(w);
    if (v >= 50) m.SaveLocationFlags(w);
    if (v >= 100) w.WriteI32(g.ScenarioProperties);
    w.WriteFixedString("LS_SPR_", 8);
    w.WriteI32(0);
    w.WriteFixedString("LS_USER", 8);
    app.SaveSelections(w);
    w.WriteFixedString("LS_GAME", 8);
    w.WriteI32(g.Turn);
    w.WriteI32(g.TickCounter);
    w.WriteI32(g.CurrentPlayer);
    if (v >= 80) {
        w.WriteI32(1);
        w.WriteI32(12);
        for (int32_t x : {60, 6, 1}) w.WriteI32(x);
    }
    if (v >= 82) {
        w.WriteI32(g.CurrentScenario);
        w.WriteI32(g.DifficultyLevel);
    }
    if (v >= 87)
        for (int32_t t : g.FaithStartingLeaderType) w.WriteI32(t);
    if (v >= 97) {
        w.WriteI32(g.PlayingQuest);
        g.Quests.Save(w);
    }
    if (v >= 105)
        for (int32_t x : g.ReservedInts) w.WriteI32(x);
    if (v >= 108) w.WriteI32(g.NewGameSeed);
    w.WriteFixedString("LS_PLR_", 8);
    w.WriteI32(-1);
    if (v >= 94)
        for (int i = 0; i < 8; ++i) w.WriteI32(-1);
    w.WriteFixedString("LS_ALRM", 8);
    for (int list = 0; list < 4 + (v >= 69) + (v >= 70); ++list) w.WriteI32(0);
    return w.Take();
}

TEST_F(SaveGameTest, OlderFormatsLoadWithTheDefaultsOfWhatTheyLack) {
    for (int32_t v : {49, 79, 81, 93, 96, 98, 104, 107, 111}) {
        SCOPED_TRACE("version " + std::to_string(v));
        const Bytes file = OldFile(app_, v);
        OtherGame other;
        Populate(other.app, *other.world.world, *other.world.armies, 2);
        Game& g = other.app.game;
        ASSERT_EQ(Load(g, file), 1) << testing::JoinLines(debug_.NewLines());
        EXPECT_EQ(g.Version, v);
        EXPECT_EQ(g.Turn, 3);
        EXPECT_EQ(other.world.world->map().Width(), 16);
        // Each gate: the file's value from its version, before it the default or the value
        // the game had.
        EXPECT_EQ(other.world.armies->unit_registry.entries(), (v >= 80 ? std::vector<std::array<int32_t, 3>>{{60, 6, 1}}
                                                             : std::vector<std::array<int32_t, 3>>{{52, 2, -1}}));
        EXPECT_EQ(g.CurrentScenario, v >= 82 ? 5 : 1);
        EXPECT_EQ(g.DifficultyLevel, v >= 82 ? 2 : 1);
        EXPECT_EQ(g.FaithStartingLeaderType[0], v >= 87 ? 1 : 2);
        EXPECT_EQ(g.Quests.entries[0].number, v >= 97 ? 8 : 9);
        EXPECT_EQ(g.PlayingQuest, v >= 97 ? 1 : 0);
        EXPECT_EQ(g.ReservedInts[0], v >= 105 ? 1001 : 1002);
        EXPECT_EQ(g.NewGameSeed, v >= 108 ? 78 : 79);
        EXPECT_EQ(g.ScenarioProperties, v >= 100 ? 3 : 1);
        // The first player explored every third location in the file; before 50 the file
        // holds no location flags and they start at 0.
        EXPECT_EQ(other.world.world->map().IsExplored(3, 1), v >= 50);
        EXPECT_EQ(g.NetOptions.Get(kScenarioModeOption).value, 1);
    }
}

TEST_F(SaveGameTest, AFileCutAtASectionBoundaryCountsAsLoaded) {
    OtherGame source;
    Populate(source.app, *source.world.world, *source.world.armies, 2);
    const Bytes file = Save(source.app.game);
    const std::vector<Section> sections = Sections(file);
    const Bytes before = Save(game());
    for (size_t k = 0; k <= sections.size(); ++k) {
        const size_t cut = k < sections.size() ? sections[k].start : file.size();
        SCOPED_TRACE("cut before section " + std::to_string(k));
        ASSERT_EQ(Load(game(), Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut))), 1);
        const Bytes now = Save(game());
        for (size_t s = 2; s < sections.size(); ++s) {
            const std::string& tag = sections[s].tag;
            if (tag == "LS_REGN") continue;  // the geography's content is its own tests'
            Bytes expected = SectionBytes(s < k ? file : before, tag);
            // A new map frees the sprites of the old one.
            if (tag == "LS_SPR_" && k == 3) expected = {'L', 'S', '_', 'S', 'P', 'R', '_', 0, 0, 0, 0, 0};
            EXPECT_TRUE(SectionBytes(now, tag) == expected) << tag;
        }
        ASSERT_EQ(Load(game(), before), 1);
    }
}

// Each case damages a file that another game wrote, so that every section the load applied
// before the damage would have changed the game; the game must come out as it was.
struct Damage {
    const char* what;
    std::function<void(Bytes&, const std::vector<Section>&)> apply;
    const char* line;  // the debug line the refusal writes
};

size_t StartOf(const std::vector<Section>& s, const char* tag) {
    for (const Section& x : s)
        if (x.tag == tag) return x.start + 8;
    ADD_FAILURE() << tag;
    return 0;
}

TEST_F(SaveGameTest, DamagedFilesAreRefusedWithTheirLinesAndTheGameStaysWhole) {
    OtherGame source;
    Populate(source.app, *source.world.world, *source.world.armies, 2);
    const Bytes file = Save(source.app.game);
    const int32_t cells = 20 * 12;
    auto cut = [](size_t at) { return [at](Bytes& b, const std::vector<Section>&) { b.resize(at); }; };
    auto put = [](const char* tag, size_t offset, int32_t v) {
        return [=](Bytes& b, const std::vector<Section>& s) { PutI32(b, StartOf(s, tag) + offset, v); };
    };
    const std::vector<Section> sections = Sections(file);
    std::vector<Damage> cases = {
        {"unknown tag", [](Bytes& b, const std::vector<Section>& s) { b[s[4].start + 6] = 'X'; },
         "LoadGame - unknown section"},
        {"negative block size", put("LS_MULT", 0, -1), "error loading multiplayer header"},
        {"map wider than any", put("LS_MAP_", 0, 0x7fffffff), "error loading map"},
        {"flags of another size", put("LS_MAP_", 12 + cells * 8, cells + 1), "error loading LoadFlags"},
        {"sprite count beyond the list", put("LS_SPR_", 0, 0x7fffffff),
         "SpriteList::Load - sprite count beyond the list's capacity"},
        {"user of no player", put("LS_USER", 0, 16), "error loading users"},
        {"user view mode 9", put("LS_USER", 784 + 744, 9), "error loading users"},
        {"current player 16", put("LS_GAME", 8, 16), "error loading game"},
        {"unit history beyond its limit", put("LS_GAME", 12, 1 << 30), "error loading unit history"},
        {"unit history record of 13 bytes", put("LS_GAME", 16, 13), "error loading unit history"},
        {"quest capacity beyond the bytes", put("LS_GAME", 12 + 8 + 12 + 8 + 32 + 4, 1 << 20), "error loading game"},
        {"quest count above the capacity", put("LS_GAME", 12 + 8 + 12 + 8 + 32 + 8, 151), "error loading game"},
        // A quest list of another capacity read, then a later section refused.
        {"a smaller quest list, then a bad player",
         [](Bytes& b, const std::vector<Section>& s) {
             const size_t capacity = StartOf(s, "LS_GAME") + 12 + 8 + 12 + 8 + 32 + 4;
             PutI32(b, capacity, 4);
             PutI32(b, capacity + 4, 2);
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(capacity + 8 + 16),
                     b.begin() + static_cast<std::ptrdiff_t>(capacity + 8 + 600));
             PutI32(b, StartOf(Sections(b), "LS_PLR_"), 16);
         },
         "error loading players"},
        {"player index 16", put("LS_PLR_", 0, 16), "error loading players"},
        {"player index -2", put("LS_PLR_", 0, -2), "error loading players"},
        {"tick alarms beyond their limit", put("LS_ALRM", 0, 0x10000000), "error loading tick_alarm_list"},
        {"cut in the version", cut(sections[0].start + 10), "error loading x"},
        {"cut in the last alarm list", cut(file.size() - 2), "error loading champion_brain_list"},
    };
    // Cut inside every section: just after its tag, in its middle and before its end.
    for (const Section& sec : sections) {
        if (sec.end - sec.start <= 8) continue;
        for (size_t at : {sec.start + 9, (sec.start + 8 + sec.end) / 2, sec.end - 1})
            cases.push_back({"cut inside a section", cut(at), nullptr});
    }

    // An entry beyond the part of the quest list that a file holds.
    game().Quests.entries[100] = {5, 2};
    const std::vector<QuestEntry> quests = game().Quests.entries;
    const Bytes before = Save(game());
    const int32_t version = game().Version = 93;
    for (const Damage& c : cases) {
        Bytes damaged = file;
        c.apply(damaged, sections);
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(damaged.size()));
        debug_.NewLines();
        EXPECT_EQ(Load(game(), damaged), 0);
        const std::vector<std::string> lines = debug_.NewLines();
        ASSERT_FALSE(lines.empty()) << "a refusal says why";
        if (c.line) {
            EXPECT_EQ(lines.front(), c.line) << testing::JoinLines(lines);
        }
        EXPECT_EQ(Difference(Save(game()), before), "");
        EXPECT_EQ(game().Version, version);
        EXPECT_TRUE(game().Quests.entries == quests);
    }
}

long FullDisk(int, const void*, size_t) { return -1; }

TEST_F(SaveGameTest, ASaveThatCannotBeWrittenLeavesTheEarlierFile) {
    testing::TempFolder dir("save");
    const std::string name = dir.File("game.qor");
    ASSERT_EQ(game().SaveGame(name), 1);
    const std::string earlier = testing::ReadFileText(name);
    ASSERT_EQ(Bytes(earlier.begin(), earlier.end()), Save(game()));

    game().Turn = 99;
    platform::SetFileWriterForTests(FullDisk);
    EXPECT_EQ(game().SaveGame(name), 0);
    platform::SetFileWriterForTests(nullptr);
    EXPECT_EQ(testing::ReadFileText(name), earlier);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";

    game().Turn = 7;
    ASSERT_EQ(game().LoadGame(name), 1);
    EXPECT_EQ(game().Turn, 3);
    EXPECT_EQ(game().LoadGame(dir.File("none.qor")), 0);
}

TEST_F(SaveGameTest, TheHeaderReaderTakesTheOptionsAndLeadersOnly) {
    testing::TempFolder dir("header");
    ASSERT_EQ(game().SaveGame(dir.File("a.qor")), 1);
    std::array<uint8_t, kMultiplayerOptionsSize> options{};
    std::array<uint8_t, kSaveLeaderRecordsSize> leaders{};
    game().Version = 0;
    ASSERT_EQ(game().ReadSaveHeader(dir.File("a.qor"), &options, &leaders), 1);
    EXPECT_EQ(game().Version, kSaveGameVersion);
    EXPECT_EQ(options, game().NetOptions.block);
    EXPECT_STREQ(reinterpret_cast<const char*>(&leaders[4]), "Ana");
    EXPECT_EQ(leaders[36], 5) << "player 1's leader unit type";

    // A file that ends before its header is read as far as it goes; one whose header does
    // not come next is refused.
    const Bytes file = Save(game());
    const std::vector<Section> s = Sections(file);
    dir.Write("b.qor", std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(s[1].start)));
    EXPECT_EQ(game().ReadSaveHeader(dir.File("b.qor"), &options, &leaders), 1);
    std::string mapped(file.begin() + static_cast<std::ptrdiff_t>(s[2].start), file.end());
    dir.Write("c.qor", mapped);
    EXPECT_EQ(game().ReadSaveHeader(dir.File("c.qor"), &options, &leaders), 0);
}

TEST_F(SaveGameTest, SavingSetsTheScenarioModeWithinItsRange) {
    struct Case {
        int8_t minimum, maximum;
        int8_t saved;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{0, 0, 0}, Case{2, 5, 2}}) {
        game().NetOptions.Reset();
        game().NetOptions.block[5 * kScenarioModeOption + 1] = static_cast<uint8_t>(c.minimum);
        game().NetOptions.block[5 * kScenarioModeOption + 2] = static_cast<uint8_t>(c.maximum);
        const Bytes file = Save(game());
        EXPECT_EQ(game().NetOptions.Get(kScenarioModeOption).value, c.saved);
        EXPECT_EQ(file[StartOf(Sections(file), "LS_MULT") + 4 + 5 * kScenarioModeOption], c.saved);
    }
}

TEST_F(SaveGameTest, AStoredOptionsBlockAboveItsSizeIsTakenInPart) {
    const Bytes file = Save(game());
    const size_t at = StartOf(Sections(file), "LS_MULT");
    Bytes longer(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
    RecordWriter w;
    w.WriteI32(kMultiplayerOptionsSize + 6);
    longer.insert(longer.end(), w.bytes().begin(), w.bytes().end());
    longer.insert(longer.end(), file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                  file.begin() + static_cast<std::ptrdiff_t>(at) + 4 + kMultiplayerOptionsSize);
    longer.insert(longer.end(), 6, 0xEE);
    longer.insert(longer.end(), file.begin() + static_cast<std::ptrdiff_t>(at) + 4 + kMultiplayerOptionsSize, file.end());
    game().NetOptions.Reset();
    ASSERT_EQ(Load(game(), longer), 1);
    EXPECT_EQ(Difference(Save(game()), file), "");
}

// The file-activity procedure sees the percentages of a save and of a load.
TEST_F(SaveGameTest, SavingAndLoadingReportTheirProgress) {
    const std::vector<OperatorEntry> ops = testing::OperatorsOf({FileProgressOperators(), SaveGameOperators()});
    app_.AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
    testing::TempFolder dir("progress", testing::TempFolder::kEnter);
    testing::ScriptRunner runner(dir / "log.txt");
    runner.Attach(*app_.interpreter);
    game().ExpectedFileSize = static_cast<int32_t>(Save(game()).size());
    // Each report leaves its percentage and the activity under it.
    auto reports = [&](const char* script, int32_t activity) {
        app_.interpreter->ClearStack();
        ASSERT_TRUE(runner.Execute(script));
        std::vector<int32_t> stack;
        std::istringstream words(testing::IntegerStack(*app_.interpreter));
        for (int32_t v; words >> v;) stack.push_back(v);
        ASSERT_GE(stack.size(), 5u);
        EXPECT_EQ(stack.back(), -1) << "the operator's result";
        stack.pop_back();
        ASSERT_EQ(stack.size() % 2, 0u);
        EXPECT_EQ(stack.front(), 0);
        EXPECT_EQ(stack[stack.size() - 2], 100);
        for (size_t i = 0; i < stack.size(); i += 2) {
            EXPECT_EQ(stack[i + 1], activity);
            if (i > 0) {
                EXPECT_GT(stack[i], stack[i - 2]) << "percentages rise";
            }
        }
        EXPECT_GT(stack.size(), 8u) << "the sections report on the way";
    };
    ASSERT_TRUE(runner.Execute("{ getcurrentfileactivity } setfileactivityprogresscallbackproc"));
    reports("\"a.qor\" savegame", kSavingGame);
    reports("\"a.qor\" loadgame", kLoadingGame);
    // A save or a load cannot start from inside another's progress procedure.
    ASSERT_TRUE(runner.Execute("{ pop \"b.qor\" savegame \"a.qor\" loadgame } setfileactivityprogresscallbackproc"));
    app_.interpreter->ClearStack();
    ASSERT_TRUE(runner.Execute("\"a.qor\" savegame"));
    const std::string nested = testing::IntegerStack(*app_.interpreter);
    EXPECT_EQ(nested.substr(0, 4), "0 0 ") << nested;
    EXPECT_EQ(nested.substr(nested.size() - 2), "-1") << nested;
    EXPECT_FALSE(std::filesystem::exists(dir / "b.qor"));
    ASSERT_TRUE(runner.Execute("0 setfileactivityprogresscallbackproc"));
    // Operands: a name is a string.
    EXPECT_EQ(runner.RunForIntegers("5 savegame"), " | savegame : Invalid Operand Type");
    EXPECT_EQ(runner.RunForIntegers("5 loadgame"), " | loadgame : Invalid Operand Type");
}

// Without a game the operators take the name and answer false.
TEST(SaveGameOperatorsTest, WithoutAGameTheyAnswerFalse) {
    Interpreter in(SaveGameOperators(), std::span<const ConstantEntry>{});
    ASSERT_TRUE(in.ExecuteText("\"x.qor\" savegame \"x.qor\" loadgame"));
    EXPECT_EQ(testing::IntegerStack(in), "0 0");
}

// A game saved at tick N and loaded runs on to N + 100 as the game that did not stop: the
// same rules run on the loaded state, driven by its own tick counter.
TEST(SaveGameRunTest, AGameSavedAtTickNRunsOnAsTheOneThatDidNot) {
    platform::UseTestClock(true);
    uint32_t now = 10000;
    platform::SetTestTime(now);
    OtherGame a, b;
    Populate(a.app, *a.world.world, *a.world.armies, 1);
    Populate(b.app, *b.world.world, *b.world.armies, 2);
    // What the players do, by the game's own tick: stocks change and turns end.
    auto rules = [](Game& g) {
        const int32_t t = g.TickCounter;
        if (t % 7 == 0) g.OnSetPlayerData(t % 2, kStock, kGold, (t * 3) << 8);
        if (t % 13 == 0) g.ReservedInts[static_cast<size_t>(t % 50)] = t;
        if (t % 25 == 0) g.OnEndTurn(g.CurrentPlayer);
    };
    auto run_to = [&](std::initializer_list<Game*> games, int32_t tick) {
        for (int guard = 0; guard < 10000; ++guard) {
            bool done = true;
            for (Game* g : games) {
                if (g->TickCounter >= tick) continue;
                done = false;
                if (g->Tick()) {}
                g->FreeRemovedSprites();
                rules(*g);
            }
            if (done) return;
            now += 100;
            platform::SetTestTime(now);
        }
        FAIL() << "the games stopped advancing";
    };
    for (Game* g : {&a.app.game, &b.app.game}) g->LastTickTime = now;
    run_to({&a.app.game}, 160);
    const Bytes at_n = Save(a.app.game);
    ASSERT_EQ(Load(b.app.game, at_n), 1);
    b.app.game.LastTickTime = a.app.game.LastTickTime;
    run_to({&a.app.game, &b.app.game}, 260);
    EXPECT_EQ(a.app.game.TickCounter, 260);
    EXPECT_GT(a.app.game.Turn, 3) << "turns passed";
    const Bytes ran_on = Save(a.app.game);
    EXPECT_NE(ran_on, at_n);
    EXPECT_EQ(Difference(Save(b.app.game), ran_on), "");
    platform::UseTestClock(false);
}

}  // namespace
}  // namespace qorse
