#pragma once
// The missile types: the script-filled table of each type's three kel procedures (the
// missile, its shadow, its alpha mask) and hit sound, with the kels made from them cached per
// sprite zoom mode.

#include <array>
#include <cstdint>
#include <vector>

#include "script/object.h"

namespace qorse {

class Game;
class Interpreter;

struct MissileType {
    std::array<ScriptObject, 3> procs{};
    int32_t hit_sound = -1;
    std::array<int32_t, 3> kels{-1, -1, -1};
    std::array<int32_t, 3> stamps{-1, -1, -1};
};

class MissileTypeTable {
public:
    // False for n <= 0 (the table stays).
    bool Allocate(int32_t n);
    // -1 when the table is full or not allocated.
    int32_t Add(const MissileType& type);
    MissileType* Get(int32_t index) {
        return index >= 0 && index < static_cast<int32_t>(types_.size()) ? &types_[static_cast<size_t>(index)] : nullptr;
    }
    int32_t Count() const { return static_cast<int32_t>(types_.size()); }
    // Kel i (0 missile, 1 shadow, 2 mask) of the type for the current zoom mode, made or
    // reloaded on demand; -1 none.
    int32_t GetGraphic(MissileType& type, int i, Game& game, Interpreter& in);
    void ReleaseGraphics(Game& game);

private:
    std::vector<MissileType> types_;
    int32_t capacity_ = 0;
};

}  // namespace qorse
