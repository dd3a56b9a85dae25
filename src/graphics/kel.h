#pragma once
// Kel: one kel file as the rest of the program sees it. It holds the engine entry with the
// file, the map from the program's logical action names (MOVE, DIE, OPEN ...) to the file's
// sequence numbers, read from the file's sequence-name header, the 16-bit pixel table its
// frames are drawn through (an entry of the App's palette table, shared by equal palettes),
// and the shadow index.
//
// A Kel can be reloaded with another file in place, or unloaded, while players still hold it.
// Every Load and Unload bumps its generation number, so that a player that cached where its
// frame lies (indices, never pointers into the file) sees that it must look again; a player
// that holds a `KelWatch` also sees when the Kel itself is gone.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/kel_engine.h"
#include "graphics/kel_file.h"

namespace qorse {

class Display;
class KelEngine;

// The record size the memory statistics count per Kel ("Kel"), and the counter: 292 per Kel,
// plus the loaded size of each loaded file, plus 4 per sequence-map entry.
inline constexpr int32_t kKelRecordSize = 292;
namespace live_bytes {
inline int64_t kel = 0;
}  // namespace live_bytes

// Longest file name a Kel keeps; longer names are refused.
inline constexpr size_t kMaxKelFileName = 259;

// The logical sequence names a kel is created with. The names are static data of the caller
// (an array ended by a null pointer) and are not copied.
struct SequenceNames {
    const char* const* names = nullptr;
    int32_t count = 0;
    // 1: a name that the header does not map uses kel sequence 0; 0: it has no sequence (-1).
    int32_t unmapped_default = 1;

    SequenceNames() = default;
    explicit SequenceNames(const char* const* list, int32_t unmapped = 1);
    // Index of the first name equal to `name` without regard to case; -1 when none.
    int Find(std::string_view name) const;
};

// What a player holds to notice that its Kel was reloaded, unloaded or destroyed.
class KelWatch {
public:
    KelWatch() = default;
    // False once the Kel is destroyed.
    bool alive() const { return !life_.expired(); }
    // The Kel's generation, or nothing once it is destroyed.
    std::optional<uint32_t> generation() const {
        if (auto g = life_.lock()) return *g;
        return std::nullopt;
    }

private:
    friend class Kel;
    explicit KelWatch(std::weak_ptr<const uint32_t> life) : life_(std::move(life)) {}
    std::weak_ptr<const uint32_t> life_;
};

class Kel {
public:
    Kel();
    Kel(const char* file_name, const SequenceNames* names);
    ~Kel();
    Kel(const Kel&) = delete;
    Kel& operator=(const Kel&) = delete;

    // 1 when loaded (or already loaded: the same name in any letter case changes nothing and
    // ignores `names`), 0 otherwise. The kel is the display's: its file is read through the
    // display's App (the kel archive, or a loose file), held by the display's kel engine, and
    // its palette entered into the display's table. Without a display (tools, tests) the file
    // is a loose file and the engine the one of a KelEngineScope. Its header comes the same
    // way. Without names the names of the kel's creation stay.
    int Load(const char* file_name, const SequenceNames* names, Display* display = nullptr);
    // The same from bytes already in memory, for tools and tests; the header is read by name
    // as Load does, unless `header_text` is given.
    int LoadBytes(const char* file_name, std::vector<uint8_t> bytes, const SequenceNames* names,
                  std::optional<std::string_view> header_text = std::nullopt,
                  Display* display = nullptr);
    // The descriptor, the pixel table and the shadow index stay.
    void Unload();
    void SetShadowIndex(int32_t index) { shadow_index_ = index; }

    // ---- the loaded file ----
    KelEntry* entry() const { return entry_; }
    // The file, or null when nothing is loaded.
    const KelFile* file() const { return entry_ ? entry_->file.get() : nullptr; }
    bool loaded() const { return file() != nullptr; }
    // Bumped by every Load and Unload.
    uint32_t generation() const { return *generation_; }
    KelWatch Watch() const { return KelWatch(generation_); }
    const std::string& file_name() const { return file_name_; }
    const SequenceNames& names() const { return names_; }
    // Kel sequence per logical sequence (-1 none); empty without names.
    std::span<const int32_t> sequence_map() const { return sequence_map_; }
    int32_t map_count() const { return static_cast<int32_t>(sequence_map_.size()); }
    // The kel's palette in the display's pixels; null before the first successful load.
    uint16_t* pixel_table() const { return pixel_table_; }
    // Palette index drawn as a half-darkening of the destination; negative: none. 1 at first.
    int32_t shadow_index() const { return shadow_index_; }
    // The loaded size of the file; 0 when nothing is loaded.
    int32_t loaded_size() const { return entry_ ? entry_->loaded_size : 0; }
    // The Kel's share of the memory statistics: 292 + loaded size + 4 per map entry.
    int64_t memory() const;

    // ---- lookups by logical sequence ----
    // 1 when logical lies in 0..map count-1 and, with a map, its entry is >= 0. A kel loaded
    // without names answers 0 for every number.
    int HasSequence(int32_t logical) const;
    // Logical sequence a takes the kel sequence of logical sequence b; 0 without a map or when
    // a or b lies outside it.
    int CopySequenceMapping(int32_t a, int32_t b);
    // The stored sequence of a logical one (the map entry, or the number itself without a
    // map); -1 when there is none in the file.
    int32_t StoredSequence(int32_t logical) const;
    const KelSequence* GetSequence(int32_t logical) const;
    // The stored direction of presented direction `direction`; *mirror (when given) is set
    // to 1 for a folded mirrored direction, else 0.
    const KelDirection* GetDirection(int32_t logical, int32_t direction, int32_t* mirror) const;
    // The frame of presented direction and frame; *mirror is the direction fold's mirror
    // inverted by the frame's bit 0.
    const KelFrame* GetFrame(int32_t logical, int32_t direction, int32_t frame,
                             int32_t* mirror) const;
    // The same lookup as indices, for callers that cache where a frame lies.
    std::optional<KelFrameRef> Lookup(int32_t logical, int32_t direction, int32_t frame) const;
    // Presented directions (2n - 2 for a mirrored sequence, else n); 0 when missing.
    int32_t GetDirectionCount(int32_t logical) const;
    // Presented frames of that direction (2f - 1 for ping-pong, else f); 0 when missing.
    int32_t GetFrameCount(int32_t logical, int32_t direction) const;

private:
    int Take(const char* file_name, std::vector<uint8_t> bytes, const SequenceNames* names,
             std::optional<std::string_view> header_text);
    void LoadSequenceNames(std::optional<std::string_view> header_text);
    void Bump() { ++*generation_; }

    KelEntry* entry_ = nullptr;
    std::vector<int32_t> sequence_map_;
    std::string file_name_;
    Display* display_ = nullptr;  // whose files, engine and palettes the kel uses
    SequenceNames names_;
    uint16_t* pixel_table_ = nullptr;
    int32_t shadow_index_ = 1;
    std::shared_ptr<uint32_t> generation_ = std::make_shared<uint32_t>(0);
};

// Makes DDSURFACE[index] of the display at least width x height (recreated at the larger of
// each side when smaller; created at width x height when missing). 1 when it is large enough
// afterwards; 0 without a display or when it cannot be created.
int EnsureSurfaceSize(Display* display, int index, int32_t width, int32_t height, int32_t bits);

}  // namespace qorse
