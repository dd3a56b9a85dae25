/*
 * Turns the settings held by the game and its holders into a flat run of bytes and back. Saving
 * gathers the values into a ConfigRecord, encodes it and replaces the file; loading reads the
 * bytes, decodes them over a record seeded with present values and hands the results out. The
 * encoder and decoder share nothing but field order, so a change to one must be made in the other.
 * Loading ends in a save whenever no whole machine identifier was found.
 */
#include "game/config_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "game/game.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"
#include "platform/user_files.h"

namespace qorse {

namespace {

void ConfigLine(const std::string& path, std::string_view what) {
    platform::DebugOutput("Config - " + (path.empty() ? std::string(kConfigFileName) : path) + ": " +
                          std::string(what) + "\r\n");
}

enum class FileRead { kRead, kMissing, kUnreadable, kTooLarge };

// The whole file, at most kMaxConfigFileSize bytes.
FileRead ReadConfigBytes(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // ENOTDIR means part of the path is not a folder, so it counts as missing just like ENOENT.
    // LoadConfig only uses the distinction to choose its message.
    if (!f) return errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kUnreadable;
    out->clear();
    uint8_t buf[4096];
    size_t n;
    // The size is tested before each read, so a huge file stops the loop at most one buffer past
    // the limit. A file of exactly the limit gets one more read, which finds the end.
    while (out->size() <= kMaxConfigFileSize && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    // Has to be asked before fclose, after which the stream may not be used.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return FileRead::kUnreadable;
    return out->size() > kMaxConfigFileSize ? FileRead::kTooLarge : FileRead::kRead;
}

}  // namespace

// No field carries a tag, so position alone identifies it. Without panels the record takes 52
// bytes: 16 for volumes, 8 for two words, 16 for the identifier and 12 for the switches. Three
// panels add a count and three words, making 68.
std::vector<uint8_t> EncodeConfig(const ConfigRecord& record) {
    RecordWriter out;
    for (int32_t v : record.volumes) out.WriteI32(v);
    if (record.has_panels) {
        out.WriteI32(static_cast<int32_t>(record.panels.size()));
        for (int32_t checked : record.panels) out.WriteI32(checked);
    }
    out.WriteI32(record.villain_deaths);
    out.WriteI32(record.center_on_movement);
    out.WriteBytes(record.machine_id);
    out.WriteI32(record.building_speech);
    out.WriteI32(record.show_completed_quests);
    out.WriteI32(record.use_ddraw_blt);
    return out.Take();
}

ConfigRead DecodeConfig(std::span<const uint8_t> bytes, int32_t panel_count, ConfigRecord* record) {
    RecordReader in(bytes);
    bool whole = true;
    // Each field is read on its own: one that is cut short keeps its default, and so does
    // every field after it (the reader stays failed).
    auto field = [&](int32_t* value, int32_t fallback) {
        int32_t v;
        if (in.ReadI32(&v)) {
            *value = v;
        } else {
            *value = fallback;
            whole = false;
        }
    };
    // The fallback is a copy of the volume's present value, so a volume the bytes lack stays as
    // the caller set it.
    for (int32_t& v : record->volumes) field(&v, v);

    // Nothing in the bytes tells whether a panel block is there; the caller's panel_count alone
    // decides.
    record->has_panels = panel_count >= 0;
    // Every panel starts as checked, which covers those beyond the stored count.
    record->panels.assign(static_cast<size_t>(std::max(panel_count, 0)), 1);
    if (record->has_panels) {
        int32_t stored = 0;
        field(&stored, 0);
        stored = std::max(stored, 0);
        // With 5 stored and a panel_count of 3, three states are kept and the other two, 8 bytes,
        // are skipped so that the next field starts in the right place.
        const int32_t kept = std::min(stored, panel_count);
        for (int32_t i = 0; i < kept; ++i) field(&record->panels[static_cast<size_t>(i)], 1);
        // The surplus is passed over in one step, however large a count the file claims.
        const uint64_t surplus = static_cast<uint64_t>(stored - kept) * 4;
        // A count larger than the file is cut to one byte more than remains. The skip then fails
        // as it should, and the reader stays failed for the fields that follow.
        if (surplus > 0 && !in.Skip(static_cast<size_t>(std::min<uint64_t>(surplus, in.remaining() + 1))))
            whole = false;
    }

    field(&record->villain_deaths, 0);
    field(&record->center_on_movement, record->center_on_movement);
    ConfigRead read;
    // Reported apart from the other fields, because LoadConfig makes a new identifier when this
    // one is not whole.
    read.machine_id = in.ReadBytes(record->machine_id.data(), record->machine_id.size());
    if (!read.machine_id) whole = false;
    field(&record->building_speech, 1);
    field(&record->show_completed_quests, 1);
    field(&record->use_ddraw_blt, 1);
    // Bytes left over also make the record incomplete, though the fields already read keep their
    // values.
    read.complete = whole && !in.failed() && in.remaining() == 0;
    return read;
}

std::string ConfigFilePath() { return platform::UserFilePath(kConfigFileName); }

int SaveConfig(Game& game, ConfigHolders& holders, const std::string& path) {
    ConfigRecord record;
    if (!holders.VolumesInForce(&record.volumes)) record.volumes = game.LastAudioSettings;
    const int32_t panels = holders.HelpPanelCount();
    // A count of 0 still writes the block, with a zero count and no states; only a negative count
    // leaves it out.
    record.has_panels = panels >= 0;
    for (int32_t i = 0; i < panels; ++i) record.panels.push_back(holders.HelpPanelChecked(i));
    record.villain_deaths = game.VorlachCounter;
    record.center_on_movement = game.CenterOnMovement;
    record.machine_id = game.MachineId;
    record.building_speech = holders.BuildingSpeech();
    record.show_completed_quests = game.ShowCompletedQuests;
    record.use_ddraw_blt = holders.UseDDrawBlt();

    if (path.empty()) {
        ConfigLine(path, "no configuration folder; not saved");
        return 0;
    }
    std::string reason;
    const std::vector<uint8_t> bytes = EncodeConfig(record);
    // The replacement is tried only once the folder exists, and reason then tells which of the two
    // steps failed.
    if (!platform::MakeFolderFor(path, &reason) ||
        !platform::ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               &reason)) {
        ConfigLine(path, "not saved (" + reason + ")");
        return 0;
    }
    return 1;
}

int LoadConfig(Game& game, ConfigHolders& holders, const std::string& path) {
    std::vector<uint8_t> bytes;
    const FileRead got = path.empty() ? FileRead::kMissing : ReadConfigBytes(path, &bytes);
    bool have_id = false;
    if (got == FileRead::kRead) {
        ConfigRecord record;
        // DecodeConfig leaves these fields alone when the bytes lack them, so they must hold the
        // present values beforehand.
        record.volumes = game.LastAudioSettings;
        record.center_on_movement = game.CenterOnMovement;
        record.machine_id = game.MachineId;
        const int32_t panels = holders.HelpPanelCount();
        const ConfigRead read = DecodeConfig(bytes, panels, &record);
        game.LastAudioSettings = record.volumes;
        // DecodeConfig sized the panels to this same count, so the index stays in range; a
        // negative count runs no pass.
        for (int32_t i = 0; i < panels; ++i) holders.SetHelpPanelChecked(i, record.panels[static_cast<size_t>(i)]);
        game.VorlachCounter = record.villain_deaths;
        game.CenterOnMovement = record.center_on_movement;
        holders.SetCenterOnMovement(record.center_on_movement);
        // A partly read identifier must not replace the one the game holds.
        if (read.machine_id) game.MachineId = record.machine_id;
        holders.SetBuildingSpeech(record.building_speech);
        game.ShowCompletedQuests = record.show_completed_quests;
        holders.SetUseDDrawBlt(record.use_ddraw_blt);
        have_id = read.machine_id;
        if (!read.complete)
            ConfigLine(path, have_id ? "damaged or of another size; the fields it lacks take their defaults"
                                     : "damaged or cut short; the fields it lacks take their defaults");
    } else {
        ConfigLine(path, got == FileRead::kMissing      ? "not found; the settings stay as they are"
                         : got == FileRead::kTooLarge ? "too large to be ours; the settings stay as they are"
                                                      : "cannot be read; the settings stay as they are");
    }
    if (have_id) return 1;
    if (!platform::NewMachineId(&game.MachineId)) ConfigLine(path, "no random source for a machine identifier");
    // Runs after the loaded values are in place, so they are written along with the new
    // identifier. A failed save is logged by SaveConfig and doesn't change the result.
    SaveConfig(game, holders, path);
    return 1;
}

}  // namespace qorse
