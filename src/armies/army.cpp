#include "armies/army.h"

namespace qorse {

int Army::Save(RecordWriter& out) {
    SaveBase(out);
    out.WriteI32(owner);
    return 1;
}

int Army::Load(RecordReader& in) {
    if (!LoadBase(in)) return 0;
    int32_t o;
    if (!in.ReadI32(&o)) return 0;
    // An owner that names no player would index the player table later.
    if (o < -1 || o > 15) return 0;
    owner = o;
    return 1;
}

int32_t Army::AddUnit(const Unit& unit) {
    if (unit_count >= kMaxUnits) return -1;
    units[static_cast<size_t>(unit_count)] = unit;
    return unit_count++;
}

void Army::DetachUnits(int32_t) {
    unit_count = 0;
    path_position = -1;
    prisoner_id = -1;
}

void Army::CopyUnitsTo(Army& other, uint32_t unit_mask) const {
    other.type = type;
    other.location = location;
    other.id = id;
    other.flags = flags;
    other.owner = owner;
    other.facing = facing;
    other.path_position = -1;
    other.prisoner_id = prisoner_id;
    other.escort_id = escort_id;
    other.unit_count = 0;
    for (int32_t i = 0; i < unit_count; ++i)
        if (i < 32 && (unit_mask & (1u << i))) other.units[static_cast<size_t>(other.unit_count++)] = units[static_cast<size_t>(i)];
    other.current_unit = current_unit < other.unit_count ? current_unit : 0;
    // The movement mask is recomputed from the units by the armies subsystem; until it
    // exists the copy moves as its original does.
    other.movement_mask = movement_mask;
    other.next = nullptr;
    other.list = nullptr;
}

void Army::RemoveUnits(uint32_t mask) {
    int32_t kept = 0;
    for (int32_t i = 0; i < unit_count; ++i) {
        if (i < 32 && (mask & (1u << i))) continue;
        units[static_cast<size_t>(kept++)] = units[static_cast<size_t>(i)];
    }
    for (int32_t i = kept; i < unit_count; ++i) units[static_cast<size_t>(i)] = Unit{};
    unit_count = kept;
}

void Army::Clear() {
    units.fill(Unit{});
    unit_count = 0;
}

}  // namespace qorse
