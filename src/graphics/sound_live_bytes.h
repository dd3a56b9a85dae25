#pragma once
// Live bytes of the sound manager's records, as the memory statistics report them by class
// name ("TerrainSound", "SoundFX (filenames)", "SoundList", "Sound (raw data)"). The sound
// manager counts them; they are kept here, beside the memory statistics that read
// them, in graphics. A statistic of the process, read by no rule.

#include <cstdint>

namespace qorse::live_bytes {

inline int64_t terrain_sound = 0;
inline int64_t sound_fx_names = 0;
inline int64_t sound_list = 0;
inline int64_t sound_raw = 0;

}  // namespace qorse::live_bytes
