#pragma once
// The kels of the player records (flags, aura layers), made in the graphic pool for the
// frame, which can name neither the pool nor its kels: the program attaches this service to
// the Game.

#include <cstdint>
#include <memory>

#include "app/services.h"

namespace qorse {

class GraphicPool;
class Kel;
class KelPlayer;

class PlayerKelService final : public KelService {
public:
    // The kels of the pool (the display's); without one no kel can be had.
    explicit PlayerKelService(GraphicPool* pool = nullptr) : pool_(pool) {}
    void set_pool(GraphicPool* pool) { pool_ = pool; }

    int32_t CreateFlagKel(const char* file_name) override;
    int ReloadKel(int32_t slot, const char* file_name) override;
    int UnloadKel(int32_t slot) override;
    std::unique_ptr<OwnedKelPlayer> CreateKelPlayer(int32_t slot) override;

private:
    // The pool's players of the kel, and its users outside the pool (RefreshKelUsers).
    void RefreshUsers(const Kel* kel) const;

    GraphicPool* pool_;
};

// The kel player behind an owned one that this service made, for the drawing of flags and
// auras; null for any other.
KelPlayer* KelPlayerOf(OwnedKelPlayer* owned);

}  // namespace qorse
