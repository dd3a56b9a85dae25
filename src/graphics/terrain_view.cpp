// Placeholder bodies so that the map and the operators build against the view's interface;
// the view itself replaces them.
#include "graphics/terrain_view.h"

namespace qorse {

CameraMatrices& SharedCameraMatrices() {
    static CameraMatrices matrices{};
    return matrices;
}

View3D::View3D() = default;
void View3D::UpdateTransform() {}
void View3D::SetLightDirection(float, float, float) {}
void View3D::Orthographic() {}
void View3D::Perspective() {}
void View3D::StepZoom(int32_t) {}
void View3D::SetZoom(float) {}
int View3D::ApplyScale(float) { return 1; }
void View3D::Project(ProjectedPoint*) const {}
void View3D::MapToScreen(ProjectedPoint*) const {}
void View3D::RotateX(float) {}
void View3D::RotateY(float) {}
void View3D::RotateZ(float) {}
void View3D::Orient(float, float) {}
void View3D::SetPosition(float, float, float) {}
void View3D::SetAmbient(const float[4]) {}
void View3D::SetDiffuse(const float[4]) {}
void View3D::ObliqueCoordinates(ObliqueQuad*) {}

TerrainView::TerrainView(Display* display) : display_(display) {}
TerrainView::~TerrainView() = default;
int TerrainView::ChangeTexture(const char*, int32_t) { return 0; }
int TerrainView::Render(int32_t) { return 0; }
int TerrainView::Present(DirtyRectList*) { return 1; }
void TerrainView::Refresh(DirtyRectList*) {}
void TerrainView::DrawCellWrapped(int32_t, int32_t) {}
void TerrainView::UpdateVertex(int32_t, int32_t) {}
int TerrainView::BuildGrid() { return 0; }
int TerrainView::ProjectGrid(int32_t) { return 0; }
int32_t TerrainView::ScreenToCell(int32_t, int32_t, int32_t*) { return -1; }
void TerrainView::AutoScroll() {}
void TerrainView::CenterOn(int32_t, int32_t, int32_t, int32_t) {}
void TerrainView::FreeGrid() {}
void TerrainView::DrawCell(int32_t, int32_t) {}
int TerrainView::RenderCells(const std::array<int32_t, 4>&, const std::array<int32_t, 4>&, bool) { return 0; }
int TerrainView::ApplyScroll() { return 1; }
void TerrainView::SetRotation(int32_t index) { rotation_index = index; }
void TerrainView::SetWrapping(int32_t on) { wrapping = on; }
int32_t TerrainView::VisibleCopy(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) const { return -1; }
void TerrainView::Scroll(int32_t) {}
int TerrainView::ScrollStep(int32_t) { return 1; }
int32_t TerrainView::CellFaceTest(int32_t, int32_t) const { return 2; }
int TerrainView::FacesViewer(const RasterVertex&, const RasterVertex&, const RasterVertex&) { return 1; }
void TerrainView::RasteriseTriangle(GraphicPage&, const RasterVertex&, const RasterVertex&,
                                    const RasterVertex&, const uint8_t*) const {}
int TerrainView::LinearLightTables() { return 1; }
int TerrainView::BuiltInLightTables() { return 256; }
void TerrainView::CalcLightTables(Interpreter&, const ScriptObject&) {}
int TerrainView::LoadLightTables(const char*) { return 0; }
int TerrainView::SaveLightTables(const char*) const { return 0; }

}  // namespace qorse
