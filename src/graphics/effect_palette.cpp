/*
 * Tints 16-bit palettes toward colour ramps and shares the results between holders. A script sets
 * the size of the ramp table, then adds ramps from picture files. A holder asks for a source, a
 * ramp and a percentage; the pool either hands back the palette already made for that key or a
 * blank one, which the holder fills at once. Holds are counted, so each successful acquire needs
 * one release. Keys are compared by address, so the palettes behind them must stay in place.
 */
#include "graphics/effect_palette.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"
#include "graphics/palette_table.h"
#include "graphics/picture.h"
#include "graphics/pixel_format.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "script/operand_pop.h"

namespace qorse {

// ---------------------------------------------------------------- reference palettes

int ReferencePalettes::SetMax(int32_t n) {
    // The old table goes first, so a failed call leaves no entries and a capacity of 0, and Add
    // then refuses until a later call succeeds.
    Free();
    if (n <= 0) return 0;
    try {
        items_.reserve(static_cast<size_t>(n));
    } catch (const std::exception&) {
        return 0;
    }
    // Set only once the reservation has succeeded. Add stops at this capacity, so its push_back
    // stays within the reserved room and has no need to allocate.
    capacity_ = n;
    return 1;
}

int32_t ReferencePalettes::Add(Display* display, const char* lbm_file_name) {
    if (!lbm_file_name || count() >= capacity_) return -1;
    std::array<uint8_t, 768> colours{};
    int read = 0;
    if (App* files = display ? display->app() : nullptr) {
        read = LoadLBMPalette(*files, lbm_file_name, colours.data());
    } else {
        // Tools and tests without an App read the picture as a loose file.
        std::string bytes;
        if (platform::ReadWholeFile(platform::ResolvePath(lbm_file_name), &bytes))
            read = ReadCMAP(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                            colours.data());
    }
    if (!read) return -1;
    // Scales the components up by four, 63 becoming 252. The result is cut to eight bits, so this
    // suits components of 0 to 63; 64 would wrap to 0.
    for (uint8_t& c : colours) c = static_cast<uint8_t>(c * 4);
    uint16_t* palette = AddPalette(display, colours.data());
    if (!palette) return -1;
    items_.push_back(palette);
    return count() - 1;
}

uint16_t* ReferencePalettes::Get(int32_t index) const {
    return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : nullptr;
}

void ReferencePalettes::Free() {
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
}

// ---------------------------------------------------------------- the pool of derived palettes

uint16_t* EffectPalettePool::Acquire(const uint16_t* source, const uint16_t* reference,
                                     int32_t percentage, int32_t* existed) {
    // The match is on addresses, not colours: two sources with equal contents at different
    // addresses get separate derived palettes.
    for (Node& node : nodes_) {
        if (node.source == source && node.reference == reference && node.percentage == percentage) {
            ++node.holders;
            if (existed) *existed = 1;
            return node.derived.get();
        }
    }
    if (existed) *existed = 0;
    std::unique_ptr<uint16_t[]> derived(new (std::nothrow) uint16_t[256]);
    if (!derived) return nullptr;
    // Taken before the unique_ptr is moved into the node. The array itself stays put when the
    // vector shifts or reallocates its nodes, so pointers given to holders remain valid.
    uint16_t* result = derived.get();
    try {
        nodes_.insert(nodes_.begin(), Node{source, reference, std::move(derived), percentage, 1});
    } catch (const std::exception&) {
        // The temporary node owned the array by now and has freed it, so a failed insert leaks
        // nothing and leaves no entry behind.
        return nullptr;
    }
    return result;
}

uint16_t* EffectPalettePool::Find(const uint16_t* source, const uint16_t* reference,
                                  int32_t percentage) const {
    for (const Node& node : nodes_)
        if (node.source == source && node.reference == reference && node.percentage == percentage)
            return node.derived.get();
    return nullptr;
}

void EffectPalettePool::Release(const uint16_t* derived) {
    const auto it = std::find_if(nodes_.begin(), nodes_.end(),
                                 [derived](const Node& node) { return node.derived.get() == derived; });
    if (!derived || it == nodes_.end()) {
        platform::DebugOutput("EffectPalettePool::Release - not found!!\r\n");
        return;
    }
    // With two holders the first release leaves a count of 1 and the colours stay; the second
    // reaches 0, and erasing the node frees the array.
    if (--it->holders <= 0) nodes_.erase(it);
}

void EffectPalettePool::Clear() { nodes_.clear(); }

int32_t EffectPalettePool::HolderCount(const uint16_t* derived) const {
    for (const Node& node : nodes_)
        if (node.derived.get() == derived) return node.holders;
    return 0;
}

EffectPalettePool& TheEffectPalettePool() {
    static EffectPalettePool pool;
    return pool;
}

// ---------------------------------------------------------------- holders

int EffectPalette::Set(const uint16_t* source, const uint16_t* reference, int32_t percentage,
                       const PixelFormat& format) {
    if (percentage <= 0) {
        Release();
        return 1;
    }
    if (!source || !reference) {
        Release();
        return 0;
    }
    // Asking again for what is already held returns early with the count unchanged. Releasing
    // first would make a sole holder free its palette and compute it again.
    EffectPalettePool& pool = TheEffectPalettePool();
    // Holding nothing is not holding what the pool lacks: a first request must still acquire.
    if (palette_ && palette_ == pool.Find(source, reference, percentage)) return 1;
    // The old hold is dropped before the new one is taken, so if Acquire fails this object holds
    // nothing.
    Release();
    int32_t existed = 0;
    palette_ = pool.Acquire(source, reference, percentage, &existed);
    if (!palette_) return 0;
    // An earlier holder filled these entries, and others may be drawing with them, so they are
    // left alone.
    if (existed) return 1;
    const int32_t k = percentage;
    for (int i = 0; i < 256; ++i) {
        int32_t red, green, blue;
        format.PixelToRGB(&red, &green, &blue, source[i]);
        // The mean picks the ramp entry: channels of 200, 100 and 30 give 330 / 3 = 110. The mask
        // keeps the index within the 256 entries.
        const int32_t grey = ((red + green + blue) / 3) & 0xFF;
        const uint16_t ramp = reference[grey];
        // At full strength the ramp's pixel is copied as it is, without a trip through separate
        // channels.
        if (k >= 100) {
            palette_[i] = ramp;
            continue;
        }
        int32_t r2, g2, b2;
        format.PixelToRGB(&r2, &g2, &b2, ramp);
        // A weighted mean for each channel: at k = 25, a source red of 200 and a ramp red of 100
        // give (200 * 75 + 100 * 25) / 100 = 175.
        palette_[i] = static_cast<uint16_t>(format.RGBToPixel((red * (100 - k) + r2 * k) / 100,
                                                              (green * (100 - k) + g2 * k) / 100,
                                                              (blue * (100 - k) + b2 * k) / 100));
    }
    return 1;
}

void EffectPalette::SetReference(const uint16_t* source, const ReferencePalettes* table,
                                 int32_t index, int32_t percentage) {
    if (const uint16_t* reference = table ? table->Get(index) : nullptr)
        Set(source, reference, percentage, table->format());
    else
        Release();
}

void EffectPalette::Release() {
    if (palette_) TheEffectPalettePool().Release(palette_);
    // Clearing the pointer makes a second Release harmless, such as the destructor's after an
    // explicit one; otherwise it would take away another holder's count.
    palette_ = nullptr;
}

// ---------------------------------------------------------------- operators

namespace {

void op_maxreferencepalettes(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    Display* display = DisplayOf(in);
    // The tests run in order, so a count that FitsMemoryBound refuses never reaches SetMax and the
    // existing table survives. A count of zero or less that does reach it empties the table and
    // still raises the error.
    if (!display || !FitsMemoryBound(in, n, sizeof(uint16_t*)) || !display->reference_palettes.SetMax(n))
        in.RaiseError("maxreferencepalettes failed");
}

void op_addreferencepalette(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) {
        // A result is pushed on the failing paths too, so the script finds an integer whatever
        // happened.
        in.PushInt(-1);
        return;
    }
    const std::string text(in.StringText(name));
    Display* display = DisplayOf(in);
    in.PushInt(display ? display->reference_palettes.Add(display, text.c_str()) : -1);
}

constexpr OperatorEntry kEffectPaletteOperators[] = {
    {"maxreferencepalettes", op_maxreferencepalettes},
    {"addreferencepalette", op_addreferencepalette},
};

}  // namespace

std::span<const OperatorEntry> EffectPaletteOperators() { return kEffectPaletteOperators; }

}  // namespace qorse
