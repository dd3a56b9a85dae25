// The camera: rotations, zoom, projection and the transform that the terrain view, the
// sprites and the picking project map points through.
//
// The matrices hold 32-bit floats; products and trigonometry are done in double precision
// and stored as floats, and the build keeps the compiler from fusing or reordering any of it,
// so that every computer places a map point on the same pixel.

#include <cmath>

#include "graphics/terrain_view.h"

namespace qorse {

namespace {

constexpr Matrix4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Keep pi at the digits written here, because more digits could change the last bits of the stored
// sines and cosines, and with them the pixel a point lands on.
double Radians(float degrees) { return static_cast<double>(degrees) * 3.141592654 * (1.0 / 180.0); }

// Maps -1..1 onto the view, with 0 at the centre. For x, 320 + 320 * 0.5 gives 480. For y the sign
// is -1, as screen rows grow downwards, so 0.5 gives 192 - 96 = 96.
float ToScreen(double centre, double half, float value, double sign) {
    return static_cast<float>(centre + sign * half * static_cast<double>(value));
}

}  // namespace

CameraMatrices InitialCameraMatrices() {
    CameraMatrices m;
    // The zero in the third row drops depth; height moves a point on screen only as far as the
    // rotations turn z into x or y.
    m.orthographic = {{{0.1f, 0, 0, 0}, {0, 0.1f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
    m.perspective = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}}};
    m.camera_position = kIdentity;
    // Vectors are rows, so the translation sits in the last row and takes effect through the
    // point's fourth component, 1.
    m.camera_position[3][2] = 10.0f;
    return m;
}

void MatrixMultiply(const Matrix4& a, const Matrix4& b, Matrix4* out) {
    // The product is built in a local, so out may be the same matrix as a or b.
    Matrix4 r{};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (size_t k = 0; k < 4; ++k) sum += static_cast<double>(a[i][k]) * static_cast<double>(b[k][j]);
            r[i][j] = static_cast<float>(sum);
        }
    *out = r;
}

void VectorMatrixMultiply(const float v[4], const Matrix4& m, float out[4]) {
    float r[4];
    for (size_t j = 0; j < 4; ++j) {
        double sum = 0.0;
        for (size_t k = 0; k < 4; ++k) sum += static_cast<double>(v[k]) * static_cast<double>(m[k][j]);
        r[j] = static_cast<float>(sum);
    }
    for (size_t j = 0; j < 4; ++j) out[j] = r[j];
}

// transform stays all zero until something calls UpdateTransform, and until then Project puts a
// point at the view's centre, (320, 192).
View3D::View3D() {
    projection = matrices.orthographic;
    rx = ry = rz = kIdentity;
}

// With row vectors the leftmost factor acts first: a point is turned about y, then z, then x, and
// only then moved by the camera position. Changing the order changes the picture.
void View3D::UpdateTransform() {
    Matrix4 yz, yzx;
    MatrixMultiply(ry, rz, &yz);
    MatrixMultiply(yz, rx, &yzx);
    MatrixMultiply(yzx, matrices.camera_position, &transform);
}

void View3D::Project(ProjectedPoint* point) const {
    float v[4] = {point->x, point->y, point->z, 1.0f};
    float a[4], b[4];
    VectorMatrixMultiply(v, transform, a);
    VectorMatrixMultiply(a, projection, b);
    // No division by b[3]: the "perspective" is only another matrix.
    point->screen_x = ToScreen(320.0, 320.0, b[0], 1.0);
    point->screen_y = ToScreen(192.0, 192.0, b[1], -1.0);
    // The second pass repeats the projection with the height set to 0, which gives the row of the
    // point's foot. screen_y must already be stored, since a and b are overwritten.
    v[2] = 0.0f;
    VectorMatrixMultiply(v, transform, a);
    VectorMatrixMultiply(a, projection, b);
    point->ground_y = ToScreen(192.0, 192.0, b[1], -1.0);
}

// Project gives a position without scrolling; the world offset is added to screen_x and screen_y
// only, so ground_y stays unscrolled.
void View3D::MapToScreen(ProjectedPoint* point) const {
    Project(point);
    point->screen_x = static_cast<float>(static_cast<double>(point->screen_x) + scroll_x);
    point->screen_y = static_cast<float>(static_cast<double>(point->screen_y) + scroll_y);
}

// The angle is absolute and replaces the previous one. Only the elements that a turn about x uses
// are written; the others must still hold their identity values. The grid is not projected again
// here, nor by the other rotation and zoom setters.
void View3D::RotateX(float degrees) {
    rotation_x = degrees;
    const double a = Radians(degrees);
    const auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    rx[0][0] = 1.0f;
    rx[1][1] = c;
    rx[1][2] = s;
    rx[2][1] = -s;
    rx[2][2] = c;
    rx[3][3] = 1.0f;
    UpdateTransform();
}

void View3D::RotateY(float degrees) {
    rotation_y = degrees;
    const double a = Radians(degrees);
    const auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    ry[0][0] = c;
    ry[0][2] = -s;
    ry[1][1] = 1.0f;
    ry[2][0] = s;
    ry[2][2] = c;
    ry[3][3] = 1.0f;
    UpdateTransform();
}

void View3D::RotateZ(float degrees) {
    rotation_z = degrees;
    const double a = Radians(degrees);
    const auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    rz[0][0] = c;
    rz[0][1] = s;
    rz[1][0] = -s;
    rz[1][1] = c;
    rz[2][2] = 1.0f;
    rz[3][3] = 1.0f;
    UpdateTransform();
}

// Takes radians and replaces the x and y rotations, while rz stays as it was. The sines have the
// opposite signs to those in RotateX and RotateY, so a positive angle turns the other way.
// rotation_x and rotation_y keep their old values.
void View3D::Orient(float x_radians, float y_radians) {
    const double ax = x_radians, ay = y_radians;
    rx = kIdentity;
    rx[1][1] = static_cast<float>(std::cos(ax));
    rx[1][2] = static_cast<float>(-std::sin(ax));
    rx[2][1] = static_cast<float>(std::sin(ax));
    rx[2][2] = static_cast<float>(std::cos(ax));
    ry = kIdentity;
    ry[0][0] = static_cast<float>(std::cos(ay));
    ry[0][2] = static_cast<float>(std::sin(ay));
    ry[2][0] = static_cast<float>(-std::sin(ay));
    ry[2][2] = static_cast<float>(std::cos(ay));
    UpdateTransform();
}

// Writes the scale into the active projection and into both stored matrices; without the latter,
// Orthographic or Perspective would bring back an older zoom.
void View3D::ApplyZoom(float z) {
    projection[0][0] = projection[1][1] = z;
    matrices.orthographic[0][0] = matrices.orthographic[1][1] = z;
    matrices.perspective[0][0] = matrices.perspective[1][1] = z;
    UpdateTransform();
}

void View3D::SetZoom(float z) {
    zoom = z;
    ApplyZoom(z);
}

// Unlike SetZoom, leaves the zoom field alone, so the next StepZoom continues from the last
// recorded zoom and not from this scale.
int View3D::ApplyScale(float scale) {
    ApplyZoom(scale);
    return 1;
}

void View3D::StepZoom(int32_t in) {
    zoom = static_cast<float>(static_cast<double>(zoom) + (in ? 0.002 : -0.002));
    ApplyZoom(zoom);
}

void View3D::Orthographic() {
    projection = matrices.orthographic;
    UpdateTransform();
    // Comes last because the grid must be projected with the matrix just selected.
    ProjectGrid(1);
}

void View3D::Perspective() {
    projection = matrices.perspective;
    UpdateTransform();
    ProjectGrid(1);
}

// Stores a unit vector: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
void View3D::SetLightDirection(float x, float y, float z) {
    const double length = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y +
                                    static_cast<double>(z) * z);
    // A zero (or unreadable) vector has no direction: the light keeps the one it had.
    if (!(length > 0.0) || !std::isfinite(length)) return;
    light_direction = {static_cast<float>(x / length), static_cast<float>(y / length),
                       static_cast<float>(z / length)};
}

void View3D::SetPosition(float x, float y, float z) {
    matrices.camera_position[3][0] = x;
    matrices.camera_position[3][1] = y;
    matrices.camera_position[3][2] = z;
    UpdateTransform();
}

void View3D::SetAmbient(const float values[4]) {
    for (size_t i = 0; i < 4; ++i) ambient_light[i] = values[i];
    UpdateLights();
}

void View3D::SetDiffuse(const float values[4]) {
    for (size_t i = 0; i < 4; ++i) diffuse_light[i] = values[i];
    UpdateLights();
}

namespace {

// Where the line through q with slope `through` meets the line through p with slope `along`;
// a slope is infinite for a vertical line. False when the lines are parallel.
bool MeetLines(float px, float py, float along, bool along_vertical, float qx, float qy, float through,
               bool through_vertical, float* x, float* y) {
    if (along_vertical && through_vertical) return false;
    if (along_vertical) {
        *x = px;
        *y = qy + through * (px - qx);
        return true;
    }
    if (through_vertical) {
        *x = qx;
        *y = py + along * (qx - px);
        return true;
    }
    // Equal slopes must be caught before the division by their difference below.
    if (along == through) return false;
    *x = (qy - py + along * px - through * qx) / (along - through);
    *y = py + along * (*x - px);
    return true;
}

// A length too large for int32_t, or not a number, becomes 0, as converting it would be undefined.
// The caller takes an edge of length 0 as having no coordinate.
int32_t TruncatedLength(float dx, float dy) {
    const float length = std::sqrt(dx * dx + dy * dy);
    return length < 2147483647.0f ? static_cast<int32_t>(length) : 0;
}

}  // namespace

// For u, a line through Q parallel to the second edge is cut with the first edge, and the distance
// from P0 to the cut is scaled by 255 over the edge length; v swaps the edges. With P0 (0, 0), P1
// (10, 0), P2 (0, 10) and Q (5, 2), u = 5 * 255 / 10 = 127 and v = 2 * 255 / 10 = 51. Distances
// carry no sign and nothing is clamped, so the 0..255 range holds only for a Q within the edges'
// span.
void View3D::ObliqueCoordinates(ObliqueQuad* q) {
    const auto x0 = static_cast<float>(q->x0), y0 = static_cast<float>(q->y0);
    const auto x1 = static_cast<float>(q->x1), y1 = static_cast<float>(q->y1);
    const auto x2 = static_cast<float>(q->x2), y2 = static_cast<float>(q->y2);
    const auto qx = static_cast<float>(q->qx), qy = static_cast<float>(q->qy);
    // A vertical edge has no finite slope, so it is flagged and its slope of 0 is a filler that
    // MeetLines does not use.
    const bool vertical1 = q->x1 == q->x0, vertical2 = q->x2 == q->x0;
    const float m1 = vertical1 ? 0.0f : (y1 - y0) / (x1 - x0);
    const float m2 = vertical2 ? 0.0f : (y2 - y0) / (x2 - x0);
    q->u = 0;
    q->v = 0;
    const int32_t edge1 = TruncatedLength(x1 - x0, y1 - y0);
    const int32_t edge2 = TruncatedLength(x2 - x0, y2 - y0);
    float ax, ay;
    // A tile folded flat (both edges on one line) has no place inside it: (0, 0).
    if (edge1 > 0 && MeetLines(x0, y0, m1, vertical1, qx, qy, m2, vertical2, &ax, &ay))
        q->u = static_cast<int32_t>(int64_t{TruncatedLength(ax - x0, ay - y0)} * 255 / edge1);
    if (edge2 > 0 && MeetLines(x0, y0, m2, vertical2, qx, qy, m1, vertical1, &ax, &ay))
        q->v = static_cast<int32_t>(int64_t{TruncatedLength(ax - x0, ay - y0)} * 255 / edge2);
}

}  // namespace qorse
