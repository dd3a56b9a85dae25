#pragma once
// Lightning bolts: jagged bolts drawn from a casting army to a target army, between hotspots
// of their animations. A bolt is a slot of a fixed table: every game tick, while the caster
// faces its target, it strikes (the first strike plays its sound and starts the target's
// action), and when its strikes are used up its result procedure decides what happened.
// Bolts draw and time only: every change they cause goes through the result procedure.

#include <array>
#include <cstdint>
#include <vector>

#include "script/data_id.h"
#include "script/object.h"

namespace qorse {

class Army;
class World;
class GraphicPage;
class Interpreter;

// BOLT_FLAGS bits.
inline constexpr int32_t kBoltStruck = 1;
inline constexpr int32_t kBoltActive = 2;
inline constexpr int32_t kBoltCasterActing = 4;
inline constexpr int32_t kBoltStrikes = 10;

// The fields in data-id order (BOLT_ 0..26). Standard layout for the data-id table.
struct LightningBolt {
    int32_t flags = 0;
    int32_t attacker = -1;
    int32_t attacker_unit = 0;
    int32_t defender = -1;
    int32_t defender_unit = 0;
    int32_t attacker_action = 0;
    int32_t defender_action = 0;
    int32_t aura = -1;
    int32_t aura_channel = 0;
    int32_t ticks_left = kBoltStrikes;
    int32_t color = 0;
    int8_t color_dir = 0;
    int32_t thickness = 1;
    int32_t palette = 0;
    int32_t amount = 1;
    std::array<int8_t, 4> source_hotspots{-1, -1, -1, -1};
    std::array<int8_t, 4> target_hotspots{-1, -1, -1, -1};
    int32_t spell = -1;
    ScriptObject result_proc{};
    int32_t sound = -1;
    int32_t step = 10;
    // Not a field of the scripts': the midpoint jitter of `randombolt`, which has no step.
    bool force_jitter = false;
};

inline constexpr int32_t kBoltDataIds = 27;
const DataIdField* BoltFields();

// Where a bolt is drawn: the page (the map view's back buffer) and where the drawn
// rectangles are reported.
struct BoltCanvas {
    GraphicPage* page = nullptr;
    std::vector<std::array<int32_t, 4>>* dirty = nullptr;  // left, top, right, bottom
    const uint16_t* colours = nullptr;                      // 256 entries, or null: none
};

// The random walk of one bolt half from (x, y) to (x1, y1); every segment is a line.
// `rand15` is the cosmetic generator (0..32767).
void DrawBoltPath(LightningBolt& bolt, const BoltCanvas& canvas, int32_t x, int32_t y, int32_t x1, int32_t y1,
                  int (*rand15)());
// Both halves of the bolt between the points: the midpoint jittered (unless the step is 1000
// or more), then `amount` strands of each half.
void DrawBoltBetween(LightningBolt& bolt, const BoltCanvas& canvas, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1, int (*rand15)());

class LightningBolts {
public:
    // `setmaxlightningbolts`: n fresh inactive bolts; the data ids made ready.
    void Resize(int32_t n);
    void ReservePalettes(int32_t n);
    // -1 when every palette slot is used.
    int32_t AddPalette(const std::array<uint16_t, 256>& colours);
    const uint16_t* Palette(int32_t index) const;
    // -1 when the table is full or has no slots; else the slot.
    int32_t Add(const LightningBolt& bolt);
    void ClearAll();
    // One game tick of every bolt (see the file comment).
    void Tick(World& world);
    // Every active bolt whose caster faces its target, drawn over the map's sprites.
    void DrawAll(World& world);

    int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }
    int32_t ActiveCount() const { return active_; }
    LightningBolt* Slot(int32_t i) {
        return i >= 0 && i < Capacity() ? &slots_[static_cast<size_t>(i)] : nullptr;
    }
    // The bolt whose result procedure runs; null outside one.
    LightningBolt* Current() { return Slot(current_); }

    DataIdTable ids;
    int32_t step_setting = 10;

private:
    void End(World& world, int32_t slot, bool run_result);
    void Draw(World& world, LightningBolt& bolt);

    std::vector<LightningBolt> slots_;
    std::vector<std::array<uint16_t, 256>> palettes_;
    int32_t palette_capacity_ = 0;
    int32_t active_ = 0;
    int32_t current_ = -1;
};


}  // namespace qorse
