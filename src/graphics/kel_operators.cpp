/*
 * Script operators that load kels, query their hotspots, draw them and steer kel players, gathered
 * in one table that KelOperators hands out. Each operator pops its operands from the interpreter,
 * turns a handle into an object through the graphic pool, and then acts on it or raises a script
 * error. Operand arrays are filled with the deepest operand first, so the handle sits at index 0
 * and the numbers pushed after it follow. Handles are looked up afresh on each call, and no
 * operator keeps a kel or player pointer once it returns.
 */
#include "graphics/kel_operators.h"

#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "app/app.h"
#include "graphics/animator.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "graphics/kel.h"
#include "graphics/kel_player.h"
#include "platform/clock.h"
#include "script/operand_pop.h"

namespace qorse {

// The names carry no prefix, because ParseKelHeaderLine drops everything up to the first
// underscore of a token. The closing null is part of the list and must stay last, here and in the
// two lists below.
const char* const kUnitSequenceNames[] = {
    "MOVE",       "RIDE",        "STAND",     "MELEE_ATTACK", "RANGED_ATTACK", "SUBDUE_ATTACK",
    "DEFEND",     "GET_HIT",     "DIE",       "CORPSE",       "MAJOR_SPELL",   "MINOR_SPELL",
    "INVISIBLE",  "RALLY",       "BERSERK_ATTACK", "CLOSED_100", "CLOSED_75",  "CLOSED_50",
    "CLOSED_25",  "DESTROYED",   "OPENING",   "OPEN",         nullptr,
};

const char* const kUnitIconSequenceNames[] = {
    "INF", "MIS", "CAV", "WIZ", "FIT", "THF", "CR1", "CR2", "CR3", "CR4", "LDW", "LDF", "LDT",
    "LDR", "GAT", "SHP", "CHI", "GOA", "COW", "ELE", "FT2", "TF1", "CR5", "SC1", "LD1", "LD2",
    "LD3", "WM1", "WM2", "WM3", "WMC", "WMF", "WMI", "WMM", "WMT", "WMW", "WZ2", nullptr,
};

const char* const kFlagSequenceNames[] = {
    "CITY_SELECTED",  "CITY_UNSELECTED", "AIRUNIT_SELECTED", "AIRUNIT_UNSELECTED",
    "UNIT_SELECTED",  "UNIT_UNSELECTED", nullptr,
};

// The extra 1 is the closing null: the flag list has 6 names and 7 entries. Adding a name without
// raising its count constant stops the build.
static_assert(std::size(kUnitSequenceNames) == kUnitSequenceNameCount + 1);
static_assert(std::size(kUnitIconSequenceNames) == kUnitIconSequenceNameCount + 1);
static_assert(std::size(kFlagSequenceNames) == kFlagSequenceNameCount + 1);

namespace {

// The descriptors of the three lists; a name that the header does not map shows kel
// sequence 0.
const SequenceNames& UnitNames() {
    // Built on the first call and kept for the rest of the run, so the address passed to CreateKel
    // does not dangle after the operator returns. The two functions below do the same.
    static const SequenceNames names(kUnitSequenceNames, 1);
    return names;
}
const SequenceNames& UnitIconNames() {
    static const SequenceNames names(kUnitIconSequenceNames, 1);
    return names;
}
const SequenceNames& FlagNames() {
    static const SequenceNames names(kFlagSequenceNames, 1);
    return names;
}



// The application's own Present takes precedence over the display's. With neither, nothing
// happens, so the drawing operators can call this without a test.
void Present(Interpreter& in) {
    if (App* app = HostOf(in)) app->Present();
    else if (Display* display = DisplayOf(in)) display->Present();
}

// ---------------------------------------------------------------- kels

void MakeKel(Interpreter& in, const SequenceNames* names) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    const std::string text(in.StringText(name));
    GraphicPool& pool = PoolOf(in);
    const int32_t handle = pool.CreateKel(text.c_str(), names);
    // Units, their icons and flags darken the ground under their shadow pixels.
    if (names)
        if (Kel* kel = pool.GetKel(handle)) kel->SetShadowIndex(1);
    in.PushInt(handle);
}

void op_kel(Interpreter& in) { MakeKel(in, nullptr); }
void op_unitkel(Interpreter& in) { MakeKel(in, &UnitNames()); }
void op_uniticonkel(Interpreter& in) { MakeKel(in, &UnitIconNames()); }
void op_flagkel(Interpreter& in) { MakeKel(in, &FlagNames()); }

// Reloads the same Kel object in place, so the handle the script holds goes on naming it. The
// users are refreshed only after Load, when the kel is in its new state.
void op_replacekel(Interpreter& in) {
    // A name of the wrong type is reported, and the load of no name then fails below.
    ScriptObject name;
    const bool have_name = PopString(in, &name) != nullptr;
    int32_t h;
    if (!in.PopInt(&h)) return;
    Kel* kel = FoundOrRaise(in, PoolOf(in).GetKel(h), "replacekel - no such kel");
    if (!kel) return;
    const std::string text = have_name ? std::string(in.StringText(name)) : std::string();
    const int loaded = kel->Load(have_name ? text.c_str() : nullptr, nullptr, DisplayOf(in));
    if (!loaded) in.RaiseErrorF("replacekel - failed to load kel file %s", text.c_str());
    // A failed load has unloaded the old file as well: the users must let go of it either way.
    PoolOf(in).RefreshKelPlayers(kel);
    if (App* app = HostOf(in); app && app->services.kel_users) app->services.kel_users->RefreshKelUsers(kel);
}

// Leaves x, y and 1 on success, but a lone 0 after an error, so a script must look at the top
// value before it takes the other two.
void op_getkelhotspot(Interpreter& in) {
    int32_t v[5];
    if (!PopInts(in, v)) return;
    const Kel* kel = PoolOf(in).GetKel(v[0]);
    if (!kel) {
        in.RaiseError("getkelhotspot - no such kel");
        in.PushInt(0);
        return;
    }
    const KelFile* file = kel->file();
    // These are stored numbers: no mirrored direction or ping-pong frame is folded here. A kel
    // without a file ends in the same error as a frame out of range.
    const KelFrame* frame = file ? file->frame(v[1], v[2], v[3]) : nullptr;
    if (!frame) {
        in.RaiseError("getkelhotspot - no frame");
        in.PushInt(0);
        return;
    }
    const std::optional<KelHotspot> spot = file->FindHotspot(*frame, v[4]);
    if (!spot) {
        in.RaiseError("getkelhotspot - no such hotspot");
        in.PushInt(0);
        return;
    }
    in.PushInt(spot->x);
    in.PushInt(spot->y);
    in.PushInt(1);
}

void op_enumkelhotspots(Interpreter& in) {
    // The procedure lies on top of the handle. Both are popped before either is judged, so a null
    // procedure still uses up its two operands.
    const ScriptObject proc = in.Pop();
    int32_t h;
    if (!in.PopInt(&h)) return;
    if (proc.is_null()) return;
    const Kel* kel = FoundOrRaise(in, PoolOf(in).GetKel(h), "no kel");
    if (!kel) return;
    if (!kel->loaded()) return;
    // The procedure may free or reload the kel: the walk goes by numbers and ends as soon as
    // the kel is not the one it started on.
    const KelWatch watch = kel->Watch();
    // Noted before the first call of the procedure. The watch is asked again after every call, and
    // a different number means that file and all pointers taken from it may be gone.
    const uint32_t generation = kel->generation();
    auto same_kel = [&] { return watch.generation() == generation; };
    const KelFile* file = kel->file();
    for (int32_t s = 0; s < file->sequence_count(); ++s) {
        const KelSequence& sequence = *file->sequence(s);
        for (int32_t d = 0; d < sequence.direction_count; ++d) {
            const KelDirection* direction = file->direction(s, d);
            if (!direction) continue;
            for (int32_t k = 0; k < direction->frame_count; ++k) {
                const KelFrame* frame = file->frame(s, d, k);
                if (!frame) continue;
                const std::span<const KelHotspot> spots = file->Hotspots(*frame);
                // Starts at 1 because entry 0 is the registration point, so frames with an inline
                // point or a single entry call nothing.
                for (size_t i = 1; i < spots.size(); ++i) {
                    const KelHotspot spot = spots[i];
                    in.PushInt(s);
                    in.PushInt(d);
                    in.PushInt(k);
                    // The id goes out as an unsigned 16-bit number, so a stored -1 arrives as
                    // 65535; x and y keep their sign.
                    in.PushInt(static_cast<uint16_t>(spot.id));
                    in.PushInt(spot.x);
                    in.PushInt(spot.y);
                    in.Execute(proc);
                    // This test must come straight after the call, before the loop conditions read
                    // spots, direction or sequence again.
                    if (in.LoopShouldEnd() || in.stop_flag || !same_kel()) return;
                }
            }
        }
    }
}

// Operands are kel, x, y, number of steps and delay. The script waits until the whole run has been
// shown, and a count of 0 or less draws nothing.
void op_playkel(Interpreter& in) {
    int32_t v[5];
    if (!PopInts(in, v)) return;
    const Kel* kel = FoundOrRaise(in, PoolOf(in).GetKel(v[0]), "playkel - no such kel");
    if (!kel) return;
    // The animator lives only for this call and is freed on every way out. The nothrow form turns
    // a failed allocation into a null pointer that can be tested, not an exception.
    std::unique_ptr<Animator> animator(new (std::nothrow) Animator(kel->entry(), 0, kel->pixel_table(), ScreenOf(in)));
    if (!animator) {
        in.RaiseError("playkel - failed to create Animator");
        return;
    }
    animator->SetAngle(0);
    for (int32_t i = 0; i < v[3]; ++i) {
        animator->Step();
        animator->Draw(v[1], v[2]);
        Present(in);
        // A negative delay waits not at all, as `sleep` does.
        platform::Sleep(v[4]);
    }
}

// Operands are kel, sequence, direction, frame, x and y. One frame is drawn and presented at once,
// with no stepping or waiting.
void op_drawkelframe(Interpreter& in) {
    int32_t v[6];
    if (!PopInts(in, v)) return;
    const Kel* kel = FoundOrRaise(in, PoolOf(in).GetKel(v[0]), "drawkelframe - no such kel");
    if (!kel) return;
    // The direction operand is taken and not used: the angle stays 0.
    std::unique_ptr<Animator> animator(new (std::nothrow) Animator(kel->entry(), 0, kel->pixel_table(), ScreenOf(in)));
    if (!animator) return;
    animator->SetSequence(v[1], v[3]);
    animator->CreateSurface();
    animator->Draw(v[4], v[5]);
    Present(in);
}

// ---------------------------------------------------------------- kel players

void op_kelplayer(Interpreter& in) {
    // The handle is tested first and then passed on as a number, not as a pointer. An unknown
    // handle raises the error and pushes nothing.
    int32_t h;
    if (!in.PopInt(&h)) return;
    GraphicPool& pool = PoolOf(in);
    if (!pool.GetKel(h)) {
        in.RaiseError("kel not found");
        return;
    }
    in.PushInt(pool.CreateKelPlayer(h));
}

void op_blankkelplayer(Interpreter& in) { in.PushInt(PoolOf(in).CreateBlankKelPlayer()); }

// Pops the player handle below n numbers; null (after the error) when it holds no player.
KelPlayer* PopPlayer(Interpreter& in, int32_t* numbers, int n) {
    // Room for the handle and two numbers, so n may be at most 2; a setter with more operands
    // needs a larger array here. The numbers are copied out even when the player is not found, so
    // callers go by the returned pointer.
    int32_t v[3];
    if (!PopInts(in, std::span(v, static_cast<size_t>(n) + 1))) return nullptr;
    for (int i = 0; i < n; ++i) numbers[i] = v[i + 1];
    KelPlayer* player = FoundOrRaise(in, PoolOf(in).GetKelPlayer(v[0]), "kelplayer not found");
    return player;
}

void op_setkelplayeraction(Interpreter& in) {
    int32_t v[1];
    if (KelPlayer* player = PopPlayer(in, v, 1)) player->SetAction(v[0]);
}

void op_setkelplayerdirection(Interpreter& in) {
    int32_t v[2];
    if (KelPlayer* player = PopPlayer(in, v, 2)) player->SetDirection(v[0], v[1]);
}

// The facing is passed along with the screen's current rotation index, read at the time of the
// call; without a display the rotation counts as 0.
void op_setkelplayerfacing(Interpreter& in) {
    int32_t v[1];
    if (KelPlayer* player = PopPlayer(in, v, 1)) {
        const Display* display = DisplayOf(in);
        player->SetFacing(v[0], display ? display->kel_screen.RotationIndex() : 0);
    }
}

void op_setkelplayerframe(Interpreter& in) {
    int32_t v[1];
    if (KelPlayer* player = PopPlayer(in, v, 1)) player->ShowFrame(v[0]);
}

// The number on top is itself a kel handle, resolved in the same pool as the player below it.
void op_setkelplayerkel(Interpreter& in) {
    int32_t v[1];
    if (KelPlayer* player = PopPlayer(in, v, 1)) player->SetKel(PoolOf(in).GetKel(v[0]));
}

void op_showregistrationpoints(Interpreter& in) {
    int32_t flag;
    if (!in.PopInt(&flag)) return;
    Display* display = DisplayOf(in);
    if (!display) return;
    // Only bit 0 is touched and the other bits keep their state: 6 becomes 7 with any flag but 0,
    // and 7 goes back to 6 with 0.
    int32_t& shown = display->kel_screen.ShowRegistrationPoints;
    if (flag != 0) shown |= 1;
    else shown &= ~1;
}

// Pairs each script name with its function. An operator defined above is not handed out by
// KelOperators until it has an entry here.
constexpr OperatorEntry kKelOperators[] = {
    {"kel", op_kel},
    {"unitkel", op_unitkel},
    {"uniticonkel", op_uniticonkel},
    {"flagkel", op_flagkel},
    {"replacekel", op_replacekel},
    {"getkelhotspot", op_getkelhotspot},
    {"enumkelhotspots", op_enumkelhotspots},
    {"playkel", op_playkel},
    {"drawkelframe", op_drawkelframe},
    {"kelplayer", op_kelplayer},
    {"blankkelplayer", op_blankkelplayer},
    {"setkelplayeraction", op_setkelplayeraction},
    {"setkelplayerdirection", op_setkelplayerdirection},
    {"setkelplayerfacing", op_setkelplayerfacing},
    {"setkelplayerframe", op_setkelplayerframe},
    {"setkelplayerkel", op_setkelplayerkel},
    {"showregistrationpoints", op_showregistrationpoints},
};

}  // namespace

// The span points into a constant with static lifetime, so callers may keep it without copying the
// entries.
std::span<const OperatorEntry> KelOperators() { return kKelOperators; }

}  // namespace qorse
