#pragma once
// A kel player that a record of the game state owns without being able to name its class: a
// player's flag, the layers of an aura. Its kel lives in the graphic pool and is named by its
// slot; the graphics make it.

#include <cstdint>

namespace qorse {

class OwnedKelPlayer {
public:
    virtual ~OwnedKelPlayer() = default;
    // Plays the kel of the slot from its start; 0 (and nothing changes) when the slot holds
    // no kel.
    virtual int SetKel(int32_t slot) = 0;
    virtual int SetAction(int32_t action) = 0;
    // Looks the frame up again after the kel was reloaded or unloaded.
    virtual void Refresh() = 0;
    // What the places that fly a player's flag do with it: the frame count of the current
    // action, a frame (modulo the count) and one step, and the frame drawn onto the map view
    // with its registration point at (x, y). A player that cannot draw has no frames.
    virtual int32_t FrameCount() const { return 0; }
    virtual int SetFrame(int32_t /*n*/) { return 0; }
    virtual int NextFrame() { return 0; }
    virtual int DrawToScreen(int32_t /*x*/, int32_t /*y*/) { return 0; }
};

}  // namespace qorse
