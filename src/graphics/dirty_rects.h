#pragma once
// A set of pairwise disjoint rectangles cut to the list's clip rectangle: the areas of the
// screen (or of the map view) that changed. Adding a rectangle merges it with a neighbour it
// continues exactly, cuts it around the rectangles it overlaps or trims them, so that no pixel
// is listed twice and the area is exactly that of the union.
//
// The storage is a fixed array allocated when the list is set up; insertions never allocate,
// and a full list refuses a rectangle and counts the refusal.

#include <cstdint>
#include <memory>
#include <span>

namespace qorse {

class GraphicPage;

// Inclusive on every side.
struct DirtyRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    friend bool operator==(const DirtyRect&, const DirtyRect&) = default;
};

class DirtyRectList {
public:
    DirtyRectList() = default;
    ~DirtyRectList();
    DirtyRectList(const DirtyRectList&) = delete;
    DirtyRectList& operator=(const DirtyRectList&) = delete;

    // Frees any old storage, sets the clip rectangle and allocates room for capacity
    // rectangles; 0 (capacity 0) when that fails.
    int SetUp(int32_t capacity, int32_t clip_left, int32_t clip_top, int32_t clip_right,
              int32_t clip_bottom);
    // New storage for capacity rectangles, keeping the clip rectangle and, as far as they
    // fit, the rectangles; the refusal count starts again. 0 (capacity 0, empty) on failure.
    int Resize(int32_t capacity);
    // Count, area and refusals to 0; the storage stays.
    void Empty();

    // Cuts the rectangle to the clip rectangle and inserts what is left: 1 when the area is
    // now listed (also when nothing was left), 0 when the list was full.
    int Add(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The insertion without the cut.
    int Insert(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The last rectangle takes the place of the removed one.
    void Remove(int32_t index);
    // By top, then left.
    void Sort();
    // Becomes a copy of the other list, making room when it has too little; 0 (an empty list
    // without storage) when that fails.
    int CopyFrom(const DirtyRectList& other);
    // 1 when every pixel of the rectangle, cut to the clip rectangle, is listed.
    int IsCovered(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    // Each rectangle as an inverted frame with both diagonals.
    void DrawOutlines(GraphicPage& page, uint32_t pattern) const;

    std::span<const DirtyRect> Rects() const { return {rects.get(), static_cast<size_t>(count)}; }

    int32_t count = 0;
    int32_t capacity = 0;
    int64_t area = 0;
    int32_t overflow = 0;
    std::unique_ptr<DirtyRect[]> rects;
    int32_t clip_left = 0;
    int32_t clip_top = 0;
    int32_t clip_right = 0;
    int32_t clip_bottom = 0;

private:
    void FreeStorage();
    int InsertFrom(int64_t L, int64_t T, int64_t R, int64_t B);
};

}  // namespace qorse
