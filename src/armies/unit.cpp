/*
 * Fills, saves, loads and answers questions about one unit record, which owns its extension,
 * modifier list and artifact list through raw pointers. InitFromType sets a new unit up from its
 * type, while Load first destroys what the unit held and then reads the layout Save writes, or a
 * shorter one of a lower version. The type questions look the type up in the table passed in and
 * give a fixed answer without it; values that modifiers can change go through EffectiveValueOr.
 * Load adds modifiers through AddModifier, which looks for a squad, so the extension must be in
 * place first.
 */
#include "armies/unit.h"

#include <algorithm>
#include <cstring>

#include "script/interpreter.h"

namespace qorse {

namespace {

// The image length a file of the version holds; fields past it keep their values.
size_t ImageLength(int32_t version) {
    // The lengths follow the fields Load reads: eight words make 32 bytes, the unique id 36, the
    // flags 40, the 32-byte name 72 and the cached level 76. A version 90 file thus holds 40 bytes
    // and no name.
    if (version <= 71) return 32;
    if (version == 72) return 36;
    if (version <= 100) return 40;
    if (version <= 102) return 72;
    return kUnitImageSize;
}

// Counts in unsigned so that the step past the largest int32_t wraps instead of being undefined; a
// null counter is skipped.
void BumpCounter(int32_t* counter) {
    if (counter) *counter = static_cast<int32_t>(static_cast<uint32_t>(*counter) + 1u);
}

}  // namespace

// The plain fields keep their values; only the owned records go. Forget clears the pointers, so a
// second Destroy or a later Load does not free them twice.
void Unit::Destroy() {
    DeleteUnitModifierList(modifiers);
    DeleteArtifactList(artifacts);
    delete extension;
    Forget();
}

int Unit::InitFromType(const UnitContext& context, int32_t type_index, uint32_t init_flags) {
    const UnitType* t = context.types ? context.types->Get(type_index) : nullptr;
    // An existing extension is refused because the assignments below would lose this unit's
    // pointer to it.
    if (!t || extension) return 0;
    type = type_index;
    flags = init_flags;
    if (t->HasFlag(kUnitTypeCanRally)) flags |= kUnitMayRally;
    if (t->HasFlag(kUnitTypeCanCastBreath)) flags |= kUnitMayCastBreath;
    if (t->HasFlag(kUnitTypeCanSpitWeb)) flags |= kUnitMaySpitWeb;
    hit_points = t->max_hit_points;
    // Outside the combat view one record stands for the whole squad: 4 figures of 10 hit points
    // give 40, while in the combat view the unit keeps 10.
    if (!context.combat_view)
        hit_points = static_cast<int32_t>(static_cast<uint32_t>(t->max_hit_points) * static_cast<uint32_t>(t->military_units));
    movement_points = t->max_mps;
    experience = 0;
    if (t->special_unit_type >= 0) {
        std::unique_ptr<UnitExtension> e = CreateUnitExtension(t->special_unit_type);
        if (e && e->kind == kExtensionWizard) static_cast<WizardExtension&>(*e).mana = t->maximum_mana;
        extension = e.release();
    }
    if (t->military_units > 1 && !context.combat_view) {
        // The champion extension is already attached here, so the caller still has a record to
        // Destroy after this 0.
        if (extension) return 0;  // a champion type of several figures
        std::unique_ptr<UnitExtension> e = CreateUnitExtension(kExtensionSquad);
        if (!e) return 0;
        auto& squad = static_cast<SquadExtension&>(*e);
        squad.member_count = std::min(t->military_units, int32_t{kSquadMembers});
        for (int32_t i = 0; i < squad.member_count; ++i) squad.member_hit_points[static_cast<size_t>(i)] = t->max_hit_points;
        extension = e.release();
    }
    // The probe unit of the unit rules keeps id -1 and is not filed: a scripted probe run on
    // one computer only must not make the saved registries differ.
    if (context.registry && unique_id >= 0)
        context.registry->Register(unique_id, type, ChampionRecord() ? ChampionRecord()->portrait : -1);
    return 1;
}

// Ten words, the whole name buffer and the cached level make the 76-byte image. Of the three
// pointers only the extension leaves a trace in it, as 1 or 0; what they own follows the image.
int Unit::Save(RecordWriter& out) const {
    out.WriteI32(type);
    out.WriteI32(hit_points);
    out.WriteI32(ai_rating);
    out.WriteI32(movement_points);
    out.WriteI32(experience);
    out.WriteI32(extension ? 1 : 0);
    // The two list words of the image carry nothing a reader uses.
    out.WriteI32(0);
    out.WriteI32(0);
    out.WriteI32(unique_id);
    out.WriteU32(flags);
    out.WriteBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), kUnitNameSize));
    out.WriteI32(cached_level);
    if (extension) {
        out.WriteI32(extension->kind);
        if (!extension->Save(out)) return 0;
    }
    out.WriteI32(CountUnitModifiers(modifiers));
    for (const UnitModifier* m = modifiers; m; m = m->next) m->Save(out);
    out.WriteI32(CountArtifacts(artifacts));
    for (const Artifact* a = artifacts; a; a = a->next) a->Save(out);
    return 1;
}

int Unit::Load(RecordReader& in, const UnitContext& context) {
    Destroy();
    const int32_t version = context.version;
    const size_t length = ImageLength(version);
    std::span<const uint8_t> image;
    if (!in.ReadSpan(length, &image)) return 0;
    RecordReader img(image);
    int32_t marker = 0, ignored = 0;
    img.ReadI32(&type);
    img.ReadI32(&hit_points);
    img.ReadI32(&ai_rating);
    img.ReadI32(&movement_points);
    img.ReadI32(&experience);
    img.ReadI32(&marker);
    img.ReadI32(&ignored);
    img.ReadI32(&ignored);
    if (length >= 36) img.ReadI32(&unique_id);
    if (length >= 40) img.ReadU32(&flags);
    if (length >= 72) {
        img.ReadBytes(reinterpret_cast<uint8_t*>(name.data()), kUnitNameSize);
        name[kUnitNameSize - 1] = 0;
    }
    if (length >= 76) img.ReadI32(&cached_level);

    // Keeps the counter above the id just loaded: with the counter at 50, a unit of id 57 moves it
    // to 58.
    if (context.next_unique_id && unique_id >= *context.next_unique_id)
        *context.next_unique_id = static_cast<int32_t>(static_cast<uint32_t>(unique_id) + 1u);

    // Files before version 55 mark a missing extension with -1, later ones with 0.
    const bool has_extension = version < 55 ? marker != -1 : marker != 0;
    if (has_extension) {
        int32_t kind;
        if (!in.ReadI32(&kind)) return 0;
        std::unique_ptr<UnitExtension> e = CreateUnitExtension(kind);
        if (!e) return 0;
        std::string old_name;
        if (!e->Load(in, version, &old_name)) return 0;
        extension = e.release();
        // Images before version 101 have no name field, so the name comes from the extension
        // record.
        if (version < 101) SetName(old_name.c_str());
    }

    uint32_t count = 0;
    // Each modifier record holds at least its four always-present words.
    if (!in.ReadCount(0xffffffffu, 16, &count)) return 0;
    std::vector<UnitModifier> read;
    for (uint32_t i = 0; i < count; ++i) {
        UnitModifier m;
        if (!m.Load(in, version)) return 0;
        read.push_back(m);
    }
    // Each one added goes to the head: added last first, the list keeps its saved order, and
    // a loaded unit is the one that was saved.
    for (auto m = read.rbegin(); m != read.rend(); ++m)
        if (!AddModifier(*m, context.combat_view)) return 0;
    if (version >= 62) {
        if (!in.ReadCount(0xffffffffu, 12, &count)) return 0;
        Artifact** tail = &artifacts;
        for (uint32_t i = 0; i < count; ++i) {
            Artifact* a = NewArtifact();
            if (!a) return 0;
            // Not linked yet, so Destroy could not reach it and it is freed here; the ones already
            // linked stay with the unit.
            if (!a->Load(in, version)) {
                DeleteArtifact(a);
                return 0;
            }
            *tail = a;
            tail = &a->next;
        }
    }
    // Gives the unit a new id. The old entry is looked up before the id changes, since its
    // recorded type goes into the new entry: unit 12, recorded as type 5 but now type 9, with the
    // counter at 40, becomes unit 40, still recorded as type 5, and the counter moves to 41.
    // Clearing the flag keeps a later load from doing it again.
    if (flags & kUnitReRegister) {
        const UnitRegistry::Entry* old = context.registry ? context.registry->Find(unique_id) : nullptr;
        const int32_t recorded = old ? (*old)[UnitRegistry::kType] : type;
        if (context.next_unique_id) {
            unique_id = *context.next_unique_id;
            BumpCounter(context.next_unique_id);
        }
        if (context.registry)
            context.registry->Register(unique_id, recorded, ChampionRecord() ? ChampionRecord()->portrait : -1);
        flags &= ~kUnitReRegister;
    }
    return 1;
}

std::string_view Unit::OwnName() const {
    const char* p = name.data();
    return std::string_view(p, strnlen(p, kUnitNameSize));
}

std::string Unit::GetName(const UnitTypeTable* types, Interpreter* in) const {
    if (name[0] != 0) return std::string(OwnName());
    const UnitType* t = GetType(types);
    if (!t || !in || !t->name) return std::string(OwnName());
    const ScriptObject s{kString, t->name};
    return in->GetString(s) ? std::string(in->StringText(s)) : std::string();
}

// The buffer is cleared first, so no tail of a longer old name is left for Save to write; text
// must therefore not point into this unit's own name.
int Unit::SetName(const char* text) {
    if (!text) return 0;
    name.fill(0);
    const size_t n = strnlen(text, kUnitNameSize - 1);
    std::memcpy(name.data(), text, n);
    return 1;
}

// Record and type must agree on the class; GetTypeChampionType asks the type alone and so also
// answers for a unit without a record.
int32_t Unit::GetChampionType(const UnitTypeTable* types) const {
    const UnitType* t = GetType(types);
    if (!HasChampionRecord() || !t || extension->kind != t->special_unit_type) return -1;
    return extension->kind;
}

int Unit::SetChampionMark(uint32_t bit, bool on) {
    UnitExtension* c = ChampionRecord();
    if (!c) return 0;
    c->flags = on ? (c->flags | bit) : (c->flags & ~bit);
    return 1;
}

void Unit::SetFlagBit(int32_t bit, bool on) {
    if (bit < 0 || bit > 7) return;
    // Script bit 3 becomes flag bit 27, clear of the named unit flags, which stay in the lower 24
    // bits.
    const uint32_t mask = 1u << (24 + bit);
    flags = on ? (flags | mask) : (flags & ~mask);
}

bool Unit::TestFlagBit(int32_t bit) const { return bit >= 0 && bit <= 7 && (flags & (1u << (24 + bit))); }

bool Unit::IsShip(const UnitTypeTable* t) const {
    const UnitType* ut = GetType(t);
    return ut && ut->carrying_capacity > 0 && ut->HasFlag(kUnitTypeWater) && !ut->HasFlag(kUnitTypeLand) &&
           !ut->HasFlag(kUnitTypeAir);
}

int32_t Unit::GetCarryingCapacity(const UnitTypeTable* t) const {
    const UnitType* ut = GetType(t);
    return ut ? ut->carrying_capacity : 0;
}

int32_t Unit::GetFramesPerGrid(const UnitTypeTable* t) const {
    const UnitType* ut = GetType(t);
    return ut ? ut->frames_per_grid : 10;
}

int32_t Unit::GetFaith(const UnitTypeTable* t) const {
    const UnitType* ut = GetType(t);
    return ut ? ut->faith : -1;
}

int32_t Unit::GetTypeChampionType(const UnitTypeTable* t) const {
    const UnitType* ut = GetType(t);
    return ut && ut->special_unit_type >= 0 && ut->special_unit_type <= 2 ? ut->special_unit_type : -1;
}

float Unit::GetMinimumAltitude(const UnitTypeTable* t) const {
    const UnitType* ut = GetType(t);
    return ut ? ut->minimum_altitude : 1.0f;
}

bool Unit::HasFaithFlagBit(const UnitTypeTable* t) const {
    const UnitType* ut = GetType(t);
    // The faith number serves as the script bit number, so faith 2 tests flag bit 26.
    return ut && ut->faith >= 0 && ut->faith <= 5 && TestFlagBit(ut->faith);
}

bool Unit::GetHealthBarOffset(const UnitTypeTable* t, int32_t* x, int32_t* y) const {
    const UnitType* ut = GetType(t);
    if (!ut) return false;
    *x = ut->health_bar_x;
    *y = ut->health_bar_y;
    return true;
}

bool Unit::GetSmallHealthBarOffset(const UnitTypeTable* t, int32_t* x, int32_t* y) const {
    const UnitType* ut = GetType(t);
    if (!ut) return false;
    *x = ut->small_health_bar_x;
    *y = ut->small_health_bar_y;
    return true;
}

int32_t Unit::GetTerrainDelay(const UnitTypeTable* t, int32_t terrain_class) const {
    // The class is added to a base data id, so one out of range would ask for some other field.
    if (terrain_class < 0 || terrain_class >= kUnitTypeTerrainClasses) return 0;
    return EffectiveValueOr(*this, t, unittype::kDelayOnTerrain0 + terrain_class, 0);
}
int32_t Unit::GetSightRadius(const UnitTypeTable* t) const { return EffectiveValueOr(*this, t, unittype::kSightRadius, 5); }
int32_t Unit::GetMissileRange(const UnitTypeTable* t) const { return EffectiveValueOr(*this, t, unittype::kMissileRange, 0); }
int32_t Unit::GetAttackRecoveryTicks(const UnitTypeTable* t) const {
    return EffectiveValueOr(*this, t, unittype::kAttackRecoveryTicks, 0);
}
int32_t Unit::GetHitRecoveryTicks(const UnitTypeTable* t) const {
    return EffectiveValueOr(*this, t, unittype::kGetHitRecoveryTicks, 0);
}

// The rating and level are marked outdated even when the add then fails. Outside the combat view a
// squad takes the modifier once per member; a 0 midway leaves the earlier members with theirs.
int Unit::AddModifier(const UnitModifier& modifier, bool combat_view) {
    flags |= kUnitRatingStale;
    cached_level = -1;
    SquadExtension* squad = Squad();
    if (squad && !combat_view) {
        for (int32_t i = 0; i < squad->member_count && i < kSquadMembers; ++i)
            if (!MergeOrPushModifier(&squad->member_modifiers[static_cast<size_t>(i)], modifier)) return 0;
        return 1;
    }
    return MergeOrPushModifier(&modifiers, modifier) ? 1 : 0;
}

}  // namespace qorse
