#pragma once
// GraphicPool: the slots in which everything a script draws with lives. Scripts hold slot
// numbers (handles), never pointers; the pool owns the objects, and engine code resolves a
// handle through the typed getters each time it draws, so a freed or replaced handle simply
// stops drawing.
//
// Objects of the pool refer to one another (a doodad to its page, an animation to its first
// frame, a button to its frame and sticker). Freeing a slot therefore first makes every other
// pool object forget the freed one: a doodad whose page went has no page, a button whose frame
// went draws nothing. Crops and remaps keep the handle they show and resolve it at draw time;
// chains of them are followed to a bounded depth, so a crop of itself draws nothing.
//
// Kinds whose subsystems are built elsewhere (fonts, widgets) enter the pool through Insert
// with their own deleter; the pool needs nothing of a font but that. The interface's widgets
// (edit boxes, sliders, bar graphs, containers, selection boxes) enter through InsertWidget:
// the pool sizes, asks and draws them through their PoolWidget base. Kels and kel players are
// made here: freeing a kel first makes every kel player of the pool that plays it blank.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "graphics/graphic_page.h"
#include "script/object.h"

namespace qorse {

class Font;
class Kel;
class KelPlayer;
struct SequenceNames;
class EditBox;
class Slider;
class BarGraph;
class Container;
class SelectionBox;
class Display;
class GraphicPool;
class Interpreter;

inline constexpr int32_t Type_Nothing = 0;
inline constexpr int32_t Type_GraphicPage = 1;
inline constexpr int32_t Type_ButtonFrame = 2;
inline constexpr int32_t Type_Button = 3;
inline constexpr int32_t Type_Doodad = 4;
inline constexpr int32_t Type_Font = 5;
inline constexpr int32_t Type_XYWH = 6;
inline constexpr int32_t Type_EditBox = 7;
inline constexpr int32_t Type_Animation = 8;
inline constexpr int32_t Type_Slider = 9;
inline constexpr int32_t Type_BarGraph = 10;
inline constexpr int32_t Type_Container = 11;
inline constexpr int32_t Type_SelectionBox = 12;
inline constexpr int32_t Type_Kel = 13;
inline constexpr int32_t Type_KelPlayer = 14;
inline constexpr int32_t Type_Crop = 15;
inline constexpr int32_t Type_Remap = 16;
inline constexpr int32_t kGraphicKindCount = 17;

inline constexpr int32_t kDefaultPoolSize = 2000;
// Larger pools are refused: handles must stay far below the dialog ids (0x11000000), and a
// script's absurd count must not allocate gigabytes.
inline constexpr int32_t kMaxPoolSize = 1000000;
// Crops and remaps showing crops and remaps: deeper chains (cycles among them) show nothing.
inline constexpr int kMaxShowDepth = 16;

// The record sizes the memory statistics count per kind (0 for a free slot).
inline constexpr int32_t kPoolRecordSize[kGraphicKindCount] = {
    0, 32, 76, 24, 20, 7188, 16, 56, 20, 344, 44, 84, 568, 292, 64, 20, 8,
};

namespace live_bytes {
inline int64_t button_frame = 0;
inline int64_t button = 0;
inline int64_t animation = 0;
inline int64_t crop = 0;
inline int64_t remap = 0;
}  // namespace live_bytes

inline constexpr const char* kAnimationTooLargeText = "Animation frames exceed graphic page size\r\n";

// The rectangle of a pool object drawn at some position: right and bottom one past the last
// pixel.
struct PoolRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const PoolRect&, const PoolRect&) = default;
};

class ButtonFrame {
public:
    ButtonFrame();
    ~ButtonFrame();
    ButtonFrame(const ButtonFrame&) = delete;
    ButtonFrame& operator=(const ButtonFrame&) = delete;

    Doodad* up = nullptr;
    Doodad* down = nullptr;
    // 0: the up image's content area, 1: the down image's; 2 and 3 the interface's own.
    XYWH areas[4];
    int32_t auto_free = 0;  // 1: the frame owns its two doodads and their pages
};

class Button {
public:
    Button();
    ~Button();
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;

    // The text is the button's string as the interpreter holds it now (empty when none).
    int Draw(GraphicPage& page, int32_t x, int32_t y, std::string_view text) const;

    ButtonFrame* frame = nullptr;
    Doodad* sticker = nullptr;
    // The script string shown on the button, not owned: looked up again at every draw, so a
    // string the script has freed shows nothing.
    ScriptObject text{};
    int32_t flags = 0;  // bit 0 pressed; the down image shows for bit 0 or bit 2
    Font* font = nullptr;
    int32_t sound = -1;
};

class Animation {
public:
    Animation();
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    Doodad* first = nullptr;
    int32_t frame_count = 0;
    int32_t columns = 0;
    int32_t value_a = 0;
    int32_t value_b = 0;
};

class Crop {
public:
    Crop();
    ~Crop();
    Crop(const Crop&) = delete;
    Crop& operator=(const Crop&) = delete;

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t shown = -1;
};

class Remap {
public:
    Remap();
    ~Remap();
    Remap(const Remap&) = delete;
    Remap& operator=(const Remap&) = delete;

    int32_t palette = 0;
    int32_t shown = -1;
};

// A widget of the interface as the pool sees it. Widgets refer to other pool objects by
// handle and look them up in the pool they are given at each call, so freeing a picture they
// show only makes them draw less.
class PoolWidget {
public:
    virtual ~PoolWidget() = default;
    virtual int32_t GetWidth(const GraphicPool& pool) const = 0;
    virtual int32_t GetHeight(const GraphicPool& pool) const = 0;
    // Nonzero when the widget changed and must be redrawn; may run the widget's procedures.
    virtual int32_t GetState(const GraphicPool& pool) = 0;
    virtual int Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) = 0;
    // Draws the widget showing an amount its drawer gives (a bar graph over a battle figure
    // shows the figure's health); 0 for kinds that show no amount.
    virtual int DrawShowing(const GraphicPool& /*pool*/, GraphicPage& /*page*/, int32_t /*x*/, int32_t /*y*/,
                            int32_t /*amount*/) {
        return 0;
    }
};

// One slot: kind 0 with no object is a free slot.
class PoolObject {
public:
    using Deleter = void (*)(void*);

    PoolObject() = default;
    ~PoolObject() { Free(); }
    PoolObject(const PoolObject&) = delete;
    PoolObject& operator=(const PoolObject&) = delete;

    int32_t kind() const { return kind_; }
    void* object() const { return object_; }
    PoolWidget* widget() const { return widget_; }
    bool empty() const { return kind_ == Type_Nothing; }

    // Destroys the object and empties the slot.
    void Free();
    // 0 when the kind has no rectangle (a font) or shows nothing.
    int GetRect(PoolRect* out, int32_t x, int32_t y) const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // Changes whenever the object must be redrawn.
    int32_t GetState() const;
    void Animate();
    // 1 when the kind can be drawn.
    int Draw(GraphicPage& page, int32_t x, int32_t y, int32_t colour, int32_t margin) const;

private:
    friend class GraphicPool;
    int GetRectAt(PoolRect* out, int32_t x, int32_t y, int depth) const;
    int32_t GetStateAt(int depth) const;
    int DrawAt(GraphicPage& page, int32_t x, int32_t y, int32_t colour, int32_t margin,
               int depth) const;
    // Forgets the pointer without destroying the object (it now belongs to someone else).
    void Release();

    int32_t kind_ = Type_Nothing;
    void* object_ = nullptr;
    PoolWidget* widget_ = nullptr;  // the object seen as a widget, for the widget kinds
    Deleter deleter_ = nullptr;
    const GraphicPool* pool_ = nullptr;
};

class GraphicPool {
public:
    GraphicPool();
    ~GraphicPool();
    GraphicPool(const GraphicPool&) = delete;
    GraphicPool& operator=(const GraphicPool&) = delete;

    // Frees every object, then makes n free slots; 0 (and no slots) when n is refused or
    // cannot be allocated.
    int SetMaxGraphics(int32_t n);
    void FreeAll();
    int32_t count() const { return count_; }
    PoolObject* GetSlot(int32_t handle);
    const PoolObject* GetSlot(int32_t handle) const;
    // Frees the slot's object after every other object has forgotten it; 0 out of range.
    int FreeHandle(int32_t handle);
    int32_t FirstFree() const;
    // The kind of the slot, -1 outside the pool.
    int32_t KindOf(int32_t handle) const;
    // The lowest handle that holds exactly this object, -1 when none does.
    int32_t HandleOf(const void* object) const;

    GraphicPage* GetPage(int32_t handle) const { return Get<GraphicPage>(handle, Type_GraphicPage); }
    ButtonFrame* GetButtonFrame(int32_t handle) const { return Get<ButtonFrame>(handle, Type_ButtonFrame); }
    Button* GetButton(int32_t handle) const { return Get<Button>(handle, Type_Button); }
    Doodad* GetDoodad(int32_t handle) const { return Get<Doodad>(handle, Type_Doodad); }
    Font* GetFont(int32_t handle) const { return Get<Font>(handle, Type_Font); }
    XYWH* GetXYWH(int32_t handle) const { return Get<XYWH>(handle, Type_XYWH); }
    EditBox* GetEditBox(int32_t handle) const { return Get<EditBox>(handle, Type_EditBox); }
    Animation* GetAnimation(int32_t handle) const { return Get<Animation>(handle, Type_Animation); }
    Slider* GetSlider(int32_t handle) const { return Get<Slider>(handle, Type_Slider); }
    BarGraph* GetBarGraph(int32_t handle) const { return Get<BarGraph>(handle, Type_BarGraph); }
    Container* GetContainer(int32_t handle) const { return Get<Container>(handle, Type_Container); }
    SelectionBox* GetSelectionBox(int32_t handle) const { return Get<SelectionBox>(handle, Type_SelectionBox); }
    Kel* GetKel(int32_t handle) const { return Get<Kel>(handle, Type_Kel); }
    KelPlayer* GetKelPlayer(int32_t handle) const { return Get<KelPlayer>(handle, Type_KelPlayer); }
    Crop* GetCrop(int32_t handle) const { return Get<Crop>(handle, Type_Crop); }
    Remap* GetRemap(int32_t handle) const { return Get<Remap>(handle, Type_Remap); }

    // ---- creators: the lowest free slot's handle, or -1 (the slot then stays free) ----
    int32_t CreatePage(int32_t width, int32_t height, bool sixteen);
    int32_t LoadPage(const char* file_name);
    int32_t CreateDoodad(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t CreateButtonFrame(int32_t up, int32_t down, const int32_t areas[4]);
    int32_t CreateButtonFrameAutoFree(int32_t up_page, int32_t down_page, int32_t up,
                                      int32_t down, const int32_t areas[4]);
    int32_t CreateButton(int32_t frame);
    int32_t CreateStickerButton(int32_t frame, int32_t sticker);
    int32_t CreateTextButton(int32_t frame, ScriptObject text, int32_t font);
    int32_t CreateXYWH(int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t CreateAnimation(int32_t doodad, int32_t frames, int32_t columns, int32_t a, int32_t b);
    int32_t CreateCrop(int32_t handle, int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t CreateRemap(int32_t handle, int32_t palette);
    // A kel of that file, with those logical sequence names (null: none). A file that cannot
    // be loaded still gives a handle: an empty Kel, whose players draw nothing.
    int32_t CreateKel(const char* file_name, const SequenceNames* names);
    // A player of the kel the handle holds; -1 when it holds none.
    int32_t CreateKelPlayer(int32_t kel);
    int32_t CreateBlankKelPlayer();
    // Every kel player of the pool that plays the kel looks its frame up again (after the
    // kel's file was replaced).
    void RefreshKelPlayers(const Kel* kel);

    // Puts an object of any kind into the lowest free slot; the deleter destroys it when the
    // slot is freed. -1 (the object destroyed) when no slot is free.
    template <class T>
    int32_t Insert(int32_t kind, std::unique_ptr<T> object) {
        return InsertRaw(kind, object.release(), [](void* p) { delete static_cast<T*>(p); });
    }
    int32_t InsertRaw(int32_t kind, void* object, PoolObject::Deleter deleter);
    // A widget of kind 7 or 9..12: the slot then also knows it as a PoolWidget.
    template <class T>
    int32_t InsertWidget(int32_t kind, std::unique_ptr<T> object) {
        PoolWidget* base = object.get();
        const int32_t handle = Insert(kind, std::move(object));
        if (PoolObject* o = GetSlot(handle)) o->widget_ = base;
        return handle;
    }

    // The reference palette of this number (the effect palettes' table), null when none; set by
    // the display that holds that table. Without it no palette exists.
    std::function<uint16_t*(int32_t number)> reference_palette;
    uint16_t* ReferencePalette(int32_t number) const {
        return reference_palette ? reference_palette(number) : nullptr;
    }
    // Told when a kel of the pool is about to be destroyed, so that players outside the pool
    // (map objects) let go of it too.
    void (*kel_freed)(const Kel* kel) = nullptr;
    // Whose strings button texts are; the App's interpreter when not set.
    Interpreter* interpreter = nullptr;
    // The display that holds the pool, whose App's loader reads its pictures and kels and whose
    // kel engine and palette table take them; null for a pool of its own (loose files).
    Display* display = nullptr;
    // The sound a new button plays when pressed (-1 none); the sound manager sets it.
    int32_t default_button_sound = -1;

private:
    template <class T>
    T* Get(int32_t handle, int32_t kind) const {
        const PoolObject* o = GetSlot(handle);
        return o && o->kind_ == kind ? static_cast<T*>(o->object_) : nullptr;
    }
    // Every other object of the pool stops referring to the object about to go.
    void ForgetReferencesTo(const PoolObject& going);

    std::unique_ptr<PoolObject[]> slots_;
    int32_t count_ = 0;
};

}  // namespace qorse
