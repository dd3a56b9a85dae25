#pragma once
// The 68-byte record of one building: what a building map object carries, what each of a
// city's nine building slots carries, what ADD_BUILDING sends and what the save record holds.
// It is kept in natural C++ fields and read and written field by field.

#include <cstdint>

#include "platform/record_io.h"

namespace qorse {

inline constexpr int32_t kBuildingBlockSize = 68;

// Building types.
inline constexpr int32_t kBuildingKeep = 0;
inline constexpr int32_t kBuildingWizardsTower = 9;
inline constexpr int32_t kBuildingBarracks = 10;
inline constexpr int32_t kBuildingGreatTemple = 11;
inline constexpr int32_t kBuildingThievesGuild = 12;
inline constexpr int32_t kBuildingHut = 13;
inline constexpr int32_t kBuildingLibrary = 14;
inline constexpr int32_t kBuildingWatchTower = 15;
inline constexpr int32_t kBuildingSpecial = 16;
inline constexpr int32_t kBuildingStables = 17;  // 17 .. 20 have no graphics of their own
inline constexpr int32_t kBuildingShipyard = 20;

struct BuildingBlock {
    int32_t owner = -1;
    uint8_t action = 0;
    uint8_t reserved5 = 0;
    uint16_t reserved6 = 0;
    int16_t race = 0;
    int16_t faith = 0;
    int32_t type = 0;
    int32_t level = 0;  // 0: not built
    int32_t location = 0;  // a copy; the building's own location replaces it
    int32_t reserved24 = 0;
    int32_t initiates = 0;
    int32_t gold = 0;
    int32_t food = 0;
    int32_t crystals = 0;
    int32_t capitol1 = -1;  // city ids
    int32_t capitol2 = -1;
    int32_t parent = -1;  // the city or building this one belongs to
    int32_t research_line = -1;  // the spell being researched
    int32_t research = 0;        // accumulated research
    int32_t reserved64 = 0;

    void Write(RecordWriter& out) const;
    // False on a short record; the block is then unchanged.
    bool Read(RecordReader& in);
    bool operator==(const BuildingBlock&) const = default;
};

}  // namespace qorse
