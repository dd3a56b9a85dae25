#include "world/tile_set.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/debug_output.h"
#include "platform/rand15.h"

namespace qorse {

namespace {

// The program's log writes nothing on its own; its tile-set messages go to the debug output,
// where a refused file can be seen.
void Log(std::string_view text) { platform::DebugOutput(text); }

// Lines of the loaded text: each ends after its break (one CR and one LF at most, in either
// order); only the first capacity - 1 bytes of a line are kept, the rest is passed over.
class LineReader {
public:
    explicit LineReader(std::span<const uint8_t> text) : text_(text) {}
    void Rewind() { pos_ = 0; }
    // False at the end; else the kept bytes are in line[0..*length).
    bool Next(char (&line)[kTileSetLineCapacity], size_t* length) {
        if (pos_ >= text_.size()) return false;
        size_t stored = 0;
        bool saw_cr = false, saw_lf = false;
        while (pos_ < text_.size()) {
            const uint8_t c = text_[pos_];
            const bool is_cr = c == '\r', is_lf = c == '\n';
            if ((saw_cr || saw_lf) && !((is_cr && !saw_cr) || (is_lf && !saw_lf))) break;
            if (stored < kTileSetLineCapacity - 1) line[stored++] = static_cast<char>(c);
            ++pos_;
            saw_cr |= is_cr;
            saw_lf |= is_lf;
        }
        *length = stored;
        return true;
    }

private:
    std::span<const uint8_t> text_;
    size_t pos_ = 0;
};

// The scanf conversions the file's formats use, over a stripped line (which holds no blanks,
// so no conversion has blanks to skip). Each step fails without moving when its text is not
// there.
class Scan {
public:
    explicit Scan(std::string_view s) : s_(s) {}
    bool Literal(std::string_view text) {
        if (s_.substr(pos_, text.size()) != text) return false;
        pos_ += text.size();
        return true;
    }
    // "%d": a sign and at least one digit; a value beyond 32 bits is held at its limit.
    bool Int(int32_t* out) {
        size_t p = pos_;
        bool negative = false;
        if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) negative = s_[p++] == '-';
        if (p >= s_.size() || s_[p] < '0' || s_[p] > '9') return false;
        int64_t v = 0;
        while (p < s_.size() && s_[p] >= '0' && s_[p] <= '9') {
            v = std::min<int64_t>(v * 10 + (s_[p] - '0'), int64_t{INT32_MAX} + 1);
            ++p;
        }
        v = negative ? -v : std::min<int64_t>(v, INT32_MAX);
        *out = static_cast<int32_t>(std::max<int64_t>(v, INT32_MIN));
        pos_ = p;
        return true;
    }
    // "%[^c]": one or more bytes up to the next c or the end.
    bool Until(char stop, std::string_view* out) {
        size_t p = pos_;
        while (p < s_.size() && s_[p] != stop) ++p;
        if (p == pos_) return false;
        *out = s_.substr(pos_, p - pos_);
        pos_ = p;
        return true;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

enum class Keyword { kNone, kLbm, kTiles, kTileSize, kTerrainType, kTile };

bool StartsWithIgnoringCase(std::string_view line, std::string_view key) {
    if (line.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != key[i]) return false;
    }
    return true;
}

Keyword KeywordOf(std::string_view line) {
    if (StartsWithIgnoringCase(line, "LBM=")) return Keyword::kLbm;
    if (StartsWithIgnoringCase(line, "TILES=")) return Keyword::kTiles;
    if (StartsWithIgnoringCase(line, "TILESIZE=")) return Keyword::kTileSize;
    if (StartsWithIgnoringCase(line, "TERRAINTYPE=")) return Keyword::kTerrainType;
    if (StartsWithIgnoringCase(line, "TILE=")) return Keyword::kTile;
    return Keyword::kNone;
}

// "TILES=%d,%d" and "TILESIZE=%d,%d": a first value read before a mismatch is kept.
bool ScanPair(std::string_view line, std::string_view key, int32_t* a, int32_t* b) {
    Scan scan(line);
    if (!scan.Literal(key) || !scan.Int(a)) return false;
    return scan.Literal(",") && scan.Int(b);
}

struct TerrainTypeLine {
    int32_t index = 0;
    int32_t id = 0;
    std::string_view name;
    std::array<int32_t, kTerrainTypeValueCount> values{};
};

// A line that fits no record (a negative index) counts as malformed, as one that does not
// scan; a name longer than a record holds is kept to its first 51 characters.
bool ScanTerrainType(std::string_view line, TerrainTypeLine* out) {
    Scan scan(line);
    if (!scan.Literal("TERRAINTYPE=") || !scan.Int(&out->index) || !scan.Literal(",") ||
        !scan.Int(&out->id) || !scan.Literal(",\"") || !scan.Until('"', &out->name) ||
        !scan.Literal("\""))
        return false;
    for (int32_t& v : out->values)
        if (!scan.Literal(",") || !scan.Int(&v)) return false;
    return out->index >= 0 && out->index < kMaxTerrainTypes;
}

struct TileLine {
    int32_t tile = 0;
    int32_t type = 0;
    std::array<std::string_view, 8> masks;
};

bool ScanTile(std::string_view line, TileLine* out) {
    Scan scan(line);
    if (!scan.Literal("TILE=") || !scan.Int(&out->tile) || !scan.Literal(",") ||
        !scan.Int(&out->type))
        return false;
    for (std::string_view& m : out->masks)
        if (!scan.Literal(",") || !scan.Until(',', &m)) return false;
    return true;
}

// The drive and folder of a file name, with its last separator ("\" or "/").
std::string_view FolderOf(std::string_view file_name) {
    const size_t slash = file_name.find_last_of("\\/");
    if (slash != std::string_view::npos) return file_name.substr(0, slash + 1);
    if (file_name.size() >= 2 && file_name[1] == ':') return file_name.substr(0, 2);
    return {};
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void TileSet::Free() {
    rules_.clear();
    types_.clear();
    tile_types_.clear();
    first_rule_of_type_.clear();
    rules_of_type_.clear();
    side_types_.clear();
    match_list_.clear();
    seen_.clear();
    rects_.clear();
    type_count_ = tile_count_ = rule_capacity_ = 0;
    indexed_ = false;
}

int TileSet::Init(int32_t type_count, int32_t tile_count, int32_t rule_capacity) {
    Free();
    if (type_count <= 0 || tile_count <= 0 || rule_capacity <= 0) return 0;
    if (type_count > kMaxTerrainTypes || tile_count > kMaxTiles) return 0;
    try {
        rules_.reserve(static_cast<size_t>(rule_capacity));
        tile_types_.assign(static_cast<size_t>(tile_count), -1);
        side_types_.assign(static_cast<size_t>(tile_count) * 8, -1);
        match_list_.reserve(static_cast<size_t>(tile_count));
        seen_.assign(static_cast<size_t>(tile_count), 0);
        first_rule_of_type_.assign(static_cast<size_t>(type_count), 0);
        rules_of_type_.assign(static_cast<size_t>(type_count), 0);
        types_.assign(static_cast<size_t>(type_count), TerrainTypeRecord{});
    } catch (const std::bad_alloc&) {
        Free();
        return 0;
    }
    type_count_ = type_count;
    tile_count_ = tile_count;
    rule_capacity_ = rule_capacity;
    ComputeAtlasRects();
    return 1;
}

void TileSet::ComputeAtlasRects() {
    rects_.clear();
    if (columns_ == 0) return;
    rects_.resize(static_cast<size_t>(tile_count_));
    // In 64 bits and held to 32: a file's tile size may be anything, and a rectangle outside
    // the picture is the view's to cut.
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    for (int32_t i = 0; i < tile_count_; ++i) {
        TileAtlasRect& r = rects_[static_cast<size_t>(i)];
        r.x = clamp(int64_t{tile_width_} * (i % columns_));
        r.y = clamp(int64_t{tile_height_} * (i / columns_));
        r.width = tile_width_;
        r.height = tile_height_;
    }
}

// ---------------------------------------------------------------- the file

size_t TileSet::StripLine(char* line, size_t length) {
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(line[i]);
        if (c >= 33 && c <= 127) line[kept++] = line[i];
    }
    return kept;
}

uint32_t TileSet::ParseMask(std::string_view field) {
    if (!field.empty() && field[0] == '*') return 0xFFFFFFFFu;
    const bool complement = !field.empty() && field[0] == '~';
    if (complement) field.remove_prefix(1);
    uint32_t mask = 0;
    while (true) {
        const size_t bar = field.find('|');
        const std::string_view part = field.substr(0, bar);
        // atoi's reading: a sign and the digits that follow; nothing else counts.
        size_t p = 0;
        bool negative = false;
        if (p < part.size() && (part[p] == '+' || part[p] == '-')) negative = part[p++] == '-';
        uint32_t n = 0;
        for (; p < part.size() && part[p] >= '0' && part[p] <= '9'; ++p)
            n = n * 10 + static_cast<uint32_t>(part[p] - '0');  // only n mod 32 matters
        if (negative) n = 0u - n;
        // Bit (n mod 32), with a negative number's remainder taken into 0..31.
        mask |= 1u << (n & 31u);
        if (bar == std::string_view::npos) break;
        field.remove_prefix(bar + 1);
    }
    return complement ? ~mask : mask;
}

void TileSet::ReportLineError(std::string_view line) const {
    std::string text = "Error: ";
    text += line;
    text += "\r\n";
    Log(text);
}

int TileSet::LoadText(std::span<const uint8_t> bytes, std::string_view file_name) {
    // The new set is built apart and replaces this one only when it could be made: a refused
    // file leaves the map with the set it had.
    TileSet set;
    set.default_tile = default_tile;
    LineReader lines(bytes);
    char buffer[kTileSetLineCapacity];
    size_t length = 0;
    int32_t highest_type = 0;
    int32_t tile_lines = 0;
    while (lines.Next(buffer, &length)) {
        const std::string_view line(buffer, StripLine(buffer, length));
        switch (KeywordOf(line)) {
            case Keyword::kLbm: {
                std::string path(FolderOf(file_name));
                path += line.substr(4);
                if (path.size() >= kTexturePathSize) path.resize(kTexturePathSize - 1);
                set.texture_path_ = std::move(path);
                break;
            }
            case Keyword::kTiles:
                if (!ScanPair(line, "TILES=", &set.columns_, &set.rows_)) ReportLineError(line);
                break;
            case Keyword::kTileSize:
                if (!ScanPair(line, "TILESIZE=", &set.tile_width_, &set.tile_height_))
                    ReportLineError(line);
                break;
            case Keyword::kTerrainType: {
                TerrainTypeLine t;
                if (ScanTerrainType(line, &t)) highest_type = std::max(highest_type, t.index);
                break;
            }
            case Keyword::kTile: {
                TileLine t;
                if (ScanTile(line, &t)) {
                    highest_type = std::max(highest_type, t.type);
                    ++tile_lines;
                }
                break;
            }
            case Keyword::kNone:
                break;
        }
    }
    const int64_t tiles = set.columns_ > 0 && set.rows_ > 0
                              ? int64_t{set.columns_} * int64_t{set.rows_}
                              : 0;
    if (tiles > kMaxTiles) {
        char text[128];
        std::snprintf(text, sizeof text, "TileSet::Load - %d x %d tiles is more than %d\r\n",
                      set.columns_, set.rows_, kMaxTiles);
        Log(text);
    } else if (int64_t{highest_type} + 1 > kMaxTerrainTypes) {
        char text[128];
        std::snprintf(text, sizeof text, "TileSet::Load - terrain type %d is beyond %d\r\n",
                      highest_type, kMaxTerrainTypes - 1);
        Log(text);
    }
    if (tiles > kMaxTiles ||
        !set.Init(highest_type + 1, static_cast<int32_t>(tiles), tile_lines)) {
        Log("TileSet::Load - Init failed\r\n");
        return 0;
    }
    lines.Rewind();
    while (lines.Next(buffer, &length)) {
        const std::string_view line(buffer, StripLine(buffer, length));
        const Keyword k = KeywordOf(line);
        if (k == Keyword::kTerrainType) set.ApplyTerrainTypeLine(line);
        if (k == Keyword::kTile) set.ApplyTileLine(line);
    }
    *this = std::move(set);
    return 1;
}

void TileSet::ApplyTerrainTypeLine(std::string_view line) {
    TerrainTypeLine t;
    if (!ScanTerrainType(line, &t) || t.index >= type_count_) {
        ReportLineError(line);
        return;
    }
    TerrainTypeRecord& r = types_[static_cast<size_t>(t.index)];
    r.id = t.id;
    r.name.fill(0);
    const size_t n = std::min(t.name.size(), static_cast<size_t>(kTerrainTypeNameSize - 1));
    std::copy_n(t.name.data(), n, r.name.data());
    r.values = t.values;
}

void TileSet::ApplyTileLine(std::string_view line) {
    TileLine t;
    if (!ScanTile(line, &t)) {
        ReportLineError(line);
        return;
    }
    std::array<uint32_t, 8> masks{};
    for (size_t d = 0; d < 8; ++d) masks[d] = ParseMask(t.masks[d]);
    if (!SetType(t.tile, t.type)) ReportLineError(line);
    if (!AddRule(t.tile, t.type, masks)) ReportLineError(line);
}

// ---------------------------------------------------------------- types and rules

int32_t TileSet::GetType(int32_t tile) const {
    if (tile < 0 || tile >= tile_count_) return -1;
    return tile_types_[static_cast<size_t>(tile)];
}

int TileSet::SetType(int32_t tile, int32_t type) {
    if (tile < 0 || tile >= tile_count_) {
        Log("TileSet::SetType failed\r\n");
        return 0;
    }
    tile_types_[static_cast<size_t>(tile)] = type;
    return 1;
}

const char* TileSet::GetTypeName(int32_t type) const {
    if (type < 0 || type >= type_count_) {
        Log("TileSet::GetTypeName - invalid self\r\n");
        return nullptr;
    }
    return types_[static_cast<size_t>(type)].name.data();
}

int32_t TileSet::GetTypeValue(int32_t type, int32_t i) const {
    if (type < 0 || type >= type_count_ || i < 0 || i >= kTerrainTypeValueCount) return -1;
    return types_[static_cast<size_t>(type)].values[static_cast<size_t>(i)];
}

int TileSet::AddRule(int32_t tile, int32_t type, const std::array<uint32_t, 8>& masks) {
    if (type < 0 || type >= type_count_) {
        Log("TileSet::AddRule - invalid self\r\n");
        return 0;
    }
    // A rule names only tiles of the grid: every list the queries walk stays in range.
    if (tile < 0 || tile >= tile_count_) {
        Log("TileSet::AddRule - invalid tile\r\n");
        return 0;
    }
    try {
        for (TileRule& r : rules_) {
            if (r.type == type && r.masks == masks) {
                r.tiles.push_back(tile);
                indexed_ = false;
                return 1;
            }
        }
        if (static_cast<int32_t>(rules_.size()) >= rule_capacity_) {
            Log("TileSet::AddRule - max rules exceeded\r\n");
            return 0;
        }
        TileRule rule;
        rule.tiles.push_back(tile);
        rule.type = type;
        rule.masks = masks;
        rules_.push_back(std::move(rule));
    } catch (const std::bad_alloc&) {
        Log("Out of memory");
        return 0;
    }
    indexed_ = false;
    return 1;
}

// ---------------------------------------------------------------- the index

void TileSet::BuildIndexNow() const {
    std::fill(first_rule_of_type_.begin(), first_rule_of_type_.end(), 0);
    std::fill(rules_of_type_.begin(), rules_of_type_.end(), 0);
    // Stable, so that rules equal in type and first tile keep their file order on every
    // computer: terrain editing picks from the match list in a replicated rule.
    std::stable_sort(rules_.begin(), rules_.end(), [](const TileRule& a, const TileRule& b) {
        if (a.type != b.type) return a.type < b.type;
        return a.tiles.front() < b.tiles.front();
    });
    for (size_t j = 0; j < rules_.size(); ++j) {
        const auto t = static_cast<size_t>(rules_[j].type);
        if (rules_of_type_[t] == 0) first_rule_of_type_[t] = static_cast<int32_t>(j);
        ++rules_of_type_[t];
    }
    ComputeSideTypes();
    indexed_ = true;
}

// Each side of each tile shows the type that the rules naming the tile vote for: the tile's
// own type once per occurrence, and every type allowed by the masks of the side's direction
// and the two beside it. A type's vote from a mask is the vote of its bit (t mod 32), so of
// all types sharing a bit the lowest wins the tie; the count runs over bits, not types.
void TileSet::ComputeSideTypes() const {
    std::vector<std::pair<int32_t, int32_t>> occurrences;  // (tile, rule), rules in index order
    try {
        for (size_t j = 0; j < rules_.size(); ++j)
            for (int32_t tile : rules_[j].tiles)
                if (rules_[j].type == tile_types_[static_cast<size_t>(tile)])
                    occurrences.emplace_back(tile, static_cast<int32_t>(j));
    } catch (const std::bad_alloc&) {
        return;
    }
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int32_t i = 0; i < tile_count_; ++i)
        for (size_t d = 0; d < 8; ++d)
            side_types_[static_cast<size_t>(i) * 8 + d] = tile_types_[static_cast<size_t>(i)];
    const int32_t bits_in_use = std::min(type_count_, 32);
    for (size_t k = 0; k < occurrences.size();) {
        const int32_t tile = occurrences[k].first;
        size_t end = k;
        while (end < occurrences.size() && occurrences[end].first == tile) ++end;
        const int32_t s = tile_types_[static_cast<size_t>(tile)];
        const auto own = static_cast<int64_t>(end - k);
        for (size_t d = 0; d < 8; ++d) {
            std::array<int64_t, 32> bit_votes{};
            for (size_t o = k; o < end; ++o) {
                const TileRule& r = rules_[static_cast<size_t>(occurrences[o].second)];
                for (size_t side : {(d + 7) % 8, d, (d + 1) % 8})
                    for (int b = 0; b < 32; ++b)
                        if ((r.masks[side] >> b) & 1u) ++bit_votes[static_cast<size_t>(b)];
            }
            int32_t best = s;
            int64_t best_votes = own + bit_votes[static_cast<size_t>(s & 31)];
            for (int32_t b = 0; b < bits_in_use; ++b) {
                const int64_t v = bit_votes[static_cast<size_t>(b)] + (b == s ? own : 0);
                if (v > best_votes || (v == best_votes && b < best)) {
                    best = b;
                    best_votes = v;
                }
            }
            side_types_[static_cast<size_t>(tile) * 8 + d] = best;
        }
        k = end;
    }
}

// ---------------------------------------------------------------- queries

const std::vector<int32_t>* TileSet::CalculateMatches(int32_t type,
                                                      const std::array<int32_t, 8>& neighbours) {
    std::fill(seen_.begin(), seen_.end(), 0);
    if (type < 0 || type >= type_count_) {
        Log("TileSet::CalculateMatches - invalid self\r\n");
        return nullptr;
    }
    std::array<uint32_t, 8> bit{};
    for (size_t d = 0; d < 8; ++d) {
        const int32_t n = neighbours[d];
        if (n < 0 || n >= tile_count_) {
            Log("TileSet::CalculateMatches - invalid texture\r\n");
            return nullptr;
        }
        const int32_t t = tile_types_[static_cast<size_t>(n)];
        if (t < 0) {
            Log("TileSet::CalculateMatches - texture has invalid type\r\n");
            return nullptr;
        }
        bit[d] = 1u << (t & 31);
    }
    if (!indexed_) BuildIndexNow();
    match_list_.clear();
    const auto first = static_cast<size_t>(first_rule_of_type_[static_cast<size_t>(type)]);
    const auto count = static_cast<size_t>(rules_of_type_[static_cast<size_t>(type)]);
    for (size_t j = first; j < first + count; ++j) {
        const TileRule& r = rules_[j];
        bool fits = true;
        for (size_t d = 0; d < 8 && fits; ++d) fits = (r.masks[d] & bit[d]) != 0;
        if (!fits) continue;
        for (int32_t tile : r.tiles) {
            if (seen_[static_cast<size_t>(tile)]) continue;
            seen_[static_cast<size_t>(tile)] = 1;
            match_list_.push_back(tile);  // never beyond the tile count reserved
        }
    }
    return &match_list_;
}

const std::vector<int32_t>* TileSet::SelfMatch(int32_t type) {
    std::fill(seen_.begin(), seen_.end(), 0);
    const uint32_t bit = 1u << (type & 31);
    int32_t rules_type = type;
    if (type < 0 || type >= type_count_) {
        char text[96];
        std::snprintf(text, sizeof text, "TileSet::SelfMatch - invalid self (self=%d) \r\n", type);
        platform::DebugOutput(text);
        rules_type = 0;
    }
    match_list_.clear();
    if (type_count_ == 0) return &match_list_;
    if (!indexed_) BuildIndexNow();
    const auto first = static_cast<size_t>(first_rule_of_type_[static_cast<size_t>(rules_type)]);
    const auto count = static_cast<size_t>(rules_of_type_[static_cast<size_t>(rules_type)]);
    for (size_t j = first; j < first + count; ++j) {
        const TileRule& r = rules_[j];
        if (!std::all_of(r.masks.begin(), r.masks.end(), [bit](uint32_t m) { return (m & bit) != 0; }))
            continue;
        for (int32_t tile : r.tiles) {
            if (seen_[static_cast<size_t>(tile)]) continue;
            seen_[static_cast<size_t>(tile)] = 1;
            match_list_.push_back(tile);
        }
    }
    return &match_list_;
}

int32_t TileSet::PickTile(const std::vector<int32_t>* list) const {
    if (!list || list->empty()) return default_tile;
    const auto r = static_cast<size_t>(platform::Rand15());
    return (*list)[r % list->size()];
}

int32_t TileSet::GetTileSideType(int32_t tile, int32_t direction) const {
    if (tile < 0 || tile >= tile_count_ || direction < 0 || direction > 7) return -1;
    if (!indexed_) BuildIndexNow();
    return side_types_[static_cast<size_t>(tile) * 8 + static_cast<size_t>(direction)];
}

bool TileSet::TileRect(int32_t tile, TileAtlasRect* out) const {
    if (tile < 0 || tile >= static_cast<int32_t>(rects_.size())) return false;
    *out = rects_[static_cast<size_t>(tile)];
    return true;
}

}  // namespace qorse
