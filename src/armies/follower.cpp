// Followers: the pool, the figure's step toward its place beside the leader, where it is
// drawn between two cells, its graphics, its record, and the two operators that make free
// figures and ghosts. Its movement is replicated state (its cell, step and direction are
// saved); where it is drawn and what it shows are the local view.

#include "armies/follower.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/mount_type.h"
#include "armies/unit_type_graphics.h"
#include "game/game.h"
#include "graphics/terrain_view.h"
#include "platform/debug_output.h"
#include "platform/record_io.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// How many followers are in use, and the free list of the class: the process's, as every
// pooled record class's free list is (the App empties it at shutdown); no rule reads either.
int32_t g_live_followers = 0;
// The free followers. The list outlives every world, since a world torn down at exit (a
// static one, as the fuzz targets keep) still hands its followers back: it is never
// destroyed, and what it holds stays reachable through it.
std::vector<Follower*>& FreeList() {
    static auto* free = new std::vector<Follower*>();
    return *free;
}

// Used by `Tick` as the ticks per cell when the leader has no current unit to take a pace from.
constexpr int32_t kFramesPerGridWithoutType = 10;
// A runaway mount refused this many steps stays no longer.
constexpr int32_t kRunawayRefusals = 11;

// An action outside the unit sequences falls back to standing, so a script's or an army's odd
// action code is not used as a sequence number.
int32_t SequenceOf(int32_t action) { return action >= 0 && action < kUnitSequenceCount ? action : kSeqStand; }

// Null when the sprite is on no map or its map belongs to no world; `Tick` then does nothing.
Game* GameOfList(const Sprite& s) {
    Map* map = s.GetMap();
    World* world = map ? map->world() : nullptr;
    return world ? &world->game() : nullptr;
}

// The centre of the cell at (x, y) plus an offset, map-centred, at the ground's height there
// (the four corners' heights interpolated), on the screen.
bool ProjectPoint(const Map& map, float x, float y, ProjectedPoint* out) {
    if (!map.hooks.view || map.Width() <= 0 || map.Height() <= 0) return false;
    // Floor rather than truncation keeps the fraction in 0..1 left of the origin too: x = -0.25
    // gives cell -1 and fraction 0.75. The height is then read from the wrapped column, while the
    // drawn point keeps the unwrapped x.
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    int32_t cx = static_cast<int32_t>(fx), cy = static_cast<int32_t>(fy);
    if (cx < 0) cx += map.Width();
    if (cy < 0) cy += map.Height();
    const float z0 = map.ElevationAt(cx, cy) * (1 - tx) + map.ElevationAt(cx + 1, cy) * tx;
    const float z1 = map.ElevationAt(cx, cy + 1) * (1 - tx) + map.ElevationAt(cx + 1, cy + 1) * tx;
    out->x = x - static_cast<float>(map.Width() / 2);
    out->y = y - static_cast<float>(map.Height() / 2);
    out->z = z0 * (1 - ty) + z1 * ty;
    map.hooks.view->MapToScreen(out);
    return true;
}

}  // namespace

Follower::~Follower() { mount_layers.Clear(); }

// Runs from the constructor and again in `Create` for a reused object, after `Reset`. A field
// added here is renewed for both; one left out keeps its value from the follower's previous use.
void Follower::Init() {
    type = kSpriteFollower;
    leader_key = -1;
    second_key = 0;
    unit_type = -1;
    cell_x = cell_y = 0;
    sub_x = sub_y = 0;
    direction = step_counter = step_total = 0;
    blocked_count = 0;
}

Follower* Follower::Create() {
    ++g_live_followers;
    std::vector<Follower*>& list = FreeList();
    if (list.empty()) return new Follower();
    Follower* f = list.back();
    list.pop_back();
    f->Reset();
    f->Init();
    return f;
}

// The object is kept for reuse, not deleted, so its graphics are let go here. Hand a follower back
// once: a second call would list it twice, and `Create` would give the same object to two owners.
void Follower::Destroy(Follower* follower) {
    if (!follower) return;
    --g_live_followers;
    follower->animation.reset();
    follower->mount_layers.Clear();
    FreeList().push_back(follower);
}

int32_t Follower::LiveCount() { return g_live_followers; }

// Sets neither the target location nor the graphics. `UpdateGraphics` finds the leader through the
// map, so the caller must place the follower first and call it afterwards.
Follower* Follower::Make(int32_t leader, int32_t unit_index, int32_t type_index, int32_t x, int32_t y, float sx,
                         float sy) {
    Follower* f = Create();
    f->leader_key = leader;
    f->second_key = unit_index;
    f->unit_type = type_index;
    f->cell_x = x;
    f->cell_y = y;
    f->sub_x = sx;
    f->sub_y = sy;
    return f;
}

// Takes over `f` in every case: when there is no map or rider, or the map refuses it, the follower
// goes back to the pool here and the caller must not use it again.
int Follower::MakeRunawayMount(Follower* f, Army& army) {
    Map* map = army.GetMap();
    const Unit* rider = army.UnitAt(army.CurrentUnit());
    if (!f || !map || !rider || map->AddSprite(f, army.location) < 0) {
        Follower::Destroy(f);
        return 0;
    }
    f->leader_key = army.id;
    f->second_key = army.CurrentUnit();
    f->unit_type = rider->type;
    f->cell_x = f->cell_y = 0;
    f->sub_x = f->sub_y = 0;
    f->target_location = army.location;
    // The first-step flag makes `RunawayTarget` choose the heading from the battle's sides, as
    // `direction` does not hold a heading yet.
    f->flags |= kFollowerRunaway | kRunawayFirstStep;
    f->blocked_count = 0;
    f->UpdateGraphics();
    return 1;
}

// Looked up by id on every call instead of keeping a pointer, which could outlast the army. Null
// while the follower is on no map.
Army* Follower::Leader() const {
    Map* map = GetMap();
    World* world = map ? map->world() : nullptr;
    return world && leader_key >= 0 ? world->AsArmy(world->FindSprite(leader_key, kSpriteArmy)) : nullptr;
}

// The rider's sequence is remembered even without an animation, because `Tick` reads it to tell
// whether the figure already stands. The mount gets its own translation of the same action.
void Follower::SetLayerAction(int32_t action) {
    shown_action_ = SequenceOf(action);
    if (animation) SetAction(shown_action_);
    mount_layers.SetAction(MountActionOf(action));
}

// Turns the picture, rider and mount together, and leaves `direction` alone, so a figure can show
// its leader's facing while its step runs another way.
void Follower::Face(int32_t f) {
    SetFacing(f);
    mount_layers.SetFacing(f);
}

// The difference modulo 8 is the clockwise way round; its bit 4 is set for 4 to 7, where going
// back is no longer. From 1 to 6 the difference is 5, so it turns to 0; from 6 to 1 it is 3, so it
// turns to 7. With equal directions it would turn away, so callers compare first.
void Follower::TurnToward(int32_t to) {
    direction = (direction + (((to - direction) & 4) ? -1 : 1)) & 7;
    Face(direction);
}

void Follower::RefreshKel(const Kel* kel) {
    Sprite::RefreshKel(kel);
    mount_layers.RefreshKel(kel);
}

// Each side's mounts run first toward its own rear: the attackers' back is behind the way
// the attacking army faces. A refused step turns the heading aside, one way or the other as
// the lockstep clock says, so that a mount caught in a corner does not try the same wall.
int32_t Follower::RunawayTarget(const Map& map, Game& game, const Army& leader) {
    int32_t heading = direction;
    if (flags & kRunawayFirstStep) {
        flags &= ~kRunawayFirstStep;
        const Army* attacker = game.FixedArmy(kAttackerArmyId);
        // With the attacker facing 2, a mount of the attacker's owner heads 6 and the others head
        // 2. Without an attacker the heading starts from 0.
        heading = attacker ? attacker->facing : 0;
        if (attacker && leader.owner == attacker->owner) heading += 4;
    } else if (flags & kRunawayTurnAside) {
        App* app = game.app();
        const uint32_t tick = app && app->services.net ? app->services.net->LockstepCurrentTick()
                                                       : static_cast<uint32_t>(game.TickCounter);
        // The bit changes every 1024 ticks: at tick 1500 a refused heading of 2 becomes 3, at tick
        // 2100 it becomes 1. The clock stands in for a random choice, which would have to agree on
        // all computers.
        heading = direction + ((tick & 0x400) ? 1 : -1);
    }
    heading &= 7;
    const int32_t w = map.Width();
    const int32_t x = location % w + 2 * kDirectionDx[heading],
                  y = location / w + 2 * kDirectionDy[heading];
    // The edge is tested here rather than wrapped, since running off the map is how a mount
    // leaves: `Tick` removes the follower on -1.
    return x >= 0 && y >= 0 && x < w && y < map.Height() ? map.LocationIndex(x, y) : -1;
}

// A `step_total` of 0 marks the figure as standing, which lets later ticks return early. It is
// cleared before the position is computed, so the figure is drawn at its cell's centre and not
// partway through a step.
void Follower::Stand(Army& leader) {
    target_location = location;
    SetLayerAction(kSeqStand);
    direction = leader.facing & 7;
    Face(direction);
    step_total = 0;
    UpdateScreenPosition();
}

// First plays out the step under way, then picks a target cell, and either settles there or starts
// one step toward it. The map cell changes at the start of a step; the counters then only delay
// the next one and slide the drawing. Returns 0 when there was nothing to do or it could not go
// on.
int Follower::Tick(int32_t) {
    draw_flags |= kDrawDirty;
    Army* leader = Leader();
    Map* map = GetMap();
    Game* game = GameOfList(*this);
    if (!leader || !map || !game) return 0;
    // A gate's figure copies its leader's action on every tick, as it opens or closes without
    // moving.
    if (leader->IsGate()) SetLayerAction(leader->action);
    const UnitTypeTable* types = leader->Types();
    const UnitType* ut = types ? types->Get(unit_type) : nullptr;
    if (!ut) return 0;
    const bool flier = ut->HasFlag(kUnitTypeAir);
    if (step_counter < step_total) {
        int32_t delay = std::max(0, leader->GetTerrainDelay(leader->location));
        // A higher percentage shortens the wait: a delay of 3 becomes 1 at 200 and 6 at 50. Zero
        // would divide by zero, so it leaves the delay as it is.
        if ((flags & kFollowerGhost) && speed_percent != 0) delay = std::max(0, delay * 100 / speed_percent);
        // Adding the id staggers the figures: with a delay of 2, id 7 advances at ticks 2, 5 and 8
        // and id 8 at ticks 1, 4 and 7. The sum is unsigned so that the remainder cannot be
        // negative.
        const uint32_t turn = static_cast<uint32_t>(id) + static_cast<uint32_t>(game->TickCounter);
        const bool advanced = turn % (static_cast<uint32_t>(delay) + 1u) == 0;
        if (advanced) ++step_counter;
        // Fliers keep beating their wings on the ticks in which the step itself is held back.
        if (advanced || flier) {
            if (animation) animation->Animate();
            mount_layers.Animate();
        }
        // A step that has just finished falls through, so the next one starts in the same tick
        // without a pause between cells.
        if (step_counter < step_total) {
            UpdateScreenPosition();
            return 1;
        }
    }
    const int32_t w = map->Width();
    const int32_t lx = leader->location % w, ly = leader->location / w;
    const bool runaway = (flags & kFollowerRunaway) != 0;
    const int32_t target = runaway ? RunawayTarget(*map, *game, *leader)
                                   : map->LocationIndex(lx + cell_x, ly + cell_y);
    if (target < 0) {
        game->RemoveSprite(this);
        return 1;
    }
    if (target == location) {
        if (flags & kFollowerGhost) {
            // The hit waits for a tick that finds both directions equal; a tick that turns the
            // ghost does not also run the procedure.
            if ((flags & kGhostNeedsSameFacing) && direction != (leader->facing & 7)) {
                TurnToward(leader->facing & 7);
            } else {
                if (MagicPart* magic = game->magic())
                    magic->RunGhostHitProc(spell, source_army, source_unit, leader_key, second_key);
                // The procedure is script code and may already have removed this ghost, so the id
                // must still lead to this very object before it is removed.
                if (game->FindSprite(id, kSpriteFollower) == this) game->RemoveSprite(this);
                return 1;
            }
        }
        if (animation) animation->Animate();
        mount_layers.Animate();
        // Already settled, so nothing changes. A gate is let through whatever it shows, because
        // `Stand` would replace the action just copied from the leader.
        if (step_total == 0 && (!animation || shown_action_ == kSeqStand || leader->IsGate())) return 0;
        Stand(*leader);
        return 1;
    }
    // The neighbour nearest the target; the lowest direction on a tie.
    int32_t best = -1, best_distance = 9999;
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t n = map->Neighbour(location, d);
        if (n < 0) continue;
        const int32_t distance = n == target ? 0 : map->Distance(n, target);
        if (distance < best_distance) {
            best_distance = distance;
            best = d;
        }
    }
    if (best < 0) return 0;
    if (runaway) {
        // Runaway mounts alone ask whether the ground can be entered; formation figures and ghosts
        // pass over any cell. The refused direction is stored so that the next heading turns aside
        // from it, and the eleventh refusal removes the mount.
        if (!leader->CanStep(location, best)) {
            flags |= kRunawayTurnAside;
            direction = best;
            SetLayerAction(kSeqStand);
            if (++blocked_count >= kRunawayRefusals) game->RemoveSprite(this);
            return 1;
        }
        flags &= ~kRunawayTurnAside;
    }
    // The old cell is noted before the move, because the step's length is measured from it
    // afterwards.
    const int32_t from = location, next = map->Neighbour(location, best);
    target_location = next;
    direction = best;
    map->MoveSprite(this, from, next);
    step_counter = 0;
    SetLayerAction(kSeqMove);
    Face(direction);
    ProjectedPoint a, b;
    float length = 1;
    if (map->ProjectCellCenter(&a, from % w, from / w) && map->ProjectCellCenter(&b, next % w, next / w))
        length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    const int32_t frames = leader->UnitAt(leader->CurrentUnit()) ? leader->GetFramesPerGrid() : kFramesPerGridWithoutType;
    // A longer step takes more ticks: 10 frames over a length of 1.41 make 14. The length stays 1
    // when a centre cannot be projected, and the minimum of 1 keeps a moving figure from looking
    // like a standing one, whose total is 0.
    step_total = std::max(1, static_cast<int32_t>(static_cast<float>(frames) * length));
    UpdateScreenPosition();
    return 1;
}

int Follower::UpdateScreenPosition() {
    Map* map = GetMap();
    if (!animation || !map || !map->ValidLocation(location)) return 0;
    const int32_t w = map->Width();
    float x = static_cast<float>(location % w) + 0.5f, y = static_cast<float>(location / w) + 0.5f;
    // `location` is already the cell being entered, so the figure is drawn from one cell back up
    // to it. Entering column 5 from column 4 at 3 of 12 ticks gives 4.5 + 0.25 = 4.75. The
    // sub-cell offset is added after this and stays constant through the step.
    if (step_counter < step_total && step_total > 0) {
        const float t = static_cast<float>(step_counter) / static_cast<float>(step_total);
        const float from_x = x - static_cast<float>(kDirectionDx[direction & 7]);
        const float from_y = y - static_cast<float>(kDirectionDy[direction & 7]);
        x = from_x + (x - from_x) * t;
        y = from_y + (y - from_y) * t;
    }
    ProjectedPoint p;
    if (!ProjectPoint(*map, x + sub_x, y + sub_y, &p)) return 0;
    screen_x = ScreenCoordinate(p.screen_x);
    screen_y = ScreenCoordinate(p.screen_y);
    depth = p.ground_y;
    return 1;
}

int Follower::UpdateGraphics() {
    Army* leader = Leader();
    const UnitTypeTable* types = leader ? leader->Types() : nullptr;
    UnitType* ut = types ? const_cast<UnitTypeTable*>(types)->Get(unit_type) : nullptr;
    if (!leader) direction = 0;
    if (!ut) {
        if (unit_type >= 0 || !leader) platform::DebugOutput("Follower - unknown unit_type\r\n");
        animation.reset();
        mount_layers.Clear();
        return 0;
    }
    // The leader is not null here: a unit type can only have come from its table.
    const UnitGraphicsHost host = UnitGraphicsHost::Of(leader->GetGame());
    if (!SetKel(ut->GetKel(host))) animation.reset();
    Map* map = GetMap();
    FixedArmies* home = leader->Home();
    mount_layers.SetMountType(home ? home->mount_types.Get(ut->mount_type) : nullptr, host,
                              map ? map->hooks.graphics : nullptr);
    // The figure shows its leader's action and facing; the direction of its own step stays.
    SetLayerAction(leader->action);
    Face(leader->facing & 7);
    UpdateScreenPosition();
    return 1;
}

// At zoom 2 every follower shows; otherwise it needs one of the given flags. `Draw` passes the
// ghost bit and the hit tests do not, so at other zooms a ghost is seen but cannot be clicked. A
// plain `addfollower` figure carries none of the flags.
bool Follower::Visible(uint32_t bits) const {
    Map* map = GetMap();
    return (map && map->view_zoom == 2) || (flags & bits);
}

// The mount is hit first, then the rider, which a runaway mount has not.
bool Follower::HitTestPixel(int32_t x, int32_t y) {
    if (!Visible(kFollowerRunaway | kFollowerFormation)) return false;
    if (mount_layers.HitTestPixel(x, y, drawn_x, drawn_y)) return true;
    return !(flags & kFollowerRunaway) && Sprite::HitTestPixel(x, y);
}

bool Follower::HitTestRect(int32_t x, int32_t y) {
    if (!Visible(kFollowerRunaway | kFollowerFormation)) return false;
    if (mount_layers.HitTestRect(x, y, drawn_x, drawn_y)) return true;
    return !(flags & kFollowerRunaway) && Sprite::HitTestRect(x, y);
}

int Follower::Draw(int32_t x, int32_t y, int32_t) {
    Army* leader = Leader();
    if (!Visible(kFollowerRunaway | kFollowerFormation | kFollowerGhost) || !leader) return 0;
    const int mode = leader->GetDrawMode();
    if (mode == 0) return 0;
    if (flags & kGhostDrawOnlyShadow) return 0;  // ghosts draw no shadow player of their own
    const int blit = (flags & kGhostDrawAsShadow) ? 3 : mode;
    // The place actually drawn is kept for the hit tests and the bounds, since the screen position
    // may move on before the next drawing.
    drawn_x = x;
    drawn_y = y;
    // The rider is drawn between the mount's back and front layers; another order would put it
    // behind or before the whole animal.
    mount_layers.DrawBack(x, y, -1, blit);
    if (!(flags & kFollowerRunaway)) DrawWith(x, y, blit, nullptr);
    mount_layers.DrawFront(x, y, -1, blit);
    return 1;
}

void Follower::InvalidateRect(DirtyRectSink* sink) {
    if (!sink) return;
    // Worked out before the base class call, which may change the values compared here.
    const bool moved = (draw_flags & kDrawDirty) || drawn_x != screen_x || drawn_y != screen_y;
    Sprite::InvalidateRect(sink);
    if (moved) mount_layers.AddDirtyRects(sink, screen_x, screen_y);
}

int Follower::GetBounds(ScreenRect* rect) {
    return mount_layers.AddBounds(rect, Sprite::GetBounds(rect), drawn_x, drawn_y);
}

// The order and widths must match `Load` exactly, as the record carries no field names or version.
int Follower::Save(RecordWriter& out) {
    SaveBase(out);
    for (int32_t v : {leader_key, second_key, unit_type, cell_x, cell_y}) out.WriteI32(v);
    out.WriteF32(sub_x);
    out.WriteF32(sub_y);
    for (int32_t v : {direction, step_counter, step_total, target_location}) out.WriteI32(v);
    return 1;
}

// The follower's own fields are read into locals and stored after the checks, so a bad record
// leaves them unchanged, though the base part may already be replaced. The direction check matters
// because the value later indexes the step tables.
int Follower::Load(RecordReader& in) {
    int32_t v[5];
    float sx, sy;
    int32_t w[4];
    if (!LoadBase(in)) return 0;
    for (int32_t& x : v)
        if (!in.ReadI32(&x)) return 0;
    if (!in.ReadF32(&sx) || !in.ReadF32(&sy)) return 0;
    for (int32_t& x : w)
        if (!in.ReadI32(&x)) return 0;
    // A direction outside 0..7 or a step count below zero is no record of ours.
    if (w[0] < 0 || w[0] > 7 || w[1] < 0 || w[2] < 0 || !std::isfinite(sx) || !std::isfinite(sy)) return 0;
    leader_key = v[0];
    second_key = v[1];
    unit_type = v[2];
    cell_x = v[3];
    cell_y = v[4];
    sub_x = sx;
    sub_y = sy;
    direction = w[0];
    step_counter = w[1];
    step_total = w[2];
    target_location = w[3];
    return 1;
}

int Follower::LoadOntoTacticalMap(RecordReader& in) {
    Load(in);
    return 0;
}

namespace {

// The location a script names, checked: -1 when it lies outside the map.
int32_t MapCell(Game& game, int32_t location) {
    Map* map = game.GetMap();
    return map && map->ValidLocation(location) ? location : -1;
}

// On failure the follower has gone back to the pool, so the caller may report the error but must
// not touch it. A location of -1 from `MapCell` ends the same way.
int32_t Place(Game& game, Follower* f, int32_t location) {
    Map* map = game.GetMap();
    const int32_t id = map && location >= 0 ? map->AddSprite(f, location) : -1;
    if (id < 0) {
        Follower::Destroy(f);
        return -1;
    }
    f->target_location = location;
    return id;
}

// army unit type cellx celly subx suby -- id
void op_addfollower(Interpreter& in) {
    int32_t army_id, unit, type, cx, cy;
    float sx = 0, sy = 0;
    // Operands come off the stack last first, hence the floats before the integers.
    if (!PopFloats(in, sx, sy) || !PopInts(in, army_id, unit, type, cx, cy)) return;
    Game* game = GameOf(in);
    World* world = game ? WorldOf(*game) : nullptr;
    Army* army = world ? world->AsArmy(world->FindSprite(army_id, kSpriteArmy)) : nullptr;
    if (!army) {
        in.RaiseError("addfollower - no such army");
        in.PushInt(-1);
        return;
    }
    Follower* f = Follower::Make(army->id, unit, type, cx, cy, sx, sy);
    // The figure starts on the army's own cell; its ticks then walk it to the cell offset it was
    // given.
    const int32_t id = Place(*game, f, MapCell(*game, army->location));
    if (id < 0) {
        in.RaiseError("Couldn't create follower");
        in.PushInt(-1);
        return;
    }
    f->UpdateGraphics();
    in.PushInt(id);
}

// source_army source_unit location target_army target_unit type spell speed value flags --
void op_createghost(Interpreter& in) {
    int32_t location, type, spell, speed, value, flags;
    if (!PopInts(in, type, spell, speed, value, flags)) return;
    int32_t target_unit = -1, target_id = -1;
    Army* target = PopArmyUnit(in, &target_unit, &target_id);
    // The location lies between the two army and unit pairs on the stack, so it has to be popped
    // between them.
    if (!in.PopInt(&location)) return;
    int32_t source_unit = -1, source_id = -1;
    Army* source = PopArmyUnit(in, &source_unit, &source_id);
    Game* game = GameOf(in);
    if (!target || !source || !game) return;
    // With a cell offset of 0, 0 the ghost heads for the target army's own cell, and follows it if
    // the army moves.
    Follower* f = Follower::Make(target->id, target_unit, type, 0, 0, 0, 0);
    // Every ghost field is set here because `Init` does not reset them, and a pooled follower may
    // still hold those of an earlier ghost.
    f->source_army = source_id;
    f->source_unit = source_unit;
    f->spell = spell;
    f->speed_percent = speed;
    f->ghost_value = value;
    // The mask keeps a script from setting the runaway or formation bits, which would change how
    // `Tick` and the drawing treat the ghost.
    f->flags |= kFollowerGhost | (static_cast<uint32_t>(flags) & kGhostFlags);
    f->direction = source->facing & 7;
    if (Place(*game, f, MapCell(*game, location)) < 0) {
        in.RaiseError("Couldn't create follower");
        return;
    }
    f->UpdateGraphics();
    // `UpdateGraphics` has just turned the figure to the target's facing, so the caster's facing
    // is put back for the start of the flight.
    f->direction = source->facing & 7;
    f->SetFacing(f->direction);
}

// `FollowerOperators` hands out a view of this table, which is valid for the whole run because the
// array is static.
constexpr OperatorEntry kFollowerOperators[] = {
    {"addfollower", op_addfollower},
    {"createghost", op_createghost},
};

}  // namespace

std::span<const OperatorEntry> FollowerOperators() { return kFollowerOperators; }

}  // namespace qorse
