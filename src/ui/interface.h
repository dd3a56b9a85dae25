#pragma once
// The interface as the frame needs it until the interface subsystem exists: the mouse at the
// screen's border and the arrow keys scroll the map view; other input is dropped, and there
// are no dialogs, tooltips or message lines.

#include "app/services.h"

namespace qorse {

class App;

class Interface : public InterfaceService {
public:
    void OnKey(uint32_t key, bool is_character, bool is_release) override;
    void OnMouse(uint32_t message, int x, int y) override;
    bool OnCommand(uint32_t) override { return false; }
    int GetActiveDialogId() override;
    void CloseDialog(int) override {}
    void DestroyDialogs() override {}
    bool TooltipPending() override { return false; }
    void TooltipTick() override {}
    void ExpireMessageLines() override {}
    void ShowWindowsCursor() override {}

    // The App whose map view the input scrolls; none: input is only dropped.
    App* app = nullptr;
};

}  // namespace qorse
