#pragma once
// Pages as Windows BMP files: an 8-bit page with its palette and indices, a 16-bit page as
// 24-bit blue, green, red; rows from the bottom up, each padded to a multiple of 4 bytes.

#include "graphics/graphic_page.h"

namespace qorse {

// 1 when the whole file was written; 0 for a page without pixels, a file that cannot be
// created or a failed write. An 8-bit page without a palette is written with a grey ramp.
int WriteBMP(const GraphicPage& page, const char* file_name);

}  // namespace qorse
