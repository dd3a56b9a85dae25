#pragma once
// The base of every object that stands on the world map or a tactical map: armies, terrain
// sprites, buildings, cities, spell effects, followers, path balls, missiles and flee marks.
// It holds what they share and the twenty virtual operations that the sprite list, the map
// and the game call without knowing the concrete class. Every other structure names a sprite
// by its id and looks it up again each time (the sprite list gives the ids).

#include <array>
#include <cstdint>
#include <memory>

#include "platform/record_io.h"
#include "world/sprite_animation.h"

namespace qorse {

class Map;
class SpriteList;

// Type codes (script constants SPRITE_...); what a sprite file stores before each record.
inline constexpr int32_t kSpriteArmy = 0;
inline constexpr int32_t kSpriteTree = 1;  // terrain sprite
inline constexpr int32_t kSpriteBuilding = 2;
inline constexpr int32_t kSpriteCity = 3;
inline constexpr int32_t kSpriteSpellEffect = 4;
inline constexpr int32_t kSpriteArtifact = 5;  // reserved, no class
inline constexpr int32_t kSpriteUnused = 6;    // reserved, no class
inline constexpr int32_t kSpriteFollower = 7;
inline constexpr int32_t kSpritePathIndicator = 8;
inline constexpr int32_t kSpriteMissile = 9;
inline constexpr int32_t kSpriteFleeMark = 10;
inline constexpr int32_t kSpriteTypeCount = 11;

// Sprite flag bits owned by the base; the subclass owns the rest of the word (armies keep
// their ARMY_FLAG_BIT_ flags there).
inline constexpr uint32_t kSpriteFlagNew = 0x1;  // cleared after the first sprite-list tick
inline constexpr uint32_t kSpriteFlagHidden = 0x2;

// Draw flags.
inline constexpr uint8_t kDrawnThisPass = 0x01;
inline constexpr uint8_t kDrawDirty = 0x02;
inline constexpr uint8_t kDrawnNormal = 0x04;
inline constexpr uint8_t kDrawnDimmed = 0x08;

inline constexpr int32_t kOffScreen = 1000;  // drawn x of a sprite that is not on screen
inline constexpr int kSpriteBaseRecordSize = 24;

// A projected screen coordinate as sprites keep it. A projection gone wild (a camera turned
// by an infinite angle, or no number at all) puts the sprite this far off the view and no
// farther, so that the sums of the drawing (the wrap copies' offsets, the frame's offsets)
// stay far inside 32 bits.
inline constexpr int32_t kFarOffView = 1 << 24;
int32_t ScreenCoordinate(float projected);

class Sprite {
public:
    Sprite() { Reset(); }
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Slot 0. Deletes the animation player.
    virtual ~Sprite();
    // Slots 1 and 2: the frame at the drawn position under screen point (x, y): an opaque
    // pixel, or anywhere in its rectangle. Both need an animation and an id >= 0.
    virtual bool HitTestPixel(int32_t x, int32_t y);
    virtual bool HitTestRect(int32_t x, int32_t y);
    // Slot 3: the frame at the screen position overlaps the rectangle, edges inclusive.
    virtual bool IntersectsRect(const ScreenRect& rect);
    // Slot 4: the current frame onto any page without outline; 0 without animation.
    virtual int DrawOnPage(GraphicPage* page, int32_t x, int32_t y);
    // Slot 5: `DrawWith` without a mask.
    virtual int Draw(int32_t x, int32_t y, int32_t light);
    // Slot 6: one animation step and the repeat countdown; 1 when it did anything.
    virtual int Tick(int32_t arg);
    // Slot 7: screen position and depth from the location; 0 without animation.
    virtual int UpdateScreenPosition();
    // Slots 8 and 9: the record of the sprite; the base writes and reads the 24-byte base
    // record. Load only reads (0 on a short or inconsistent record): the sprite list links
    // and places what it read once the whole file proved sound (see SpriteKind::Place).
    virtual int Save(RecordWriter& out);
    virtual int Load(RecordReader& in);
    // Slot 10: reads a saved record onto a tactical or location map. The object is only the
    // vessel of the read: the list frees it afterwards, and whatever it deploys it links
    // itself (armies split into one army per unit). The base reads its whole record (Load).
    virtual int LoadOntoTacticalMap(RecordReader& in);
    // Slot 11: animation for the current state and zoom; the base only repositions.
    virtual int UpdateGraphics();
    // Slot 12: selects the action; with repeats > 0 the pending action returns after
    // exactly that many passes of the sequence.
    virtual int PlayAnimation(int32_t action, int32_t repeats);
    // Slot 13: the kel was reloaded.
    virtual void RefreshKel(const Kel* kel);
    // Slots 14 to 16.
    virtual int32_t GetSightRadius() { return 0; }
    virtual int32_t GetOwner() { return -1; }
    // FOOD, FAME, GOLD, CRYSTALS, INITIATES per turn; the base has none.
    virtual int GetResourceDelta(std::array<int32_t, 5>* delta);
    // Slot 17: the frame rectangle at the screen position, when it must be redrawn.
    virtual void InvalidateRect(DirtyRectSink* list);
    // Slot 18: the frame rectangle at the drawn position; 0 without animation.
    virtual int GetBounds(ScreenRect* rect);
    // Slot 19: before the turn passes to the next player.
    virtual int EndTurn() { return 1; }

    void Reset();
    int SetKel(int32_t handle);
    int SetAction(int32_t action);
    int SetFacing(int32_t direction);
    int SetFrame(int32_t n);
    // Draws the current frame lit by `light` (< 0: from the cell's shade; 0: not drawn;
    // 1 dimmed; 2 normal; other values are blit kinds), through `mask` when one is given.
    int DrawWith(int32_t x, int32_t y, int32_t light, SpriteAnimation* mask);
    void GetDrawOffset(int32_t* x, int32_t* y) const {
        *x = 0;
        *y = 0;
    }

    // The map of the list that holds the sprite, if any.
    Map* GetMap() const;
    bool IsNew() const { return (flags & kSpriteFlagNew) != 0; }

    int32_t type;
    float depth;
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    int32_t drawn_x;
    int32_t drawn_y = 0;
    int32_t location;
    int32_t repeat_countdown;
    // How often an animation was started on this sprite; it never feeds a rule.
    int32_t play_animation_calls = 0;
    int32_t pending_action;
    int32_t id;
    std::unique_ptr<SpriteAnimation> animation;
    uint32_t flags;
    uint8_t draw_flags;
    int32_t outline_colour;
    Sprite* next;       // the next sprite on the same location (guarded by the location lock)
    SpriteList* list;   // the list that holds it; set when linked or before loading

protected:
    // The base record of Save and Load, for subclasses that write their fields after it.
    void SaveBase(RecordWriter& out) const;
    bool LoadBase(RecordReader& in);
};

}  // namespace qorse
