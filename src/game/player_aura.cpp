#include "game/player_aura.h"

#include "app/app.h"

namespace qorse {

void Aura::SetType(Game* game, int32_t type_, int32_t owner_data_, int32_t /*sound_id*/) {
    ArmiesPart* armies = game ? game->armies() : nullptr;
    const int32_t count = armies ? armies->AuraTypeCount() : -1;
    AuraTypeFacts facts;
    const bool known = type_ >= 0 && (count < 0 || (type_ < count && armies->GetAuraType(*game, type_, &facts)));
    if (!known) {
        Clear();
        return;
    }
    type = type_;
    owner_data = owner_data_;
    type_speed_ = facts.speed;
    speed = facts.speed;
    KelService* kels = game ? game->Kels : nullptr;
    for (size_t i = 0; i < layers.size(); ++i) {
        const int32_t slot = facts.layer_kels[i];
        std::unique_ptr<OwnedKelPlayer>& layer = layers[i];
        if (slot < 0 || !kels) {
            layer.reset();
        } else if (!layer || !layer->SetKel(slot)) {
            layer = kels->CreateKelPlayer(slot);
        }
    }
}

void Aura::SetAction(int32_t action_) {
    action = action_;
    for (std::unique_ptr<OwnedKelPlayer>& layer : layers)
        if (layer) layer->SetAction(action_);
    speed = action_ == 0 ? 4 : action_ == 1 ? 2 : type_speed_;
}

void Aura::Clear() {
    for (std::unique_ptr<OwnedKelPlayer>& layer : layers) layer.reset();
    type = -1;
    type_speed_ = 0;
    sound_handle = -1;
}

void Game::RefreshPlayerAuras() {
    for (Player& p : Players) {
        p.aura.SetType(this, p.aura.type, p.aura.owner_data, -1);
        p.aura.SetAction(3);
    }
}

}  // namespace qorse
