// The saved game's region section: the size, every cell in 6 bytes, the regions and the
// default region. Centres, sizes, indices and borders are not saved: the finders rebuild them.

#include <new>

#include "world/geography.h"
#include "world/map.h"

namespace qorse {

namespace {

constexpr int32_t kWrittenVersion = 111;  // the version of the records this program writes
constexpr int32_t kSeparatePeoplesVersion = 57;  // from here races and faiths are two bytes
constexpr size_t kCellRecordSize = 6;
// Races and faiths, a name length, the owner and six rows of 16 int32 (without the name).
constexpr size_t kLeastRegionRecord = 1 + 1 + 1 + 4 + 6 * 4 * kRegionPlayers;

// The 16-bit id that numbering without a wrap gives an area id: ids count on from 1 and
// start again at 1 after 0x7fff.
int16_t SavedAreaId(int32_t id) {
    if (id > kMaxSavedAreaId) id = (id - 1) % kMaxSavedAreaId + 1;
    return static_cast<int16_t>(id);
}

// Standing, strength, land, water and air strength, city points: the record's order.
template <class R>
auto Rows(R& r) {
    return std::array{&r.standing, &r.strength, &r.land_strength, &r.water_strength, &r.air_strength, &r.city_points};
}

void WriteRegion(RecordWriter& out, const Region& r) {
    out.WriteU8(r.races);
    out.WriteU8(r.faiths);
    if (r.HasName()) {
        out.WriteU8(static_cast<uint8_t>(r.GetName().size() + 1));
        out.WriteBytes(r.GetName());
        out.WriteU8(0);
    } else {
        out.WriteU8(0);
    }
    out.WriteI32(r.owner);
    for (const auto* row : Rows(r))
        for (int32_t v : *row) out.WriteI32(v);
}

bool ReadRegion(RecordReader& in, int32_t version, Region& r) {
    if (version >= kSeparatePeoplesVersion) {
        if (!in.ReadU8(&r.races) || !in.ReadU8(&r.faiths)) return false;
    } else {
        int32_t peoples = 0;
        if (!in.ReadI32(&peoples)) return false;
        r.races = r.faiths = static_cast<uint8_t>(peoples & 0xff);
    }
    uint8_t length = 0;
    if (!in.ReadU8(&length)) return false;
    if (length > 0) {
        std::span<const uint8_t> name;
        if (!in.ReadSpan(length, &name)) return false;
        r.SetName({reinterpret_cast<const char*>(name.data()), name.size()});
    }
    if (!in.ReadI32(&r.owner)) return false;
    for (auto* row : Rows(r))
        for (int32_t& v : *row)
            if (!in.ReadI32(&v)) return false;
    return true;
}

}  // namespace

int Geography::Save(RecordWriter& out) const {
    std::lock_guard lock(lock_);
    WriteSection(out, cells_);
    return 1;
}

int Geography::Save(RecordWriter& out, const Map& map, std::span<const uint32_t> flags) const {
    std::lock_guard lock(lock_);
    if (flags.size() != cells_.size() || map.LocationCount() != CellCount()) {
        WriteSection(out, cells_);
        return 1;
    }
    std::vector<GeographyCell> cells = cells_;
    std::vector<int32_t> work;
    NumberAreas({&map, flags, &cells, &work, kMoveLand}, &GeographyCell::continent, nullptr);
    NumberAreas({&map, flags, &cells, &work, kMoveWater}, &GeographyCell::ocean, nullptr);
    WriteSection(out, cells);
    return 1;
}

void Geography::WriteSection(RecordWriter& out, std::span<const GeographyCell> cells) const {
    out.WriteI32(width_);
    out.WriteI32(height_);
    for (const GeographyCell& c : cells) {
        out.WriteU8(c.region);
        out.WriteU8(c.flags);
        out.WriteI16(SavedAreaId(c.continent));
        out.WriteI16(SavedAreaId(c.ocean));
    }
    out.WriteI32(RegionCount());
    for (const Region& r : regions_) WriteRegion(out, r);
    WriteRegion(out, default_region_);
}

int Geography::Load(RecordReader& in) {
    const int32_t version = version_source_ && *version_source_ > 0 ? *version_source_ : kWrittenVersion;
    return Load(in, version);
}

int Geography::Load(RecordReader& in, int32_t version) {
    std::lock_guard lock(lock_);
    int32_t width = 0, height = 0;
    if (!in.ReadI32(&width) || !in.ReadI32(&height) || width < 0 || height < 0) return 0;
    const int64_t count = int64_t{width} * height;
    const bool sized = count != 0;
    if (sized) {
        if (width > kMaxMapSide || height > kMaxMapSide || count > kMaxMapLocations) return 0;
        // The map's location indices are the geography's cells.
        if (map_ && map_->LocationCount() > 0 && (map_->Width() != width || map_->Height() != height)) return 0;
        if (!in.Holds(static_cast<uint64_t>(count), kCellRecordSize)) return 0;
    }
    try {
        std::vector<GeographyCell> cells;
        if (sized) {
            cells.resize(static_cast<size_t>(count));
            for (GeographyCell& c : cells) {
                int16_t continent = 0, ocean = 0;
                in.ReadU8(&c.region);
                in.ReadU8(&c.flags);
                in.ReadI16(&continent);
                in.ReadI16(&ocean);
                c.continent = continent;
                c.ocean = ocean;
            }
        }
        // An empty list is a game saved before any region was found, and loads.
        int32_t n = 0;
        if (!in.ReadI32(&n) || n < 0 || n > kMaxRegions || !in.Holds(static_cast<uint64_t>(n) + 1, kLeastRegionRecord))
            return 0;
        // New cells come with an empty list and an unnamed default region, as from Create;
        // a list of the file's length keeps the names that a record without one leaves.
        std::vector<Region> regions = sized ? std::vector<Region>{} : regions_;
        Region default_region = sized ? Region{} : default_region_;
        if (static_cast<int32_t>(regions.size()) != n) regions.assign(static_cast<size_t>(n), Region{});
        for (Region& r : regions)
            if (!ReadRegion(in, version, r)) return 0;
        if (!ReadRegion(in, version, default_region)) return 0;
        for (int32_t i = 0; i < n; ++i) regions[static_cast<size_t>(i)].index = i;
        default_region.index = -1;
        if (sized) {
            cells_ = std::move(cells);
            width_ = width;
            height_ = height;
            computed_ = false;
        }
        regions_ = std::move(regions);
        default_region_ = std::move(default_region);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

}  // namespace qorse
