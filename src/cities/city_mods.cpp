// The city modifier list, its save form and the modifier operators.

#include "cities/city_mods.h"

#include <algorithm>

#include "cities/building_operator_support.h"
#include "cities/city_operators.h"
#include "graphics/cities_live_bytes.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {
// Keeps a city's modifiers, writes and reads them for the save, and gives scripts operators to
// add, list, change, total and remove them. Every change in the number of records also moves the
// shared live_bytes counter by 40 a record, so the counter and the lists must change together. A
// record is named by its serial: enumcitymods puts the city id and serial into the cities'
// current_mod, and getcitymoddata and setcitymoddata find the record again through that pair.
constexpr int64_t kCityModLiveBytes = 40;  // the record and its link
}  // namespace

// Clear takes the dropped records off the byte counter. The records moved in were counted when
// they were added, so the other list is emptied directly: calling Clear on it would subtract them
// although they live on here. The serial counter comes along with them.
CityModList& CityModList::operator=(CityModList&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    mods_ = std::move(other.mods_);
    other.mods_.clear();
    next_serial_ = other.next_serial_;
    return *this;
}

void CityModList::Clear() {
    // The size must be read before the vector is emptied, or nothing would be subtracted.
    live_bytes::city_mod -= kCityModLiveBytes * static_cast<int64_t>(mods_.size());
    mods_.clear();
}

// Works on a copy, so the caller's city id and serial are replaced without touching the caller's
// record. The insertion shifts the vector, so pointers from an earlier Find no longer hold.
void CityModList::Add(const CityMod& mod, int32_t city_id) {
    CityMod m = mod;
    m.city_id = city_id;
    m.serial = next_serial_++;
    mods_.insert(mods_.begin(), m);
    live_bytes::city_mod += kCityModLiveBytes;
}

void CityModList::SetCityId(int32_t city_id) {
    for (CityMod& m : mods_) m.city_id = city_id;
}

void CityModList::Age() {
    // The subtraction is done unsigned so that the lowest int32 wraps instead of overflowing. A
    // duration of 2 becomes 1 and stays; a duration of 1 becomes 0 and the record goes in this
    // same call.
    for (CityMod& m : mods_) m.duration = static_cast<int32_t>(static_cast<uint32_t>(m.duration) - 1u);
    const size_t gone = std::erase_if(mods_, [](const CityMod& m) { return m.duration <= 0; });
    live_bytes::city_mod -= kCityModLiveBytes * static_cast<int64_t>(gone);
}

std::array<int32_t, 5> CityModList::Totals() const {
    std::array<int32_t, 5> sum{};
    // Sums resource by resource with wrapping addition, in 24.8: gold amounts of 512 and -128 give
    // 384, which is 1.5. An empty list gives five zeros.
    for (const CityMod& m : mods_)
        for (size_t r = 0; r < sum.size(); ++r) sum[r] = WrapAdd(sum[r], m.amounts[r]);
    return sum;
}

int32_t CityModList::RemoveByKey(int32_t spell_def) {
    // Takes out every record with the key, not just the newest, and returns how many went; 0 when
    // none matched.
    const size_t gone = std::erase_if(mods_, [&](const CityMod& m) { return m.spell_def == spell_def; });
    live_bytes::city_mod -= kCityModLiveBytes * static_cast<int64_t>(gone);
    return static_cast<int32_t>(gone);
}

// The pointer leads into the vector, so it holds only until the next add or removal. Keep the
// serial and call this again rather than keeping the pointer.
CityMod* CityModList::Find(uint32_t serial) {
    for (CityMod& m : mods_)
        if (m.serial == serial) return &m;
    return nullptr;
}

void CityModList::Save(RecordWriter& out) const {
    out.WriteI32(static_cast<int32_t>(mods_.size()));
    // Nine 32-bit values a record: the city id, five amounts, the duration, the spell definition
    // and the level. Their order and number must match Load and kCityModRecordSize.
    for (const CityMod& m : mods_) {
        out.WriteI32(m.city_id);
        for (int32_t a : m.amounts) out.WriteI32(a);
        out.WriteI32(m.duration);
        out.WriteI32(m.spell_def);
        out.WriteI32(m.level);
    }
}

bool CityModList::Load(RecordReader& in, int32_t city_id) {
    int32_t count = 0;
    // The count is held against the bytes that are left before anything is allocated: 100
    // remaining bytes allow 100 / 36 = 2 records, so a count of 3 is refused.
    if (!in.ReadI32(&count) || count < 0 || static_cast<size_t>(count) > in.remaining() / kCityModRecordSize)
        return false;
    CityModList loaded;
    // Serials go on from this list's own counter, so a serial handed out before the load does not
    // name a loaded record. With the counter at 5, two loaded records get 5 and 6 and the next
    // added gets 7.
    loaded.next_serial_ = next_serial_;
    std::vector<CityMod> read(static_cast<size_t>(count));
    for (CityMod& m : read) {
        // The saved city id is read to keep the reader in step, but Add replaces it with the id
        // passed in.
        if (!in.ReadI32(&m.city_id)) return false;
        for (int32_t& a : m.amounts)
            if (!in.ReadI32(&a)) return false;
        if (!in.ReadI32(&m.duration) || !in.ReadI32(&m.spell_def) || !in.ReadI32(&m.level)) return false;
    }
    // Each one added goes to the head: added last first, the list keeps its saved order, and
    // a loaded city is the one that was saved.
    for (auto m = read.rbegin(); m != read.rend(); ++m) loaded.Add(*m, city_id);
    *this = std::move(loaded);
    return true;
}

namespace {

using namespace building_operators;

// Looks up both the city and the record afresh at each call, since the procedure may have removed
// either. Null outside an enumeration, where the city is -1, and when the city or the record is
// gone.
CityMod* CurrentMod(Interpreter& in) {
    CitiesState* cities = CitiesOf(WorldOf(in));
    if (!cities || cities->current_mod.city < 0) return nullptr;
    City* city = SpriteCity(in, cities->current_mod.city);
    return city ? city->mods.Find(cities->current_mod.serial) : nullptr;
}

bool IsAmountField(int32_t data_id) { return data_id >= 1 && data_id <= 5; }

int32_t* FieldOf(CityMod& m, int32_t data_id) {
    switch (data_id) {
        case 0: return &m.city_id;
        case 6: return &m.duration;
        case 7: return &m.spell_def;
        case 8: return &m.level;
        // Ids 1 to 5 map to amounts 0 to 4, so id 3 is amounts[2], the gold. Any other id not
        // listed above gives null, which the operators turn into an error.
        default: return IsAmountField(data_id) ? &m.amounts[static_cast<size_t>(data_id - 1)] : nullptr;
    }
}

// city spelldef level duration food fame gold crystals initiates ->
void op_addcitymod(Interpreter& in) {
    CityMod m;
    // The last operand lies on top of the stack, so the amounts are filled from index 4,
    // initiates, down to index 0, food.
    for (size_t r = m.amounts.size(); r-- > 0;) {
        if (!CoerceNumber(in.Pop(), nullptr, &m.amounts[r], nullptr)) {
            in.RaiseCode(kErrInvalidType);
            return;
        }
    }
    if (!PopInts(in, m.spell_def, m.level, m.duration)) return;
    if (City* city = PopCity(in)) city->mods.Add(m, city->id);
}

// city proc ->
void op_enumcitymods(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    City* city = PopCity(in);
    CitiesState* cities = CitiesOf(WorldOf(in));
    if (!city || !cities || proc.is_null()) return;
    // The id is kept because the city pointer may not outlive the first run of the procedure; each
    // round finds the city again by it.
    const int32_t city_id = city->id;
    // A snapshot of the serials: the procedure may add or remove records, or the city.
    std::vector<uint32_t> serials;
    for (const CityMod& m : city->mods.records()) serials.push_back(m.serial);
    for (uint32_t serial : serials) {
        City* c = SpriteCity(in, city_id);
        if (!c) break;
        // A record removed by an earlier round is skipped. One added meanwhile is not in the
        // snapshot and is not visited.
        if (!c->mods.Find(serial)) continue;
        // The previous value is put back after each run and before the test for leaving, so a
        // nested enumeration gives the outer one its record back and an early exit leaves no stale
        // record current.
        const CurrentCityMod previous = cities->current_mod;
        cities->current_mod = {city_id, serial};
        in.Execute(proc);
        cities->current_mod = previous;
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

// data_id -> value
void op_getcitymoddata(Interpreter& in) {
    int32_t data_id;
    if (!PopInts(in, data_id)) return;
    CityMod* m = FoundOrRaise(in, CurrentMod(in), "no current mod");
    if (!m) return;
    int32_t* field = FieldOf(*m, data_id);
    if (!field) {
        in.RaiseError("invalid data_id");
        return;
    }
    in.Push(IsAmountField(data_id) ? MakeFixed(*field) : MakeInt(*field));
}

// data_id value ->
void op_setcitymoddata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t data_id;
    if (!PopInts(in, data_id) || value.is_null()) return;
    CityMod* m = FoundOrRaise(in, CurrentMod(in), "no current mod");
    if (!m) return;
    int32_t* field = FieldOf(*m, data_id);
    if (!field) {
        in.RaiseError("invalid data_id");
        return;
    }
    // Both forms are fetched and the field decides which is stored: the amounts take the 24.8
    // form, the other fields the whole number. A duration set to 0 does not remove the record at
    // once; the next Age does.
    int32_t whole = 0, fixed = 0;
    if (!CoerceNumber(value, &whole, &fixed, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    *field = IsAmountField(data_id) ? fixed : whole;
}

// city spelldef ->
void op_removecitymod(Interpreter& in) {
    int32_t key;
    if (!PopInts(in, key)) return;
    if (City* city = PopCity(in)) city->mods.RemoveByKey(key);
}

// city -> food fame gold crystals initiates
void op_totalcitymods(Interpreter& in) {
    City* city = PopCity(in);
    if (!city) return;
    PushFives(in, city->mods.Totals(), true);
}

constexpr OperatorEntry kCityModOperators[] = {
    {"addcitymod", op_addcitymod},       {"enumcitymods", op_enumcitymods},
    {"getcitymoddata", op_getcitymoddata}, {"setcitymoddata", op_setcitymoddata},
    {"removecitymod", op_removecitymod}, {"totalcitymods", op_totalcitymods},
};

}  // namespace

std::span<const OperatorEntry> CityModOperators() { return kCityModOperators; }

}  // namespace qorse
