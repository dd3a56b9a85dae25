#pragma once
// The camera and the terrain view: the map's vertex grid projected onto the 640 x 384 map
// view and drawn as lit, textured triangles into the render buffer, which is larger than the
// view by a margin on every side so that scrolling only moves a window over it.
//
// One terrain view per display (the App's map view). It reads the map through TerrainMap;
// the world library gives it one. Main thread only.
//
// This header is the interface that the map and the operators use; the camera lives in
// view3d.cpp, the drawing in terrain_view.cpp and terrain_raster.cpp, the scrolling in
// terrain_scroll.cpp and the picking in terrain_pick.cpp.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/graphic_page.h"
#include "graphics/terrain_map.h"

namespace qorse {

class Display;
class DirtyRectList;
class Interpreter;
struct ScriptObject;

using Matrix4 = std::array<std::array<float, 4>, 4>;

// A point through the camera: the map-centred x, y, z in; the screen x, screen y and the
// ground y (where the point's foot at elevation 0 lands, the drawing order) out.
struct ProjectedPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float screen_x = 0.0f;
    float screen_y = 0.0f;
    float ground_y = 0.0f;
};

// A corner P0, the ends P1 and P2 of its two edges and a point Q, in; Q's place along the two
// edges in 1/255 steps, out.
struct ObliqueQuad {
    int32_t x0 = 0, x1 = 0, x2 = 0;
    int32_t y0 = 0, y1 = 0, y2 = 0;
    int32_t qx = 0, qy = 0;
    int32_t u = 0, v = 0;
};

// The matrices that the camera's operations change and that outlast a switch between the
// orthographic and the perspective projection (zoom and position survive it). There is one
// camera per App, so each camera keeps its own: two games in one process never share them.
struct CameraMatrices {
    Matrix4 orthographic;
    Matrix4 perspective;
    Matrix4 camera_position;
};
CameraMatrices InitialCameraMatrices();

// (v x M): v a row vector; sums in double precision, the results stored as floats.
void MatrixMultiply(const Matrix4& a, const Matrix4& b, Matrix4* out);
void VectorMatrixMultiply(const float v[4], const Matrix4& m, float out[4]);

class View3D {
public:
    View3D();
    virtual ~View3D() = default;

    // The terrain view's operations.
    virtual int ChangeTexture(const char* picture_name, int32_t unused) = 0;
    virtual int Render(int32_t scrolling) = 0;
    virtual int Present(DirtyRectList* list) = 0;
    virtual void Refresh(DirtyRectList* list) = 0;
    virtual void DrawCellWrapped(int32_t column, int32_t row) = 0;
    virtual void UpdateVertex(int32_t column, int32_t row) = 0;
    virtual int BuildGrid() = 0;
    virtual int ProjectGrid(int32_t clear) = 0;
    virtual int32_t ScreenToCell(int32_t x, int32_t y, int32_t* position) = 0;
    virtual void AutoScroll() = 0;
    virtual void CenterOn(int32_t column, int32_t row, int32_t x, int32_t y) = 0;

    // The camera's own.
    virtual void UpdateTransform();
    virtual int UpdateLights() { return 1; }
    virtual void SetLightDirection(float x, float y, float z);
    virtual void Orthographic();
    virtual void Perspective();
    virtual void StepZoom(int32_t in);
    virtual int Init(GraphicPage* /*render_surface*/) { return 1; }
    virtual void Shutdown() {}
    virtual void SetZoom(float zoom);
    virtual int ApplyScale(float scale);

    void Project(ProjectedPoint* point) const;
    void MapToScreen(ProjectedPoint* point) const;
    void RotateX(float degrees);
    void RotateY(float degrees);
    void RotateZ(float degrees);
    void Orient(float x_radians, float y_radians);
    void SetPosition(float x, float y, float z);
    void SetAmbient(const float values[4]);
    void SetDiffuse(const float values[4]);
    static void ObliqueCoordinates(ObliqueQuad* quad);

    // -1 none, else the map direction 0..7 that the input asks the view to scroll.
    int32_t view_state = -1;
    std::array<float, 4> ambient_light{2.0f, 2.0f, 2.0f, 1.0f};
    std::array<float, 4> diffuse_light{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 8> reserved{};
    float rotation_x = 0.0f;
    float rotation_y = 0.0f;
    float rotation_z = 0.0f;
    float zoom = 0.0f;
    std::array<float, 3> light_direction{};
    Matrix4 projection{};
    Matrix4 rx{};
    Matrix4 ry{};
    Matrix4 rz{};
    Matrix4 transform{};
    // The world offset: added to a grid position to get its screen position.
    int32_t scroll_x = 0;
    int32_t scroll_y = 0;
    CameraMatrices matrices = InitialCameraMatrices();

private:
    void ApplyZoom(float zoom);
};

struct GridVertex {
    int16_t x = 0;
    int16_t y = 0;
    int32_t light = 0;  // 16.16; the integer part is the level 0..255
};

// 16.16 fixed point throughout.
struct RasterVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t u = 0;
    int32_t v = 0;
    int32_t light = 0;
};

// 256 light levels x 256 colours of the texture picture, as pixels of the display's format.
struct LightTable {
    std::array<uint16_t, 65536> pixels{};
};
inline constexpr int32_t kLightTableBytes = 131072;

class TerrainView final : public View3D {
public:
    explicit TerrainView(Display* display = nullptr);
    ~TerrainView() override;
    TerrainView(const TerrainView&) = delete;
    TerrainView& operator=(const TerrainView&) = delete;

    // The map shown; null: nothing to show (every operation then does nothing).
    void SetMap(TerrainMap* map) { map_ = map; }
    TerrainMap* map() const { return map_; }
    Display* display() const { return display_; }

    int ChangeTexture(const char* picture_name, int32_t unused) override;
    int Render(int32_t scrolling) override;
    int Present(DirtyRectList* list) override;
    void Refresh(DirtyRectList* list) override;
    void DrawCellWrapped(int32_t column, int32_t row) override;
    void UpdateVertex(int32_t column, int32_t row) override;
    int BuildGrid() override;
    int ProjectGrid(int32_t clear) override;
    int32_t ScreenToCell(int32_t x, int32_t y, int32_t* position) override;
    void AutoScroll() override;
    void CenterOn(int32_t column, int32_t row, int32_t x, int32_t y) override;

    void FreeGrid();
    bool HasGrid() const { return !grid_.empty(); }
    // Vertex (column 0..W, row 0..H) of the grid; callers check the range.
    const GridVertex& Grid(int32_t column, int32_t row) const {
        return grid_[static_cast<size_t>(row) * static_cast<size_t>(column_count) +
                     static_cast<size_t>(column)];
    }
    void DrawCell(int32_t column, int32_t row);
    int RenderCells(const std::array<int32_t, 4>& band_a, const std::array<int32_t, 4>& band_b,
                    bool incremental);
    int ApplyScroll();
    void SetRotation(int32_t index);
    void SetWrapping(int32_t on);
    // The copy of the map (0..8, 8 the map itself) in which the cell is seen within the
    // viewport (grid coordinates, inclusive), or -1.
    int32_t VisibleCopy(int32_t column, int32_t row, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) const;

    // Scrolling.
    void Scroll(int32_t direction);
    int ScrollStep(int32_t direction);

    // Picking and the face test.
    int32_t CellFaceTest(int32_t column, int32_t row) const;
    static int FacesViewer(const RasterVertex& p, const RasterVertex& q, const RasterVertex& r);

    // The rasteriser and the light tables.
    // Draws into the target (16-bit) within the rasteriser clip and the target's own size,
    // reading texels of the 8-bit texture at its pitch; u, v and light are kept inside the
    // texture and the table on every row, so that no input reads outside them.
    void RasteriseTriangle(GraphicPage& target, const RasterVertex& v0, const RasterVertex& v1,
                           const RasterVertex& v2, const GraphicPage& texture) const;
    // The light table from the texture picture's colours (6-bit values, as its file holds them).
    int LinearLightTables();
    int BuiltInLightTables();
    void CalcLightTables(Interpreter& in, const ScriptObject& procedure);
    int LoadLightTables(const char* file_name);
    int SaveLightTables(const char* file_name) const;

    // The fields of the view, as the camera operators, the map and the tests read them.
    int32_t byte_counter = 0;
    int32_t window_x = 60;
    int32_t window_y = 60;
    std::array<int32_t, 4> band_a{};
    std::array<int32_t, 4> band_b{};
    int32_t two_bands = 0;
    int32_t fine_step_x = 6;
    int32_t fine_step_y = 6;
    int32_t next_column = 0;
    int32_t next_row = 0;
    int32_t margin_x = 60;
    int32_t margin_y = 60;
    int32_t scroll_begin_delay = 0;
    int32_t render_offset_x = 60;
    int32_t render_offset_y = 60;
    int32_t cells_per_step = 0;
    int32_t step_count = 0;
    int32_t scrolling = 0;
    int32_t wrapping = 1;
    int32_t rotation_index = 0;
    int32_t saved_world_x = 0;
    int32_t saved_world_y = 0;
    std::array<int32_t, 9> wrap_x{};
    std::array<int32_t, 9> wrap_y{};
    std::array<int32_t, 4> raster_clip{0, 0, 759, 503};
    GraphicPage texture_page;
    std::unique_ptr<LightTable> light_table;
    int32_t ambient = 150;
    int32_t diffuse = 30000;
    int32_t row_count = 0;
    int32_t column_count = 0;
    int32_t map_width = 0;
    int32_t map_height = 0;
    int32_t cell_not_drawn = 0;
    // The picking tolerance (`setmargin`).
    float pick_margin = 0.01f;
    // The texture picture's colour map: red, green, blue of each index, 6-bit.
    std::array<uint8_t, 768> texture_colours{};

    // How many cells of the map the visibility routine finds in band A (or B, with two bands),
    // the bands in render-buffer coordinates.
    int32_t CountVisibleCells(const std::array<int32_t, 4>& first, const std::array<int32_t, 4>& second,
                              bool two) const;
    // The grid vertex's light from the map's normal and cell shade.
    int32_t VertexLight(int32_t column, int32_t row) const;

private:
    void ProjectVertex(int32_t column, int32_t row, int32_t light);
    void ComputeWrapOffsets();
    // The two triangles of the cell in copy k into the locked page; false when its tile is
    // not one of the tile set's (nothing drawn).
    bool DrawCellTriangles(GraphicPage& page, int32_t column, int32_t row, int32_t copy);
    void CoarseShift(int32_t direction);
    void FoldToNearestCopy();
    int32_t FineSteps() const;

    Display* display_ = nullptr;
    TerrainMap* map_ = nullptr;
    std::vector<GridVertex> grid_;
};

// The memory statistics' count of a terrain view without its grid: its fields as the 32-bit
// layout holds them, the light table being nearly all of it.
inline constexpr int32_t kTerrainViewRecordSize = 131792;

}  // namespace qorse
