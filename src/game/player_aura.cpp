// A player's aura takes its type from the armies' aura-type table and plays the type's kels of
// the graphic pool.

#include "app/app.h"

namespace qorse {

void SetAuraType(Game* game, Aura& aura, int32_t type, int32_t owner_data, int32_t /*sound_id*/) {
    ArmiesPart* armies = game ? game->armies() : nullptr;
    const int32_t count = armies ? armies->AuraTypeCount() : -1;
    AuraTypeFacts facts;
    const bool known = type >= 0 && (count < 0 || (type < count && armies->GetAuraType(*game, type, &facts)));
    if (!known) {
        aura.Clear();
        return;
    }
    aura.TakeType(type, owner_data, facts.speed);
    KelService* kels = game ? game->Kels : nullptr;
    for (size_t i = 0; i < aura.layers.size(); ++i) {
        const int32_t slot = facts.layer_kels[i];
        std::unique_ptr<OwnedKelPlayer>& layer = aura.layers[i];
        if (slot < 0 || !kels) {
            layer.reset();
        } else if (!layer || !layer->SetKel(slot)) {
            layer = kels->CreateKelPlayer(slot);
        }
    }
}

void Game::RefreshPlayerAuras() {
    for (Player& p : Players) {
        SetAuraType(this, p.aura, p.aura.type, p.aura.owner_data, -1);
        p.aura.SetAction(3);
    }
}

}  // namespace qorse
