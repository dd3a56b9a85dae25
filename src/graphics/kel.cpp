/*
 * Loads a kel file through an engine and answers lookups from the program's logical sequences to
 * the file's stored ones. Load reads the file and LoadBytes is handed its bytes; both unload what
 * was there and meet in Take, which keeps the engine's entry, builds the sequence map and enters
 * the palette. Lookups pass through StoredSequence, which applies the map and checks the range.
 * Code that changes the entry or the map must also keep the live_bytes::kel counter in step, and
 * loading and unloading must bump the generation that players compare.
 */
#include "graphics/kel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/palette_table.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char matter: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A format with a single %s simply leaves b unused. Text beyond 599 characters is cut off.
void Debug(const char* format, const std::string& a, const std::string& b = {}) {
    char text[600];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    platform::DebugOutput(text);
}

// A kel or header file from the kel archive, or a loose file while archives are not in use.
bool ReadKelFile(Display* display, const char* name, uint32_t flags, std::vector<uint8_t>* out) {
    return ReadDataFile(display ? display->app() : nullptr, name, flags, kArchiveKels, out);
}

// The display's engine; the one of a KelEngineScope without a display.
KelEngine* EngineOf(Display* display) {
    return display ? display->kel_engine() : TheKelEngine();
}

}  // namespace

// ---------------------------------------------------------------- SequenceNames

SequenceNames::SequenceNames(const char* const* list, int32_t unmapped)
    : names(list), unmapped_default(unmapped) {
    // The list is walked to its ending null pointer. A null list leaves the count at 0, for which
    // Take builds no map.
    if (list)
        while (list[count]) ++count;
}

int SequenceNames::Find(std::string_view name) const {
    for (int32_t i = 0; i < count; ++i)
        if (SameNameIgnoringCase(names[i], name)) return i;
    return -1;
}

// ---------------------------------------------------------------- Kel

Kel::Kel() { live_bytes::kel += kKelRecordSize; }

// Delegating to Kel() counts the record size once. The load runs without a display and its result
// is dropped; loaded() tells whether a file is held.
Kel::Kel(const char* file_name, const SequenceNames* names) : Kel() { Load(file_name, names); }

// Unload comes first because it takes the file's and the map's shares off the counter; the fixed
// record size goes last.
Kel::~Kel() {
    Unload();
    live_bytes::kel -= kKelRecordSize;
}

// A loaded size of 10000 and a map of 20 entries give 292 + 10000 + 80 = 10372.
int64_t Kel::memory() const {
    return kKelRecordSize + loaded_size() + 4 * static_cast<int64_t>(sequence_map_.size());
}

int Kel::Load(const char* file_name, const SequenceNames* names, Display* display) {
    if (!file_name) return 0;
    // The name is kept only once the engine has accepted a file, so a load that failed before that
    // is tried afresh when the same name comes again.
    if (!file_name_.empty() && SameNameIgnoringCase(file_name, file_name_)) return 1;
    // Tested before Unload, so a name that is too long leaves the present kel loaded. The message
    // shows only its first 64 characters.
    if (std::strlen(file_name) > kMaxKelFileName) {
        Debug("%s: kel file name too long\r\n", std::string(file_name, 64));
        return 0;
    }
    Unload();
    // Set before the engine and the file are asked for, since both are reached through it.
    display_ = display;
    if (!EngineOf(display_)) {
        Bump();
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!ReadKelFile(display_, file_name, 0, &bytes)) {
        Bump();
        return 0;
    }
    return Take(file_name, std::move(bytes), names, std::nullopt);
}

int Kel::LoadBytes(const char* file_name, std::vector<uint8_t> bytes, const SequenceNames* names,
                   std::optional<std::string_view> header_text, Display* display) {
    // There is no shortcut for an equal name here: the same name with new bytes replaces the
    // loaded file.
    if (!file_name || std::strlen(file_name) > kMaxKelFileName) return 0;
    Unload();
    display_ = display;
    if (!EngineOf(display_)) {
        Bump();
        return 0;
    }
    return Take(file_name, std::move(bytes), names, header_text);
}

// Both callers have already run Unload, set display_ and made sure that an engine exists; the code
// below relies on all three.
int Kel::Take(const char* file_name, std::vector<uint8_t> bytes, const SequenceNames* names,
              std::optional<std::string_view> header_text) {
    // Whatever happens from here on, players must look their frames up again.
    Bump();
    KelEntry* entry = nullptr;
    std::string reason;
    const int result = EngineOf(display_)->Load(bytes, &entry, &reason);
    if (result != kKelLoaded) {
        // Only a bad file comes with a reason to print; other failures return 0 without a message.
        if (result == kKelBadFile) Debug("%s: %s\r\n", file_name, reason);
        return 0;
    }
    entry_ = entry;
    // The engine going first (at shutdown, before the last pool objects) is an unload.
    entry_->on_engine_gone = [this] { Unload(); };
    // Unload subtracts this same amount, so it must be added exactly when entry_ is set.
    live_bytes::kel += entry_->loaded_size;
    const KelFile& file = *entry_->file;
    // Makes the shared decode buffer large enough for this file's largest frame. The result is
    // ignored, as without a display there is no buffer to grow and the load goes on.
    EnsureSurfaceSize(display_, DECODEBUFFER, file.max_width(), file.max_height(), 8);
    file_name_ = file_name;
    if (names) names_ = *names;
    // Has to follow the assignment of file_name_, from which the header's name is derived.
    if (names_.count > 0) LoadSequenceNames(header_text);
    if (!file.has_palette()) Debug("%s: no palette, drawn in grey\r\n", file_name_);
    if (file.sequence_count() < 1) {
        platform::DebugOutput("no sequence set data\r\n");
        return 0;
    }
    pixel_table_ = AddPalette(display_, file.palette().data());
    return 1;
}

void Kel::LoadSequenceNames(std::optional<std::string_view> header_text) {
    live_bytes::kel -= 4 * static_cast<int64_t>(sequence_map_.size());
    sequence_map_.clear();
    const int32_t count = names_.count;
    if (count < 1) {
        Debug("%s: sequence_table_size<1\r\n", file_name_);
        return;
    }
    // Entries start at the default and the header then overwrites those it names. With three names
    // and a header that maps the second to 7, the map is {0, 7, 0} for unmapped_default 1 and {-1,
    // 7, -1} for 0.
    sequence_map_.assign(static_cast<size_t>(count), names_.unmapped_default == 1 ? 0 : -1);
    live_bytes::kel += 4 * static_cast<int64_t>(count);
    const std::string header_name = KelHeaderName(file_name_);
    std::string text;
    if (header_text) {
        text = *header_text;
    } else {
        std::vector<uint8_t> bytes;
        // A missing or empty header is reported but does not fail the load; the map simply keeps
        // its defaults.
        if (!ReadKelFile(display_, header_name.c_str(), kLoadTerminate, &bytes) || bytes.empty()) {
            Debug("%s: failed to load header %s\r\n", file_name_, header_name);
            return;
        }
        text.assign(bytes.begin(), bytes.end());
    }
    for (const KelHeaderDefine& define : ParseKelHeader(text)) {
        // Defines for names outside the list are skipped, and a later define for the same name
        // wins. The number is not checked against the file here; StoredSequence does that on each
        // lookup.
        const int index = names_.Find(define.name);
        if (index >= 0) sequence_map_[static_cast<size_t>(index)] = define.number;
    }
}

void Kel::Unload() {
    if (entry_) {
        // The size is read before the entry is given back, because entry_ is not used after that.
        // With nothing loaded, Unload still bumps the generation.
        live_bytes::kel -= entry_->loaded_size;
        entry_->Unload();
        entry_ = nullptr;
    }
    live_bytes::kel -= 4 * static_cast<int64_t>(sequence_map_.size());
    sequence_map_.clear();
    file_name_.clear();
    Bump();
}

// Looks at the map alone: an entry of 12 answers 1 even when the file has 10 sequences, while
// StoredSequence gives -1 for it.
int Kel::HasSequence(int32_t logical) const {
    if (logical < 0 || logical >= map_count()) return 0;
    return sequence_map_[static_cast<size_t>(logical)] >= 0 ? 1 : 0;
}

int Kel::CopySequenceMapping(int32_t a, int32_t b) {
    if (sequence_map_.empty() || a < 0 || a >= map_count() || b < 0 || b >= map_count()) return 0;
    // Copies the present value, -1 included; the two entries are not linked afterwards.
    sequence_map_[static_cast<size_t>(a)] = sequence_map_[static_cast<size_t>(b)];
    return 1;
}

// With the map {0, 7, -1} and a file of 8 sequences, logical 1 gives 7, while 2 (unmapped) and 3
// (outside the map) give -1. Without a map 7 gives 7 and 8 gives -1.
int32_t Kel::StoredSequence(int32_t logical) const {
    const KelFile* f = file();
    if (!f) return -1;
    int32_t stored = logical;
    if (!sequence_map_.empty()) {
        if (logical < 0 || logical >= map_count()) return -1;
        stored = sequence_map_[static_cast<size_t>(logical)];
    }
    return stored >= 0 && stored < f->sequence_count() ? stored : -1;
}

const KelSequence* Kel::GetSequence(int32_t logical) const {
    const int32_t s = StoredSequence(logical);
    // A result of 0 or more proves that a file is loaded, so file() needs no null test here or in
    // the lookups below.
    return s >= 0 ? file()->sequence(s) : nullptr;
}

const KelDirection* Kel::GetDirection(int32_t logical, int32_t direction, int32_t* mirror) const {
    const int32_t s = StoredSequence(logical);
    if (s < 0) return nullptr;
    const auto folded = file()->LookupDirection(s, direction);
    if (!folded) return nullptr;
    if (mirror) *mirror = folded->second ? 1 : 0;
    return file()->direction(s, folded->first);
}

const KelFrame* Kel::GetFrame(int32_t logical, int32_t direction, int32_t frame, int32_t* mirror) const {
    const auto ref = Lookup(logical, direction, frame);
    if (!ref) return nullptr;
    if (mirror) *mirror = ref->mirror ? 1 : 0;
    // The pointer leads into the loaded file, so it must not be kept across a Load or Unload;
    // Lookup gives indices for that purpose.
    return &file()->frames()[ref->index];
}

std::optional<KelFrameRef> Kel::Lookup(int32_t logical, int32_t direction, int32_t frame) const {
    const int32_t s = StoredSequence(logical);
    if (s < 0) return std::nullopt;
    return file()->Lookup(s, direction, frame);
}

int32_t Kel::GetDirectionCount(int32_t logical) const {
    const KelSequence* seq = GetSequence(logical);
    return seq ? seq->PresentedDirections() : 0;
}

int32_t Kel::GetFrameCount(int32_t logical, int32_t direction) const {
    const int32_t s = StoredSequence(logical);
    return s >= 0 ? file()->PresentedFrames(s, direction) : 0;
}

// ---------------------------------------------------------------- the decode buffer

int EnsureSurfaceSize(Display* display, int index, int32_t width, int32_t height, int32_t bits) {
    if (!display || index < 0 || index >= kSurfaceCount) return 0;
    if (const std::unique_ptr<platform::Surface>& s = display->DDSURFACE[static_cast<size_t>(index)]) {
        if (s->width() >= width && s->height() >= height) return 1;
        // Neither side shrinks: a 100 x 50 surface asked to hold 80 x 60 is recreated at 100 x 60.
        // `bits` counts only when a surface is created; one that is already large enough is kept
        // whatever its depth.
        width = std::max(width, s->width());
        height = std::max(height, s->height());
    }
    return display->CreateOffscreenSurface(index, width, height, bits);
}

}  // namespace qorse
