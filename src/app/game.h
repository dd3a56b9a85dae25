#pragma once
// The world object. Only what the frame calls exists so far.

namespace qorse {

class Game {
public:
    // One pass of the game clock: acts when its interval has elapsed.
    void Tick() {}
    void Reset() {}
};

}  // namespace qorse
