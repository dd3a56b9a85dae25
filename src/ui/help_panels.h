#pragma once
// The help panels' marks: per help panel id a check state and a one-time mark that the
// scripts set and ask when they show their help panels (the panels themselves are ordinary
// dialogs). The configuration file keeps the check states.

#include <cstdint>
#include <span>
#include <vector>

namespace qorse {

struct OperatorEntry;

struct HelpPanel {
    int32_t id = -1;
    int32_t checked = 1;
    int32_t one_time = 0;
};

class HelpPanelList {
public:
    // n <= 0 does nothing; otherwise n empty panels, none in use. When the panels cannot be
    // allocated (`allocate` false: the script memory bound refuses them) the list has none.
    void SetMaximum(int32_t n, bool allocate = true);
    // Nothing when the list is full or has no panels yet.
    void Add(int32_t id);
    HelpPanel* Find(int32_t id);
    int32_t maximum() const { return maximum_; }
    int32_t count() const { return count_; }
    // -1 while the list has no panels (before `maxhelppanels`).
    int32_t RecordCount() const { return allocated() ? count_ : -1; }
    bool allocated() const { return !panels_.empty(); }
    HelpPanel& panel(int32_t i) { return panels_[static_cast<size_t>(i)]; }
    void UncheckAll();
    void MarkOneTime(int32_t id);

private:
    int32_t maximum_ = 50;
    int32_t count_ = 0;
    std::vector<HelpPanel> panels_;
};

std::span<const OperatorEntry> HelpPanelOperators();

}  // namespace qorse
