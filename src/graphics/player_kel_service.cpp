#include "graphics/player_kel_service.h"

#include <new>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "graphics/kel.h"
#include "graphics/kel_operators.h"
#include "graphics/kel_player.h"
#include "graphics/kel_screen.h"

namespace qorse {

namespace {

// A name the flag's header does not map shows the kel's sequence 0, as `flagkel` kels do.
const SequenceNames& FlagNames() {
    static const SequenceNames names(kFlagSequenceNames, 1);
    return names;
}

// Its kel is resolved in the pool at every change; the player itself keeps only the Kel's
// watch, so a kel freed from the pool leaves it blank, never dangling.
class PooledKelPlayer final : public OwnedKelPlayer {
public:
    PooledKelPlayer(GraphicPool* pool, std::unique_ptr<KelPlayer> player)
        : pool_(pool), player_(std::move(player)) {}

    int SetKel(int32_t slot) override {
        GraphicPool* pool = pool_;
        const Kel* kel = pool ? pool->GetKel(slot) : nullptr;
        return kel ? player_->SetKel(kel) : 0;
    }
    int SetAction(int32_t action) override { return player_->SetAction(action); }
    void Refresh() override { player_->Refresh(); }
    int32_t FrameCount() const override { return player_->GetFrameCount(); }
    int SetFrame(int32_t n) override { return player_->SetFrame(n); }
    int NextFrame() override { return player_->NextFrame(); }
    int DrawToScreen(int32_t x, int32_t y) override {
        Display* display = pool_ ? pool_->display : nullptr;
        if (!display) return 0;
        KelDrawState state(display->kel_screen);
        return player_->DrawToScreen(display->kel_screen, x, y, -1, true, kKelBlitNormal);
    }
    KelPlayer* player() const { return player_.get(); }

private:
    GraphicPool* pool_;
    std::unique_ptr<KelPlayer> player_;  // from the kel players' free list
};

}  // namespace

void PlayerKelService::RefreshUsers(const Kel* kel) const {
    if (!pool_) return;
    pool_->RefreshKelPlayers(kel);
    App* app = pool_->display ? pool_->display->app() : nullptr;
    if (app && app->services.kel_users) app->services.kel_users->RefreshKelUsers(kel);
}

int32_t PlayerKelService::CreateFlagKel(const char* file_name) {
    if (!pool_) return -1;
    const int32_t slot = pool_->CreateKel(file_name, &FlagNames());
    Kel* kel = pool_->GetKel(slot);
    if (!kel) return -1;
    if (!kel->loaded()) {
        pool_->FreeHandle(slot);
        return -1;
    }
    kel->SetShadowIndex(1);
    return slot;
}

int PlayerKelService::ReloadKel(int32_t slot, const char* file_name) {
    Kel* kel = pool_ ? pool_->GetKel(slot) : nullptr;
    if (!kel) return 0;
    const int loaded = kel->Load(file_name, nullptr, pool_->display);
    // A failed load has unloaded the old file too: the users must let go of it either way.
    RefreshUsers(kel);
    return loaded;
}

int PlayerKelService::UnloadKel(int32_t slot) {
    Kel* kel = pool_ ? pool_->GetKel(slot) : nullptr;
    if (!kel) return 0;
    kel->Unload();
    RefreshUsers(kel);
    return 1;
}

std::unique_ptr<OwnedKelPlayer> PlayerKelService::CreateKelPlayer(int32_t slot) {
    const Kel* kel = pool_ ? pool_->GetKel(slot) : nullptr;
    if (!kel) return nullptr;
    std::unique_ptr<KelPlayer> player(new (std::nothrow) KelPlayer(kel));
    if (!player) return nullptr;
    player->SetAction(0);
    return std::unique_ptr<OwnedKelPlayer>(new (std::nothrow) PooledKelPlayer(pool_, std::move(player)));
}

KelPlayer* KelPlayerOf(OwnedKelPlayer* owned) {
    auto* pooled = dynamic_cast<PooledKelPlayer*>(owned);
    return pooled ? pooled->player() : nullptr;
}

}  // namespace qorse
