#pragma once
// The record of one cast: which spell, at what target, by which unit. It travels as the cast
// payload of an ORDERS message, as the ADD_SPELL payload, in the spell request queue and as
// the cast data that the spell's procedures read and write.

#include <array>
#include <cstdint>
#include <span>

#include "messages/wire_fields.h"
#include "script/data_id.h"

namespace qorse {

class RecordReader;
class RecordWriter;

inline constexpr int kSpellContextSize = 60;

struct SpellContext {
    // Field indexes; -1 means none in every field.
    enum : int {
        kSpell = 0,
        kLocation = 1,
        kCity = 2,
        kArmy = 3,
        kSprite = 4,
        kUnit = 5,
        kUnitUniqueId = 6,
        kFaith = 7,
        kPlayer = 8,
        kCastingArmy = 9,
        kCastingUnit = 10,
        kTurns = 11,
        kAction = 12,
        kCastingUnitUniqueId = 13,
        kArtifactUniqueId = 14,
        kFields = 15,
    };
    std::array<int32_t, kFields> f;

    SpellContext() { f.fill(-1); }
    int32_t& operator[](int i) { return f[static_cast<size_t>(i)]; }
    int32_t operator[](int i) const { return f[static_cast<size_t>(i)]; }
    bool operator==(const SpellContext&) const = default;

    void Write(RecordWriter& out) const;
    std::array<uint8_t, kSpellContextSize> Bytes() const;
    // False on a short record.
    bool Read(RecordReader& in);
    static bool FromBytes(std::span<const uint8_t> bytes, SpellContext* out);
};

// ADD_SPELL's one field: the whole context.
inline constexpr auto kAddSpellWire = Wire<SpellContext>(ADD_SPELL, Int32Array<&SpellContext::f>("context"));

// The cast-data ids (CI_ 0..9, and 10 the turns of a spell effect) over the context's fields.
inline constexpr int32_t kCastDataIds = 11;
const DataIdField* CastDataFields();

}  // namespace qorse
