// The terrain view: the map's projected vertex grid, the nine wrap copies of the map, which
// cells a viewport sees, and the drawing of cells into the render buffer and of its window
// onto the back buffer.
//
// Coordinates: a grid vertex holds its projected position without any scroll; adding the
// world offset (scroll x, y) gives its place on the 640 x 384 map view, adding the render
// offset its place in the render buffer. At rest the render offset is the margin plus the
// world offset and the view window sits at the margin.

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/picture.h"
#include "graphics/terrain_view.h"

namespace qorse {

namespace {

int16_t SaturateToInt16(float value) {
    // Written as a negated comparison so that a NaN also lands here; converting it, or a value out
    // of range, to an integer would be undefined.
    if (!(value > -32768.0f)) return -32768;
    if (value >= 32767.0f) return 32767;
    return static_cast<int16_t>(value);
}

// The remainder brought into 0 to size - 1, for negative values too: -1 with size 64 gives 63. The
// size must be above zero, which callers check first.
int32_t FloorMod(int32_t value, int32_t size) {
    const int32_t m = value % size;
    return m < 0 ? m + size : m;
}

// The corners of cell (c, r) that lie at its top, bottom, right and left on the screen, by
// rotation index: 0 A = (c, r), 1 B = (c + 1, r), 2 C = (c, r + 1), 3 D = (c + 1, r + 1).
struct CornerRoles {
    int top, bottom, right, left;
};
// The row is half the rotation index: index 2 takes row 1, with C at the top, B at the bottom, A
// on the right and D on the left. VisibleCopy and DrawCell read just one corner for each side, so
// a row that disagrees with the projection would lose visible cells and misplace dirty rectangles.
constexpr CornerRoles kRoles[4] = {{0, 3, 1, 2}, {2, 1, 0, 3}, {3, 0, 2, 1}, {1, 2, 3, 0}};

// Page fields moved between two pages, so that a picture that failed to load leaves the
// texture it would have replaced.
void SwapPages(GraphicPage& a, GraphicPage& b) {
    // The fields have to change hands together: one left behind would pair one picture's pixels
    // with the other's size, pitch or owner.
    std::swap(a.m_ptr, b.m_ptr);
    std::swap(a.width, b.width);
    std::swap(a.height, b.height);
    std::swap(a.pitch, b.pitch);
    std::swap(a.palette, b.palette);
    std::swap(a.flags, b.flags);
    std::swap(a.m_surf, b.m_surf);
    std::swap(a.name, b.name);
    std::swap(a.display, b.display);
}

}  // namespace

// The light table exists from here on, and the functions that fill it write through the pointer
// unchecked. The display may be null, so methods that draw or present test for it.
TerrainView::TerrainView(Display* display)
    : light_table(std::make_unique<LightTable>()), display_(display) {
    byte_counter += kTerrainViewRecordSize;
}

TerrainView::~TerrainView() = default;

// ---------------------------------------------------------------- the grid

int TerrainView::BuildGrid() {
    if (!map_) return 0;
    const int32_t w = map_->Width(), h = map_->Height();
    // Freed while map_width and map_height still hold the old size, because FreeGrid works out
    // from them how many bytes to take off the counter. A map of unchanged size keeps its grid and
    // is only projected again.
    if (w != map_width || h != map_height) FreeGrid();
    if (grid_.empty()) {
        // A map this large is a fault of its file or script, not a map to draw.
        if (w < 0 || h < 0 || w > 8192 || h > 8192) return 0;
        try {
            // One vertex more than cells each way, so a cell can read its right and lower corners
            // without wrapping: a 64 x 64 map has 65 x 65 vertices. At the 8192 limit the byte
            // count below is 537,034,764, which still fits 32 bits.
            grid_.assign(static_cast<size_t>(w + 1) * static_cast<size_t>(h + 1), GridVertex{});
        } catch (const std::bad_alloc&) {
            grid_.clear();
            return 0;
        }
        map_width = w;
        map_height = h;
        column_count = w + 1;
        row_count = h + 1;
        byte_counter += ((w + 1) * 8 + 4) * (h + 1);
    }
    return ProjectGrid(1);
}

void TerrainView::FreeGrid() {
    // An empty grid has already been taken off the counter, so a second call must not subtract it
    // again.
    if (grid_.empty()) return;
    byte_counter -= ((map_width + 1) * 8 + 4) * (map_height + 1);
    grid_.clear();
    grid_.shrink_to_fit();
    row_count = column_count = 0;
}

// The light of a vertex in 16.16, from 0 to 255 whole levels, the row of the light table in the
// upper half. Light falls where the normal points against the light direction, and shade then
// scales it from full at 0 to black at 128. Ambient 64, diffuse 128 and a dot product of -0.5 give
// 128; shade 32 leaves 96 / 128 of that, level 96.
int32_t TerrainView::VertexLight(int32_t column, int32_t row) const {
    TerrainVertex v;
    map_->GetVertex(column, row, &v);
    // The seam vertices at column map_width and row map_height have no cell of their own and take
    // the shade of the cell at column or row 0.
    const int32_t shade = map_->CellShade(map_width > 0 ? FloorMod(column, map_width) : 0,
                                          map_height > 0 ? FloorMod(row, map_height) : 0);
    const auto dot = static_cast<float>(static_cast<double>(v.nx) * light_direction[0] +
                                        static_cast<double>(v.ny) * light_direction[1] +
                                        static_cast<double>(v.nz) * light_direction[2]);
    double lit = static_cast<double>(ambient) * 65536.0;
    if (dot < 0.0f) lit -= static_cast<double>(dot) * diffuse * 65536.0;
    const int64_t level = std::clamp<int64_t>(TruncToInt32(lit), 0, 0xFF0000);
    // A shade outside 0..128 would make a light the table has no row for.
    return static_cast<int32_t>(std::clamp<int64_t>(((128 - int64_t{shade}) * level) >> 7, 0, 0xFF0000));
}

// The light is passed in so that UpdateVertex can give the seam copies of a vertex exactly the
// light of the original. The column may be map_width and the row map_height, but no more: the
// index is not checked.
void TerrainView::ProjectVertex(int32_t column, int32_t row, int32_t light) {
    TerrainVertex v;
    map_->GetVertex(column, row, &v);
    ProjectedPoint p;
    p.x = v.x;
    p.y = v.y;
    p.z = v.z;
    Project(&p);
    GridVertex& g = grid_[static_cast<size_t>(row) * static_cast<size_t>(column_count) + static_cast<size_t>(column)];
    g.x = SaturateToInt16(p.screen_x);
    g.y = SaturateToInt16(p.screen_y);
    g.light = light;
}

int TerrainView::ProjectGrid(int32_t clear) {
    if (grid_.empty() || !map_) return 0;
    // Zero for clear leaves both grid and buffer as they are and still reports success. Otherwise
    // the buffer is blanked and stays so until cells are drawn again.
    if (!clear) return 1;
    if (display_) display_->FillRenderBuffer(0);
    if (map_width < 1) return 0;
    for (int32_t r = 0; r <= map_height; ++r)
        for (int32_t c = 0; c <= map_width; ++c) ProjectVertex(c, r, VertexLight(c, r));
    // Only after the loop, as the offsets are measured between the four outer corners of the
    // finished grid.
    ComputeWrapOffsets();
    return 1;
}

void TerrainView::ComputeWrapOffsets() {
    const GridVertex& o = Grid(0, 0);
    const GridVertex& gw = Grid(map_width, 0);
    const GridVertex& gh = Grid(0, map_height);
    const GridVertex& gd = Grid(map_width, map_height);
    // The seams overlap by a pixel or two, so that no gap shows between the copies.
    const int32_t swx = gw.x - o.x - 2, swy = gw.y - o.y;
    const int32_t shx = gh.x - o.x + 2, shy = gh.y - o.y;
    const int32_t sdx = gd.x - o.x, sdy = gd.y - o.y - 2;
    // Entries 0 to 7 go round the map, opposite neighbours four apart: 2 lies one map width on, 4
    // one map height on, 3 both; 8 is the map itself. With corners at (0, 0), (2048, 1024),
    // (-2048, 1024) and (0, 2048), copy 2 is at (2046, 1024), copy 4 at (-2046, 1024) and copy 3
    // at (0, 2046).
    wrap_x = {-shx, swx - shx, swx, sdx, shx, shx - swx + 2, -swx, -sdx, 0};
    wrap_y = {-shy, swy - shy, swy, sdy, shy, shy - swy, -swy, -sdy, 0};
}

void TerrainView::UpdateVertex(int32_t column, int32_t row) {
    if (grid_.empty() || !map_ || map_width < 1 || map_height < 1) return;
    const int32_t c = FloorMod(column, map_width), r = FloorMod(row, map_height);
    const int32_t light = VertexLight(c, r);
    ProjectVertex(c, r, light);
    // On a wrapping map column 0 and column map_width are the same place, and so are the rows.
    // Without these copies a changed vertex would tear the surface open at the seam.
    if (wrapping) {
        if (c == 0) ProjectVertex(map_width, r, light);
        if (r == 0) ProjectVertex(c, map_height, light);
        if (c == 0 && r == 0) ProjectVertex(map_width, map_height, light);
    }
    // The four cells that share the vertex, drawn once all its copies are projected. For vertex
    // (0, 0) of a wrapping 64 x 64 map they are (63, 63), (0, 63), (63, 0) and (0, 0).
    for (int32_t cr = r - 1; cr <= r; ++cr)
        for (int32_t cc = c - 1; cc <= c; ++cc) {
            int32_t x = cc, y = cr;
            if (x < 0 || y < 0) {
                if (!wrapping) continue;
                if (x < 0) x = map_width - 1;
                if (y < 0) y = map_height - 1;
            }
            DrawCell(x, y);
        }
}

// ---------------------------------------------------------------- rotation and visibility

void TerrainView::SetRotation(int32_t index) { rotation_index = index; }

void TerrainView::SetWrapping(int32_t on) { wrapping = on; }

// Returns which copy of the cell touches the rectangle, or -1. The rectangle is in grid
// coordinates, offset already subtracted, with all four edges inclusive. A cell spanning x 2040 to
// 2072 misses a view of 0 to 639, but a copy at -2046 puts it at -6 to 26 and is seen if its rows
// fit as well.
int32_t TerrainView::VisibleCopy(int32_t column, int32_t row, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom) const {
    const int32_t index = rotation_index == 2 || rotation_index == 4 || rotation_index == 6 ? rotation_index / 2 : 0;
    const CornerRoles& roles = kRoles[index];
    const GridVertex* corners[4] = {&Grid(column, row), &Grid(column + 1, row), &Grid(column, row + 1),
                                    &Grid(column + 1, row + 1)};
    const int32_t ty = corners[roles.top]->y, by = corners[roles.bottom]->y;
    const int32_t rx = corners[roles.right]->x, lx = corners[roles.left]->x;
    auto seen = [&](size_t k) {
        return ty + wrap_y[k] <= bottom && by + wrap_y[k] >= top && rx + wrap_x[k] >= left && lx + wrap_x[k] <= right;
    };
    // The map itself is preferred, then the lowest index; a cell is reported at one place even
    // where several copies would show.
    if (seen(8)) return 8;
    if (!wrapping) return -1;
    for (size_t k = 0; k < 8; ++k)
        if (seen(k)) return static_cast<int32_t>(k);
    return -1;
}

// Applies the same test as RenderCells and counts a cell lying in both bands once, so batch sizes
// worked out from it match the cells that are really visited.
int32_t TerrainView::CountVisibleCells(const std::array<int32_t, 4>& first, const std::array<int32_t, 4>& second,
                                       bool two) const {
    if (grid_.empty()) return 0;
    int32_t n = 0;
    // Bands are given in render buffer coordinates. With a render offset of 132 the buffer's left
    // edge, 0, is grid x -132.
    const std::array<int32_t, 4> a{first[0] - render_offset_x, first[1] - render_offset_y, first[2] - render_offset_x,
                                   first[3] - render_offset_y};
    const std::array<int32_t, 4> b{second[0] - render_offset_x, second[1] - render_offset_y,
                                   second[2] - render_offset_x, second[3] - render_offset_y};
    for (int32_t r = 0; r < map_height; ++r)
        for (int32_t c = 0; c < map_width; ++c)
            if (VisibleCopy(c, r, a[0], a[1], a[2], a[3]) >= 0 ||
                (two && VisibleCopy(c, r, b[0], b[1], b[2], b[3]) >= 0))
                ++n;
    return n;
}

// ---------------------------------------------------------------- drawing cells

bool TerrainView::DrawCellTriangles(GraphicPage& page, int32_t column, int32_t row, int32_t copy) {
    // False means the cell has no tile to show, and DrawCell then records no dirty rectangle. The
    // caller holds the page lock and passes a copy index from VisibleCopy.
    const int32_t tile = map_->CellTile(column, row);
    if (tile < 0 || tile >= map_->TileCount()) return false;
    TileRect t;
    if (!map_->TileRectangle(tile, &t)) return false;
    // A tile that does not lie on the texture picture has nothing to show.
    if (!texture_page.m_ptr || t.width < 1 || t.height < 1 || t.x < 0 || t.y < 0 ||
        int64_t{t.x} + t.width > texture_page.width || int64_t{t.y} + t.height > texture_page.height)
        return false;
    const GridVertex* g[4] = {&Grid(column, row), &Grid(column + 1, row), &Grid(column, row + 1),
                              &Grid(column + 1, row + 1)};
    // The far corners take the tile's last texel, not the one after it, which belongs to the
    // neighbour: a tile at x 64 and 32 wide runs from 64 to 95.
    const int32_t tu[4] = {t.x, t.x + t.width - 1, t.x, t.x + t.width - 1};
    const int32_t tv[4] = {t.y, t.y, t.y + t.height - 1, t.y + t.height - 1};
    RasterVertex v[4];
    for (size_t i = 0; i < 4; ++i) {
        const int64_t x = int64_t{g[i]->x} + wrap_x[static_cast<size_t>(copy)] + render_offset_x;
        const int64_t y = int64_t{g[i]->y} + wrap_y[static_cast<size_t>(copy)] + render_offset_y;
        // Beyond 16.16: a cell this far from the render buffer cannot reach it.
        if (x < -32767 || x > 32767 || y < -32767 || y > 32767) return true;
        // Multiplied rather than shifted, as coordinates may be negative. The largest admitted,
        // 32767 * 65536, still fits 32 bits.
        v[i] = RasterVertex{static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536), tu[i] * 65536,
                            tv[i] * 65536, g[i]->light};
    }
    // Both triangles share the edge from B to C and run the same way round, so the facing test
    // treats them alike. ScreenToCell and CellFaceTest split the cell along the same edge and must
    // change with it.
    RasteriseTriangle(page, v[0], v[1], v[2], texture_page);
    RasteriseTriangle(page, v[3], v[2], v[1], texture_page);
    return true;
}

void TerrainView::DrawCell(int32_t column, int32_t row) {
    if (grid_.empty() || !map_ || column < 0 || row < 0 || column >= map_width || row >= map_height) return;
    // The whole render buffer counts as the view here, margins included, so that a changed cell is
    // already right when a scroll brings it in.
    const int32_t k = VisibleCopy(column, row, -render_offset_x, -render_offset_y,
                                  2 * margin_x - render_offset_x + 639, 2 * margin_y - render_offset_y + 383);
    if (k < 0 || !display_) return;
    GraphicPage* page = display_->LockRenderBuffer();
    if (!page) {
        // The change would otherwise be lost: Refresh sees the flag and renders everything instead
        // of just presenting.
        cell_not_drawn = 1;
        return;
    }
    if (DrawCellTriangles(*page, column, row, k)) {
        const CornerRoles& roles = kRoles[rotation_index == 2 || rotation_index == 4 || rotation_index == 6
                                              ? rotation_index / 2
                                              : 0];
        const GridVertex* g[4] = {&Grid(column, row), &Grid(column + 1, row), &Grid(column, row + 1),
                                  &Grid(column + 1, row + 1)};
        // From grid to map view coordinates: into the buffer by the render offset, then back by
        // the window's position. At rest the margin cancels out and the scroll offset remains.
        const int32_t ox = wrap_x[static_cast<size_t>(k)] + render_offset_x - window_x;
        const int32_t oy = wrap_y[static_cast<size_t>(k)] + render_offset_y - window_y;
        const int32_t left = g[roles.left]->x + ox, top = g[roles.top]->y + oy;
        const int32_t right = g[roles.right]->x + ox, bottom = std::min(g[roles.bottom]->y + oy, 383);
        display_->ScreenList().Add(left, top, right, bottom);
        display_->TerrainList().Add(left, top, right, bottom);
    }
    display_->UnlockRenderBuffer(page);
}

void TerrainView::DrawCellWrapped(int32_t column, int32_t row) {
    if (map_width < 1 || map_height < 1) return;
    DrawCell(FloorMod(column, map_width), FloorMod(row, map_height));
}

int TerrainView::RenderCells(const std::array<int32_t, 4>& first, const std::array<int32_t, 4>& second,
                             bool incremental) {
    // Draws the cells seen in the bands, either all at once or, when incremental, up to
    // cells_per_step from where the last call stopped. The second band counts only while two_bands
    // is set, so that must be settled before the call. Each way out after the lock releases it.
    if (!texture_page.m_ptr || !display_ || grid_.empty() || !map_) return 0;
    GraphicPage* page = display_->LockRenderBuffer();
    if (!page) return 0;
    const std::array<int32_t, 4> a{first[0] - render_offset_x, first[1] - render_offset_y, first[2] - render_offset_x,
                                   first[3] - render_offset_y};
    std::array<int32_t, 4> b{};
    if (two_bands)
        b = {second[0] - render_offset_x, second[1] - render_offset_y, second[2] - render_offset_x,
             second[3] - render_offset_y};
    if (!incremental) next_column = next_row = 0;
    int32_t count = 0;
    for (int32_t r = next_row; r < map_height; ++r) {
        // Only the row being resumed starts partway along; the rows after it start at column 0.
        for (int32_t c = r == next_row ? next_column : 0; c < map_width; ++c) {
            int32_t k = VisibleCopy(c, r, a[0], a[1], a[2], a[3]);
            if (k < 0 && two_bands) k = VisibleCopy(c, r, b[0], b[1], b[2], b[3]);
            if (k < 0) continue;
            DrawCellTriangles(*page, c, r, k);
            // A cell counts even if it had no tile to draw, as it does in CountVisibleCells.
            if (incremental && ++count >= cells_per_step) {
                next_column = c + 1;
                next_row = r;
                if (next_column == map_width) {
                    next_column = 0;
                    next_row = r + 1;
                }
                display_->UnlockRenderBuffer(page);
                return 1;
            }
        }
    }
    next_column = 0;
    // Marks the pass as finished: further incremental calls find no row left and draw nothing
    // until the position is reset.
    next_row = map_height;
    display_->UnlockRenderBuffer(page);
    return 1;
}

// ---------------------------------------------------------------- rendering and presenting

int32_t TerrainView::FineSteps() const {
    // The step operators keep a margin of at least two steps; a view set up by hand is held
    // to that too, so that the steps of a coarse scroll are never zero or one.
    return std::max(fine_step_x > 0 ? margin_x / fine_step_x : 2, 2);
}

int TerrainView::Render(int32_t scroll) {
    if (grid_.empty()) return 0;
    if (scroll) {
        const App* app = display_ ? display_->app() : nullptr;
        // With no App the direction is -1, for which ScrollStep counts the step but moves nothing.
        ScrollStep(app ? app->AutoScrollDirection : -1);
        return 1;
    }
    two_bands = 0;
    band_a = {0, 0, 2 * margin_x + 639, 2 * margin_y + 383};
    const int32_t k = FineSteps();
    cells_per_step = (CountVisibleCells(band_a, band_b, false) + k - 2) / (k - 1);
    next_column = next_row = 0;
    RenderCells(band_a, band_b, false);
    Present(nullptr);
    cell_not_drawn = 0;
    return 1;
}

int TerrainView::Present(DirtyRectList* list) {
    if (!display_) return 1;
    platform::Surface* render = display_->DDSURFACE[RENDERBUFFER].get();
    platform::Surface* back = display_->DDSURFACE[BACKBUFFER].get();
    if (!render || !back) return 1;
    const App* app = display_->app();
    const int32_t rows = app && app->LocalSelection().view_mode == kFaithSelectScreen ? 480 : 384;
    // With no list, or one that overflowed and no longer names every changed place, the whole
    // window is copied.
    if (!list || list->overflow > 0) {
        const platform::Rect window{window_x, window_y, window_x + 640, window_y + rows};
        back->BltFast(0, 0, render, &window, platform::DDBLTFAST_NOCOLORKEY);
        return 1;
    }
    if (display_->SortDirtyRects) list->Sort();
    for (const DirtyRect& d : list->Rects()) {
        // Dirty rectangles include their right and bottom edges while surface rectangles do not,
        // hence the + 1 below. With the window at 32, columns 10 to 20 are read from 42 up to but
        // not including 53, 11 pixels.
        const int32_t right = std::min(d.right, 639), bottom = std::min(d.bottom, rows - 1);
        if (right < d.left || bottom < d.top) continue;
        if (display_->DirtyRectTestFlags & 0x01) display_->FlashRect(d.left, d.top, right, bottom, 0xCCCC);
        const platform::Rect source{d.left + window_x, d.top + window_y, right + window_x + 1, bottom + window_y + 1};
        back->BltFast(d.left, d.top, render, &source, platform::DDBLTFAST_NOCOLORKEY);
    }
    return 1;
}

void TerrainView::Refresh(DirtyRectList* list) {
    if (cell_not_drawn) {
        Render(0);
    } else {
        Present(list);
    }
}

void TerrainView::CenterOn(int32_t column, int32_t row, int32_t x, int32_t y) {
    // Checked against the vertex counts, not the cells: the target is a grid vertex, so column
    // map_width is allowed. The scroll is set so that this vertex lands at (x, y) on the map view.
    if (grid_.empty() || column < 0 || row < 0 || column >= column_count || row >= row_count) return;
    scroll_x = x - Grid(column, row).x;
    scroll_y = y - Grid(column, row).y;
    ApplyScroll();
}

// Restores the resting relation between scroll, render offset and window after the scroll was set
// directly. It draws no terrain; the buffer still holds the picture for the old offset until
// Render runs.
int TerrainView::ApplyScroll() {
    render_offset_x = margin_x + scroll_x;
    render_offset_y = margin_y + scroll_y;
    window_x = margin_x;
    window_y = margin_y;
    if (map_) map_->UpdateSpriteScreenPositions();
    return display_ ? display_->ExtraList().Add(0, 0, 639, 479) : 1;
}

int TerrainView::ChangeTexture(const char* picture_name, int32_t /*unused*/) {
    if (!picture_name) return 0;
    // Pixels and colours are both read into locals before anything is replaced, so a failure at
    // any point keeps the old texture together with its own colours.
    GraphicPage fresh(display_);
    if (!fresh.Load(picture_name, display_)) return 0;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 768> colours{};
    if (!ReadDataFile(display_ ? display_->app() : nullptr, picture_name, kLoadLooseAllowed, kArchivePictures,
                      &bytes) ||
        !ReadCMAP(bytes, colours.data()))
        return 0;
    SwapPages(texture_page, fresh);
    texture_colours = colours;
    // The table holds colours already lit and must follow the new palette. This overwrites a table
    // that was loaded or computed by a script, so such a table has to be set again after a texture
    // change.
    LinearLightTables();
    return 1;
}

}  // namespace qorse
