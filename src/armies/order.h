#pragma once
// The order every army carries on a tactical map (guard, attack, move, cast ...), as far as
// the army record holds and saves it: 88 bytes, written and read field by field. What each
// order code does per tick comes with the combat orders.

#include <array>
#include <cstdint>

#include "platform/record_io.h"

namespace qorse {

inline constexpr int32_t kOrderRecordSize = 88;
inline constexpr int32_t kOrderGuard = 1;

struct Order {
    int32_t code = kOrderGuard;
    int32_t target_army = -1;
    int32_t target_cell = -1;
    int32_t second_target = -1;
    uint8_t marks = 0;
    uint8_t spotted = 0;
    std::array<uint8_t, 2> reserved_a{};
    int32_t flags = 0;
    std::array<uint8_t, 4> reserved_b{};
    std::array<uint8_t, 60> payload{};  // a spell request or a waypoint list

    // Code 1 (guard), no targets, no flags.
    void Reset() { *this = Order{}; }
    void Save(RecordWriter& out) const {
        out.WriteI32(code);
        out.WriteI32(target_army);
        out.WriteI32(target_cell);
        out.WriteI32(second_target);
        out.WriteU8(marks);
        out.WriteU8(spotted);
        out.WriteBytes(reserved_a);
        out.WriteI32(flags);
        out.WriteBytes(reserved_b);
        out.WriteBytes(payload);
    }
    bool Load(RecordReader& in) {
        Order o;
        if (!in.ReadI32(&o.code) || !in.ReadI32(&o.target_army) || !in.ReadI32(&o.target_cell) ||
            !in.ReadI32(&o.second_target) || !in.ReadU8(&o.marks) || !in.ReadU8(&o.spotted) ||
            !in.ReadBytes(o.reserved_a.data(), o.reserved_a.size()) || !in.ReadI32(&o.flags) ||
            !in.ReadBytes(o.reserved_b.data(), o.reserved_b.size()) || !in.ReadBytes(o.payload.data(), o.payload.size()))
            return false;
        *this = o;
        return true;
    }
};

}  // namespace qorse
