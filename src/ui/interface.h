#pragma once
// The interface as the frame needs it until the interface subsystem exists: input arrives
// and is dropped, there are no dialogs, tooltips or message lines.

#include "app/services.h"

namespace qorse {

class Interface : public InterfaceService {
public:
    void OnKey(uint32_t, bool, bool) override {}
    void OnMouse(uint32_t, int, int) override {}
    bool OnCommand(uint32_t) override { return false; }
    int GetActiveDialogId() override;
    void CloseDialog(int) override {}
    void DestroyDialogs() override {}
    bool TooltipPending() override { return false; }
    void TooltipTick() override {}
    void ExpireMessageLines() override {}
    void ShowWindowsCursor() override {}
};

}  // namespace qorse
