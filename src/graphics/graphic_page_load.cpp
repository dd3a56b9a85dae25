// GraphicPage::Load lives with the picture reader's steps rather than with the page, so that
// the page itself needs no file access.

#include <array>
#include <vector>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphic_page.h"
#include "graphics/palette_table.h"
#include "graphics/picture.h"

namespace qorse {

namespace {

// From the picture archive, or a loose file.
bool ReadWhole(App* files, const char* name, std::vector<uint8_t>* out) {
    return ReadDataFile(files, name, kLoadLooseAllowed, kArchivePictures, out);
}

}  // namespace

int GraphicPage::Load(const char* file_name, Display* from) {
    Free();
    display = from;
    if (!file_name) return 0;
    std::vector<uint8_t> bytes;
    if (!ReadWhole(from ? from->app() : nullptr, file_name, &bytes)) return 0;
    const std::span<const uint8_t> file(bytes);
    int32_t w = 0, h = 0;
    if (!ReadBMHD(file, &w, &h) || !Create(w, h, false)) return 0;
    std::array<uint8_t, 768> colours{};
    if (!DecodeBODY(file, m_ptr, static_cast<size_t>(pitch) * static_cast<size_t>(height)) ||
        !ReadCMAP(file, colours.data())) {
        Free();
        return 0;
    }
    for (uint8_t& c : colours) c = static_cast<uint8_t>(c * 4);
    palette = AddPalette(from, colours.data());
    SetName(file_name);
    return 1;
}

}  // namespace qorse
