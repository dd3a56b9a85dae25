#pragma once
// A city's modifiers: temporary changes of its per-turn resources, each with a duration, the
// spell definition it belongs to (the key it is removed by) and a level kept for the scripts.
// Each city owns its list, newest first; the amounts join the city's delta every turn and
// the list ages at the end of every city begin-turn.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/record_io.h"

namespace qorse {

inline constexpr int32_t kCityModRecordSize = 36;
inline constexpr int32_t kCityModDataIds = 9;

struct CityMod {
    int32_t city_id = -1;
    std::array<int32_t, 5> amounts{};  // FOOD, FAME, GOLD, CRYSTALS, INITIATES in 24.8
    int32_t duration = 0;
    int32_t spell_def = 0;
    int32_t level = 0;
    // Names the record while it lives, so that an enumeration can tell a removed record
    // from its successor; not saved.
    uint32_t serial = 0;
};

// Every record counts under "CityMod" while it lives.
class CityModList {
public:
    CityModList() = default;
    CityModList(const CityModList&) = delete;
    CityModList& operator=(const CityModList&) = delete;
    CityModList& operator=(CityModList&& other) noexcept;
    ~CityModList() { Clear(); }

    // Linked at the head with the city's id as its city id.
    void Add(const CityMod& mod, int32_t city_id);
    // Every modifier names the city that holds it: the city given another id takes them along.
    void SetCityId(int32_t city_id);
    // One turn off every record; those at 0 or below go.
    void Age();
    std::array<int32_t, 5> Totals() const;
    int32_t RemoveByKey(int32_t spell_def);
    void Clear();
    const std::vector<CityMod>& records() const { return mods_; }
    CityMod* Find(uint32_t serial);

    // i32 count, then 36 bytes a record in list order.
    void Save(RecordWriter& out) const;
    // The records as read, each added in turn (so the order reverses); false, the list
    // unchanged, on a damaged list.
    bool Load(RecordReader& in, int32_t city_id);

private:
    std::vector<CityMod> mods_;  // newest first
    uint32_t next_serial_ = 1;
};

// The modifier that `enumcitymods` hands its procedure: the city whose list holds it and the
// record's serial; none outside an enumeration.
struct CurrentCityMod {
    int32_t city = -1;
    uint32_t serial = 0;
};

}  // namespace qorse
