#pragma once
// Recolouring 8-bit pictures and kel frames.
//
// Reference palettes are 16-bit palettes read from the colour maps of LBM files by the start
// script and used as colour ramps: entry n is the colour for brightness n. An effect palette
// is a source palette tinted toward a reference palette by a percentage; the pool keeps one
// derived palette per (source, reference, percentage) with a count of its holders, so that all
// the kel players tinted alike share one copy, which goes away with its last holder.
//
// The source and reference palettes are entries of the App's palette table, which never moves
// or shrinks, so the pool may key on their addresses. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graphics/pixel_format.h"
#include "script/interpreter.h"

namespace qorse {

class Display;

class ReferencePalettes {
public:
    // The layout the palettes are in: their display's (which owns the table), or 5-6-5.
    explicit ReferencePalettes(const PixelFormat& format = kDefaultPixelFormat) : format_(&format) {}
    const PixelFormat& format() const { return *format_; }

    // Empties the table (the palettes stay in the App's palette table) and makes room for n.
    // 0 when n <= 0 (the table is then empty with no room), else 1.
    int SetMax(int32_t n);
    // The colour map of an LBM file (through the picture archive or as a loose file) as the
    // next reference palette: its index, or -1 when the table is full or the file unreadable.
    int32_t Add(Display* display, const char* lbm_file_name);
    // Null when index < 0 or >= count.
    uint16_t* Get(int32_t index) const;
    void Free();

    int32_t count() const { return static_cast<int32_t>(items_.size()); }
    int32_t capacity() const { return capacity_; }

private:
    std::vector<uint16_t*> items_;  // not owned: entries of the App's palette table
    int32_t capacity_ = 0;
    const PixelFormat* format_;
};

class EffectPalettePool {
public:
    EffectPalettePool() = default;
    ~EffectPalettePool() { Clear(); }
    EffectPalettePool(const EffectPalettePool&) = delete;
    EffectPalettePool& operator=(const EffectPalettePool&) = delete;

    // The derived palette of (source, reference, percentage) with one holder more. *existed
    // is 1 when it was there already (its colours are filled), 0 for a new one, whose 256
    // entries the caller fills. Null when no memory.
    uint16_t* Acquire(const uint16_t* source, const uint16_t* reference, int32_t percentage,
                      int32_t* existed);
    // The same without taking a hold; null when there is none.
    uint16_t* Find(const uint16_t* source, const uint16_t* reference, int32_t percentage) const;
    // One holder less; the palette goes with its last holder. A palette the pool does not know
    // is reported on the debug output and changes nothing.
    void Release(const uint16_t* derived);
    // Frees every derived palette (at program exit).
    void Clear();

    int32_t size() const { return static_cast<int32_t>(nodes_.size()); }
    // The holders of a derived palette; 0 when the pool does not know it.
    int32_t HolderCount(const uint16_t* derived) const;

private:
    struct Node {
        const uint16_t* source;
        const uint16_t* reference;
        std::unique_ptr<uint16_t[]> derived;  // 256 entries
        int32_t percentage;
        int32_t holders;
    };
    std::vector<Node> nodes_;  // newest first
};

// A holder of at most one derived palette, as a kel player embeds it.
class EffectPalette {
public:
    EffectPalette() = default;
    ~EffectPalette() { Release(); }
    EffectPalette(const EffectPalette&) = delete;
    EffectPalette& operator=(const EffectPalette&) = delete;

    // Holds source tinted toward reference by percentage (percentage <= 0: holds nothing).
    // Each colour's grey level (the mean of its channels) picks the reference entry; from 100
    // on that entry is the colour, below it is mixed with the source colour channel by channel,
    // both palettes read and the mixture written in `format`. 0 when no memory, else 1.
    int Set(const uint16_t* source, const uint16_t* reference, int32_t percentage,
            const PixelFormat& format);
    // Set with reference palette `index` of the table, in the table's layout; releases when
    // there is none.
    void SetReference(const uint16_t* source, const ReferencePalettes* table, int32_t index,
                      int32_t percentage);
    void Release();

    // The derived palette held, or null.
    uint16_t* palette() const { return palette_; }

private:
    uint16_t* palette_ = nullptr;
};

// The pool of derived palettes: one for the run, shared by every display. It only caches
// what each holder would compute itself from its own source and reference palettes (keyed by
// their addresses), so what one game holds never changes what another sees.
EffectPalettePool& TheEffectPalettePool();

// `maxreferencepalettes`, `addreferencepalette`.
std::span<const OperatorEntry> EffectPaletteOperators();

}  // namespace qorse
