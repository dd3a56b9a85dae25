// The faith selection list and the operators that fill it and ask about it.

#include "game/faith_selection.h"

#include <cstdio>

#include "app/app.h"
#include "game/game.h"
#include "script/operand_pop.h"

namespace qorse {

// The constructor comes through here too. Every slot is filled with a blank record at once, so
// `Add` overwrites a slot in place and `count_` alone says which slots are in use.
void FaithSelectionList::Clear() {
    capacity_ = kFaithSelectionCapacity;
    count_ = 0;
    entries_.assign(static_cast<size_t>(capacity_), FaithSelection{});
}

// Answers the new count and not an index: the first record goes to index 0 and gives 1, the eighth
// gives 8, a ninth gives -1. A second record of the same faith is stored, but `FindFaith` stops at
// the first.
int32_t FaithSelectionList::Add(const FaithSelection& record) {
    if (count_ >= capacity_) return -1;
    entries_[static_cast<size_t>(count_)] = record;
    return ++count_;
}

int32_t FaithSelectionList::FindFaith(int32_t faith) const {
    // The scan ends at `count_` because the blank slots behind it carry faith -1 and would answer
    // a search for -1.
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[static_cast<size_t>(i)].faith == faith) return i;
    return -1;
}

namespace {

// ->; the armies already placed stay on the map.
void op_clearfaithselection(Interpreter& in) {
    if (Game* game = GameOf(in)) game->FaithSelections.Clear();
}

// type x y cx cy facing ->
void op_addfaithselection(Interpreter& in) {
    int32_t type, x, y, cx, cy, facing;
    // The operands are popped before the Game is looked up, so they leave the stack even when
    // there is no Game.
    if (!PopInts(in, type, x, y, cx, cy, facing)) return;
    Game* game = GameOf(in);
    if (!game) return;
    FaithSelection r;
    r.unit_type = type;
    r.start_x = r.current_x = x;
    r.start_y = r.current_y = y;
    r.centre_x = cx;
    r.centre_y = cy;
    r.facing = facing;
    ArmiesPart* armies = game->armies();
    UnitTypeFacts facts;
    // The range is tested before the table is read. A type outside it leaves the faith at -1, and
    // the record is added all the same.
    if (armies && type >= 0 && type < armies->UnitTypeCount() && armies->GetUnitType(type, &facts))
        r.faith = facts.faith;
    game->FaithSelections.Add(r);
}

// faith -> id
void op_getfaitharmy(Interpreter& in) {
    int32_t faith;
    if (!in.PopInt(&faith)) return;
    Game* game = GameOf(in);
    const FaithSelection* r = game ? game->FaithSelections.Find(faith) : nullptr;
    // An army that has left the map since it was placed is no longer the faith's.
    const bool placed = r && r->army >= 0 && game->FindArmy(r->army, kFindSpriteArmy | kFindLookOnly);
    // Something is pushed in every case: -1 stands for no Game, no entry of the faith, a leader
    // not placed yet or one that is gone.
    in.PushInt(placed ? r->army : -1);
}

// faith -> location
template <bool kCentre>
void op_getfaithlocation(Interpreter& in) {
    int32_t faith;
    if (!in.PopInt(&faith)) return;
    Game* game = GameOf(in);
    const FaithSelection* r = game ? game->FaithSelections.Find(faith) : nullptr;
    WorldPart* world = game ? game->world() : nullptr;
    if (!r || !world) {
        in.PushInt(-1);
        return;
    }
    in.PushInt(kCentre ? world->CellLocation(r->centre_x, r->centre_y) : world->CellLocation(r->start_x, r->start_y));
}

// ->: a developer's aid that names the cell under the cursor.
void op_showmaplocation(Interpreter& in) {
    App* app = HostOf(in);
    WorldPart* world = app ? app->game.world() : nullptr;
    InterfaceService* ui = app ? app->services.ui : nullptr;
    int32_t x = 0, y = 0;
    if (!world || !ui || !ui->CursorPosition(&x, &y)) return;
    int32_t width = 0, height = 0;
    world->MapExtent(&width, &height);
    const int32_t location = world->LocationAtScreenPoint(x, y);
    // The width is tested before it divides below.
    if (width <= 0 || location < 0) return;
    char text[32];
    // A location counts cells row by row: with a width of 40, location 85 is shown as "5 2". Two
    // 32-bit numbers of at most 11 characters, the space and the final zero take 24 of the 32
    // bytes.
    std::snprintf(text, sizeof text, "%d %d", static_cast<int>(location % width), static_cast<int>(location / width));
    app->ShowMessage(text, "sdf", 0);
}

constexpr OperatorEntry kFaithSelectionOperators[] = {
    {"clearfaithselection", op_clearfaithselection},
    {"addfaithselection", op_addfaithselection},
    {"getfaitharmy", op_getfaitharmy},
    {"getfaithstartlocation", op_getfaithlocation<false>},
    {"getfaithcenterlocation", op_getfaithlocation<true>},
    {"showmaplocation", op_showmaplocation},
};

}  // namespace

std::span<const OperatorEntry> FaithSelectionOperators() { return kFaithSelectionOperators; }

}  // namespace qorse
