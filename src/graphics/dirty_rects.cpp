/*
 * Keeps a bounded list of rectangles that do not overlap, with the running sum of their areas. Add
 * cuts a rectangle to the clip and Insert takes it as given; both pass it to InsertFrom, which
 * reshapes it and the listed ones until they are disjoint and then appends what remains. IsCovered
 * relies on that disjointness, and every change to an entry must adjust the area with it.
 */
#include "graphics/dirty_rects.h"

#include <algorithm>
#include <new>

#include "graphics/graphic_page.h"

namespace qorse {

namespace {

// Edges are inclusive, so columns 2 to 4 are 3 wide; 64 bits keep the product of large sides from
// overflowing.
int64_t AreaOf(int64_t l, int64_t t, int64_t r, int64_t b) { return (r - l + 1) * (b - t + 1); }

DirtyRect Make(int64_t l, int64_t t, int64_t r, int64_t b) {
    return {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
            static_cast<int32_t>(b)};
}

}  // namespace

DirtyRectList::~DirtyRectList() { FreeStorage(); }

void DirtyRectList::FreeStorage() {
    rects.reset();
    count = 0;
    capacity = 0;
    area = 0;
    overflow = 0;
}

int DirtyRectList::SetUp(int32_t cap, int32_t l, int32_t t, int32_t r, int32_t b) {
    FreeStorage();
    clip_left = l;
    clip_top = t;
    clip_right = r;
    clip_bottom = b;
    // A capacity of zero or less succeeds without storage; an insertion that then needs a slot
    // fails and is counted in overflow.
    if (cap <= 0) return 1;
    rects.reset(new (std::nothrow) DirtyRect[static_cast<size_t>(cap)]);
    if (!rects) return 0;
    capacity = cap;
    return 1;
}

int DirtyRectList::Resize(int32_t cap) {
    cap = std::max(cap, 0);
    std::unique_ptr<DirtyRect[]> fresh;
    if (cap > 0) {
        fresh.reset(new (std::nothrow) DirtyRect[static_cast<size_t>(cap)]);
        if (!fresh) {
            // A failed allocation also drops the old entries, so after a return of 0 the list is
            // empty with capacity 0.
            FreeStorage();
            return 0;
        }
    }
    // Shrinking keeps the first entries and drops the rest, so the area is summed again from those
    // kept.
    const int32_t kept = std::min(count, cap);
    int64_t kept_area = 0;
    for (int32_t i = 0; i < kept; ++i) {
        fresh[i] = rects[i];
        kept_area += AreaOf(fresh[i].left, fresh[i].top, fresh[i].right, fresh[i].bottom);
    }
    rects = std::move(fresh);
    capacity = cap;
    count = kept;
    area = kept_area;
    overflow = 0;
    return 1;
}

void DirtyRectList::Empty() {
    count = 0;
    area = 0;
    overflow = 0;
}

int DirtyRectList::Add(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t l = std::max(left, clip_left);
    const int32_t t = std::max(top, clip_top);
    const int32_t r = std::min(right, clip_right);
    const int32_t b = std::min(bottom, clip_bottom);
    // Nothing inside the clip means nothing to record, which counts as success.
    if (l > r || t > b) return 1;
    return InsertFrom(l, t, r, b);
}

int DirtyRectList::Insert(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return InsertFrom(left, top, right, bottom);
}

void DirtyRectList::Remove(int32_t index) {
    if (index < 0 || index >= count) return;
    const DirtyRect& e = rects[index];
    // The area is taken off before the last entry overwrites this one. Since that entry moves into
    // the gap, order is not kept and a scan must look at the same index again.
    area -= AreaOf(e.left, e.top, e.right, e.bottom);
    --count;
    if (index < count) rects[index] = rects[count];
}

// The rules are taken in order for each listed rectangle E = (l, t, r, b) against the new one
// N = (L, T, R, B): merge an exact continuation, skip a disjoint E, stop when E holds N, drop
// an E that N holds, merge an overlap that keeps the shape, split N around an E inside it,
// shrink N by an E that covers a side of it, or cut E back out of N. After a merge the scan
// starts again; after a split the pieces are inserted as new rectangles.
int DirtyRectList::InsertFrom(int64_t L, int64_t T, int64_t R, int64_t B) {
    // Only an unclipped insertion can be turned inside out; it covers nothing.
    if (L > R || T > B) return 1;
    auto split = [this](int64_t l1, int64_t t1, int64_t r1, int64_t b1, int64_t l2, int64_t t2,
                        int64_t r2, int64_t b2) {
        // The pieces do not overlap each other. Inserting them may move or remove entries, so
        // callers return straight away instead of using e or i again.
        if (!InsertFrom(l1, t1, r1, b1)) return 0;
        return InsertFrom(l2, t2, r2, b2);
    };
    int32_t i = 0;
    while (i < count) {
        DirtyRect& e = rects[i];
        const int64_t l = e.left, t = e.top, r = e.right, b = e.bottom;
        // Rows 10 to 19 and 20 to 29 over the same columns become 10 to 29. The grown rectangle
        // may now touch entries already passed, hence the restart.
        if (l == L && r == R && (t == B + 1 || b == T - 1)) {
            T = std::min(T, t);
            B = std::max(B, b);
            Remove(i);
            i = 0;
            continue;
        }
        if (t == T && b == B && (l == R + 1 || r == L - 1)) {
            L = std::min(L, l);
            R = std::max(R, r);
            Remove(i);
            i = 0;
            continue;
        }
        if (l > R || r < L || t > B || b < T) {
            ++i;
            continue;
        }
        if (l <= L && r >= R && t <= T && b >= B) return 1;
        if (L <= l && R >= r && T <= t && B >= b) {
            // The index stays, because Remove may have put another entry here; the new rectangle
            // has not grown, so no restart is needed.
            Remove(i);
            continue;
        }
        if (l == L && r == R) {
            T = std::min(T, t);
            B = std::max(B, b);
            Remove(i);
            i = 0;
            continue;
        }
        if (t == T && b == B) {
            L = std::min(L, l);
            R = std::max(R, r);
            Remove(i);
            i = 0;
            continue;
        }
        if (l <= L && r >= R) {
            // An entry on rows 4 to 5 across a new rectangle on rows 0 to 9 leaves rows 0 to 3 and
            // 6 to 9.
            if (T < t && b < B) return split(L, T, R, t - 1, L, b + 1, R, B);
            if (T < t)
                B = t - 1;
            else
                T = b + 1;
            // Shrinking cannot create an overlap with entries already passed, so the scan goes on.
            ++i;
            continue;
        }
        if (t <= T && b >= B) {
            if (L < l && r < R) return split(L, T, l - 1, B, r + 1, T, R, B);
            if (L < l)
                R = l - 1;
            else
                L = r + 1;
            ++i;
            continue;
        }
        if (t < T) {
            // The entry covers a top corner: the pieces are the part beside it, down to its last
            // row, and the full width below it.
            if (l < L) return split(r + 1, T, R, b, L, b + 1, R, B);
            if (r > R) return split(L, T, l - 1, b, L, b + 1, R, B);
            // The entry dips in from above between the new rectangle's sides, so it gives up its
            // lower rows and the new one stays whole.
            area -= AreaOf(l, T, r, b);
            e.bottom = static_cast<int32_t>(T - 1);
            ++i;
            continue;
        }
        // The same cases from below: a covered bottom corner splits the new rectangle, otherwise
        // the entry loses its upper rows.
        if (b > B) {
            if (l < L) return split(r + 1, t, R, B, L, T, R, t - 1);
            if (r > R) return split(L, t, l - 1, B, L, T, R, t - 1);
            area -= AreaOf(l, t, r, B);
            e.top = static_cast<int32_t>(B + 1);
            ++i;
            continue;
        }
        // What remains is an entry reaching in from the left or right, within the new rectangle's
        // rows; it keeps only its columns outside.
        if (l < L) {
            area -= AreaOf(L, t, r, b);
            e.right = static_cast<int32_t>(L - 1);
        } else {
            area -= AreaOf(l, t, R, b);
            e.left = static_cast<int32_t>(R + 1);
        }
        ++i;
    }
    // Tested only now, so a full list still accepts a rectangle that is already held or that
    // merged with an entry and freed its slot.
    if (count >= capacity) {
        ++overflow;
        return 0;
    }
    rects[count++] = Make(L, T, R, B);
    area += AreaOf(L, T, R, B);
    return 1;
}

void DirtyRectList::Sort() {
    if (count < 2) return;
    // Disjoint entries cannot share both top and left, so the order has no ties. Later insertions
    // do not maintain it.
    std::sort(rects.get(), rects.get() + count, [](const DirtyRect& a, const DirtyRect& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
}

int DirtyRectList::CopyFrom(const DirtyRectList& other) {
    if (&other == this) return 1;
    // Existing storage is reused when the entries fit, so the capacity may stay larger than the
    // other list's.
    if (capacity < other.count) {
        FreeStorage();
        clip_left = other.clip_left;
        clip_top = other.clip_top;
        clip_right = other.clip_right;
        clip_bottom = other.clip_bottom;
        rects.reset(new (std::nothrow) DirtyRect[static_cast<size_t>(other.count)]);
        if (!rects) return 0;
        capacity = other.count;
    }
    std::copy(other.rects.get(), other.rects.get() + other.count, rects.get());
    count = other.count;
    area = other.area;
    overflow = other.overflow;
    clip_left = other.clip_left;
    clip_top = other.clip_top;
    clip_right = other.clip_right;
    clip_bottom = other.clip_bottom;
    return 1;
}

int DirtyRectList::IsCovered(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    const int64_t l = std::max(left, clip_left);
    const int64_t t = std::max(top, clip_top);
    const int64_t r = std::min(right, clip_right);
    const int64_t b = std::min(bottom, clip_bottom);
    // A rectangle wholly outside the clip counts as covered.
    if (l > r || t > b) return 1;
    // The listed rectangles are disjoint, so their overlaps with the rectangle add up to the
    // part of it that is listed.
    int64_t covered = 0;
    for (const DirtyRect& e : Rects()) {
        const int64_t il = std::max<int64_t>(l, e.left);
        const int64_t it = std::max<int64_t>(t, e.top);
        const int64_t ir = std::min<int64_t>(r, e.right);
        const int64_t ib = std::min<int64_t>(b, e.bottom);
        if (il <= ir && it <= ib) covered += AreaOf(il, it, ir, ib);
    }
    return covered == AreaOf(l, t, r, b) ? 1 : 0;
}

// Marks each entry with a dashed frame and both diagonals.
void DirtyRectList::DrawOutlines(GraphicPage& page, uint32_t pattern) const {
    for (const DirtyRect& e : Rects()) {
        page.DrawDashedRect(e.left, e.top, e.right, e.bottom, pattern);
        page.DrawDashedLine(e.left, e.top, e.right, e.bottom, pattern);
        page.DrawDashedLine(e.right, e.top, e.left, e.bottom, pattern);
    }
}

}  // namespace qorse
