/*
 * Keeps a fixed table of bolts, times them by game ticks and draws them as random jagged lines.
 * Add fills a free slot; Tick turns the caster, starts the strike and counts it down; End runs the
 * result procedure and frees the slot. DrawAll walks the same slots separately, and from the
 * hotspots it finds the work passes through midpoint and segments down to single pixels. Drawing
 * moves a bolt's colour on but leaves its flags and countdown alone. Resize has to come before
 * Add, and ReservePalettes before AddPalette, because both tables start without room.
 */
#include "magic/lightning.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "app/app.h"
#include "armies/army.h"
#include "graphics/display.h"
#include "graphics/graphic_page.h"
#include "graphics/kel_player.h"
#include "platform/rand15.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/map_view.h"
#include "world/world.h"

namespace qorse {

namespace {

// Each entry pairs a member's byte offset with the kind of value stored there, so the kind has to
// match the member's type.
#define BOLT_FIELD(member, kind) {static_cast<int32_t>(offsetof(LightningBolt, member)), kind}
#define BOLT_BYTE(member, i) \
    {static_cast<int32_t>(offsetof(LightningBolt, member) + (i)), kDataUint8}
// The position in this table is the data id a script uses, so entries must not be reordered.
// Hotspots are listed byte by byte to give each its own id: target_hotspots starts at 19, so its
// second element is 20.
constexpr DataIdField kBoltFields[] = {
    BOLT_FIELD(flags, kDataInt32),          BOLT_FIELD(attacker, kDataInt32),
    BOLT_FIELD(attacker_unit, kDataInt32),  BOLT_FIELD(defender, kDataInt32),
    BOLT_FIELD(defender_unit, kDataInt32),  BOLT_FIELD(attacker_action, kDataInt32),
    BOLT_FIELD(defender_action, kDataInt32), BOLT_FIELD(aura, kDataInt32),
    BOLT_FIELD(aura_channel, kDataInt32),   BOLT_FIELD(ticks_left, kDataInt32),
    BOLT_FIELD(color, kDataInt32),          BOLT_FIELD(color_dir, kDataUint8),
    BOLT_FIELD(thickness, kDataInt32),      BOLT_FIELD(palette, kDataInt32),
    BOLT_FIELD(amount, kDataInt32),         BOLT_BYTE(source_hotspots, 0),
    BOLT_BYTE(source_hotspots, 1),          BOLT_BYTE(source_hotspots, 2),
    BOLT_BYTE(source_hotspots, 3),          BOLT_BYTE(target_hotspots, 0),
    BOLT_BYTE(target_hotspots, 1),          BOLT_BYTE(target_hotspots, 2),
    BOLT_BYTE(target_hotspots, 3),          BOLT_FIELD(spell, kDataInt32),
    BOLT_FIELD(result_proc, kDataObject),   BOLT_FIELD(sound, kDataInt32),
    BOLT_FIELD(step, kDataInt32),           {0, kDataEnd},
};
#undef BOLT_BYTE
#undef BOLT_FIELD

// Bounds that keep a script's bolt finite: a path's segments and the strands of one draw.
constexpr int kMaxSegments = 4096;
constexpr int32_t kMaxStrands = 16;
constexpr int32_t kViewRight = 639;
constexpr int32_t kViewBottom = 383;

// Maps the generator's 0..32767 onto 0..span - 1. For a span of 80, 16384 gives 40 and 32767 gives
// 79. The 64-bit product keeps large spans from overflowing.
int32_t Random(int (*rand15)(), int64_t span) { return static_cast<int32_t>(int64_t{rand15()} * span / 32768); }

// Walks the line with Bresenham's integer method and stamps a square of `thickness` pixels at each
// point, with the point as its top left corner. Without a suitable page or colours it draws
// nothing.
void DrawLine(const LightningBolt& bolt, const BoltCanvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    GraphicPage* page = c.page;
    if (!page || !page->m_ptr || !page->sixteen() || !c.colours) return;
    const uint16_t colour = c.colours[std::clamp(bolt.color, 0, 255)];
    const int32_t t = std::max(bolt.thickness, 1);
    const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    // Caps the walk at 4096 points, so far-off coordinates cannot stall a frame.
    for (int guard = 0; guard < 4096; ++guard) {
        // Tests the whole square against the view. A point outside is skipped but the walk goes
        // on, so a line that starts off the view appears where it enters. At thickness 2 a square
        // may start at x 1 to 636.
        if (x0 > 0 && x0 < kViewRight - t && y0 > 0 && y0 < kViewBottom - t)
            for (int32_t yy = y0; yy < y0 + t; ++yy) {
                // The page can be smaller than the view limits, so rows and columns are bounded by
                // its own size as well.
                if (yy >= page->height) break;
                auto* row = reinterpret_cast<uint16_t*>(page->Row(yy));
                for (int32_t xx = x0; xx < x0 + t && xx < page->width; ++xx) row[xx] = colour;
            }
        if (x0 == x1 && y0 == y1) break;
        // Taken once before either update, because both tests must see the same error; when both
        // pass, the step is diagonal.
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// One coordinate's step toward its end value.
int32_t StepToward(int32_t v, int32_t end, int32_t s, int32_t a, int (*rand15)()) {
    // A step larger than the remaining distance lands exactly on the end. Otherwise the move is 1
    // to s and cannot overshoot: from 10 toward 50 with s = 10 the result is 11 to 20.
    if (v < end) return s > a ? end : v + Random(rand15, s) + 1;
    if (v > end) return s > a ? end : v - Random(rand15, s) - 1;
    // A coordinate already at its end is shaken by -s to s - 1 instead of being held. The path
    // stops only when both coordinates match together, which is why its loop also has a segment
    // limit.
    return v + Random(rand15, 2 * int64_t{s}) - s;
}

}  // namespace

const DataIdField* BoltFields() { return kBoltFields; }

void DrawBoltPath(LightningBolt& bolt, const BoltCanvas& c, int32_t x, int32_t y, int32_t x1, int32_t y1,
                  int (*rand15)()) {
    const int32_t step = std::max(bolt.step, 1);
    // A first segment with equal distances starts at the step itself.
    int32_t sx = step, sy = step;
    for (int n = 0; n < kMaxSegments && (x != x1 || y != y1); ++n) {
        const int32_t ax = std::abs(x1 - x), ay = std::abs(y1 - y);
        if (ax > ay) {
            // The longer axis gets a proportionally longer step so that both arrive at about the
            // same time. Distances of 100 and 20 with a step of 10 give 50 and 10. The divisor is
            // at least 1 for a level path, and the cap keeps the result within 32 bits.
            sx = static_cast<int32_t>(std::min<int64_t>(int64_t{ax} * step / std::max(ay, 1), 1 << 20));
            sy = step;
        } else if (ay > ax) {
            sx = step;
            sy = static_cast<int32_t>(std::min<int64_t>(int64_t{ay} * step / std::max(ax, 1), 1 << 20));
        }
        const int32_t nx = StepToward(x, x1, sx, ax, rand15);
        const int32_t ny = StepToward(y, y1, sy, ay, rand15);
        if (c.dirty) {
            // The rectangle covers both ends plus the thickness and a small margin. From x = 10 to
            // 14 at thickness 2 it runs from 9 to 18.
            const int32_t t = std::max(bolt.thickness, 1);
            c.dirty->push_back({std::min(x, nx) - 1, std::min(y, ny) - 1, std::max(x, nx) + t + 2,
                                std::max(y, ny) + t + 2});
        }
        // The colour index sweeps up and down the palette and turns at either end. It lives in the
        // bolt, so it continues across segments, strands and frames. A fresh bolt with colour 0
        // and direction 0 gets direction 1 here and starts climbing.
        bolt.color += bolt.color_dir;
        if (bolt.color >= 255) bolt.color_dir = -1;
        if (bolt.color < 1) bolt.color_dir = 1;
        DrawLine(bolt, c, x, y, nx, ny);
        x = nx;
        y = ny;
    }
}

void DrawBoltBetween(LightningBolt& bolt, const BoltCanvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int (*rand15)()) {
    // The shift rounds down for negative distances too: -5 becomes -3.
    int32_t mx = x0 + ((x1 - x0) >> 1);
    int32_t my = y0 + ((y1 - y0) >> 1);
    // Moves the midpoint by -40 to 39 on each axis. This happens once per call, so all strands
    // pass through the same bend.
    if (bolt.step < 1000 || bolt.force_jitter) {
        mx += Random(rand15, 80) - 40;
        my += Random(rand15, 80) - 40;
    }
    // An amount of zero or less draws nothing, and 100 is cut to 16.
    const int32_t strands = std::clamp(bolt.amount, 0, kMaxStrands);
    for (int32_t i = 0; i < strands; ++i) {
        DrawBoltPath(bolt, c, x0, y0, mx, my, rand15);
        DrawBoltPath(bolt, c, mx, my, x1, y1, rand15);
    }
}

// Discards running bolts without calling their result procedures. It also clears the current bolt,
// so a procedure that calls this has no bolt data to read afterwards. A count of zero or less
// leaves the table as it is.
void LightningBolts::Resize(int32_t n) {
    if (n <= 0) return;
    ids.Init(kBoltFields);
    slots_.assign(static_cast<size_t>(n), LightningBolt{});
    active_ = 0;
    current_ = -1;
}

// Drops the palettes loaded so far, so indices held by existing bolts refer to whatever is loaded
// next.
void LightningBolts::ReservePalettes(int32_t n) {
    if (n <= 0) return;
    palettes_.clear();
    palette_capacity_ = n;
}

int32_t LightningBolts::AddPalette(const std::array<uint16_t, 256>& colours) {
    if (static_cast<int32_t>(palettes_.size()) >= palette_capacity_) return -1;
    palettes_.push_back(colours);
    return static_cast<int32_t>(palettes_.size()) - 1;
}

// The pointer leads into the vector's storage, which AddPalette may move, so it should be fetched
// anew for each drawing. A bad index gives null, and DrawLine then sets no pixels.
const uint16_t* LightningBolts::Palette(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(palettes_.size()) ? palettes_[static_cast<size_t>(index)].data()
                                                                        : nullptr;
}

int32_t LightningBolts::Add(const LightningBolt& bolt) {
    if (slots_.empty() || active_ >= Capacity()) return -1;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].flags & kBoltActive) continue;
        slots_[i] = bolt;
        // Flags and countdown are set here whatever the caller passed, so a copied bolt starts
        // afresh.
        slots_[i].flags = kBoltActive;
        slots_[i].ticks_left = kBoltStrikes;
        ++active_;
        return static_cast<int32_t>(i);
    }
    return -1;
}

void LightningBolts::ClearAll() {
    for (LightningBolt& b : slots_) {
        b.flags = 0;
        b.ticks_left = kBoltStrikes;
    }
    active_ = 0;
}

namespace {

Army* BoltArmy(World& world, int32_t id) {
    Sprite* s = world.FindSprite(id, kSpriteArmy);
    return s ? static_cast<Army*>(s) : nullptr;
}

// The direction the caster must face to strike: its own facing on a shared cell.
int32_t StrikeDirection(World& world, const Army& caster, const Army& target) {
    // Two armies on one cell have no direction between them. Returning the caster's own facing
    // lets the tests in Tick and Draw pass at once.
    if (caster.location == target.location) return caster.facing;
    return world.map().DirectionTo(caster.location, target.location);
}

bool HotspotOf(Army& army, int32_t id, int32_t* x, int32_t* y) {
    KelPlayer* p = KelPlayerOfAnimation(army.animation.get());
    return p && p->GetHotspot(x, y, id, -1);
}

}  // namespace

void LightningBolts::Draw(World& world, LightningBolt& bolt) {
    Army* caster = BoltArmy(world, bolt.attacker);
    Army* target = BoltArmy(world, bolt.defender);
    if (!caster || !target || !KelPlayerOfAnimation(caster->animation.get())) return;
    // The same test as in Tick, so no bolt is visible while the caster is still turning.
    if (StrikeDirection(world, *caster, *target) != caster->facing) return;
    App* app = world.app();
    auto* display = app ? dynamic_cast<Display*>(app->services.display) : nullptr;
    if (!display) return;
    GraphicPage* page = display->LockBackBuffer();
    std::vector<std::array<int32_t, 4>> dirty;
    const BoltCanvas canvas{page, &dirty, Palette(bolt.palette)};
    for (size_t i = 0; i < 4; ++i) {
        const int32_t s = bolt.source_hotspots[i];
        // A negative first source still draws one bolt, from the caster's position if no hotspot
        // is found; a later one ends the list. Sources 3, -1, 5, -1 therefore give a single bolt.
        if (s < 0 && i > 0) break;
        int32_t x0 = 0, y0 = 0;
        if (HotspotOf(*caster, s, &x0, &y0)) {
            x0 += caster->screen_x;
            y0 += caster->screen_y;
        } else if (s >= 0) {
            // A named source hotspot that cannot be found drops only this bolt. A missing target
            // hotspot falls back to the target's position instead.
            continue;
        } else {
            x0 = caster->screen_x;
            y0 = caster->screen_y;
        }
        int32_t x1 = 0, y1 = 0;
        if (HotspotOf(*target, bolt.target_hotspots[i], &x1, &y1)) {
            x1 += target->screen_x;
            y1 += target->screen_y;
        } else {
            x1 = target->screen_x;
            y1 = target->screen_y;
        }
        DrawBoltBetween(bolt, canvas, x0, y0, x1, y1, platform::Rand15);
    }
    display->UnlockBackBuffer(page);
    for (const auto& r : dirty) display->ScreenList().Add(r[0], r[1], r[2], r[3]);
}

void LightningBolts::DrawAll(World& world) {
    for (LightningBolt& b : slots_)
        if (b.flags & kBoltActive) Draw(world, b);
}

void LightningBolts::End(World& world, int32_t slot, bool run_result) {
    // A copy, because the procedure may rebuild the table and leave a reference dangling. What the
    // procedure writes to the bolt reaches the slot and not this copy.
    LightningBolt bolt = slots_[static_cast<size_t>(slot)];
    // The bolt's aura on the target gives way to its standing one.
    if (Army* target = BoltArmy(world, bolt.defender)) target->ShowAura(false);
    if (run_result) {
        App* app = world.app();
        Interpreter* in = app ? app->interpreter.get() : nullptr;
        if (in && !bolt.result_proc.is_null()) {
            in->PushInt(bolt.attacker);
            in->PushInt(bolt.defender);
            // Saved and restored so that a bolt ending inside another's procedure hands the
            // current bolt back to the outer one.
            const int32_t before = current_;
            current_ = slot;
            in->Execute(bolt.result_proc);
            current_ = before;
        }
        // The procedure decides the damage: a target whose lead unit has none left dies.
        if (Army* target = BoltArmy(world, bolt.defender);
            target && target->unit_count > 0 && target->units[0].GetHitPoints(target->Types()) <= 0)
            target->StartAction(kArmyActionDie);
    }
    // `setmaxlightningbolts` in the procedure may have rebuilt the table.
    if (LightningBolt* b = Slot(slot); b && (b->flags & kBoltActive)) {
        b->flags = 0;
        b->ticks_left = kBoltStrikes;
        --active_;
    }
}

void LightningBolts::Tick(World& world) {
    for (int32_t i = 0; i < Capacity(); ++i) {
        // The slot is fetched anew on each pass, since End may have run a procedure that replaced
        // the table.
        LightningBolt* b = Slot(i);
        if (!b || !(b->flags & kBoltActive)) continue;
        Army* caster = BoltArmy(world, b->attacker);
        Army* target = BoltArmy(world, b->defender);
        if (!caster || !target) continue;
        // Once either army is dying the bolt ends without its procedure, so it has no result.
        if ((caster->flags & kArmyDeath) || (target->flags & kArmyDeath)) {
            End(world, i, false);
            continue;
        }
        const int32_t d = StrikeDirection(world, *caster, *target);
        // Turning takes up the tick but not the countdown, so a caster that starts facing away
        // still gets the full length of its strike.
        if (d != caster->facing) {
            caster->TurnToward(d);
            continue;
        }
        // The first strike's sound and the target's action are decided here, not in the
        // drawing: a computer that draws nothing still strikes at the same tick.
        if (!(b->flags & kBoltStruck)) {
            App* app = world.app();
            if (b->sound >= 0 && app && app->services.sound) app->services.sound->PlayFx(b->sound, -1000, 100, 0, false);
            target->SetAura(b->aura, 0, b->target_hotspots[0]);
            target->StartAction(b->defender_action);
            b->flags |= kBoltStruck;
        }
        // Started once only: if the caster's action later differs, the test below reads that as
        // its animation being over.
        if (!(b->flags & kBoltCasterActing)) {
            caster->StartAction(b->attacker_action);
            b->flags |= kBoltCasterActing;
        }
        // Starting from 10, ten facing ticks bring the count to 0 and the next one to -1, which
        // ends the bolt. A caster whose action has changed ends it sooner.
        --b->ticks_left;
        if (b->ticks_left < 0 || ((b->flags & kBoltCasterActing) && caster->action != b->attacker_action))
            End(world, i, true);
    }
}

}  // namespace qorse
