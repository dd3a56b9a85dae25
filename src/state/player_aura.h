#pragma once
// The aura: an animated overlay of four kel layers, drawn over an army or, as a player's
// indicator aura, over all the armies of that player. Its type names an entry of the
// aura-type table (the armies' part), which says what each layer plays and how fast; the
// game looks the type up and hands the aura what it found. The owner-data word means something
// only to the aura's owner; the aura keeps it and hands it back. Drawing the layers is the
// armies' drawing.

#include <array>
#include <cstdint>
#include <memory>

#include "state/owned_kel_player.h"

namespace qorse {

inline constexpr int kAuraLayers = 4;

class Aura {
public:
    Aura() = default;
    ~Aura() { Clear(); }
    Aura(const Aura&) = delete;
    Aura& operator=(const Aura&) = delete;

    // The type found in the aura-type table, with its owner data and its frame speed; the
    // layers are the caller's to set to the type's kels.
    void TakeType(int32_t type_, int32_t owner_data_, int32_t type_speed) {
        type = type_;
        owner_data = owner_data_;
        type_speed_ = type_speed;
        speed = type_speed;
    }
    // Every layer takes the action; the frame speed is 4 for action 0, 2 for action 1, and
    // the type's own for the others.
    void SetAction(int32_t action_);
    // The layers go and the aura shows nothing.
    void Clear();

    int32_t owner_data = 0;
    int32_t speed = 0;
    int32_t type = -1;          // -1: no aura
    int32_t sound_handle = -1;  // the looping sound, -1 none
    std::array<std::unique_ptr<OwnedKelPlayer>, kAuraLayers> layers;
    uint32_t flags = 0;
    int32_t action = 0;  // the action last selected

private:
    int32_t type_speed_ = 0;
};

}  // namespace qorse
