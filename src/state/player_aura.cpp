/*
 * Switches an aura's layers to an action together, and empties the aura.
 */
#include "state/player_aura.h"

namespace qorse {

void Aura::SetAction(int32_t action_) {
    action = action_;
    for (std::unique_ptr<OwnedKelPlayer>& layer : layers)
        if (layer) layer->SetAction(action_);
    speed = action_ == 0 ? 4 : action_ == 1 ? 2 : type_speed_;
}

void Aura::Clear() {
    for (std::unique_ptr<OwnedKelPlayer>& layer : layers) layer.reset();
    // Owner data, flags, action and speed keep their old values.
    type = -1;
    type_speed_ = 0;
    sound_handle = -1;
}

}  // namespace qorse
