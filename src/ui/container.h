#pragma once
// Container: a script-built grid of item spots inside a dialog (an inventory, a shop shelf,
// the unit slots of an army), each holding at most one item with a quantity. The player drags
// items with the left button between spots and between containers; the container decides
// where a dragged item may land (categories, maximum quantities, stacking, automatic
// placement, the unit slots' formation rule), moves it, and tells the script through its
// change procedure and the drop code that `dropcode` reads.
//
// Exactly one drag exists in the program: its state (`ContainerDrag`) is the interface's,
// and names the container dragged from by its pool handle, looked up again at every message.

#include <cstdint>
#include <memory>
#include <span>

#include "graphics/graphic_pool.h"
#include "script/object.h"

namespace qorse {

class Interpreter;
struct OperatorEntry;

inline constexpr int32_t kContainerMaxSpots = 100;

// Spot flags.
inline constexpr uint32_t kSpotLocked = 1;
inline constexpr uint32_t kSpotCounted = 2;
inline constexpr uint32_t kSpotWholeStack = 4;
inline constexpr uint32_t kSpotSelected = 8;
inline constexpr uint32_t kSpotExchange = 16;
inline constexpr uint32_t kSpotClick = 32;
inline constexpr uint32_t kSpotDoubleClick = 64;
inline constexpr uint32_t kSpotRightClick = 128;
// Container flags.
inline constexpr uint32_t kContainerLabels = 1;
inline constexpr uint32_t kContainerAutoPlace = 2;
inline constexpr uint32_t kContainerStacking = 8;
inline constexpr uint32_t kContainerExact = 16;
inline constexpr uint32_t kContainerReturnOnLeave = 32;

// Drop codes.
inline constexpr int32_t kDropStarted = 0;
inline constexpr int32_t kDropClick = 1;
inline constexpr int32_t kDropReturned = 2;
inline constexpr int32_t kDropPutBack = 3;
inline constexpr int32_t kDropMoved = 4;
inline constexpr int32_t kDropPlaced = 5;
inline constexpr int32_t kDropExchanged = 6;
inline constexpr int32_t kDropDoubleClick = 7;
inline constexpr int32_t kDropRightClick = 8;

struct ContainerItem {
    int32_t graphic = -1;
    int32_t id = -1;
    int32_t categories = 0;
    int32_t quantity = 0;
};

struct ContainerSpot {
    XYWH rect;
    uint32_t accepted = 0;
    uint32_t flags = 0;
    int32_t max_quantity = 0;
    ContainerItem item;
    int32_t overlay = -1;
};

struct ContainerDrag {
    int32_t drop_code = 0;
    uint32_t down_time = 0;
    int32_t down_x = 0, down_y = 0;
    uint32_t up_time = 0;
    int32_t up_x = 0, up_y = 0;
    int32_t last_hovered = -1;
    // The pool handle of the container dragged from; -1 while no drag is in progress.
    int32_t source = -1;
    // From the pointer to the dragged picture's top-left corner.
    int32_t offset_x = 0, offset_y = 0;
};

class Container;

// What the containers ask of the dialogs and the drag: the interface answers in the program,
// a test may answer alone.
class ContainerHost {
public:
    virtual ~ContainerHost() = default;
    virtual ContainerDrag& Drag() = 0;
    // The drop-target search from the top dialog down: a container and its spot, or null.
    virtual Container* FindDropTarget(int32_t x, int32_t y, const ContainerItem& item, int32_t* spot) = 0;
};

class Container final : public PoolWidget {
public:
    int32_t GetWidth(const GraphicPool& pool) const override;
    int32_t GetHeight(const GraphicPool& pool) const override;
    int32_t GetState(const GraphicPool&) override { return redraw; }
    int Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) override;

    // 1 when the message was used.
    int OnMouse(const GraphicPool& pool, ContainerHost& host, Interpreter* in, uint32_t message, int32_t x,
                int32_t y);
    int32_t FindDropSpot(const GraphicPool& pool, ContainerHost& host, const ContainerItem& item, int32_t x,
                         int32_t y) const;
    int PlaceItem(const GraphicPool& pool, ContainerHost& host, Interpreter* in, ContainerItem item, int32_t s);
    bool Accepts(const ContainerSpot& spot, const ContainerItem& item) const;
    int32_t HitSpot(int32_t x, int32_t y) const;
    bool Inside(const GraphicPool& pool, int32_t x, int32_t y) const;
    bool CombineSpots(int32_t target, int32_t source);
    bool SwapSpots(int32_t a, int32_t b);
    void Compress();

    // The dragged item's picture and label, drawn at the pointer.
    int32_t GetDragWidth(const GraphicPool& pool);
    int32_t GetDragHeight(const GraphicPool& pool);
    void DrawDragged(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y);

    bool ValidSpot(int32_t s) const { return s >= 0 && s < count; }
    ContainerSpot& spot(int32_t s) { return spots[static_cast<size_t>(s)]; }
    const ContainerSpot& spot(int32_t s) const { return spots[static_cast<size_t>(s)]; }

    int32_t background = -1;
    std::unique_ptr<ContainerSpot[]> spots;
    int32_t font = -1;
    int32_t count = 0;
    ScriptObject hover_proc{};
    ScriptObject change_proc{};
    ScriptObject label_proc{};
    ContainerItem dragged;
    int32_t drag_spot = -1;
    int32_t screen_x = 0, screen_y = 0;
    uint32_t flags = 0;
    int32_t redraw = 1;
    int32_t outline_colour = -1;
    int32_t outline_width = 1;

private:
    void BeginDrag(const GraphicPool& pool, ContainerHost& host, Interpreter* in, int32_t s, int32_t x, int32_t y);
    void ReturnItem(const GraphicPool& pool, ContainerHost& host, Interpreter* in);
    void Notify(Interpreter* in, const ContainerItem& item, int32_t a, int32_t b);
    bool IsSource(const GraphicPool& pool, const ContainerHost& host) const;
    // The picture's size and the shift of its hot spot when drawn at a spot.
    void PictureSize(const GraphicPool& pool, int32_t graphic, int32_t* w, int32_t* h, int32_t* sx,
                     int32_t* sy) const;
    int32_t LabelHeight(const GraphicPool& pool) const;
    // The label of an item, false when there is none.
    bool Label(const GraphicPool& pool, Interpreter* in, const ContainerItem& item, std::string* out);
    int32_t NearestLeaderBefore(int32_t s) const;
    bool QuickRelease(const ContainerDrag& d) const;
};

std::span<const OperatorEntry> ContainerOperators();

}  // namespace qorse
