#pragma once
// The configuration file: the settings that outlive a game (the four sound volumes, the help
// panels the player ticked off, the villain's death counter, the centre-on-movement choice,
// this computer's identifier and three switches), kept as a flat little-endian record with
// no header, no version and no checksum, in the user's configuration folder beside the
// settings file.
//
// The file is only ever read as a whole into memory and taken apart by the bounded reader: a
// short file gives what it holds and the defaults for the fields it lacks, a file that cannot
// be read gives the defaults, and each says so in the debug output. It is written beside the
// old one and renamed over it, so a failed write (a full disk) leaves the old file whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/machine_id.h"

namespace qorse {

class Game;

inline constexpr const char* kConfigFileName = "qor.cfg";
// Larger files are not ours: a record of a few hundred help panels is a few kilobytes.
inline constexpr size_t kMaxConfigFileSize = 1 << 20;

// The file's fields in file order.
struct ConfigRecord {
    std::array<int32_t, 4> volumes{55, 90, 90, 55};  // music, effects, speech, ambient
    // The help-panel block is written only while the help-panel list has its records.
    bool has_panels = false;
    std::vector<int32_t> panels;  // the checked word of each panel, in list order
    int32_t villain_deaths = 0;
    int32_t center_on_movement = 0;
    platform::MachineId machine_id{};
    int32_t building_speech = 1;
    int32_t show_completed_quests = 1;
    int32_t use_ddraw_blt = 1;
    bool operator==(const ConfigRecord&) const = default;
};

std::vector<uint8_t> EncodeConfig(const ConfigRecord& record);

// What a read found in the bytes.
struct ConfigRead {
    bool machine_id = false;  // all 16 bytes of the identifier were there
    bool complete = false;    // every field was there, and nothing behind them
};

// Reads the fields the bytes hold over `record`, which holds the values a field keeps when
// the bytes lack it: the volumes stay as they were, the others take their defaults here (the
// counter 0, the three switches 1), and the centre flag stays as it was. With `panel_count`
// 0 or more the help-panel block is read: the first min(n, panel_count) stored states fill
// the panels, the rest of the stored states are passed over, and every panel without a
// stored state is checked (1); a negative `panel_count` (no panel records) reads no block.
// A negative stored count counts as 0.
ConfigRead DecodeConfig(std::span<const uint8_t> bytes, int32_t panel_count, ConfigRecord* record);

// The fields whose records lie above the game core: the sound manager's attenuations and
// building-speech flag, the interface's help panels and its local selection's centre flag,
// and the display's blit switch. The program gives the holders it has; the defaults answer
// for a part that does not exist yet (no volumes in force, no help-panel records, both
// switches on, and sets that change nothing).
class ConfigHolders {
public:
    virtual ~ConfigHolders() = default;
    // The four attenuations in force; false when no sound manager keeps any (the volumes
    // last read from the file, or the start values, are then written).
    virtual bool VolumesInForce(std::array<int32_t, 4>* /*volumes*/) { return false; }
    // The number of help panels; -1 while the list has no record array.
    virtual int32_t HelpPanelCount() { return -1; }
    virtual int32_t HelpPanelChecked(int32_t /*panel*/) { return 1; }
    virtual void SetHelpPanelChecked(int32_t /*panel*/, int32_t /*checked*/) {}
    virtual void SetCenterOnMovement(int32_t /*flag*/) {}
    virtual int32_t BuildingSpeech() { return 1; }
    virtual void SetBuildingSpeech(int32_t /*flag*/) {}
    virtual int32_t UseDDrawBlt() { return 1; }
    virtual void SetUseDDrawBlt(int32_t /*flag*/) {}
};

// Where the file lives: "qor.cfg" in the user's configuration folder; empty when there is
// no such folder.
std::string ConfigFilePath();

// `Game::SaveConfig`: the values in force to the file at `path`. 1 when the file was
// replaced; 0 (with a debug line, the old file as it was) when it could not be written.
int SaveConfig(Game& game, ConfigHolders& holders, const std::string& path);

// `Game::LoadConfig`: the values of the file at `path` into the game and the holders. A file
// without a whole identifier (none at all, or one cut short) gets a new identifier and is
// written at once with the values then in force. Always 1.
int LoadConfig(Game& game, ConfigHolders& holders, const std::string& path);

}  // namespace qorse
