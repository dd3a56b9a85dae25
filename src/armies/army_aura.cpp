// The aura players of an army and the army's choice of the aura it shows.

#include "armies/army_aura.h"

#include <algorithm>

#include "app/app.h"
#include "app/services.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/aura_types.h"
#include "armies/unit_type_graphics.h"
#include "graphics/display.h"
#include "graphics/kel_player.h"
#include "graphics/terrain_view.h"
#include "world/map.h"
#include "world/map_view.h"
#include "world/world.h"

namespace qorse {

namespace {

// The casting actions anchor the aura where the caster's hands are.
constexpr int32_t kMajorSpellHotspot = 4;
constexpr int32_t kMinorSpellHotspot = 2;

}  // namespace

bool ArmyAura::IsShowing() const {
    return std::any_of(layers.begin(), layers.end(), [](const SpriteAnimation* l) { return l != nullptr; });
}

// May be called repeatedly: the pointers are nulled and the sound handle reset. The type, hotspot
// and flags stay, which lets a finished one-shot still be recognised afterwards.
void ArmyAura::Clear(SoundService* sound) {
    for (SpriteAnimation*& l : layers) {
        delete l;
        l = nullptr;
    }
    StopSound(sound);
}

// Players already present are given the new kel instead of being replaced. A sound base of -1
// starts no sound, but one already playing goes on unless the aura is cleared.
void ArmyAura::SetType(const AuraHost& host, int32_t type_, int32_t owner_data_, int32_t sound_base) {
    // The same type chosen again keeps its loop playing rather than starting it over.
    const bool playing = type_ == type && sound_base >= 0 && sound_handle == sound_base + kAuraSoundRequester;
    // Stored before StartSound runs, since that looks up its record by this field. It is kept even
    // when the table has no such type and the layers are cleared.
    type = type_;
    if (type_ < 0) StopSound(host.sound);
    std::array<int32_t, kAuraTypeLayers> kels{};
    const AuraType* record = host.types ? host.types->Get(type_) : nullptr;
    if (!record || !host.graphics_host || !host.types->LayerKels(type_, *host.graphics_host, &kels)) {
        Clear(host.sound);
        return;
    }
    owner_data = owner_data_;
    hotspot = record->hotspot;
    for (size_t i = 0; i < layers.size(); ++i) {
        SpriteAnimation*& l = layers[i];
        const Kel* kel = host.graphics ? host.graphics->KelOfHandle(kels[i]) : nullptr;
        if (!kel) {
            delete l;
            l = nullptr;
        } else if (l) {
            l->SetKel(kel);
            l->SetAction(0);
        } else {
            // The array holds raw pointers, so ownership is released into it and ends only with a
            // delete here or in Clear.
            l = host.graphics->NewAnimation(kel).release();
            if (l) l->SetAction(0);
        }
    }
    if (sound_base >= 0 && !playing) StartSound(host, sound_base);
}

void ArmyAura::SetAction(const AuraHost& host, int32_t action) {
    flags &= ~(kAuraOneShot | kAuraFinished);
    // For other actions a type without a record leaves the previous hotspot in place.
    if (action == 0) {
        hotspot = kMajorSpellHotspot;
    } else if (action == 1) {
        hotspot = kMinorSpellHotspot;
    } else if (const AuraType* record = host.types ? host.types->Get(type) : nullptr) {
        hotspot = record->hotspot;
    }
    for (SpriteAnimation* l : layers)
        if (l) l->SetAction(action);
}

void ArmyAura::SetFrame(int32_t n) {
    for (SpriteAnimation* l : layers)
        if (l) l->SetFrame(n);
}

void ArmyAura::SetFacing(int32_t facing) {
    for (SpriteAnimation* l : layers)
        if (l) l->SetFacing(facing);
}

// Army 12 plays under requester 2012. A type without a sound returns early and leaves the handle
// as it was.
void ArmyAura::StartSound(const AuraHost& host, int32_t sound_base) {
    const AuraType* record = host.types ? host.types->Get(type) : nullptr;
    if (!record || record->sound < 0) return;
    // The requester is the aura's whether or not the game has sound, so that a stop finds it.
    sound_handle = sound_base + kAuraSoundRequester;
    if (host.sound) host.sound->PlayFx(record->sound, sound_handle, 100, 0, true);
}

void ArmyAura::StopSound(SoundService* sound) {
    if (sound_handle == -1) return;
    if (sound) sound->StopRequester(sound_handle);
    sound_handle = -1;
}

void ArmyAura::Animate(SoundService* sound) {
    // The drawn bits are reset by the draw calls and not here, so each further call between two
    // draws advances the aura again.
    if (!(flags & (kAuraUnderDrawn | kAuraOverDrawn))) return;
    for (size_t i = 0; i < layers.size(); ++i) {
        SpriteAnimation* l = layers[i];
        if (!l) continue;
        l->Animate();
        // Layers 0 and 2 are the pictures, 1 and 3 their masks. Frame 0 straight after a step
        // means the animation wrapped: with four frames the steps give 1, 2, 3, 0. Clear has then
        // freed every layer, so the loop must not go on.
        if ((i == 0 || i == 2) && (flags & kAuraOneShot) && l->CurrentFrame() == 0) {
            flags |= kAuraFinished;
            Clear(sound);
            return;
        }
    }
}

// The position is changed only on success: (100, 50) with a hotspot at (-3, -20) becomes (97, 30).
bool ArmyAura::Anchor(const SpriteAnimation* owner, int32_t* x, int32_t* y) const {
    if (!owner) return false;
    int32_t hx = 0, hy = 0;
    if (!owner->Hotspot(hotspot, &hx, &hy)) return false;
    *x += hx;
    *y += hy;
    return true;
}

// The mask is always the layer after the picture, so image must be 0 or 2. The drawn bit is set
// only when something was really drawn, and that is what lets Animate run.
void ArmyAura::DrawPair(size_t image, const SpriteAnimation* owner, int32_t x, int32_t y) {
    SpriteAnimation* picture = layers[image];
    SpriteAnimation* mask = layers[image + 1];
    if (!picture || !Anchor(owner, &x, &y)) return;
    if (mask)
        mask->DrawMasked(*picture, x, y, -1, false);
    else
        picture->DrawToScreen(x, y, -1, 2, false);
    flags |= image == 0 ? kAuraOverDrawn : kAuraUnderDrawn;
}

void ArmyAura::DrawUnder(const SpriteAnimation* owner, int32_t x, int32_t y, bool draw) {
    // Reset even when nothing will be drawn; otherwise a hidden aura would keep animating.
    flags &= ~kAuraUnderDrawn;
    if (draw) DrawPair(2, owner, x, y);
}

void ArmyAura::DrawOver(const SpriteAnimation* owner, int32_t x, int32_t y, bool draw) {
    flags &= ~kAuraOverDrawn;
    if (draw) DrawPair(0, owner, x, y);
}

// Masks are tested as well as pictures, so the answer may be true where only a mask's frame
// touches the rectangle.
bool ArmyAura::IntersectsRect(const ScreenRect& rect, const SpriteAnimation* owner, int32_t x, int32_t y) const {
    if (!Anchor(owner, &x, &y)) return false;
    return std::any_of(layers.begin(), layers.end(),
                       [&](const SpriteAnimation* l) { return l && Overlaps(l->FrameRect(x, y), rect); });
}

void ArmyAura::AddDirtyRects(DirtyRectSink* sink, const SpriteAnimation* owner, int32_t x, int32_t y) const {
    if (!sink || !Anchor(owner, &x, &y)) return;
    for (const SpriteAnimation* l : layers)
        if (l) sink->Add(l->FrameRect(x, y));
}

void ArmyAura::RefreshKel(const Kel* kel) {
    for (SpriteAnimation* l : layers)
        if (l && l->GetKel() == kel) l->Refresh();
}

// ---------------------------------------------------------------- the army's aura

SoundService* Army::Sound() const {
    World* world = GetWorld();
    App* app = world ? world->app() : nullptr;
    return app ? app->services.sound : nullptr;
}

// The returned host points at the caller's graphics_host, which must therefore outlive it; both
// callers keep it as a local beside the call.
AuraHost Army::AuraHostOf(UnitGraphicsHost* graphics_host) const {
    AuraHost host;
    FixedArmies* home = Home();
    Map* map = GetMap();
    *graphics_host = UnitGraphicsHost::Of(GetApp());
    host.types = home ? &home->aura_types : nullptr;
    host.graphics_host = graphics_host;
    host.graphics = map ? map->hooks.graphics : nullptr;
    host.sound = Sound();
    return host;
}

// The fixed battle records (negative ids) share their players with the armies they were
// copied from: their auras are never changed through them.
void Army::SetAura(int32_t type_, int32_t owner_data_, int32_t frame) {
    if (id < 0) return;
    UnitGraphicsHost graphics;
    aura.SetType(AuraHostOf(&graphics), type_, owner_data_, -1);
    // SetType takes the owner data only for a type it can show, so it is set here for a cleared
    // aura too.
    aura.owner_data = owner_data_;
    if (frame >= 0) aura.SetFrame(frame);
}

// A one-shot only marks the aura already chosen, so SetAura has to come first; otherwise the
// standing aura is worked out again from the current unit.
void Army::ShowAura(bool one_shot) {
    if (one_shot)
        aura.flags = (aura.flags & ~(kAuraOneShot | kAuraFinished)) | kAuraOneShot;
    else
        UpdateAura();
}

void Army::UpdateAura() {
    if (id < 0) return;
    int32_t type_ = -1, parameter = 0, palette = -1, palette_parameter = 0;
    // Without a current unit the defaults stand: type -1 clears the aura and palette -1 asks for
    // no tint.
    if (const Unit* unit = UnitAt(CurrentUnit())) unit->GetDisplayEffects(&type_, &parameter, &palette, &palette_parameter);
    UnitGraphicsHost graphics;
    // A standing aura loops, whatever one-shot it replaces.
    aura.flags &= ~(kAuraOneShot | kAuraFinished);
    // The army's id is the sound base; the check at the top guarantees it is not negative, so the
    // aura's loop may sound.
    aura.SetType(AuraHostOf(&graphics), type_, parameter, id);
    // The palette effect tints the figure and its mount toward one of the display's reference
    // palettes, the parameter saying how far (a percentage); none gives back their colours.
    Map* map = GetMap();
    Display* display = map && map->hooks.view ? map->hooks.view->display() : nullptr;
    const ReferencePalettes* table = display ? &display->reference_palettes : nullptr;
    if (KelPlayer* figure = KelPlayerOfAnimation(animation.get())) figure->SetReferencePalette(table, palette, palette_parameter);
    for (SpriteAnimation* layer : mount_layers.layers)
        if (KelPlayer* mount = KelPlayerOfAnimation(layer)) mount->SetReferencePalette(table, palette, palette_parameter);
}

}  // namespace qorse
