// The save-game file: tagged sections, each an 8-byte tag (seven characters and a zero)
// followed by its content, without lengths. The writer puts them in one order; the reader
// takes them in whatever order they come until the end of the file, each section read with
// the version gates of the file's version (the Game's Version while it reads).
//
// A load that fails leaves the game as it was. Sections have no lengths, so a file can only
// be checked by reading it, and a section can only be read against the world that the
// sections before it made (the sprites' locations against the map the file brought, the
// flags against its size). So the reader applies section after section, each checked whole
// by its owner before it changes anything, and before it applies one it keeps the part of
// the world that the section replaces, in the saved form of this version. When a later
// section fails, the parts it kept are read back. Parts that no section touched are not
// kept at all, and a file that fails in its first section changes nothing.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/file_progress.h"
#include "game/game.h"
#include "game/player_save.h"
#include "state/unit_history.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"

namespace qorse {

namespace {

enum SectionId : int {
    kVersionSection,
    kMultiplayerSection,
    kMapSection,
    kSpriteSection,
    kUserSection,
    kGameSection,
    kPlayerSection,
    kRegionSection,
    kAlarmSection,
    kSectionCount,
};

constexpr const char* kTags[kSectionCount] = {
    "LS_VER_", "LS_MULT", "LS_MAP_", "LS_SPR_", "LS_USER", "LS_GAME", "LS_PLR_", "LS_REGN", "LS_ALRM",
};
constexpr size_t kTagSize = 8;
constexpr int32_t kLeaderNameSize = 32;
constexpr size_t kSelectionsSize = kSelections * 784;

int SectionOfTag(std::span<const uint8_t> tag) {
    for (int s = 0; s < kSectionCount; ++s)
        if (std::memcmp(tag.data(), kTags[s], 7) == 0) return s;
    return -1;
}

int32_t LocalViewMode(const App* app) { return app ? app->LocalSelection().view_mode : 0; }

// The alarm section of a game whose computer players are not attached: empty lists out,
// a file's lists read and checked.
class NoComputerPlayers final : public ComputerPlayersPart {
public:
    void ResetBestEta() override {}
    void ClearAlarmLists() override {}
    void ClearChampionBrains() override {}
};

// The 16 leader records of the header: each player's leader unit type and name.
void WriteLeaderRecords(RecordWriter& out, const Game& game) {
    for (const Player& p : game.Players) {
        out.WriteI32(p.leader_unit_type);
        out.WriteFixedString(std::string_view(p.name.data(), strnlen(p.name.data(), p.name.size())),
                             kLeaderNameSize);
    }
}

// A file older than 99 has no leader records: they are made from the players as they are.
void LeaderRecordsOfPlayers(const Game& game, std::array<uint8_t, kSaveLeaderRecordsSize>* leaders) {
    RecordWriter out;
    for (const Player& p : game.Players) {
        std::string_view name(p.name.data(), strnlen(p.name.data(), p.name.size()));
        out.WriteI32(p.leader_unit_type);
        out.WriteFixedString(name.empty() ? std::string_view("???") : name, kLeaderNameSize);
    }
    std::copy(out.bytes().begin(), out.bytes().end(), leaders->begin());
}

// The multiplayer header, for both readers. The stored block size may be anything: at most
// the block's 164 bytes are taken and the rest is passed over.
bool ReadMultiplayerHeader(RecordReader& in, const Game& game, std::array<uint8_t, kMultiplayerOptionsSize>* block,
                           std::array<uint8_t, kSaveLeaderRecordsSize>* leaders) {
    block->fill(0);
    int32_t size = 0;
    if (!in.ReadI32(&size) || size < 0) return false;
    const size_t taken = std::min<size_t>(static_cast<size_t>(size), kMultiplayerOptionsSize);
    if (!in.ReadBytes(block->data(), taken) || !in.Skip(static_cast<size_t>(size) - taken)) return false;
    if (game.Version >= 99) return in.ReadBytes(leaders->data(), leaders->size());
    LeaderRecordsOfPlayers(game, leaders);
    return true;
}

}  // namespace

// The reading of one file into a game, with what it kept of the game for a failure.
class SaveGameReader {
public:
    explicit SaveGameReader(Game& game) : game_(game), version_before_(game.Version), game_over_before_(game.GameOver) {}

    int Read(std::span<const uint8_t> bytes);

private:
    bool ReadSection(int section, RecordReader& in);
    bool ReadGameSection(RecordReader& in);
    // Before a section changes the world: the part it replaces, once per load.
    void Keep(int section);
    void RestoreKept();

    Game& game_;
    int32_t version_before_;
    int32_t game_over_before_;
    std::array<std::optional<std::vector<uint8_t>>, kSectionCount> kept_;
    std::optional<std::array<Selection, kSelections>> kept_selections_;
    std::optional<std::array<uint8_t, kMultiplayerOptionsSize>> kept_options_;
    // Whole: a file's list of another capacity drops the entries its block does not hold.
    std::optional<QuestList> kept_quests_;
};

namespace {

// The content of one section as the writer writes it; false when the game has nothing for
// it (no world, no map, no interface). `kept`: the form a failed load reads back, with the
// players that the file would not list.
bool WriteSection(Game& game, int section, RecordWriter& out, bool kept) {
    WorldPart* world = game.world();
    App* app = game.app();
    switch (section) {
    case kVersionSection:
        out.WriteI32(kSaveGameVersion);
        return true;
    case kMultiplayerSection:
        game.NetOptions.SetHeld(kScenarioModeOption, 1);
        out.WriteI32(kMultiplayerOptionsSize);
        out.WriteBytes(game.NetOptions.block);
        WriteLeaderRecords(out, game);
        return true;
    case kMapSection:
        return world && world->SaveMapSection(out);
    case kSpriteSection:
        return world && world->SaveSprites(out);
    case kUserSection:
        return app && app->SaveSelections(out);
    case kGameSection: {
        out.WriteI32(game.Turn);
        out.WriteI32(game.TickCounter);
        out.WriteI32(game.CurrentPlayer);
        WriteUnitHistory(out, game.armies() ? game.armies()->UnitHistory() : nullptr);
        out.WriteI32(game.CurrentScenario);
        out.WriteI32(game.DifficultyLevel);
        for (int32_t t : game.FaithStartingLeaderType) out.WriteI32(t);
        out.WriteI32(game.PlayingQuest);
        game.Quests.Save(out);
        for (int32_t w : game.ReservedInts) out.WriteI32(w);
        out.WriteI32(game.NewGameSeed);
        return true;
    }
    case kPlayerSection:
        if (!kept) return SavePlayersSection(game, out);
        for (Player& p : game.Players) {
            p.Save(out);
            out.WriteU32(p.flags);
        }
        return true;
    case kRegionSection:
        return world && world->SaveRegions(out);
    case kAlarmSection: {
        NoComputerPlayers none;
        ComputerPlayersPart* ai = game.computer_players();
        return (ai ? ai : &none)->SaveAlarms(out);
    }
    default:
        return false;
    }
}

}  // namespace

void Game::WriteSaveGame(RecordWriter& out) {
    for (int s = 0; s < kSectionCount; ++s) {
        const size_t start = out.size();
        out.WriteFixedString(kTags[s], kTagSize);
        // A part the game does not have (no map yet, no interface) is left out of the file;
        // loading the file then leaves that part as it is.
        if (!WriteSection(*this, s, out, false)) out.Truncate(start);
        UpdateFileProgress(out.size());
    }
}

int Game::SaveGame(const std::string& name) {
    if (file_operation_running_) return 0;
    file_operation_running_ = true;
    if (FileActivity != kSavingGameBeforeCombat) FileActivity = kSavingGame;
    RecordWriter out;
    {
        FileProgress progress(*this);
        progress.Start(ExpectedFileSize);
        WriteSaveGame(out);
    }
    const std::vector<uint8_t>& bytes = out.bytes();
    const bool written = platform::ReplaceFile(
        platform::ResolvePath(name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    file_operation_running_ = false;
    return written ? 1 : 0;
}

void SaveGameReader::Keep(int section) {
    switch (section) {
    case kVersionSection:
        return;  // the version before the load is kept from the start
    case kMultiplayerSection:
        if (!kept_options_) kept_options_ = game_.NetOptions.block;
        return;
    case kUserSection:
        if (!kept_selections_ && game_.app()) kept_selections_ = game_.app()->Selections;
        return;
    case kMapSection:
        // A new map frees the sprites of the old one.
        Keep(kSpriteSection);
        break;
    case kSpriteSection:
        // Units read with new ids enter the unit history, which the game's section keeps.
        Keep(kGameSection);
        break;
    case kGameSection:
        if (!kept_quests_) kept_quests_ = game_.Quests;
        break;
    default:
        break;
    }
    if (kept_[static_cast<size_t>(section)]) return;
    RecordWriter out;
    kept_[static_cast<size_t>(section)] =
        WriteSection(game_, section, out, true) ? out.Take() : std::vector<uint8_t>{};
}

// The kept parts are read back in the writer's order (the map before its sprites), in this
// program's own format, with no progress reported.
void SaveGameReader::RestoreKept() {
    FileProgress* reporter = game_.CurrentReporter;
    game_.CurrentReporter = nullptr;
    game_.Version = kSaveGameVersion;
    if (kept_options_) game_.NetOptions.block = *kept_options_;
    if (kept_selections_) game_.app()->Selections = *kept_selections_;
    WorldPart* world = game_.world();
    for (int s = 0; s < kSectionCount; ++s) {
        const std::optional<std::vector<uint8_t>>& bytes = kept_[static_cast<size_t>(s)];
        if (!bytes) continue;
        // An empty record: the game had nothing of the part before the load. Only a map can
        // have come from the file since; it goes, with its sprites.
        if (bytes->empty()) {
            if (s == kMapSection && world) world->ReleaseMap();
            continue;
        }
        RecordReader in(*bytes);
        bool ok = true;
        switch (s) {
        case kMapSection: ok = world && world->LoadMapSection(in); break;
        case kSpriteSection: ok = world && world->LoadSprites(in); break;
        case kRegionSection: ok = world && world->LoadRegions(in); break;
        case kGameSection: ok = ReadGameSection(in); break;
        case kPlayerSection:
            for (Player& p : game_.Players) {
                ok = ok && p.Load(in, kSaveGameVersion, game_.SpellDefinitionCount) && in.ReadU32(&p.flags);
            }
            break;
        case kAlarmSection: {
            NoComputerPlayers none;
            ComputerPlayersPart* ai = game_.computer_players();
            ok = (ai ? ai : &none)->LoadAlarms(in, kSaveGameVersion);
            break;
        }
        default: break;
        }
        if (!ok) platform::DebugOutput(std::string("LoadGame - could not restore ") + kTags[s] + "\r\n");
    }
    if (kept_quests_) game_.Quests = *kept_quests_;
    game_.CurrentReporter = reporter;
    game_.Version = version_before_;
    game_.GameOver = game_over_before_;
}

bool SaveGameReader::ReadGameSection(RecordReader& in) {
    const int32_t version = game_.Version;
    struct Values {
        int32_t turn = 0, tick = 0, current_player = 0;
        std::vector<std::array<int32_t, 3>> history;
        int32_t scenario = 1, difficulty = 1;
        std::array<int32_t, 8> faith_leader_types{};
        int32_t playing_quest = 0;
        std::array<int32_t, kReservedInts> reserved{};
        int32_t seed = 1;
    } v;
    v.faith_leader_types = game_.FaithStartingLeaderType;
    v.playing_quest = game_.PlayingQuest;
    v.reserved = game_.ReservedInts;
    v.seed = game_.NewGameSeed;
    RecordReader check = in;
    const char* fault = nullptr;
    ArmiesPart* armies = game_.armies();
    std::vector<std::array<int32_t, 3>>* history = armies ? armies->UnitHistory() : nullptr;
    QuestList quests = game_.Quests;

    if (!check.ReadI32(&v.turn) || !check.ReadI32(&v.tick) || !check.ReadI32(&v.current_player) ||
        v.current_player < 0 || v.current_player >= kPlayerCount)
        fault = "error loading game\r\n";
    if (!fault && version >= 80 && !ReadUnitHistory(check, &v.history)) fault = "error loading unit history\r\n";
    if (!fault && version >= 82) {
        check.ReadI32(&v.scenario);
        check.ReadI32(&v.difficulty);
    }
    if (!fault && version >= 87)
        for (int32_t& t : v.faith_leader_types) check.ReadI32(&t);
    if (!fault && version >= 97 && (!check.ReadI32(&v.playing_quest) || !quests.Load(check)))
        fault = "error loading game\r\n";
    if (!fault && version >= 105)
        for (int32_t& w : v.reserved) check.ReadI32(&w);
    if (!fault && version >= 108) check.ReadI32(&v.seed);
    if (!fault && check.failed()) fault = "error loading game\r\n";
    if (fault) {
        platform::DebugOutput(fault);
        return false;
    }
    in = check;
    game_.Turn = v.turn;
    game_.TickCounter = v.tick;
    game_.CurrentPlayer = v.current_player;
    if (version >= 80 && history) *history = std::move(v.history);
    game_.CurrentScenario = v.scenario;
    game_.DifficultyLevel = v.difficulty;
    game_.FaithStartingLeaderType = v.faith_leader_types;
    game_.PlayingQuest = v.playing_quest;
    game_.Quests = std::move(quests);
    game_.ReservedInts = v.reserved;
    game_.NewGameSeed = v.seed;
    return true;
}

bool SaveGameReader::ReadSection(int section, RecordReader& in) {
    WorldPart* world = game_.world();
    App* app = game_.app();
    switch (section) {
    case kVersionSection:
        if (in.ReadI32(&game_.Version)) return true;
        platform::DebugOutput("error loading x\r\n");
        return false;
    case kMultiplayerSection: {
        std::array<uint8_t, kMultiplayerOptionsSize> block{};
        std::array<uint8_t, kSaveLeaderRecordsSize> leaders{};
        if (!ReadMultiplayerHeader(in, game_, &block, &leaders)) {
            platform::DebugOutput("error loading multiplayer header\r\n");
            return false;
        }
        game_.NetOptions.block = block;
        game_.NetOptions.SetHeld(kScenarioModeOption, 1);
        return true;
    }
    case kMapSection:
        if (world) return world->LoadMapSection(in);
        platform::DebugOutput("error loading map\r\n");
        return false;
    case kSpriteSection:
        if (world) return world->LoadSprites(in);
        platform::DebugOutput("error loading sprites\r\n");
        return false;
    case kUserSection:
        if (app ? app->LoadSelections(in) : in.Skip(kSelectionsSize)) return true;
        platform::DebugOutput("error loading users\r\n");
        return false;
    case kGameSection:
        return ReadGameSection(in);
    case kPlayerSection:
        return LoadPlayersSection(game_, in);
    case kRegionSection:
        if (world && world->LoadRegions(in)) return true;
        platform::DebugOutput("error loading region_list\r\n");
        return false;
    case kAlarmSection: {
        NoComputerPlayers none;
        ComputerPlayersPart* ai = game_.computer_players();
        return (ai ? ai : &none)->LoadAlarms(in, game_.Version);
    }
    default:
        return false;
    }
}

int SaveGameReader::Read(std::span<const uint8_t> bytes) {
    App* app = game_.app();
    const int32_t view_mode = LocalViewMode(app);
    game_.GameOver = 0;
    game_.FileActivity = view_mode == kCombatScreen ? kLoadingGameAfterCombat : kLoadingGame;
    game_.Version = 0;
    game_.ExpectedFileSize = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));

    bool ok = true;
    {
        FileProgress progress(game_);
        progress.Start(game_.ExpectedFileSize);
        RecordReader in(bytes);
        for (;;) {
            game_.UpdateFileProgress(in.position());
            // A file that ends, or ends in part of a tag, ends the sections.
            std::span<const uint8_t> tag;
            if (!in.ReadSpan(kTagSize, &tag)) break;
            const int section = SectionOfTag(tag);
            if (section < 0) {
                platform::DebugOutput("LoadGame - unknown section\r\n");
                ok = false;
                break;
            }
            Keep(section);
            if (!ReadSection(section, in)) {
                ok = false;
                break;
            }
        }
        if (!ok) RestoreKept();
    }
    if (!ok) return 0;

    for (Player& p : game_.Players) p.flags &= ~(kPlayerAttackingSide | kPlayerDefendingSide);
    if (MagicPart* magic = game_.magic()) magic->ClearSpellRequests();
    if (WorldPart* world = game_.world()) world->FinishGameLoad(game_.MapTileSet.data());
    if (app) app->LocalSelection().view_mode = view_mode;
    for (Player& p : game_.Players) {
        int32_t army = -1, unit = -1;
        FindLeader(game_, p, &army, &unit);
    }
    game_.LastTickTime = platform::TickCount();
    return 1;
}

int Game::ReadSaveGame(std::span<const uint8_t> bytes) {
    if (file_operation_running_) return 0;
    file_operation_running_ = true;
    SaveGameReader reader(*this);
    const int ok = reader.Read(bytes);
    file_operation_running_ = false;
    return ok;
}

namespace {

// The file through the App's search (the current folder, then the second search folder);
// the name as it is without an App.
bool ReadSaveFile(Game& game, const std::string& name, std::string* bytes) {
    App* app = game.app();
    std::optional<std::string> found = app ? app->FindFile(name.c_str()) : std::optional<std::string>(name);
    return found && platform::ReadWholeFile(platform::ResolvePath(*found), bytes);
}

}  // namespace

int Game::LoadGame(const std::string& name) {
    if (file_operation_running_) return 0;
    std::string bytes;
    if (!ReadSaveFile(*this, name, &bytes)) return 0;
    // The map is replaced: no search of the path worker (a visit map fitted to the last view
    // mode's map, say) may still be reading it.
    FlushFindMove();
    return ReadSaveGame(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

int Game::ReadSaveHeader(const std::string& name, std::array<uint8_t, kMultiplayerOptionsSize>* options,
                         std::array<uint8_t, kSaveLeaderRecordsSize>* leaders) {
    Version = 0;
    std::string bytes;
    if (!ReadSaveFile(*this, name, &bytes)) return 0;
    ExpectedFileSize = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    for (;;) {
        std::span<const uint8_t> tag;
        if (!in.ReadSpan(kTagSize, &tag)) return 1;
        const int section = SectionOfTag(tag);
        if (section == kVersionSection) {
            if (!in.ReadI32(&Version)) return 0;
            continue;
        }
        if (section != kMultiplayerSection) return 0;
        if (!ReadMultiplayerHeader(in, *this, options, leaders)) return 0;
        MultiplayerOptions held;
        held.block = *options;
        held.SetHeld(kScenarioModeOption, 1);
        *options = held.block;
        return 1;
    }
}

// ---------------------------------------------------------------- operators

namespace {

// name -> bool. Without a game the name is taken and false is pushed.
void op_savegame(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    Game* g = GameOf(in);
    in.PushBool(g && g->SaveGame(std::string(in.StringText(name))));
}

void op_loadgame(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    Game* g = GameOf(in);
    in.PushBool(g && g->LoadGame(std::string(in.StringText(name))));
}

constexpr OperatorEntry kSaveGameOperators[] = {
    {"savegame", op_savegame},
    {"loadgame", op_loadgame},
};

}  // namespace

std::span<const OperatorEntry> SaveGameOperators() { return kSaveGameOperators; }

}  // namespace qorse
