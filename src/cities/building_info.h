#pragma once
// What the start scripts say about buildings: one description per (faith, type, level) with
// its name, icon, sight radius, procedures and lazily loaded animation, and one cost record
// per (type, faith, level). Both tables are filled once by the scripts and never shrink one
// record at a time, so buildings keep description indexes.

#include <cstdint>
#include <vector>

#include "script/data_id.h"
#include "script/object.h"

namespace qorse {

class Game;
class Interpreter;

inline constexpr int32_t kBuildingInfoRecordSize = 108;  // the size the statistics count
inline constexpr int32_t kBuildingRequirementsRecordSize = 32;

// BI_ data ids.
inline constexpr int32_t kBiName = 0;
inline constexpr int32_t kBiKelFileProc = 5;

// A standard-layout record, so that its fields are reached by data id through offsetof.
struct BuildingInfo {
    uint32_t name = 0;  // the string handle the script passed; 0 none
    int32_t icon = 0;
    ScriptObject begin_turn_proc{};
    ScriptObject combat_proc{};
    int32_t sight_radius = 4;
    ScriptObject kel_file_proc{};
    int16_t faith = 0;
    int16_t faith_key = 0;  // what lookups compare
    int32_t type = 0;
    int32_t level = 0;
    int32_t extra_value = 0;  // kept for the scripts, read by no rule
    ScriptObject extra_proc{};
    int32_t positions[4] = {0, 0, 0, 0};
    int32_t last_value = 0;
    int32_t kel = -1;       // graphic-pool handle
    int32_t kel_zoom = -1;  // the sprite zoom mode it was loaded for
};

class BuildingInfoList {
public:
    ~BuildingInfoList() { Destroy(); }
    // n default records; false (the old list kept) for n <= 0.
    bool Create(int32_t n);
    // The index of the appended copy, -1 when there is no list or it is full.
    int32_t Add(const BuildingInfo& record);
    int32_t Find(int32_t faith, int32_t type, int32_t level) const;
    BuildingInfo* Get(int32_t index) {
        return index >= 0 && index < count_ ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    BuildingInfo* FindRecord(int32_t faith, int32_t type, int32_t level) { return Get(Find(faith, type, level)); }
    int32_t count() const { return count_; }
    // Every record's kel unloaded (the handles stay for the next load).
    void ReleaseGraphics(Game& game);

    // The kel for the current sprite zoom mode, loaded on first use and reloaded when the
    // mode changed; -1 when the record names no file or it does not load.
    static int32_t GetKel(BuildingInfo& info, Game& game, Interpreter& in, int32_t zoom);
    static void ReleaseKel(BuildingInfo& info, Game& game);

private:
    void Destroy();
    std::vector<BuildingInfo> records_;  // as many as the capacity
    int32_t count_ = 0;
};

struct BuildingRequirements {
    int32_t type = 0;
    int32_t level = 0;
    int32_t faith = 0;
    int32_t initiates = 0;  // 24.8, as the three below
    int32_t food = 0;
    int32_t gold = 0;
    int32_t crystals = 0;
    int32_t reserved = 0;
};

class BuildingRequirementsList {
public:
    ~BuildingRequirementsList() { Destroy(); }
    bool Create(int32_t n);
    const BuildingRequirements* Find(int32_t type, int32_t faith, int32_t level) const;
    BuildingRequirements* Find(int32_t type, int32_t faith, int32_t level);
    // Replaces the record of the same key, else appends; false without room.
    bool Set(const BuildingRequirements& record);

private:
    void Destroy();
    std::vector<BuildingRequirements> records_;
    int32_t capacity_ = 0;
};

// The BI_ data-id descriptors.
const DataIdField* BuildingInfoFields();

}  // namespace qorse
