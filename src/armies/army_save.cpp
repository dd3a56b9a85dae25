// The army's saved record, inside sprite, level and save files, and how a record read back
// is checked. Every field is written after the one before with nothing between; readers gate
// fields on the save-format version of the file being read.

#include "armies/army.h"
#include "armies/army_kinds.h"
#include "state/game_state.h"

namespace qorse {

namespace {

// The version of the file being read; while no file has said its version (0), the records
// are those this program writes.
int32_t ReadVersion(const Army& army) {
    const GameState* state = army.GetState();
    return state && state->Version > 0 ? state->Version : kArmyWrittenVersion;
}

}  // namespace

int Army::Save(RecordWriter& out) {
    // No path request in flight is saved (the path worker's queue is not), so no army is
    // saved waiting for one: its mark would keep a loaded army from ever moving again, and
    // the computer that planned a move would save other bytes than the rest until the move
    // arrives.
    const uint32_t kept = flags;
    flags &= ~kArmyThinking;
    SaveBase(out);
    flags = kept;
    out.WriteI32(facing);
    out.WriteI32(owner);
    out.WriteI32(unit_count);
    out.WriteI32(drawn_unit);
    for (int32_t i = 0; i < unit_count; ++i)
        if (!units[static_cast<size_t>(i)].Save(out)) return 0;
    out.WriteI32(step_progress);
    out.WriteI32(step_length);
    out.WriteI32(action);
    out.WriteI32(destination);
    if (path_pool_)
        path_pool_->SavePath(out, path_position);
    else
        out.WriteI32(0);
    out.WriteU32(movement_classes);
    out.WriteI32(attack_countdown);
    out.WriteI32(recovery_countdown);
    order.Save(out);
    out.WriteI32(destination_army);
    out.WriteI32(destination_event);
    out.WriteI32(escort);
    out.WriteI32(prisoner);
    out.WriteI32(owner_before_capture);
    out.WriteI32(knockout_turns);
    out.WriteI32(turns_held);
    out.WriteI32(knockouts);
    out.WriteU32(hidden_from);
    out.WriteU8(detected_in_combat);
    out.WriteU8(prisoner_turn_mark);
    return 1;
}

int Army::Load(RecordReader& in) { return LoadRecord(in, ReadVersion(*this)); }

// A record is refused (0) on a short read, a unit count outside 0..15, a drawn unit that
// could never name a slot, an owner that names no player, a unit or path that is damaged.
// What was read before the refusal belongs to the army and goes with it.
int Army::LoadRecord(RecordReader& in, int32_t v) {
    if (!LoadBase(in)) return 0;
    int32_t n = 0;
    if (!in.ReadI32(&facing) || !in.ReadI32(&owner) || !in.ReadI32(&n) || !in.ReadI32(&drawn_unit)) return 0;
    if (owner < -1 || owner > 15 || n < 0 || n > kMaxUnits || drawn_unit < 0 || drawn_unit >= kMaxUnits) return 0;
    const UnitContext context = MakeUnitContext(v);
    for (Unit& u : units) u.Destroy();
    unit_count = 0;
    for (int32_t i = 0; i < n; ++i) {
        Unit& u = units[static_cast<size_t>(i)];
        u = Unit{};
        ++unit_count;  // a unit half read still belongs to the army, which frees it
        if (!u.Load(in, context)) return 0;
    }
    if (!in.ReadI32(&step_progress) || !in.ReadI32(&step_length) || !in.ReadI32(&action) || !in.ReadI32(&destination))
        return 0;
    ReleasePath();
    FixedArmies* home = Home();
    if (home) {
        if (!home->paths.LoadPath(in, &path_position)) return 0;
        if (path_position >= 0) path_pool_ = &home->paths;
    } else {
        // No pool to keep it in: the path is checked and dropped.
        ArmyPath none;
        if (!none.LoadPath(in, &path_position)) return 0;
    }
    if (v < 63 && !in.Skip(16)) return 0;
    if (!in.ReadU32(&movement_classes) || !in.ReadI32(&attack_countdown) || !in.ReadI32(&recovery_countdown) ||
        !order.Load(in))
        return 0;
    destination_army = -1;
    destination_event = -1;
    if (v < 51) return 1;
    if (!in.ReadI32(&destination_army)) return 0;
    if (v >= 56 && !in.ReadI32(&destination_event)) return 0;
    if (v >= 61 && (!in.ReadI32(&escort) || !in.ReadI32(&prisoner) || !in.ReadI32(&owner_before_capture) ||
                    !in.ReadI32(&knockout_turns) || !in.ReadI32(&turns_held) || !in.ReadI32(&knockouts)))
        return 0;
    if (v >= 66) {
        if (v >= 93) {
            if (!in.ReadU32(&hidden_from)) return 0;
        } else {
            uint8_t low;
            if (!in.ReadU8(&low)) return 0;
            hidden_from = low;
        }
        if (!in.ReadU8(&detected_in_combat)) return 0;
    }
    if (v >= 89 && v <= 91) {
        int32_t paused;
        if (!in.ReadI32(&paused)) return 0;
        flags = paused ? (flags | kArmyPaused) : (flags & ~kArmyPaused);
    }
    if (v >= 106 && !in.ReadU8(&prisoner_turn_mark)) return 0;
    return 1;
}

}  // namespace qorse
