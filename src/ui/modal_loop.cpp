// The modal loop: a script waits for its dialog while the frame loop goes on inside the
// operator that started it (window messages, the dialogs' procedures and the time-out run;
// the game-message pump gives way to the network pulse and the lockstep clock holds).
// Loops nest: a procedure run inside one may open another dialog and wait for it in turn.

#include "app/app.h"
#include "ui/dialog_stack.h"

namespace qorse {

void DialogStack::RunModalLoop() {
    if (!app_ || stack_.empty()) return;
    const int32_t waiting_for = stack_.back();
    ++app_->ModalDepth;
    while (!app_->QuitFlag && !stack_.empty() && stack_.back() == waiting_for) app_->RunFrame();
    --app_->ModalDepth;
}

}  // namespace qorse
