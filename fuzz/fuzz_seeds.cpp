// Writes the seed corpora of the fuzz targets whose inputs our own writers make, so that no
// binary seed is kept in the repository.
// Usage: fuzz_seeds TARGET FOLDER (TARGET: the NAME of a fuzz_NAME target).

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "armies/custom_leader.h"
#include "alarms/alarms.h"
#include "armies/unit_registry.h"
#include "fuzz_world.h"
#include "game/config_file.h"
#include "game/game_messages.h"
#include "game/player_save.h"
#include "world/terrain_sprite_messages.h"
#include "platform/record_io.h"
#include "script/debug_data.h"
#include "world/dungeon_levels.h"
#include "world/geography.h"
#include "world/terrain_sprite.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }

bool SpriteSeeds(const std::string& folder) {
    qorse::fuzz::FuzzWorld world;
    const std::vector<uint8_t> empty = world.SaveList();
    world.Populate();
    std::vector<uint8_t> full = world.SaveList();
    // The same objects followed by the two combat records a save game keeps behind them.
    std::vector<uint8_t> with_records = full;
    with_records.resize(with_records.size() + 2 * qorse::kCombatRecordSize, 0x11);
    world.AddDeadArmy();
    const std::vector<uint8_t> with_dead = world.SaveList();
    // A place with an occupant and dungeon levels, one of them held by an army.
    qorse::fuzz::FuzzWorld places;
    auto* tree = new qorse::Tree(0);
    tree->procedure_id = 7;
    tree->owner = 15;
    tree->occupant = std::make_unique<qorse::Army>(15);
    tree->levels.resize(2);
    tree->levels[0].level_id = 8;
    tree->levels[0].army = std::make_unique<qorse::Army>(15);
    tree->levels[1].level_id = 9;
    tree->levels[1].flags = qorse::kLevelConquered;
    places.map().AddSprite(tree, places.Loc(4, 4));
    // A building whose every block field is set, with an army of units inside, beside the
    // city it belongs to.
    qorse::fuzz::FuzzWorld buildings;
    auto* city = new qorse::City();
    city->owner = 2;
    buildings.map().AddSprite(city, buildings.Loc(6, 6));
    auto* building = new qorse::Building(nullptr, 2, 1, 5, qorse::kBuildingLibrary, 2, city->id, city->id, city->id);
    building->block.action = 1;
    building->block.gold = 300;
    building->block.research_line = 4;
    building->block.research = 12;
    building->experience = 640;
    building->garrison = std::make_unique<qorse::Army>(2);
    for (int32_t type : {0, 1}) {
        qorse::Unit u;
        u.type = type;
        u.unique_id = 40 + type;
        building->garrison->AddUnit(u);
    }
    buildings.map().AddSprite(building, buildings.Loc(7, 6));
    return Write(folder + "/empty.spr", empty) && Write(folder + "/every_kind.spr", full) &&
           Write(folder + "/with_combat_records.spr", with_records) && Write(folder + "/with_dead_army.spr", with_dead) &&
           Write(folder + "/place.spr", places.SaveList()) && Write(folder + "/building.spr", buildings.SaveList());
}

// Level files: a level whose place holds an army and a level below it, and the file that
// ends a chain (scenery only).
bool LevelSeeds(const std::string& folder) {
    using namespace qorse;
    Map level_map;
    level_map.Create(4, 4, true);
    Tree scenery(0);
    scenery.location = 1;
    Tree place(0);
    place.location = 2;
    place.procedure_id = 101;
    place.occupant = std::make_unique<Army>(15);
    place.levels.resize(1);
    place.levels[0].level_id = 102;
    std::vector<Sprite*> level{&scenery, &place};
    std::vector<Sprite*> end{&scenery};
    RecordWriter a, b;
    WriteDungeonLevelRecords(a, level_map, level);
    WriteDungeonLevelRecords(b, level_map, end);
    return Write(folder + "/level.lvl", a.Take()) && Write(folder + "/end.lvl", b.Take());
}

// A leader of a wizard and a follower with spells, purchases and resources, as a named and as
// a default leader file; and a leader whose army has no units.
bool LeaderSeeds(const std::string& folder) {
    using namespace qorse;
    fuzz::FuzzWorld world;
    VirtualArmy& bench = world.armies().virtual_army;
    bench.army = std::make_unique<Army>(2);
    bench.army->SetHome(&world.armies());
    const UnitContext context = bench.army->MakeUnitContext(kArmyWrittenVersion);
    for (int32_t type : {1, 2}) {
        Unit u;
        u.InitFromType(context, type, 512);
        bench.army->AddUnit(u);
    }
    bench.spell_knowledge[3] = 1;
    bench.artifacts_purchased[0] = 7;
    bench.stronghold = 1;
    bench.barter_points = 40;
    bench.gold = 500;
    bench.fame = 12;
    RecordWriter named, defaults, empty;
    bench.Write(named, 2);
    bench.WriteDefault(defaults);
    bench.army = std::make_unique<Army>(0);
    bench.Write(empty, 1);
    return Write(folder + "/named.ldr", named.Take()) && Write(folder + "/0templdr.ldr", defaults.Take()) &&
           Write(folder + "/empty.ldr", empty.Take());
}

bool DebugSeeds(const std::string& folder) {
    using namespace qorse;
    RecordWriter one;
    WriteDebugFileRecord(one, "DEMO\\TITLE.GS");
    for (int32_t element = 2; element >= 0; --element) WriteDebugPositionRecord(one, 10 + element, 4 * element);
    WriteDebugIdentityRecord(one, 1);
    RecordWriter two = one;
    WriteDebugFileRecord(two, "DEMO\\INCLUDED.INC");
    WriteDebugPositionRecord(two, 3, 1);
    WriteDebugIdentityRecord(two, 2);
    WriteDebugIdentityRecord(two, 3);  // a procedure of no elements
    return Write(folder + "/one_file.dat", one.bytes()) && Write(folder + "/two_files.dat", two.bytes());
}

bool SettingsSeeds(const std::string& folder) {
    return Write(folder + "/edition.ini", Text("; the special edition\n"
                                               "[SOFTWARE\\Corvan OnLine\\Setup\\QOR]\n"
                                               "Special=1\n"
                                               "[SOFTWARE\\Corvan OnLine\\Setup\\QORSE]\n"
                                               "CDPath=/media/cdrom\n")) &&
           Write(folder + "/values.ini", Text("[a/b]\r\n  Hex = 0xFFFFFFFF \r\nNeg=-2147483648\r\n"
                                              "Big=4294967296\r\n[A\\B]\r\nhex=12\r\n[unclosed\r\n=x\r\n"));
}

// Each of the game core's messages as computer 1 would post it, and all of them in one input.
bool MessageSeeds(const std::string& folder) {
    using namespace qorse;
    const GameMessage messages[] = {
        Encode(TickTimeMessage{50}),
        Encode(EndTurnMessage{0}),
        Encode(SetPlayerDataMessage{1, kStock, 2, 300 << 8}),
        Encode(SetPlayerNameMessage{2, "Fuzzer"}),
        Encode(SetLeaderMessage{0, 0}),
        // The small world's first army of player 0 is sprite 206 at (6, 6) of a 16-wide map.
        Encode(MoveArmyMessage{PathOrder{{206, -1, 0xffffffffu, 3, 102, 105, 0x40, -1, 0}, {2, 2, 2}}}),
        Encode(FindMoveMessage{{206, -1, 0xffffffffu, 0, 102, 110, 0, -1, 0}, 0x004}),
        Encode(StopArmyMessage{206, 0}),
        Encode(UnitPairMessage{SWITCH_UNITS, 206, 0, 1}),
        Encode(UnitPairMessage{SWITCH_COMMANDERS, 206, 1, 0}),
        Encode(UnitPairMessage{SET_UNIT_COMMANDER, 206, 0, 1}),
        Encode(AddUnitMessage{3, 3, 0, 0, 2}),
        Encode(SetTerrainMessage{4, 5, 1}),
        Encode(SetElevationMessage{4, 5, 1.5f}),
        Encode(PaintElevationMessage{20, 1, 0.5f}),
        Encode(PaintTerrainMessage{21, 2}),
        Encode(AddTreeMessage{2, 3, 0}),
        Encode(DestroyTreeMessage{212}),
    };
    std::vector<uint8_t> all;
    bool ok = true;
    int n = 0;
    for (GameMessage m : messages) {
        m.set_id(1 + 256 * static_cast<uint32_t>(2 + n));
        const std::span<const uint8_t> bytes = m.bytes();
        ok = ok && Write(folder + "/message" + std::to_string(n++) + ".bin", {bytes.begin(), bytes.end()});
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return ok && Write(folder + "/all.bin", all);
}

// Tile-set files: a whole set with every keyword, masks of each form and a few malformed
// lines, and the smallest set that loads.
bool TileSeeds(const std::string& folder) {
    return Write(folder + "/full.til",
                 Text("; terrain of the demo kind\r\n"
                      "LBM=textures\\terrain.lbm\r\n"
                      "TILES=8,4\r\n"
                      "TILESIZE=64,64\r\n"
                      "TERRAINTYPE=0,100,\"Grass Land\",0,0,2000,0,0,0,0,0\r\n"
                      "TERRAINTYPE=1,101,\"Water\",1,0,0,0,0,0,0,0\r\n"
                      "TERRAINTYPE=2,102,\"Mountain\",2,1000,9000,1,2,3,4,5\r\n"
                      "TILE=0,0,*,*,*,*,*,*,*,*\r\n"
                      "TILE=1,0,*,*,*,*,*,*,*,*\r\n"
                      "TILE=8,1,~0,~0,~0,~0,~0,~0,~0,~0\r\n"
                      "TILE=9,1,0|2,*,*,*,1,*,*,*\r\n"
                      "TILE=16,2,2,2,2,2,2,2,2,2\r\n"
                      "tile = 17, 2, *, *, *, *, *, *, *, *\r\n"
                      "TILE=40,0,*,*,*,*,*,*,*,*\r\n"
                      "TERRAINTYPE=-1,0,\"Below\",0,0,0,0,0,0,0,0\r\n")) &&
           Write(folder + "/one.til", Text("TILES=1,1\nTILE=0,0,*,*,*,*,*,*,*,*\n"));
}

// A small map's section of a save game in each format the reader knows, behind the byte that
// picks that format; the format-49 section is a map file as well.
bool MapSeeds(const std::string& folder) {
    using namespace qorse;
    fuzz::FuzzWorld world;
    Map& map = world.map();
    if (!map.Create(5, 4, true)) return false;
    for (int32_t i = 0; i < map.CellCount(); ++i) {
        map.Cells()[static_cast<size_t>(i)] = MapCell{static_cast<int16_t>(i % 7), static_cast<int16_t>(i * 3), 0.25f * i};
        map.Flags(i) = kMoveLand | static_cast<uint32_t>(i);
    }
    const int32_t formats[] = {49, 50, 99, 100, 111};
    bool ok = true;
    for (uint8_t k = 0; k < std::size(formats); ++k) {
        RecordWriter w;
        w.WriteU8(k);
        map.Save(w);
        if (formats[k] >= 50) map.SaveLocationFlags(w);
        if (formats[k] >= 100) w.WriteI32(3);
        ok = ok && Write(folder + "/map" + std::to_string(formats[k]) + ".bin", w.bytes());
    }
    return ok;
}

// The players' section of a game of three players with a history, a promise and a player
// that has sworn fealty, behind the byte that picks the current format; and an empty list of
// format 85, which has no trailer.
bool PlayerSeeds(const std::string& folder) {
    using namespace qorse;
    Game game;
    game.SpellDefinitionCount = 40;
    game.NewGame(3);
    HistoricEvent e;
    e.type = 2;
    e.who = 1;
    e.count = 1;
    game.Players[0].AddHistoricEvent(e);
    e.who = 2;
    game.Players[0].AddHistoricEvent(e);
    game.Players[1].relations[0].promises.push_back(Promise{5, 2, 7, 3, 1});
    const int32_t plain = 0;
    game.Players[2].spells.Grant(33, &plain);
    game.Players[6].flags = kPlayerSwornFealty;
    RecordWriter current;
    current.WriteU8(6);  // format 111
    SavePlayersSection(game, current);
    RecordWriter empty;
    empty.WriteU8(2);  // format 85
    empty.WriteI32(-1);
    return Write(folder + "/players111.bin", current.bytes()) && Write(folder + "/none85.bin", empty.bytes());
}

// Configuration files behind the byte that picks the number of help panels (0: none, 1: 0,
// 2: 12, 3: 200): one of twelve panels, one without a panel block, and the four volumes alone.
bool ConfigSeeds(const std::string& folder) {
    using namespace qorse;
    ConfigRecord record;
    record.volumes = {-100, -2000, 0, -350};
    record.villain_deaths = 3;
    record.center_on_movement = 1;
    for (size_t i = 0; i < record.machine_id.size(); ++i) record.machine_id[i] = static_cast<uint8_t>(i * 17);
    record.use_ddraw_blt = 0;
    auto with = [](uint8_t pick, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), pick);
        return bytes;
    };
    const std::vector<uint8_t> none = EncodeConfig(record);
    record.has_panels = true;
    record.panels.assign(12, 0);
    record.panels[3] = 1;
    const std::vector<uint8_t> twelve = EncodeConfig(record);
    return Write(folder + "/twelve_panels.cfg", with(2, twelve)) && Write(folder + "/no_panels.cfg", with(0, none)) &&
           Write(folder + "/volumes_only.cfg", with(2, std::vector<uint8_t>(none.begin(), none.begin() + 16)));
}

// Region sections behind the byte that picks the version: found regions with names, owners
// and peoples (current version); one region of the older record, whose races and faiths
// share an int32 (version 56); and a game saved before any region existed.
bool RegionSeeds(const std::string& folder) {
    using namespace qorse;
    Geography geo;
    geo.Create(6, 4);
    geo.MarkBorder(0, 0, 5, 3);
    geo.MarkBorder(3, 0, 3, 3);
    geo.FindRegions();
    for (int32_t r = 0; r < geo.RegionCount(); ++r) {
        geo.GetRegion(r).SetName(r == 0 ? "Coast" : "");
        geo.GetRegion(r).owner = r;
        geo.GetRegion(r).races = static_cast<uint8_t>(1 << r);
        geo.GetRegion(r).city_points[static_cast<size_t>(r)] = 4;
    }
    RecordWriter found;
    found.WriteU8(2);  // version 111
    geo.Save(found);
    RecordWriter old;
    old.WriteU8(0);  // version 56
    old.WriteI32(0);
    old.WriteI32(0);
    old.WriteI32(1);
    old.WriteI32(0x0305);
    old.WriteU8(4);
    old.WriteBytes(std::string_view("Old", 4));
    old.WriteI32(2);
    for (int i = 0; i < 96; ++i) old.WriteI32(i);
    old.WriteI32(0);
    old.WriteU8(0);
    old.WriteI32(-1);
    for (int i = 0; i < 96; ++i) old.WriteI32(0);
    Geography empty;
    empty.Create(2, 2);
    RecordWriter none;
    none.WriteU8(2);
    empty.Save(none);
    return Write(folder + "/found111.bin", found.bytes()) && Write(folder + "/old56.bin", old.bytes()) &&
           Write(folder + "/none111.bin", none.bytes());
}

// Unit registries: three entries of full records, two of records cut to 8 bytes (their
// portraits repeat the scratch record) and an empty one.
bool UnitRegistrySeeds(const std::string& folder) {
    using namespace qorse;
    UnitRegistry r;
    r.Register(4, 0, -1);
    r.Register(9, 3, 12);
    r.Register(10, 1, -1);
    RecordWriter full;
    r.Save(full);
    RecordWriter short_records;
    short_records.WriteI32(2);
    short_records.WriteI32(8);
    for (int32_t v : {7, 2, 8, 5}) short_records.WriteI32(v);
    RecordWriter none;
    UnitRegistry{}.Save(none);
    return Write(folder + "/three.bin", full.bytes()) && Write(folder + "/short8.bin", short_records.bytes()) &&
           Write(folder + "/none.bin", none.bytes());
}

// A whole save game of a world with one object of every kind, two players with names, a
// history and a treaty, a quest, alarms of every kind and a champion's brain; the same file
// cut after its map section, which loads as far as it goes; and one whose sections come in
// another order.
bool SaveSeeds(const std::string& folder) {
    using namespace qorse;
    fuzz::FuzzWorld world;
    Game& game = world.game();
    game.NewGame(2);
    if (!world.map().Create(fuzz::FuzzWorld::kWidth, fuzz::FuzzWorld::kHeight, true)) return false;
    world.Populate();
    std::snprintf(game.Players[0].name.data(), game.Players[0].name.size(), "first");
    HistoricEvent e;
    e.type = 1;
    e.count = 1;
    game.Players[1].AddHistoricEvent(e);
    game.Quests.entries[0] = {3, 1};
    game.Quests.count = 1;
    game.Turn = 4;
    PlayerRelation& treaty = game.Players[0].relations[1];
    treaty.me = 0;
    treaty.you = 1;
    treaty.treaty_bits = 5;
    if (AlarmSystem* alarms = AlarmsOf(&game)) {
        AlarmArguments args;
        args.values[0] = 7;
        args.count = 1;
        TickAlarm tick;
        tick.due = 40;
        tick.interval = 10;
        tick.repeat = 2;
        tick.mask = 3;
        tick.args = args;
        alarms->AddTick(tick);
        TurnAlarm turn;
        turn.turn = 6;
        turn.player = 1;
        turn.repeat_turn = 3;
        turn.args = args;
        alarms->AddTurn(turn);
        EventAlarm event;
        event.args = args;
        alarms->AddEvent(event, 4);
        MoveAlarm move;
        move.repeat = 1;
        move.args = args;
        alarms->AddMove(move);
        DiscoverAlarm discover;
        discover.player_mask = 2;
        discover.sprite = 1;
        discover.args = args;
        alarms->AddDiscover(discover);
        ChampionBrain brain;
        brain.response_code = 2;
        brain.champion = 1;
        brain.args = args;
        alarms->SetBrain(brain);
    }
    RecordWriter w;
    game.WriteSaveGame(w);
    const std::vector<uint8_t>& all = w.bytes();
    // The map section ends where the sprites' tag starts.
    size_t sprites = 0;
    for (size_t at = 0; at + 8 <= all.size(); ++at)
        if (std::string_view(reinterpret_cast<const char*>(&all[at]), 8) == std::string_view("LS_SPR_\0", 8)) {
            sprites = at;
            break;
        }
    if (sprites == 0) return false;
    const std::vector<uint8_t> cut(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(sprites));
    // The version, then everything after the map and sprites, then the map and sprites.
    std::vector<uint8_t> reordered(all.begin(), all.begin() + 12);
    size_t map = 12;
    for (size_t at = 12; at + 8 <= all.size(); ++at)
        if (std::string_view(reinterpret_cast<const char*>(&all[at]), 8) == std::string_view("LS_MAP_\0", 8)) {
            map = at;
            break;
        }
    size_t users = sprites;
    for (size_t at = sprites; at + 8 <= all.size(); ++at)
        if (std::string_view(reinterpret_cast<const char*>(&all[at]), 8) == std::string_view("LS_USER\0", 8)) {
            users = at;
            break;
        }
    reordered.insert(reordered.end(), all.begin() + 12, all.begin() + static_cast<std::ptrdiff_t>(map));
    reordered.insert(reordered.end(), all.begin() + static_cast<std::ptrdiff_t>(users), all.end());
    reordered.insert(reordered.end(), all.begin() + static_cast<std::ptrdiff_t>(map),
                     all.begin() + static_cast<std::ptrdiff_t>(users));
    return Write(folder + "/game.qor", all) && Write(folder + "/cut_after_map.qor", cut) &&
           Write(folder + "/reordered.qor", reordered);
}

// The targets whose seeds this program writes, by the target's name (fuzz_NAME).
struct SeedWriter {
    std::string_view target;
    bool (*write)(const std::string& folder);
};
constexpr SeedWriter kSeedWriters[] = {
    {"sprite_file", SpriteSeeds},
    {"level_file", LevelSeeds},
    {"leader_file", LeaderSeeds},
    {"debug_data", DebugSeeds},
    {"settings", SettingsSeeds},
    {"game_message", MessageSeeds},
    {"tile_set", TileSeeds},
    {"map_file", MapSeeds},
    {"player_section", PlayerSeeds},
    {"config", ConfigSeeds},
    {"region_section", RegionSeeds},
    {"save_game", SaveSeeds},
    {"unit_registry", UnitRegistrySeeds},
};

}  // namespace

// Exit status 3: no seeds are written for that target here.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds TARGET FOLDER, TARGET one of:");
        for (const SeedWriter& w : kSeedWriters) std::fprintf(stderr, " %.*s", static_cast<int>(w.target.size()), w.target.data());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const std::string_view what = argv[1];
    for (const SeedWriter& w : kSeedWriters) {
        if (w.target != what) continue;
        const bool ok = w.write(argv[2]);
        if (!ok) std::fprintf(stderr, "fuzz_seeds: cannot write the %s seeds into %s\n", argv[1], argv[2]);
        return ok ? 0 : 1;
    }
    return 3;
}
