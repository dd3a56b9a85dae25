// The files that carry sprites between the world and a tactical map: the combat snapshot
// written from the world before a battle or a location view, the result file that carries
// the survivors back, and the level files of a dungeon's levels, which travel to every
// computer. All of them are sprite files; the result file adds the two sides' result records.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"
#include "platform/wildcard.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// The temporary files' kinds.
constexpr int kTransferSpritesKind = 3;  // the 'S' transfer file
constexpr int kTacticalSpritesKind = 6;
constexpr int kLevelFileKind = 7;  // the 'D' transfer file of a level

App* AppOf(const Map& map) { return map.world() ? map.world()->app() : nullptr; }

// The combat army of a side as the snapshot picks sprites by it.
struct SideArmy {
    int32_t id = -1;
    int32_t owner = -1;
    int32_t location = -1;
};

SideArmy SideOf(World& world, int side) {
    SideArmy out;
    ArmiesPart* armies = world.armies();
    Army* army = armies ? armies->FixedArmy(side) : nullptr;
    Sprite* s = world.ArmySprite(army);
    if (!s) return out;
    out.id = s->id;
    out.owner = s->GetOwner();
    out.location = s->location;
    return out;
}

// Writes the file whole beside the old one; false (and the old one as it was) on failure.
bool WriteTempFile(const std::string& path, const RecordWriter& out) {
    const std::vector<uint8_t>& bytes = out.bytes();
    std::string reason;
    if (platform::ReplaceFile(platform::ResolvePath(path),
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                              &reason))
        return true;
    platform::DebugOutput("could not write " + path + ": " + reason + "\r\n");
    return false;
}

bool ReadTempFile(const std::string& path, std::string* bytes) {
    return platform::ReadWholeFile(platform::ResolvePath(path), bytes);
}

void WriteArmyRecord(RecordWriter& out, Sprite& army) {
    out.WriteI32(kSpriteArmy);
    army.Save(out);
}

// The records are read as this program writes them; a file that does not read leaves the
// version of the file being read as it was.
bool CheckAtCurrentVersion(GameState& state, SpriteList& list, RecordReader& in) {
    const int32_t before = state.Version;
    state.Version = kSaveGameVersion;
    if (list.CheckTacticalFile(in)) return true;
    state.Version = before;
    return false;
}

void WriteFreeRecord(RecordWriter& out) {
    for (int i = 0; i < kCombatRecordSize / 4; ++i) out.WriteI32(-1);
}

}  // namespace

// ---------------------------------------------------------------- the sprite files

int SpriteList::WriteCombatSnapshot(RecordWriter& out) {
    World* w = world();
    const size_t count_at = out.size();
    out.WriteI32(0);
    if (!w || !map_) return 1;
    const SideArmy attacker = SideOf(*w, 0);
    const SideArmy defender = SideOf(*w, 1);
    auto is_side = [&](int32_t id) { return id >= 0 && (id == attacker.id || id == defender.id); };
    int32_t n = 0;
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size(); ++i) {
        Sprite* s = slots_[i];
        if (!s) continue;
        const int32_t id = static_cast<int32_t>(i);
        const bool inside = map_->InSubArea(s->location);
        Sprite* written = nullptr;
        switch (s->type) {
            case kSpriteArmy:
                if (is_side(id) && inside) written = s;
                break;
            case kSpriteTree:
            case kSpriteBuilding: {
                if (!is_side(id)) break;
                Sprite* occupant = nullptr;
                if (s->type == kSpriteTree) {
                    occupant = static_cast<Tree*>(s)->occupant.get();
                } else if (const SpriteKind* kind = w->kinds().Of(s->type)) {
                    occupant = w->ArmySprite(kind->HeldArmy(*s, kFindLookOnly, -1));
                }
                if (occupant) {
                    WriteArmyRecord(out, *occupant);
                    ++n;
                } else if (inside) {
                    written = s;
                }
                break;
            }
            case kSpriteCity: {
                // Only the defending city's garrison takes part; an empty city has none.
                if (defender.location < 0 || s->location != defender.location || s->GetOwner() != defender.owner)
                    break;
                const SpriteKind* kind = w->kinds().Of(kSpriteCity);
                if (Sprite* garrison = kind ? w->ArmySprite(kind->HeldArmy(*s, kFindLookOnly, -1)) : nullptr) {
                    WriteArmyRecord(out, *garrison);
                    ++n;
                }
                break;
            }
            case kSpriteFleeMark:
                // The tactical map lays its own out, and no reader could make one.
                break;
            default:
                if (inside) written = s;
                break;
        }
        if (written) {
            out.WriteI32(written->type);
            written->Save(out);
            ++n;
        }
    }
    out.PatchI32(count_at, n);
    return 1;
}

int SpriteList::WriteCombatResult(RecordWriter& out) {
    World* w = world();
    CombatPart* combat = w ? w->combat() : nullptr;
    ResultGroups groups;
    if (combat && map_) combat->SortResultGroups(*map_, true, &groups);
    const ArmyKind* army_kind = w ? w->kinds().army() : nullptr;
    auto has_units = [&](const std::unique_ptr<Sprite>& g) {
        return g && army_kind && army_kind->UnitCount(army_kind->AsArmy(*g)) > 0;
    };
    int32_t n = 0;
    for (const auto& g : groups) n += has_units(g) ? 1 : 0;
    out.WriteI32(n);
    for (const auto& g : groups)
        if (has_units(g)) WriteArmyRecord(out, *g);
    for (int side = 0; side < 2; ++side) {
        const CombatRecord* record = combat ? combat->ResultRecord(side) : nullptr;
        if (record)
            out.WriteBytes(std::span<const uint8_t>(record->data(), record->size()));
        else
            WriteFreeRecord(out);
    }
    // The group armies hold copies of their units, and go with the groups here.
    return 1;
}

int SpriteList::WriteLevelFile(RecordWriter& out) {
    World* w = world();
    CombatPart* combat = w ? w->combat() : nullptr;
    ResultGroups groups;
    if (combat && map_) combat->SortResultGroups(*map_, false, &groups);
    const ArmyKind* army_kind = w ? w->kinds().army() : nullptr;
    const std::unique_ptr<Sprite>& main_defender = groups[1];
    if (main_defender && army_kind && army_kind->UnitCount(army_kind->AsArmy(*main_defender)) > 0) {
        out.WriteI32(1);
        WriteArmyRecord(out, *main_defender);
    } else {
        out.WriteI32(0);
    }
    return 1;
}

// ---------------------------------------------------------------- the map's side

int Map::SaveCombatSnapshot() {
    App* app = AppOf(*this);
    if (!app) return 0;
    RecordWriter out;
    sprites.WriteCombatSnapshot(out);
    return WriteTempFile(app->GetTempFileName(kTacticalSpritesKind), out) ? 1 : 0;
}

void Map::EmptyLocationChains() {
    std::lock_guard<std::mutex> hold(location_lock_);
    for (int32_t location : occupied_) {
        MapLocation& l = locations_[static_cast<size_t>(location)];
        for (Sprite* s = l.head; s;) {
            Sprite* next = s->next;
            s->next = nullptr;
            s = next;
        }
        l.head = nullptr;
        occupied_slot_[static_cast<size_t>(location)] = -1;
    }
    occupied_.clear();
}

int Map::LoadCombatSnapshot(bool append) {
    App* app = AppOf(*this);
    std::string bytes;
    if (!app || !ReadTempFile(app->GetTempFileName(kTacticalSpritesKind), &bytes)) return 0;
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // The file was written by this program in this session. A damaged one leaves the map as
    // it was, chains included.
    if (!CheckAtCurrentVersion(world_->state(), sprites, in)) return 0;
    if (!append) EmptyLocationChains();
    return sprites.LoadOntoTacticalMap(in, append);
}

int Map::WriteCombatResultFile() {
    App* app = AppOf(*this);
    if (!app) return 0;
    RecordWriter out;
    sprites.WriteCombatResult(out);
    return WriteTempFile(app->GetTempFileName(kTransferSpritesKind), out) ? 1 : 0;
}

bool Map::ReadCombatResultFile(std::string* bytes) const {
    App* app = AppOf(*this);
    return app && ReadTempFile(app->GetTempFileName(kTransferSpritesKind), bytes);
}

void Map::RemoveCombatResultFile() const {
    App* app = AppOf(*this);
    if (!app) return;
    std::error_code ec;
    std::filesystem::remove(platform::ResolvePath(app->GetTempFileName(kTransferSpritesKind)), ec);
}

int Map::SaveLevel(int32_t level) {
    App* app = AppOf(*this);
    if (!app) return 0;
    RecordWriter out;
    sprites.WriteLevelFile(out);
    if (!WriteTempFile(app->GetTempFileName(kLevelFileKind, level), out)) return 0;
    if (app->services.net) app->services.net->DoXfer('D', 0, level);
    return 1;
}

int Map::LoadLevel(int32_t level) {
    App* app = AppOf(*this);
    std::string bytes;
    if (!app || !ReadTempFile(app->GetTempFileName(kLevelFileKind, level), &bytes)) return 0;
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!CheckAtCurrentVersion(world_->state(), sprites, in)) return 0;
    return sprites.LoadOntoTacticalMap(in, true);
}

void Map::WriteDungeonLevelFiles(int32_t terrain_sprite_id) {
    App* app = AppOf(*this);
    if (!app) return;
    // The level files of an earlier dungeon, whatever the case of their names.
    std::vector<std::string> stale;
    if (platform::ListMatching(app->TempDirectory + "qord*.tmp", false, &stale) == platform::ListStatus::kOk) {
        std::error_code ec;
        for (const std::string& name : stale)
            std::filesystem::remove(platform::ResolvePath(app->TempDirectory + name), ec);
    }
    Tree* tree = FindTree(world_, terrain_sprite_id);
    if (!tree) return;
    // The place itself is the level its procedure id names.
    const int32_t current_level = tree->procedure_id;
    RecordWriter top;
    if (tree->occupant) {
        top.WriteI32(1);
        WriteArmyRecord(top, *tree->occupant);
    } else {
        top.WriteI32(0);
    }
    WriteTempFile(app->GetTempFileName(kLevelFileKind, current_level), top);
    for (DungeonLevel& level : tree->levels) {
        const std::string path = app->GetTempFileName(kLevelFileKind, level.level_id);
        if (!level.army && !(level.flags & kLevelConquered)) {
            std::error_code ec;
            std::filesystem::remove(platform::ResolvePath(path), ec);
            continue;
        }
        RecordWriter out;
        if (level.army) {
            out.WriteI32(1);
            WriteArmyRecord(out, *level.army);
        } else {
            // A conquered level keeps its file; the word after the count is never read.
            out.WriteI32(0);
            out.WriteI32(0);
        }
        WriteTempFile(path, out);
    }
}

}  // namespace qorse
