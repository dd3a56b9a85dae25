/*
 * Keeps a fixed-capacity list of marks per panel id and gives scripts the operators to change and
 * read it. maxhelppanels has to run first, since Add does nothing until SetMaximum has made the
 * slots. Panels then fill the slots from the front, and count_ bounds the searches, so unused
 * slots are not matched. Two further operators switch the map's input off and on.
 */
#include "ui/help_panels.h"

#include <new>

#include "app/app.h"
#include "script/operand_pop.h"
#include "ui/interface.h"

namespace qorse {

void HelpPanelList::SetMaximum(int32_t n, bool allocate) {
    if (n <= 0) return;
    // The old list goes even when the new one is refused. maximum_ then still holds n, but
    // allocated() is false and Add does nothing.
    panels_.clear();
    panels_.shrink_to_fit();
    maximum_ = n;
    count_ = 0;
    if (!allocate) return;
    try {
        panels_.assign(static_cast<size_t>(n), HelpPanel{});
    } catch (const std::bad_alloc&) {
        panels_.clear();
    }
}

// Ids are not checked for duplicates: Find answers the first entry with the id, while MarkOneTime
// marks each of them.
void HelpPanelList::Add(int32_t id) {
    if (!allocated() || count_ >= maximum_ || count_ >= static_cast<int32_t>(panels_.size())) return;
    panels_[static_cast<size_t>(count_++)] = HelpPanel{id, 1, 0};
}

// The pointer goes into panels_, so it must not be kept across a SetMaximum that replaces the
// list.
HelpPanel* HelpPanelList::Find(int32_t id) {
    for (int32_t i = 0; i < count_; ++i)
        if (panels_[static_cast<size_t>(i)].id == id) return &panels_[static_cast<size_t>(i)];
    return nullptr;
}

// Stores 1, the state Add gives a new panel, so toggled panels return to where they began.
void HelpPanelList::UncheckAll() {
    for (int32_t i = 0; i < count_; ++i) panels_[static_cast<size_t>(i)].checked = 1;
}

void HelpPanelList::MarkOneTime(int32_t id) {
    for (int32_t i = 0; i < count_; ++i)
        if (panels_[static_cast<size_t>(i)].id == id) panels_[static_cast<size_t>(i)].one_time = 1;
}

namespace {

HelpPanelList* PanelsOf(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    return ui ? &ui->help_panels : nullptr;
}

void op_maxhelppanels(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    // A count beyond what the script memory allows is refused like a failed allocation.
    if (HelpPanelList* l = PanelsOf(in)) l->SetMaximum(n, FitsMemoryBound(in, n, sizeof(HelpPanel)));
}

void op_addhelppanel(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (HelpPanelList* l = PanelsOf(in)) l->Add(id);
}

void op_togglehelpcheck(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    HelpPanelList* l = PanelsOf(in);
    // Swaps 1 and 0; an id that is not in the list changes nothing.
    if (HelpPanel* p = l ? l->Find(id) : nullptr) p->checked = 1 - p->checked;
}

void op_getcheckmarkstate(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    HelpPanelList* l = PanelsOf(in);
    const HelpPanel* p = l ? l->Find(id) : nullptr;
    // -1 tells the script that the id is not in the list, apart from the toggled states 0 and 1.
    in.PushInt(p ? p->checked : -1);
}

void op_uncheckallhelppanels(Interpreter& in) {
    if (HelpPanelList* l = PanelsOf(in)) l->UncheckAll();
}

void op_onetimeonly(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (HelpPanelList* l = PanelsOf(in)) l->MarkOneTime(id);
}

void op_disablemap(Interpreter& in) {
    if (Interface* ui = InterfaceOf(in)) {
        ui->map_disabled = 1;
        ui->cursor.StopTooltip();
        ui->arrow_keys_enabled = 0;
    }
}

void op_enablemap(Interpreter& in) {
    if (Interface* ui = InterfaceOf(in)) ui->map_disabled = 0;
}

constexpr OperatorEntry kHelpPanelOperators[] = {
    {"maxhelppanels", op_maxhelppanels},
    {"addhelppanel", op_addhelppanel},
    {"togglehelpcheck", op_togglehelpcheck},
    {"getcheckmarkstate", op_getcheckmarkstate},
    {"uncheckallhelppanels", op_uncheckallhelppanels},
    {"onetimeonly", op_onetimeonly},
    {"disablemap", op_disablemap},
    {"enablemap", op_enablemap},
};

}  // namespace

std::span<const OperatorEntry> HelpPanelOperators() { return kHelpPanelOperators; }

}  // namespace qorse
