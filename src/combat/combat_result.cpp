// The survivors of a battle sorted into their result groups: each side's main group, its
// dead, its retreated and its captured, built as copies of the side's combat army and filled
// with the units of the armies on the tactical map (one unit per army there). Each unit's
// slot is recorded in its side's result record.
//
// A group carries the mark of its fate (dead, retreated, captured), by which the world that
// reads the file back sorts it into the battle's fixed records. Each unit is recorded under
// the slot it held in its side's army before the battle; a unit split off its squad by a
// polymorph gets its own unique id back; a fallen army of the kind that rises again comes
// back when its side prevailed; the figures that stood for one squad (the same combat slot
// and unit type) fold back into one unit, each figure a member of its squad record again
// with its hit points and its modifiers; and the main groups are laid out again with the
// record following their units. A city's gate is no group's: it reports its health to the
// siege record.

#include <cstdint>
#include <memory>
#include <vector>

#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/unit_extension.h"
#include "armies/unit_type.h"
#include "combat/combat_state.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kMainGroup = 0;
constexpr int kDeadGroup = 2;
constexpr int kRetreatedGroup = 4;
constexpr int kCapturedGroup = 6;
constexpr int32_t kNeutralPlayer = 15;
// What a result army may hold besides its ships and champions.
constexpr int32_t kMaxOrdinaryUnits = 9;
constexpr int32_t kMaxShips = 3;
constexpr int32_t kMaxChampions = 3;
// A polymorphed figure's unique id was moved by its army's id and this much.
constexpr int32_t kSplitIdOffset = 100000;
// The fallen that rise again when their side prevailed, and the hit points they rise with.
constexpr int32_t kRisingCode = 22;
constexpr int32_t kLifeFaith = 0;
constexpr int32_t kRisenHitPoints = 10;

int32_t ReadI32At(const CombatRecord& r, size_t at) {
    return static_cast<int32_t>(uint32_t{r[at]} | uint32_t{r[at + 1]} << 8 | uint32_t{r[at + 2]} << 16 |
                                uint32_t{r[at + 3]} << 24);
}

void WriteI32At(CombatRecord& r, size_t at, int32_t v) {
    for (size_t i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A group army shares its units with the armies of the tactical map it was filled from (it
// is written out and dropped): it never frees them. The squad records it made to fold the
// figures back are its own, their members' modifier lists the figures'.
class ResultGroupArmy final : public Army {
public:
    ~ResultGroupArmy() override {
        DetachUnits(0);
        for (std::unique_ptr<SquadExtension>& squad : squads) squad->member_modifiers.fill(nullptr);
    }
    // The first figure of a squad: the unit it joined as, which gets a record of its own.
    void StartSquad(Unit& unit) {
        std::unique_ptr<UnitExtension> record = CreateUnitExtension(kExtensionSquad);
        if (!record) return;
        unit.extension = record.get();
        squads.emplace_back(static_cast<SquadExtension*>(record.release()));
        AddMember(unit, unit);
    }
    // The figure becomes the next member of the unit's squad record.
    static void AddMember(Unit& unit, const Unit& figure) {
        SquadExtension* squad = unit.Squad();
        if (!squad || squad->member_count >= kSquadMembers) return;
        const auto k = static_cast<size_t>(squad->member_count++);
        squad->member_hit_points[k] = figure.hit_points;
        squad->member_modifiers[k] = figure.modifiers;
        if (&unit == &figure) unit.modifiers = nullptr;
        uint32_t sum = 0;
        for (int32_t i = 0; i < squad->member_count; ++i)
            sum += static_cast<uint32_t>(squad->member_hit_points[static_cast<size_t>(i)]);
        unit.hit_points = static_cast<int32_t>(sum);
    }

    std::vector<std::unique_ptr<SquadExtension>> squads;
};

bool IsShip(ArmiesPart& armies, const Unit& unit) {
    UnitTypeFacts type;
    return armies.GetUnitType(unit.type, &type) && type.ship;
}

// Whether one more unit of this kind fits the group's army.
bool HasRoom(ArmiesPart& armies, const Army& group, const Unit& unit) {
    if (group.unit_count >= kMaxUnits) return false;
    int32_t ships = 0, champions = 0, ordinary = 0;
    for (int32_t i = 0; i < group.unit_count; ++i) {
        const Unit& u = group.units[static_cast<size_t>(i)];
        if (u.HasChampionRecord())
            ++champions;
        else if (IsShip(armies, u))
            ++ships;
        else
            ++ordinary;
    }
    if (unit.HasChampionRecord()) return champions < kMaxChampions;
    if (IsShip(armies, unit)) return ships < kMaxShips;
    return ordinary < kMaxOrdinaryUnits;
}

bool RisesAgain(const Army& a) {
    const UnitType* type = a.unit_count > 0 ? a.units[0].GetType(a.Types()) : nullptr;
    return type && type->code == kRisingCode && type->faith == kLifeFaith;
}

}  // namespace

ResultEntry GetResultEntry(const CombatRecord& record, int32_t slot) {
    if (slot < 0 || slot >= kCombatRecordEntries) return {};
    const size_t at = static_cast<size_t>(slot) * 12;
    return {ReadI32At(record, at), ReadI32At(record, at + 4), ReadI32At(record, at + 8)};
}

void SetResultEntry(CombatRecord& record, int32_t slot, const ResultEntry& entry) {
    if (slot < 0 || slot >= kCombatRecordEntries) return;
    const size_t at = static_cast<size_t>(slot) * 12;
    WriteI32At(record, at, entry.unit_type);
    WriteI32At(record, at + 4, entry.index);
    WriteI32At(record, at + 8, entry.group);
}

void ClearResultRecord(CombatRecord& record) {
    for (int32_t slot = 0; slot < kCombatRecordEntries; ++slot) SetResultEntry(record, slot, ResultEntry{});
}

// Only the result file brings the fallen back and lays the main groups out.
void CombatState::SortResultGroups(Map& map, bool result_file, ResultGroups* groups) {
    World* world = map.world();
    Army* side_army[2] = {world ? world->FindArmy(kAttackerArmyId, kFindFixedArmy) : nullptr,
                          world ? world->FindArmy(kDefenderArmyId, kFindFixedArmy) : nullptr};
    if (!side_army[0] || !side_army[1]) return;
    // The unit types of the fixed armies' home tell what a unit is.
    FixedArmies* armies = side_army[0]->Home();
    if (!armies) return;

    std::array<ResultGroupArmy*, kResultGroupCount> group{};
    constexpr uint32_t kFateMarks = kArmyDeath | kArmyRetreated | kArmyPrisoner;
    for (int g = 0; g < kResultGroupCount; ++g) {
        auto army = std::make_unique<ResultGroupArmy>();
        side_army[g % 2]->CopyUnitsTo(*army, 0);
        const int kind = g - g % 2;
        army->flags &= ~kFateMarks;
        if (kind == kDeadGroup) army->flags |= kArmyDeath;
        if (kind == kRetreatedGroup) army->flags |= kArmyRetreated;
        if (kind == kCapturedGroup) army->flags |= kArmyPrisoner;
        group[static_cast<size_t>(g)] = army.get();
        (*groups)[static_cast<size_t>(g)] = std::move(army);
    }
    auto side_of = [&](const Army& a) {
        if (a.owner == side_army[0]->owner) return 0;
        if (a.owner == side_army[1]->owner) return 1;
        return -1;
    };

    SpriteList& list = map.sprites;
    auto for_each_army = [&](auto step) {
        for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy))
            if (Sprite* s = list.GetSprite(id)) step(static_cast<Army&>(*s));
    };
    // A side still holds the field while one of its armies is neither dead, captured nor
    // retreated.
    // A city gate only tells the siege how much of it stands, which the city keeps.
    int32_t holding[2] = {0, 0};
    for_each_army([&](Army& a) {
        if (a.IsGate()) {
            walls.SetGateHitPoints(a.GetAverageHealth());
            return;
        }
        const int side = side_of(a);
        if (side >= 0 && !(a.flags & (kArmyDeath | kArmyRetreated | kArmyPrisoner))) ++holding[side];
    });

    int32_t next_slot[2] = {0, 0};
    // The unit a squad's first figure became, by side and combat slot: group and index.
    struct Folded {
        int g = -1;
        int32_t index = -1;
        int32_t type = -1;
    };
    std::array<std::array<Folded, kMaxUnits>, 2> folded{};
    for_each_army([&](Army& a) {
        const int side = side_of(a);
        if (side < 0 || a.IsGate()) return;
        if (a.unit_count > 0 && (a.units[0].flags & kUnitPolymorphCopy)) {
            Unit& first = a.units[0];
            first.unique_id = static_cast<int32_t>(static_cast<uint32_t>(first.unique_id) -
                                                   static_cast<uint32_t>(a.id) - uint32_t{kSplitIdOffset});
            first.flags = (first.flags & ~kUnitPolymorphCopy) | kUnitReRegister;
        }
        int kind = kMainGroup;
        if (a.flags & kArmyDeath) {
            kind = kDeadGroup;
            if (result_file && RisesAgain(a) && holding[side] > 0 && holding[1 - side] == 0) {
                a.units[0].hit_points = kRisenHitPoints;
                a.flags &= ~kArmyDeath;
                kind = kMainGroup;
            }
        } else if (a.flags & kArmyRetreated) {
            a.flags &= ~kArmyRetreated;
            kind = holding[side] > 0 ? kRetreatedGroup : kMainGroup;
        } else if (a.flags & kArmyPrisoner) {
            a.flags &= ~kArmyPrisoner;
            kind = kCapturedGroup;
        }
        for (int32_t u = 0; u < a.unit_count; ++u) {
            const Unit& unit = a.units[static_cast<size_t>(u)];
            int unit_kind = kind;
            if (kind == kCapturedGroup && (!unit.HasChampionRecord() || unit.IsLeader() || a.owner == kNeutralPlayer)) {
                // Only a champion who is no leader is held for ransom; the rest die.
                a.flags |= kArmyDeath;
                unit_kind = kDeadGroup;
            }
            const int g = unit_kind + side;
            const UnitType* type = unit.GetType(a.Types());
            // A figure comes as the plain unit it fought as; one that stood for a squad
            // member carries no record.
            const bool squad = type && type->military_units >= 2 && !unit.extension;
            if (squad && a.combat_slot < kMaxUnits) {
                Folded& f = folded[static_cast<size_t>(side)][a.combat_slot];
                if (f.g == g && f.type == unit.type) {
                    if (Unit* into = group[static_cast<size_t>(g)]->UnitAt(f.index))
                        ResultGroupArmy::AddMember(*into, unit);
                    continue;
                }
            }
            // A figure deployed from its side's army knows its slot there; one that came
            // from elsewhere takes the next slot in order.
            const int32_t slot = a.combat_slot < kCombatRecordEntries ? a.combat_slot : next_slot[side]++;
            CombatRecord& record = result_records[static_cast<size_t>(side)];
            const ResultEntry entry = GetResultEntry(record, slot);
            if (unit_kind == kDeadGroup && entry.index >= 0 && entry.group != g) continue;
            ResultGroupArmy& to = *group[static_cast<size_t>(g)];
            if (!HasRoom(*armies, to, unit)) continue;
            const int32_t index = to.AddUnit(unit);
            if (index < 0) continue;
            SetResultEntry(record, slot, {unit.type, index, g});
            if (squad) {
                if (Unit* joined = to.UnitAt(index)) to.StartSquad(*joined);
                if (a.combat_slot < kMaxUnits)
                    folded[static_cast<size_t>(side)][a.combat_slot] = {g, index, unit.type};
            }
        }
    });

    // The main groups are laid out as armies are, their record entries following the units.
    if (!result_file) return;
    for (int side = 0; side < 2; ++side) {
        const int g = kMainGroup + side;
        CombatRecord& record = result_records[static_cast<size_t>(side)];
        std::array<Army::IndexMapEntry, kCombatRecordEntries> map_of{};
        for (int32_t slot = 0; slot < kCombatRecordEntries; ++slot) {
            const ResultEntry e = GetResultEntry(record, slot);
            map_of[static_cast<size_t>(slot)] = {slot, e.index, e.group};
        }
        group[static_cast<size_t>(g)]->ArrangeUnits(map_of, g);
        for (int32_t slot = 0; slot < kCombatRecordEntries; ++slot) {
            ResultEntry e = GetResultEntry(record, slot);
            if (e.group != g || e.index < 0) continue;
            e.index = map_of[static_cast<size_t>(slot)].unit;
            SetResultEntry(record, slot, e);
        }
    }
}

}  // namespace qorse
