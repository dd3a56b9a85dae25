// Leader files: a custom leader's spells, purchases, buildings, army and resources, as the
// leader screen keeps them in the folder "custldr". Each file is read whole through the
// bounded reader and checked before the workbench takes it, and written beside the old file
// and renamed over it.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "armies/army_kinds.h"
#include "armies/custom_leader.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"

namespace qorse {

namespace {

// The folder is made again before each leader file is touched (an existing one is fine).
void MakeLeaderFolder() {
    std::error_code ec;
    std::filesystem::create_directory(kLeaderFolder, ec);
}

int WriteFile(const std::string& path, const RecordWriter& out) {
    MakeLeaderFolder();
    const std::vector<uint8_t>& bytes = out.bytes();
    return platform::ReplaceFile(platform::ResolvePath(path),
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
               ? 1
               : 0;
}

bool ReadFile(const std::string& path, std::string* bytes) {
    MakeLeaderFolder();
    return platform::ReadWholeFile(platform::ResolvePath(path), bytes);
}

template <size_t N>
bool ReadInts(RecordReader& in, std::array<int32_t, N>* out) {
    for (int32_t& v : *out)
        if (!in.ReadI32(&v)) return false;
    return true;
}

// The army's record as this program writes it: a leader file holds no version. The army is
// the workbench's, in no list; its paths go into the armies' pool.
std::unique_ptr<Army> ReadArmy(RecordReader& in, FixedArmies& home) {
    auto army = std::make_unique<Army>();
    army->SetHome(&home);
    if (!army->LoadRecord(in, kArmyWrittenVersion)) return nullptr;
    return army;
}

// The four resources in the files' order.
struct Resources {
    int32_t gold = 0, food = 0, crystals = 0, fame = 0;
};

bool ReadResources(RecordReader& in, Resources* r) {
    return in.ReadI32(&r->gold) && in.ReadI32(&r->food) && in.ReadI32(&r->crystals) && in.ReadI32(&r->fame);
}

// A leader's name becomes a file name in the leaders' folder: one that names a folder or
// climbs out of it is refused, so a typed or scripted name cannot reach another file.
bool IsPlainLeaderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

}  // namespace

std::string LeaderFilePath(const std::string& name) { return std::string(kLeaderFolder) + "/" + name; }

std::string DefaultLeaderFilePath(int32_t player) {
    return std::string(kLeaderFolder) + "/" + std::to_string(player) + "templdr.ldr";
}

void VirtualArmy::WriteArmyAndResources(RecordWriter& out) const {
    army->Save(out);
    out.WriteI32(gold);
    out.WriteI32(food);
    out.WriteI32(crystals);
    out.WriteI32(fame);
}

void VirtualArmy::Write(RecordWriter& out, int32_t difficulty) const {
    for (int32_t v : spell_knowledge) out.WriteI32(v);
    for (int32_t v : artifacts_purchased) out.WriteI32(v);
    out.WriteI32(stronghold);
    out.WriteI32(great_temple);
    out.WriteI32(barter_points);
    WriteArmyAndResources(out);
    out.WriteI32(difficulty);
}

void VirtualArmy::WriteDefault(RecordWriter& out) const {
    for (int32_t v : spell_knowledge) out.WriteI32(v);
    WriteArmyAndResources(out);
}

bool VirtualArmy::Read(RecordReader& in, FixedArmies& home, int32_t* difficulty) {
    std::array<int32_t, kVirtualSpells> spells{};
    std::array<int32_t, kVirtualPurchases> purchases{};
    int32_t fort = 0, temple = 0, points = 0, level = 0;
    if (!ReadInts(in, &spells) || !ReadInts(in, &purchases) || !in.ReadI32(&fort) || !in.ReadI32(&temple) ||
        !in.ReadI32(&points))
        return false;
    std::unique_ptr<Army> read = ReadArmy(in, home);
    Resources r;
    if (!read || !ReadResources(in, &r) || !in.ReadI32(&level)) return false;
    spell_knowledge = spells;
    artifacts_purchased = purchases;
    stronghold = fort;
    great_temple = temple;
    barter_points = points;
    army = std::move(read);
    gold = r.gold;
    food = r.food;
    crystals = r.crystals;
    fame = r.fame;
    *difficulty = level;
    return true;
}

bool VirtualArmy::ReadDefault(RecordReader& in, FixedArmies& home) {
    std::array<int32_t, kVirtualSpells> spells{};
    if (!ReadInts(in, &spells)) return false;
    std::unique_ptr<Army> read = ReadArmy(in, home);
    Resources r;
    if (!read || !ReadResources(in, &r)) return false;
    spell_knowledge = spells;
    army = std::move(read);
    gold = r.gold;
    food = r.food;
    crystals = r.crystals;
    fame = r.fame;
    return true;
}

std::unique_ptr<Army> VirtualArmy::CopyArmy(Army& army, FixedArmies& home) {
    RecordWriter out;
    army.Save(out);
    RecordReader in(out.bytes());
    return ReadArmy(in, home);
}

int VirtualArmy::Save(Game& game, const std::string& name) {
    if (!army) return 0;
    if (!IsPlainLeaderName(name)) {
        platform::DebugOutput("leader file name refused: " + name + "\r\n");
        return 0;
    }
    RecordWriter out;
    Write(out, game.DifficultyLevel);
    return WriteFile(LeaderFilePath(name), out);
}

int VirtualArmy::SaveDefault(int32_t player) {
    if (!army) return 0;
    RecordWriter out;
    WriteDefault(out);
    return WriteFile(DefaultLeaderFilePath(player), out);
}

int VirtualArmy::Load(Game& game, FixedArmies& home, const std::string& name) {
    if (!IsPlainLeaderName(name)) {
        platform::DebugOutput("leader file name refused: " + name + "\r\n");
        return 0;
    }
    std::string bytes;
    if (!ReadFile(LeaderFilePath(name), &bytes)) return 0;
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int32_t difficulty = 0;
    if (!Read(in, home, &difficulty)) {
        platform::DebugOutput("error loading leader file " + name + "\r\n");
        return 0;
    }
    // The army was read in the current format, which the Game's version word says from now on.
    game.Version = kArmyWrittenVersion;
    game.DifficultyLevel = difficulty;
    return 1;
}

int VirtualArmy::LoadDefault(Game& game, FixedArmies& home, int32_t player) {
    std::string bytes;
    if (!ReadFile(DefaultLeaderFilePath(player), &bytes)) return 0;
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!ReadDefault(in, home)) {
        platform::DebugOutput("error loading default leader file " + std::to_string(player) + "\r\n");
        return 0;
    }
    game.Version = kArmyWrittenVersion;
    return 1;
}

}  // namespace qorse
