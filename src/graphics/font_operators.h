#pragma once
// Fonts in the graphic pool and their script operators: `font` (on a page of the pool, or
// loading a picture file that the font then owns), `getfontheight`, `collectletters`,
// `characterwidth` and `fontallocatedpage?`. They act on the graphic pool of the host App's
// display; without one every handle is refused.

#include <cstdint>
#include <span>
#include <string_view>

#include "script/interpreter.h"

namespace qorse {

class GraphicPool;

// The pool's creators and forwarders of the font kind. The creators return the new handle,
// or -1 when no slot is free or (CreateFont) the page handle holds no page; a picture that
// cannot be loaded still gives a font, on an empty page that draws nothing.
int32_t CreateFont(GraphicPool& pool, int32_t page, int32_t cell_width, int32_t line_height,
                   int32_t spacing);
int32_t LoadFont(GraphicPool& pool, const char* file_name, int32_t cell_width,
                 int32_t line_height, int32_t spacing);
// Font::CollectLetters and Font::SetCharacterWidth of the handle's font; 0 for a handle
// without a font.
int CollectLetters(GraphicPool& pool, int32_t font, int32_t x, int32_t y, std::string_view text);
int SetCharacterWidth(GraphicPool& pool, int32_t font, int32_t character, int32_t width);

std::span<const OperatorEntry> FontOperators();

}  // namespace qorse
