/*
 * Places map sprites on the screen, steps and draws their animation, and reads and writes their
 * shared base record. UpdateScreenPosition sets screen_x and screen_y from the cell, while
 * DrawWith records where the frame really went in drawn_x and drawn_y; a difference between the
 * two pairs makes InvalidateRect ask for a redraw. Drawing and hit tests do nothing until SetKel
 * has given the sprite an animation, and the map is reached through list.
 */
#include "world/sprite.h"

#include "script/object.h"
#include "world/map.h"
#include "world/sprite_list.h"

namespace qorse {

int32_t ScreenCoordinate(float projected) {
    constexpr float kFar = static_cast<float>(kFarOffView);
    // Negated because NaN compares false with everything: a plain projected <= -kFar would let it
    // pass both tests and reach the truncation.
    if (!(projected > -kFar)) return -kFarOffView;  // NaN too
    if (projected > kFar) return kFarOffView;
    return TruncToInt32(projected);
}

Sprite::~Sprite() = default;

// The constructor relies on this for the fields declared without an initial value. It only clears
// next and list; it does not take the sprite out of a list that still points to it.
void Sprite::Reset() {
    type = -1;
    location = -1;
    id = -1;
    repeat_countdown = -1;
    outline_colour = -1;
    pending_action = 0;
    animation.reset();
    next = nullptr;
    list = nullptr;
    flags = kSpriteFlagNew;
    draw_flags = 0;
    drawn_x = -1000;
    depth = 0.0f;
}

Map* Sprite::GetMap() const { return list ? list->map() : nullptr; }

bool Sprite::HitTestPixel(int32_t x, int32_t y) {
    return animation && id >= 0 && animation->PixelOpaqueAt(x, y, drawn_x, drawn_y);
}

bool Sprite::HitTestRect(int32_t x, int32_t y) {
    if (!animation || id < 0) return false;
    const ScreenRect r = animation->FrameRect(drawn_x, drawn_y);
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Uses the position the sprite is due to be drawn at, not the last drawn one as the hit tests do,
// so after a move UpdateScreenPosition has to run first.
bool Sprite::IntersectsRect(const ScreenRect& rect) {
    if (!animation || id < 0) return false;
    const ScreenRect f = animation->FrameRect(screen_x, screen_y);
    return f.right >= rect.left && f.bottom >= rect.top && rect.right >= f.left &&
           rect.bottom >= f.top;
}

int Sprite::DrawOnPage(GraphicPage* page, int32_t x, int32_t y) {
    if (!animation) return 0;
    animation->DrawOnPage(page, x, y);
    return 1;
}

int Sprite::Draw(int32_t x, int32_t y, int32_t light) { return DrawWith(x, y, light, nullptr); }

int Sprite::Tick(int32_t) {
    if (!animation) return 0;
    animation->Animate();
    if (repeat_countdown > 0) --repeat_countdown;
    // Zero comes from counting down, or from PlayAnimation called without an animation; in that
    // case the first Tick that finds one goes straight to pending_action. Afterwards -1 means that
    // no countdown runs.
    if (repeat_countdown == 0) {
        animation->SetAction(pending_action);
        repeat_countdown = -1;
    } else if (animation->SequenceFrameCount() < 2) {
        return 1;  // a still frame needs no redraw
    }
    draw_flags |= kDrawDirty;
    return 1;
}

// Every failure returns before the first assignment, so the sprite keeps its old position and
// depth.
int Sprite::UpdateScreenPosition() {
    if (!animation) return 0;
    Map* map = GetMap();
    if (!map || map->Width() <= 0 || location < 0 || location >= map->LocationCount()) return 0;
    MapProjection* projection = map->hooks.projection;
    if (!projection) return 0;
    float px, py, pz;
    // Locations count row by row: on a map 40 wide, location 85 is column 5, row 2.
    if (!projection->ProjectCellCenter(location % map->Width(), location / map->Width(), &px, &py,
                                       &pz))
        return 0;
    int32_t ox, oy;
    GetDrawOffset(&ox, &oy);
    screen_x = WrapAdd(ox, ScreenCoordinate(px));
    screen_y = WrapAdd(oy, ScreenCoordinate(py));
    depth = pz;
    return 1;
}

// Six 4-byte words, the 24 bytes of kSpriteBaseRecordSize; LoadBase reads them in this same order.
void Sprite::SaveBase(RecordWriter& out) const {
    out.WriteI32(type);
    out.WriteI32(location);
    out.WriteI32(repeat_countdown);
    out.WriteI32(pending_action);
    out.WriteI32(id);
    out.WriteU32(flags);
}

// Reads into locals first, so a short record or a wrong type leaves the sprite's fields unchanged.
// The type must already be set when this is called.
bool Sprite::LoadBase(RecordReader& in) {
    int32_t t, loc, countdown, action, sid;
    uint32_t f;
    if (!in.ReadI32(&t) || !in.ReadI32(&loc) || !in.ReadI32(&countdown) || !in.ReadI32(&action) ||
        !in.ReadI32(&sid) || !in.ReadU32(&f))
        return false;
    // The object was made from the type code in front of the record; a record that claims
    // another type would make every later cast by type code wrong.
    if (t != type) return false;
    location = loc;
    repeat_countdown = countdown;
    pending_action = action;
    id = sid;
    flags = f;
    depth = 0.0f;
    // The screen position is not in the record; it stays at zero until UpdateScreenPosition runs.
    screen_x = 0;
    screen_y = 0;
    return true;
}

int Sprite::Save(RecordWriter& out) {
    SaveBase(out);
    return 1;
}

int Sprite::Load(RecordReader& in) { return LoadBase(in) ? 1 : 0; }

int Sprite::LoadOntoTacticalMap(RecordReader& in) { return Load(in); }

int Sprite::UpdateGraphics() { return UpdateScreenPosition(); }

// Does not set pending_action: when the countdown ends, Tick switches to whatever it holds by
// then.
int Sprite::PlayAnimation(int32_t action, int32_t repeats) {
    ++play_animation_calls;
    if (!animation) {
        repeat_countdown = repeats > 0 ? 0 : -1;
        return 0;
    }
    animation->SetAction(action);
    // Counted in ticks, and read after SetAction so that the length is the new action's: 3 repeats
    // of a 4-frame sequence give 12.
    repeat_countdown = repeats > 0 ? repeats * animation->SequenceFrameCount() : -1;
    return 1;
}

void Sprite::RefreshKel(const Kel* kel) {
    if (animation && animation->GetKel() == kel) animation->Refresh();
}

int Sprite::GetResourceDelta(std::array<int32_t, 5>* delta) {
    delta->fill(0);
    return 0;
}

void Sprite::InvalidateRect(DirtyRectSink* sink) {
    if (!animation || !sink) return;
    if ((draw_flags & kDrawDirty) || drawn_x != screen_x || drawn_y != screen_y)
        sink->Add(animation->FrameRect(screen_x, screen_y));
}

int Sprite::GetBounds(ScreenRect* rect) {
    if (!animation) return 0;
    *rect = animation->FrameRect(drawn_x, drawn_y);
    return 1;
}

// Needs a sprite held by a list whose map has graphics. An unknown handle returns 0 and leaves the
// present animation as it was.
int Sprite::SetKel(int32_t handle) {
    Map* map = GetMap();
    SpriteGraphics* graphics = map ? map->hooks.graphics : nullptr;
    const Kel* kel = graphics ? graphics->KelOfHandle(handle) : nullptr;
    if (!kel) return 0;
    if (animation) {
        animation->SetKel(kel);
    } else {
        // Here graphics cannot be null, since kel came from it.
        animation = graphics->NewAnimation(kel);
        if (!animation) return 0;
    }
    return 1;
}

int Sprite::SetAction(int32_t action) { return animation ? animation->SetAction(action) : 0; }

int Sprite::SetFacing(int32_t direction) {
    return animation ? animation->SetFacing(direction) : 0;
}

int Sprite::SetFrame(int32_t n) {
    if (!animation) return 0;
    animation->ShowFrame(n);
    return 1;
}

int Sprite::DrawWith(int32_t x, int32_t y, int32_t light, SpriteAnimation* mask) {
    if (!animation || light == 0) {
        drawn_x = kOffScreen;
        draw_flags &= static_cast<uint8_t>(~(kDrawDirty | kDrawnNormal | kDrawnDimmed));
        return 0;
    }
    Map* map = GetMap();
    if (light < 0) {
        // A sprite without a cell of its own has no shade to be lit by: it is not drawn.
        int32_t shade = 0;
        // With unseen_darkness at 3, shade 0 is drawn normal, shade 2 dimmed, and shade 4 not at
        // all.
        if (!map || !map->CellShade(location, &shade) || shade > map->unseen_darkness) {
            drawn_x = kOffScreen;
            return 0;
        }
        light = shade <= 0 ? 2 : 1;
    }
    uint8_t appearance = 0;
    if (light == 1) {
        // The dirty bit has to be set before clipped is worked out below, so that a change of
        // appearance is drawn in full.
        if (draw_flags & kDrawnNormal) draw_flags |= kDrawDirty;
        appearance = kDrawnDimmed;
    } else if (light == 2) {
        if (draw_flags & kDrawnDimmed) draw_flags |= kDrawDirty;
        appearance = kDrawnNormal;
    }
    // Incremental drawing redraws an unchanged sprite only where something under it changed.
    const bool clipped = map && map->incremental_drawing && !(draw_flags & kDrawDirty) &&
                         x == drawn_x && y == drawn_y;
    if (mask)
        mask->DrawMasked(*animation, x, y, outline_colour, clipped);
    else
        animation->DrawToScreen(x, y, outline_colour, light, clipped);
    // These updates follow the draw because clipped is worked out from the previous dirty bit and
    // drawn position.
    draw_flags = static_cast<uint8_t>(appearance | (draw_flags & ~kDrawDirty));
    drawn_x = x;
    drawn_y = y;
    return 1;
}

}  // namespace qorse
