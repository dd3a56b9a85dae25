/*
 * Carries out the script operators that steer the terrain view: camera, lights, projection,
 * scrolling, textures and light tables, with two timing tests at the end. An operator with
 * operands takes them off the stack first, then looks up the view through the interpreter's
 * display, so a script's stack comes out the same when there is no display to act on. Camera
 * changes then run down a chain in which the view moves first, the map's sprites are placed again
 * from it, and the app is asked to redraw. The turns and zooms that keep the middle of the picture
 * still must note the cell there before they change anything. The table at the bottom binds script
 * names to these functions.
 */
#include "graphics/terrain_operators.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/display_operators.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "graphics/terrain_view.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// The view is a member of the display, so the pointer is null only when there is no display, and
// it belongs to the display, not to the caller.
TerrainView* ViewOf(Interpreter& in) {
    Display* display = DisplayOf(in);
    return display ? &display->terrain_view : nullptr;
}

// An interpreter without a host app skips the redraw; the change to the view stands all the same.
void Redraw(Interpreter& in) {
    if (App* app = HostOf(in)) app->Redraw(true);
}

// Worked in double and narrowed by the caller: 90 degrees gives about 1.5708.
double Radians(float degrees) { return static_cast<double>(degrees) * 3.141592654 * (1.0 / 180.0); }

// The cell under the middle of the map view, for the turns and zooms that keep it there; the
// map's middle cell when none is. False when the map has no cells.
bool CellAtViewCentre(TerrainView& view, int32_t* column, int32_t* row) {
    TerrainMap* map = view.map();
    // The size test also keeps the divisions by the map's width below from dividing by zero.
    if (!map || map->Width() < 1 || map->Height() < 1) return false;
    int32_t position[2] = {0, 0};
    // The view is 640 by 384 pixels, so 320, 192 is its middle.
    const int32_t cell = view.ScreenToCell(320, 192, position);
    // A cell number counts along the rows, row times width plus column: on a map 100 cells wide,
    // cell 205 is column 5 of row 2. A negative number means no cell lies under the point.
    if (cell < 0) {
        *column = map->Width() / 2;
        *row = map->Height() / 2;
    } else {
        *column = cell % map->Width();
        *row = cell / map->Width();
    }
    return true;
}

// ---------------------------------------------------------------- the camera

void op_cameraposition(Interpreter& in) {
    float x, y, z;
    if (!PopFloats(in, x, y, z)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    view->SetPosition(x, y, z);
    Redraw(in);
}

void op_cameraorientation(Interpreter& in) {
    float ax, ay;
    if (!PopFloats(in, ax, ay)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    // Orient takes radians, whereas the rotate operators below hand their degrees to the view as
    // they are.
    view->Orient(static_cast<float>(Radians(ax)), static_cast<float>(Radians(ay)));
    Redraw(in);
}

void op_lightorientation(Interpreter& in) {
    float x, y, z;
    if (!PopFloats(in, x, y, z)) return;
    if (TerrainView* view = ViewOf(in)) view->SetLightDirection(x, y, z);
}

void Lights(Interpreter& in, bool diffuse) {
    float v[4];
    if (!PopFloats(in, v[0], v[1], v[2], v[3])) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    if (diffuse) {
        view->SetDiffuse(v);
    } else {
        view->SetAmbient(v);
    }
    Redraw(in);
}

void op_ambientlight(Interpreter& in) { Lights(in, false); }
void op_diffuselight(Interpreter& in) { Lights(in, true); }

void Projection(Interpreter& in, bool perspective) {
    TerrainView* view = ViewOf(in);
    if (!view) return;
    if (perspective) {
        view->Perspective();
    } else {
        view->Orthographic();
    }
    // The grid's points were projected the old way, so they are projected again before the redraw
    // uses them.
    view->ProjectGrid(1);
    Redraw(in);
}

void op_orthographic(Interpreter& in) { Projection(in, false); }
void op_perspective(Interpreter& in) { Projection(in, true); }

void op_rotatex(Interpreter& in) {
    float degrees;
    if (!PopFloats(in, degrees)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    view->RotateX(degrees);
    // Sprite screen positions come from the camera, so they are worked out after the turn; done
    // before it, they would belong to the old angle.
    if (TerrainMap* map = view->map()) map->RefreshSpritePositions();
    Redraw(in);
}

void op_rotatey(Interpreter& in) {
    float degrees;
    if (!PopFloats(in, degrees)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    view->RotateY(degrees);
    if (TerrainMap* map = view->map()) map->RefreshSpritePositions();
    Redraw(in);
}

void op_rotatez(Interpreter& in) {
    float degrees;
    if (!PopFloats(in, degrees)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    view->RotateZ(degrees);
    if (TerrainMap* map = view->map()) {
        // The operand is an absolute angle but RotateMap takes a turn, so the difference is
        // passed: with the map at 90, an operand of 120 turns it by 30.
        map->RotateMap(static_cast<float>(static_cast<double>(degrees) - map->MapRotation()));
        map->RefreshSpritePositions();
    }
    Redraw(in);
}

// Whole degrees in 0..359, as the map keeps its rotation.
float WholeDegrees(double degrees) {
    // The remainder keeps the sign of the dividend, so negative results are lifted by a full turn:
    // -30 becomes 330, while 725.9 is cut to 725 and becomes 5.
    const int32_t d = TruncToInt32(degrees) % 360;
    return static_cast<float>(d < 0 ? d + 360 : d);
}

void op_rotatemap(Interpreter& in) {
    float degrees;
    if (!PopFloats(in, degrees)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    TerrainMap* map = view->map();
    if (!map) {
        // The camera alone keeps the turn as the map would.
        view->RotateZ(WholeDegrees(static_cast<double>(view->rotation_z) + degrees));
        Redraw(in);
        return;
    }
    int32_t column = 0, row = 0;
    // The cell must be found while the old rotation still holds; after the turn another cell may
    // lie under the middle.
    const bool cells = CellAtViewCentre(*view, &column, &row);
    map->RotateMap(degrees);
    // The angle is read back from the map rather than added up here, so that view and map agree on
    // the value kept in 0..359.
    view->RotateZ(map->MapRotation());
    map->UpdateAllSpriteGraphics();
    view->BuildGrid();
    if (cells) view->CenterOn(column, row, 320, 192);
    // UpdateAllSpriteGraphics has placed the sprites already, but CenterOn has moved the camera
    // since, so their positions and draw order are worked out once more.
    map->RefreshSpritePositions();
    Redraw(in);
}

void op_scale(Interpreter& in) {
    float zoom;
    if (!PopFloats(in, zoom)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    int32_t column = 0, row = 0;
    // Noted before the zoom changes, as the same point of the screen may show another cell
    // afterwards.
    const bool cells = CellAtViewCentre(*view, &column, &row);
    view->SetZoom(zoom);
    TerrainMap* map = view->map();
    if (map) map->SetMapZoom(zoom);
    // The cell is found only when the view has a map, so map cannot be null in this branch.
    if (cells) {
        view->ProjectGrid(1);
        view->CenterOn(column, row, 320, 192);
        map->RefreshSpritePositions();
    }
}

void op_map2screen(Interpreter& in) {
    float x, y, z;
    if (!PopFloats(in, x, y, z)) return;
    ProjectedPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    if (TerrainView* view = ViewOf(in)) {
        view->MapToScreen(&p);
    } else {
        // What a camera never set up answers for every point.
        p.screen_x = 320.0f;
        p.screen_y = p.ground_y = 192.0f;
    }
    // Pushed in reverse: the script finds screen x on top, screen y below it and the ground's y at
    // the bottom.
    in.Push(MakeReal(p.ground_y));
    in.Push(MakeReal(p.screen_y));
    in.Push(MakeReal(p.screen_x));
}

// Takes a pointer to the member so that the three angle operators share one body. Without a view
// it pushes 0, so the script still gets its one number.
void PushAngle(Interpreter& in, float TerrainView::*angle) {
    TerrainView* view = ViewOf(in);
    in.Push(MakeReal(view ? view->*angle : 0.0f));
}

void op_getxrot(Interpreter& in) { PushAngle(in, &TerrainView::rotation_x); }
void op_getyrot(Interpreter& in) { PushAngle(in, &TerrainView::rotation_y); }
void op_getzrot(Interpreter& in) { PushAngle(in, &TerrainView::rotation_z); }

void op_setmargin(Interpreter& in) {
    float margin;
    if (!PopFloats(in, margin)) return;
    if (TerrainView* view = ViewOf(in)) view->pick_margin = margin;
}

// number name ->
void op_changetexture(Interpreter& in) {
    if (in.Count() < 1) {
        in.Pop();
        return;
    }
    const ScriptObject name = in.Pop();
    const bool named = in.GetString(name) != nullptr;
    // A name of the wrong type raises the error but does not end the operator: the number is still
    // popped, and the view is called with a null name.
    if (!named) in.RaiseCode(kErrInvalidType);
    int32_t number;
    if (!in.PopInt(&number)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    // The copy gives the view a terminated string that lasts for the whole call.
    const std::string text = named ? std::string(in.StringText(name)) : std::string();
    view->ChangeTexture(named ? text.c_str() : nullptr, number);
}

// Only takes the name off the stack; no page is added.
void op_addtexturepage(Interpreter& in) { PopString(in); }

void op_restore(Interpreter& in) {
    if (Display* display = DisplayOf(in)) display->RestorePrimarySurface();
}

void op_beep(Interpreter&) {
    // No sound of the system's own stands in for the beep: the line is what remains of it.
    platform::DebugOutput("SF_Beep\r\n");
}

// ---------------------------------------------------------------- the terrain view

void op_scrollbegindelay(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (TerrainView* view = ViewOf(in)) view->scroll_begin_delay = std::max(n, 0);
}

// A coarse scroll is at least two fine steps (its band is drawn over all but the last), so
// steps below one pixel and steps that leave fewer than two to a margin are not taken.
bool StepsFit(int32_t margin, int32_t step) { return step >= 1 && margin / step >= 2; }

void op_finescrollpixels(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    TerrainView* view = ViewOf(in);
    // Both axes are tested before either is stored, so the two steps change together or not at
    // all. With a margin of 32, a step of 8 fits four times and is taken, while 20 fits once and
    // is silently refused.
    if (!view || !StepsFit(view->margin_x, x) || !StepsFit(view->margin_y, y)) return;
    view->fine_step_x = x;
    view->fine_step_y = y;
}

void op_coarsescrollpixels(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    Display* display = DisplayOf(in);
    if (!display) return;
    TerrainView& view = display->terrain_view;
    // The tests for steps below 1 come first because the remainders would otherwise divide by
    // zero. With a fine step of 8, a coarse 24 passes, 20 leaves a remainder and 8 is a single
    // step. Zero and negative multiples leave no remainder, but StepsFit turns them away.
    if (view.fine_step_x < 1 || view.fine_step_y < 1 || x % view.fine_step_x != 0 || y % view.fine_step_y != 0 ||
        !StepsFit(x, view.fine_step_x) || !StepsFit(y, view.fine_step_y)) {
        in.RaiseError("ERROR-not a multiple of finestep");
        return;
    }
    // A render buffer this large is not a margin but a fault of the script.
    if (x > 4096 || y > 4096) return;
    view.margin_x = x;
    view.margin_y = y;
    // The margin lies on both sides of the view, hence twice: margins of 32 give a buffer of 704
    // by 448.
    display->CreateOffscreenSurface(RENDERBUFFER, 640 + 2 * x, 384 + 2 * y, 16);
    // The triangles are clipped to the render buffer of these margins, less its last column
    // and row as with the first margins.
    view.raster_clip = {0, 0, 639 + 2 * x, 383 + 2 * y};
}

void op_wrappingon(Interpreter& in) {
    if (TerrainView* view = ViewOf(in)) view->SetWrapping(1);
}

void op_wrappingoff(Interpreter& in) {
    if (TerrainView* view = ViewOf(in)) view->SetWrapping(0);
}

void op_calclighttables(Interpreter& in) {
    if (in.Count() < 1) {
        in.Pop();
        return;
    }
    const ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseError("calclighttables - bad args");
        return;
    }
    if (TerrainView* view = ViewOf(in)) view->CalcLightTables(in, proc);
}

void op_qorlighttables(Interpreter& in) {
    if (TerrainView* view = ViewOf(in)) view->BuiltInLightTables();
}

void LightTableFile(Interpreter& in, bool save) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    TerrainView* view = ViewOf(in);
    if (!view) return;
    const std::string text(in.StringText(name));
    if (save) {
        view->SaveLightTables(text.c_str());
    } else {
        view->LoadLightTables(text.c_str());
    }
}

void op_loadlighttables(Interpreter& in) { LightTableFile(in, false); }
void op_savelighttables(Interpreter& in) { LightTableFile(in, true); }

void op_findlightlevelrange(Interpreter& in) {
    // These starting values are also the answer when there is no grid: low 255 and high 0, a range
    // turned inside out that a script can recognise.
    int32_t low = 255, high = 0;
    TerrainView* view = ViewOf(in);
    if (view && view->HasGrid())
        for (int32_t r = 0; r < view->row_count; ++r)
            for (int32_t c = 0; c < view->column_count; ++c) {
                // The light is held in 16.16 fixed point, so the shift drops the fraction:
                // 0x1F8000, or 31.5, counts as level 31.
                const int32_t level = view->Grid(c, r).light >> 16;
                low = std::min(low, level);
                high = std::max(high, level);
            }
    in.PushInt(low);
    in.PushInt(high);
}

void op_enumbadfaces(Interpreter& in) {
    if (in.Count() < 1) {
        in.Pop();
        return;
    }
    const ScriptObject proc = in.Pop();
    TerrainView* view = ViewOf(in);
    // The operand is popped by now, so a null in place of a procedure quietly does nothing.
    if (proc.is_null() || !view) return;
    for (int32_t r = 0; r < view->map_height; ++r)
        for (int32_t c = 0; c < view->map_width; ++c) {
            // The procedure may have changed the map: the grid is looked at again each time.
            if (!view->HasGrid() || r >= view->map_height || c >= view->map_width) return;
            // Only cells that test below 2 are reported; the procedure finds the row on top of the
            // stack and the column beneath it.
            if (view->CellFaceTest(c, r) >= 2) continue;
            in.PushInt(c);
            in.PushInt(r);
            in.Execute(proc);
            // Asked after every call, so that a loop exit or a stop raised inside the procedure
            // ends the walk at that cell.
            if (in.LoopShouldEnd() || in.stop_flag) return;
        }
}

// Eleven numbers, the second from the bottom a doodad -> milliseconds. What it timed (the set
// up of a triangle) no longer takes a measurable time; the doodad and the back buffer are
// still handled as the test did.
void op_toptriangle(Interpreter& in) {
    // v[0] is the bottom operand. The doodad sits at v[1], so the first corner is made of v[0],
    // v[2] and v[3], the others of v[4] to v[6] and v[7] to v[9]; v[10] is only taken off the
    // stack.
    int32_t v[11];
    if (!PopInts(in, std::span<int32_t>(v))) return;
    Doodad* doodad = FoundOrRaise(in, PoolOf(in).GetDoodad(v[1]), "no doodad\r\n");
    Display* display = DisplayOf(in);
    if (!doodad || !display) return;
    GraphicPage scratch(display);
    // The scratch page takes the doodad's own pixel depth, and counts as not sixteen-bit when the
    // doodad has no page. It is dropped when the operator returns.
    if (scratch.Create(32, 32, doodad->page && doodad->page->sixteen())) scratch.DrawDoodad(*doodad, 0, 0);
    GraphicPage* back = display->LockBackBuffer();
    if (!back) return;
    const uint32_t start = platform::TickCount();
    // The operands are whole numbers moved into 16.16 fixed point: 5 becomes 327680.
    const RasterVertex corners[3] = {
        {ShiftLeft(v[0], 16), ShiftLeft(v[2], 16), 0, 0, ShiftLeft(v[3], 16)},
        {ShiftLeft(v[4], 16), ShiftLeft(v[5], 16), 31 << 16, 0, ShiftLeft(v[6], 16)},
        {ShiftLeft(v[7], 16), ShiftLeft(v[8], 16), 0, 31 << 16, ShiftLeft(v[9], 16)}};
    (void)corners;
    // Unsigned subtraction stays right when the tick counter wraps in between: from 0xFFFFFFF0 to
    // 0x10 is 32 milliseconds.
    in.PushInt(static_cast<int32_t>(platform::TickCount() - start));
    // The back buffer is unlocked before it is presented, and every path that got the lock comes
    // through here.
    display->UnlockBackBuffer(back);
    display->Present();
}

// source-doodad alpha-doodad x y levels repeat -> milliseconds
void op_testalpha(Interpreter& in) {
    int32_t source, alpha, x, y, levels, repeat;
    if (!PopInts(in, source, alpha, x, y, levels, repeat)) return;
    GraphicPool& pool = PoolOf(in);
    // The source is looked up first, so when both doodads are missing only the source's error is
    // raised.
    const Doodad* s = FoundOrRaise(in, pool.GetDoodad(source), "No doodad");
    if (!s) return;
    const Doodad* a = FoundOrRaise(in, pool.GetDoodad(alpha), "No alpha");
    Display* display = DisplayOf(in);
    if (!a || !display) return;
    in.PushInt(TimeAlphaBlits(*display, *s, *a, x, y, levels, repeat));
}

// A new operator needs an entry here as well as its function, or no script can reach it by name.
constexpr OperatorEntry kTerrainOperators[] = {
    {"cameraposition", op_cameraposition},
    {"cameraorientation", op_cameraorientation},
    {"lightorientation", op_lightorientation},
    {"ambientlight", op_ambientlight},
    {"diffuselight", op_diffuselight},
    {"orthographic", op_orthographic},
    {"perspective", op_perspective},
    {"rotatex", op_rotatex},
    {"rotatey", op_rotatey},
    {"rotatez", op_rotatez},
    {"rotatemap", op_rotatemap},
    {"scale", op_scale},
    {"map2screen", op_map2screen},
    {"getxrot", op_getxrot},
    {"getyrot", op_getyrot},
    {"getzrot", op_getzrot},
    {"setmargin", op_setmargin},
    {"changetexture", op_changetexture},
    {"addtexturepage", op_addtexturepage},
    {"restore", op_restore},
    {"beep", op_beep},
    {"scrollbegindelay", op_scrollbegindelay},
    {"finescrollpixels", op_finescrollpixels},
    {"coarsescrollpixels", op_coarsescrollpixels},
    {"wrappingon", op_wrappingon},
    {"wrappingoff", op_wrappingoff},
    {"calclighttables", op_calclighttables},
    {"qorlighttables", op_qorlighttables},
    {"loadlighttables", op_loadlighttables},
    {"savelighttables", op_savelighttables},
    {"findlightlevelrange", op_findlightlevelrange},
    {"enumbadfaces", op_enumbadfaces},
    {"toptriangle", op_toptriangle},
    {"testalpha", op_testalpha},
};

}  // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const OperatorEntry> TerrainOperators() { return kTerrainOperators; }

}  // namespace qorse
