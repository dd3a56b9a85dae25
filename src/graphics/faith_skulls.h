#pragma once
// The faith skulls of the end-of-turn picture: a faith's skull, taken from the picture
// itself, drawn at the faith's nine places on it.

#include <cstdint>
#include <span>

#include "script/interpreter.h"

namespace qorse {

class GraphicPool;

// `Game::DrawFaithSkulls`: nothing for a faith outside 0..7 or a slot that holds no picture.
void DrawFaithSkulls(GraphicPool& pool, int32_t faith, int32_t slot);

// `showskull`, `reseteoturn`.
std::span<const OperatorEntry> FaithSkullOperators();

}  // namespace qorse
