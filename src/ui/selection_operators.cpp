// The script's view of the local seat's selection: what is picked, picking by id and by
// unit bits, the combat screen's unit bits, cycling through armies that can still move, the
// highlight colours and following moving armies. Choosing what is selected changes nothing
// another computer sees, so these act at once and post nothing.

#include <array>

#include "app/app.h"
#include "armies/army.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "ui/selection.h"

namespace qorse {

namespace {


// The operators without an App push what they push and change nothing.
template <class F>
void WithLocal(Interpreter& in, int32_t fallback, F&& f) {
    // Exactly one integer is pushed on either path, so a script finds the same stack depth with or
    // without an App. The callback is not run without one, which is why each caller names its own
    // fallback: -1 for an id, 0 for a set of bits.
    App* app = HostOf(in);
    in.PushInt(app ? f(*app, app->LocalSelection()) : fallback);
}

void op_currentarmy(Interpreter& in) {
    WithLocal(in, -1, [](App& app, Selection& s) { return selection::CurrentArmyId(app, s); });
}

void op_currentarmyunitbits(Interpreter& in) {
    WithLocal(in, 0, [](App& app, Selection& s) { return selection::CurrentUnitBits(app, s); });
}

void op_currentcity(Interpreter& in) {
    WithLocal(in, -1, [](App& app, Selection& s) { return selection::CurrentCityId(app, s); });
}

void op_getcurrentselection(Interpreter& in) {
    WithLocal(in, -1, [](App& app, Selection& s) { return selection::FirstSpriteId(app, s); });
}

// The id is popped before the App is looked up, so the operand is consumed even when there is
// nothing to select in.
void op_setcurrentselection(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (App* app = HostOf(in)) selection::SelectSprite(*app, app->LocalSelection(), id);
}

void op_selectunits(Interpreter& in) {
    int32_t bits;
    if (!in.PopInt(&bits)) return;
    if (App* app = HostOf(in)) selection::SetUnitBits(*app, app->LocalSelection(), bits);
}

// The test of app comes first and stops the evaluation, so without an App the answer is false and
// the selection is never touched.
void op_currentselectioncanmove(Interpreter& in) {
    App* app = HostOf(in);
    in.PushBool(app && selection::CanCurrentSelectionMove(*app, app->LocalSelection()));
}

void op_isgroupselect(Interpreter& in) {
    App* app = HostOf(in);
    in.PushBool(app && selection::SpansSeveralUnits(*app, app->LocalSelection()));
}

void op_currentterrainsprite(Interpreter& in) {
    App* app = HostOf(in);
    in.PushInt(app ? app->CurrentTerrainSprite : -1);
}

// Whether the local player owns the fixed combined army of the id.
bool OwnsCombined(App& app, int32_t id) {
    // The test for an owner of 0 or more matters when the seat's player is negative: an unowned
    // army with the same negative number would otherwise count as the player's own.
    const Army* a = app.game.FindArmy(id, kFindFixedArmy | kFindLookOnly);
    return a && a->owner == app.LocalSelection().player && a->owner >= 0;
}

// The attacker's side is tried first, so its id is the answer should the player own both. A player
// who owns neither gets -1.
void op_currentcombinedarmy(Interpreter& in) {
    App* app = HostOf(in);
    int32_t r = -1;
    if (app && OwnsCombined(*app, kAttackerArmyId))
        r = kAttackerArmyId;
    else if (app && OwnsCombined(*app, kDefenderArmyId))
        r = kDefenderArmyId;
    in.PushInt(r);
}

// Finds the player's own side and answers with the id of the opposite one. The opposing army
// itself is not looked up, so the id alone does not prove that it exists.
void op_enemycombinedarmy(Interpreter& in) {
    App* app = HostOf(in);
    int32_t r = -1;
    if (app && OwnsCombined(*app, kAttackerArmyId))
        r = kDefenderArmyId;
    else if (app && OwnsCombined(*app, kDefenderArmyId))
        r = kAttackerArmyId;
    in.PushInt(r);
}

// Accepts a null App, so callers can use app freely once this has returned true.
bool InCombat(App* app) { return app && app->LocalSelection().view_mode == kCombatScreen; }

// Builds the mask from the armies' own flags and not from the selection's slots: each selected
// army in play of the local player sets the bit of its combat slot.
void op_getcombatselectionbits(Interpreter& in) {
    App* app = HostOf(in);
    if (!InCombat(app)) {
        in.RaiseError("not in combat");
        return;
    }
    WorldPart* world = app->game.world();
    uint32_t bits = 0;
    // Without a world the walk starts at -1 and ends at once, so the step expression never uses
    // the null pointer.
    for (int32_t id = world ? world->NextArmyId(-1) : -1; id >= 0; id = world->NextArmyId(id)) {
        if (!app->game.FindSprite(id, kSpriteArmy)) continue;
        const Army* a = app->game.FindArmy(id, kFindSpriteArmy | kFindLookOnly);
        // Reading the slot as a signed byte turns 255 into -1, which the range test below then
        // leaves out.
        const int32_t n = a ? static_cast<int8_t>(a->combat_slot) : -1;
        // Slots 0 and 3 selected give 1 | 8 = 9. The upper bound of 32 keeps the shift within the
        // width of the mask.
        if (a && a->owner == app->LocalSelection().player && !a->IsOutOfPlay() && (a->flags & kArmySelected) &&
            n >= 0 && n < 32)
            bits |= 1u << n;
    }
    // With slot 31 set the pushed integer is negative; op_setcombatselectionbits casts back to
    // unsigned and so recovers the same bits.
    in.PushInt(static_cast<int32_t>(bits));
}

// The screen is checked before the operand is popped, so outside combat the selection is left as
// it was and the bits are not taken from the stack here.
void op_setcombatselectionbits(Interpreter& in) {
    App* app = HostOf(in);
    if (!InCombat(app)) {
        in.RaiseError("not in combat");
        return;
    }
    int32_t bits;
    if (!in.PopInt(&bits)) return;
    selection::SelectCombatUnits(*app, app->LocalSelection(), static_cast<uint32_t>(bits));
}

// Takes any army id, not just one of the player's. The answer is the army's combat slot, or -1
// when the army is not found or the slot byte reads as negative.
void op_getunitindex(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    App* app = HostOf(in);
    if (!InCombat(app)) {
        in.RaiseError("not in combat");
        in.PushInt(-1);
        return;
    }
    const Army* a = app->game.FindArmy(id, kFindReadScope);
    in.PushInt(a ? static_cast<int8_t>(a->combat_slot) : -1);
}

// Modes 0 to 2 are accepted and anything else raises an error before the old mode is touched. The
// check also makes the narrowing to a byte lossless.
void op_setmilitaryselectionmode(Interpreter& in) {
    int32_t mode;
    if (!in.PopInt(&mode)) return;
    if (mode < 0 || mode > 2) {
        in.RaiseError("invalid mode");
        return;
    }
    if (App* app = HostOf(in)) app->MilitarySelectionMode = static_cast<uint8_t>(mode);
}

void op_getmilitaryselectionmode(Interpreter& in) {
    App* app = HostOf(in);
    in.PushInt(app ? app->MilitarySelectionMode : 0);
}

// The step and the redraw belong together: the direction is 1 for the next army and -1 for the
// previous one, and the screen is redrawn even when the selection ends up where it was.
void CycleWithMoves(Interpreter& in, int direction) {
    App* app = HostOf(in);
    if (!app) return;
    selection::NextArmyWithMoves(*app, app->LocalSelection(), direction);
    app->Redraw(true, false);
}

void op_nextarmymps(Interpreter& in) { CycleWithMoves(in, 1); }
void op_previousarmymps(Interpreter& in) { CycleWithMoves(in, -1); }

// The id indexes HighlightColors directly, so the range check has to come before the store.
void op_sethighlightcolor(Interpreter& in) {
    int32_t id, r, g, b;
    if (!PopInts(in, id, r, g, b)) return;
    if (id < 0 || id > 2) {
        in.RaiseError("invalid id");
        return;
    }
    App* app = HostOf(in);
    if (!app) return;
    // One negative component is enough to store -1, the mark for no colour: 255, 0, -1 stores -1,
    // and gethighlightcolor then answers -1 three times.
    app->HighlightColors[static_cast<size_t>(id)] = r >= 0 && g >= 0 && b >= 0 ? app->RGBToPixel(r, g, b) : -1;
}

void op_gethighlightcolor(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (id < 0 || id > 2) {
        in.RaiseError("invalid id");
        in.PushInt(-1);
        return;
    }
    App* app = HostOf(in);
    const int32_t pixel = app ? app->HighlightColors[static_cast<size_t>(id)] : -1;
    // The components start at -1 and are replaced only when a pixel is stored, so a colour that
    // was never converted is not run through PixelToRGB.
    int32_t r = -1, g = -1, b = -1;
    if (pixel != -1 && app) app->PixelToRGB(&r, &g, &b, pixel);
    in.PushInt(r);
    in.PushInt(g);
    in.PushInt(b);
}

// The setting is kept twice, in the seat's selection and in the game, and both must be written
// together. The getter reads the seat's copy.
void op_setcenteronmovement(Interpreter& in) {
    int32_t value;
    if (!in.PopInt(&value)) return;
    if (App* app = HostOf(in)) {
        app->LocalSelection().center_on_movement = value;
        app->game.CenterOnMovement = value;
    }
}

void op_getcenteronmovement(Interpreter& in) {
    App* app = HostOf(in);
    in.PushInt(app ? app->LocalSelection().center_on_movement : 0);
}

// The strings are the names scripts call, so renaming one breaks the scripts that use it.
constexpr OperatorEntry kSelectionOperators[] = {
    {"currentarmy", op_currentarmy},
    {"currentarmyunitbits", op_currentarmyunitbits},
    {"currentcity", op_currentcity},
    {"getcurrentselection", op_getcurrentselection},
    {"setcurrentselection", op_setcurrentselection},
    {"selectunits", op_selectunits},
    {"currentselectioncanmove?", op_currentselectioncanmove},
    {"isgroupselect", op_isgroupselect},
    {"currentterrainsprite", op_currentterrainsprite},
    {"currentcombinedarmy", op_currentcombinedarmy},
    {"enemycombinedarmy", op_enemycombinedarmy},
    {"getcombatselectionbits", op_getcombatselectionbits},
    {"setcombatselectionbits", op_setcombatselectionbits},
    {"getunitindex", op_getunitindex},
    {"setmilitaryselectionmode", op_setmilitaryselectionmode},
    {"getmilitaryselectionmode", op_getmilitaryselectionmode},
    {"nextarmymps", op_nextarmymps},
    {"previousarmymps", op_previousarmymps},
    {"sethighlightcolor", op_sethighlightcolor},
    {"gethighlightcolor", op_gethighlightcolor},
    {"setcenteronmovement", op_setcenteronmovement},
    {"getcenteronmovement", op_getcenteronmovement},
};

}  // namespace

std::span<const OperatorEntry> SelectionOperators() { return kSelectionOperators; }

}  // namespace qorse
