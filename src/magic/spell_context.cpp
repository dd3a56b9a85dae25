#include "magic/spell_context.h"

#include <cstddef>

#include "platform/record_io.h"

namespace qorse {

namespace {

constexpr int32_t Word(int i) { return static_cast<int32_t>(offsetof(SpellContext, f) + 4 * static_cast<size_t>(i)); }

// CI_ ids name the fields in an order of their own: the army before the city, the unit
// before the sprite.
constexpr DataIdField kCastDataFields[] = {
    {Word(SpellContext::kSpell), kDataInt32},
    {Word(SpellContext::kLocation), kDataInt32},
    {Word(SpellContext::kArmy), kDataInt32},
    {Word(SpellContext::kCity), kDataInt32},
    {Word(SpellContext::kUnit), kDataInt32},
    {Word(SpellContext::kSprite), kDataInt32},
    {Word(SpellContext::kCastingArmy), kDataInt32},
    {Word(SpellContext::kCastingUnit), kDataInt32},
    {Word(SpellContext::kCastingUnitUniqueId), kDataInt32},
    {Word(SpellContext::kArtifactUniqueId), kDataInt32},
    // Past the ten ids of the cast data: the turns a spell effect made from it lasts, which
    // a spell's invoke procedure gives before `addspelleffect`.
    {Word(SpellContext::kTurns), kDataInt32},
    {0, kDataEnd},
};

}  // namespace

const DataIdField* CastDataFields() { return kCastDataFields; }

void SpellContext::Write(RecordWriter& out) const {
    for (int32_t v : f) out.WriteI32(v);
}

std::array<uint8_t, kSpellContextSize> SpellContext::Bytes() const {
    std::array<uint8_t, kSpellContextSize> b{};
    for (size_t i = 0; i < f.size(); ++i) {
        const auto u = static_cast<uint32_t>(f[i]);
        for (size_t k = 0; k < 4; ++k) b[4 * i + k] = static_cast<uint8_t>(u >> (8 * k));
    }
    return b;
}

bool SpellContext::Read(RecordReader& in) {
    SpellContext c;
    for (int32_t& v : c.f)
        if (!in.ReadI32(&v)) return false;
    *this = c;
    return true;
}

bool SpellContext::FromBytes(std::span<const uint8_t> bytes, SpellContext* out) {
    RecordReader r(bytes);
    return out->Read(r);
}

}  // namespace qorse
