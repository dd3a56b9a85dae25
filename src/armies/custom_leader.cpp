// The custom leader's workbench and its operators.

#include "armies/custom_leader.h"

#include <algorithm>

#include "app/app.h"
#include "armies/army_kinds.h"
#include "game/game.h"
#include "platform/rand15.h"
#include "script/operand_pop.h"
#include "world/world.h"

namespace qorse {

namespace {

// Scripts build a custom leader's army on a workbench, a VirtualArmy held in FixedArmies, and
// these operators edit, read, save and load it. They fetch the bench anew on each call; without
// one, or with an index outside a table, setters do nothing and getters push a fallback value. The
// spot table is derived from the army by MapUnits, and adding, removing or copying units here does
// not refresh it. A script therefore has to run mapvirtualunits after such a change before it asks
// for a spot or adds a unit at one.
constexpr uint32_t kUnitCanBerserk = 512;  // the flags of a unit put at a spot
constexpr int32_t kSelectRequester = -1000;  // the requester of the screen's unit speech
constexpr int32_t kNoSlot = -1;

}  // namespace

// The spot and artifact tables start at -1, which is also what their getters push for an index
// outside the table, so a script cannot tell an unset slot from a wrong one.
VirtualArmy::VirtualArmy() {
    unit_spots.fill(-1);
    artifacts_purchased.fill(-1);
    artifact_ids.fill(-1);
    // Only the first kVirtualSpellIdsPreset slots of a row start at -1; the rest stay 0, so both
    // values occur in a fresh row.
    for (auto& row : spell_ids) {
        row.fill(0);
        std::fill(row.begin(), row.begin() + kVirtualSpellIdsPreset, -1);
    }
}

// Spots come in groups of four: 4 * group for a champion and the three after it for followers. An
// army of champion, follower, follower, champion fills spots 0, 1, 2 and 4 with unit indexes 0 to
// 3. The old map is cleared first, even when there is no army.
void VirtualArmy::MapUnits(const UnitTypeTable* types) {
    unit_spots.fill(-1);
    if (!army) return;
    int32_t group = -1;  // no champion yet
    int32_t relative = 1;
    for (int32_t i = 0; i < army->unit_count; ++i) {
        const Unit& u = army->units[static_cast<size_t>(i)];
        int32_t spot;
        // Any champion type from 0 up opens the next group, and the count of followers starts over
        // at 1.
        if (u.GetTypeChampionType(types) >= 0) {
            ++group;
            spot = 4 * group;
            relative = 1;
        } else {
            if (group < 0) continue;  // followers before the first champion
            // In group 0 the followers get spots 1, 2, 3, 5, 6, 7, 9 and so on, since relative
            // jumps by 2 after 3 and after 7.
            spot = 4 * group + relative;
            // Past a group's last follower spot the next group's first one follows; the
            // champion spots in between are never taken.
            relative += relative % 4 == 3 ? 2 : 1;
        }
        // A unit whose spot lies past the table stays in the army but is not shown in the map.
        if (spot >= 0 && spot < kVirtualUnitSpots) unit_spots[static_cast<size_t>(spot)] = i;
    }
}

// Spots are screen places while the army is a plain list, so the place in the list is found by
// counting the occupied spots ahead of the wanted one. Returns the new unit's index, or -1 when
// there is no army, no room or no such unit to build.
int32_t VirtualArmy::AddUnitAtSpot(int32_t type, int32_t spot) {
    if (!army) return -1;
    // Tested before the unit is built, so there is nothing to destroy on this path.
    if (army->unit_count >= kMaxUnits) return -1;
    Unit unit;
    // A Unit is released by an explicit Destroy, so each failing path calls it. Once the army has
    // accepted the unit, it must not be destroyed here.
    if (!unit.InitFromType(army->MakeUnitContext(kArmyWrittenVersion), type, kUnitCanBerserk)) {
        unit.Destroy();
        return -1;
    }
    // A negative spot counts nothing and puts the unit at the front; one past the end counts every
    // occupied spot.
    const int32_t before = std::clamp(spot, 0, kVirtualUnitSpots);
    // With spots 0, 1 and 4 occupied, adding at spot 4 looks at spots 0 to 3 and finds two, so the
    // unit goes in at index 2, ahead of the one now at spot 4.
    const int32_t k = static_cast<int32_t>(
        std::count_if(unit_spots.begin(), unit_spots.begin() + before, [](int32_t s) { return s >= 0; }));
    // When no unit lies behind the wanted place, k reaches the unit count and the unit is appended
    // instead. The map keeps its old state, so a second add before MapUnits still counts the old
    // spots.
    const int32_t index = k < army->unit_count ? army->InsertUnit(unit, k) : army->AddUnit(unit);
    if (index < 0) unit.Destroy();
    return index;
}

namespace {

VirtualArmy* BenchOf(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    return armies ? &armies->virtual_army : nullptr;
}

// The workbench's army, when it has one.
Army* BenchArmy(Interpreter& in) {
    VirtualArmy* bench = BenchOf(in);
    return bench ? bench->army.get() : nullptr;
}

// Any nonzero value, negative ones included, becomes 1.
int32_t Flag(int32_t v) { return v != 0 ? 1 : 0; }

// name -> ok
void op_savevirtualarmy(Interpreter& in) {
    ScriptObject name;
    // A failed pop still pushes 0 here and in loadvirtualarmy, so the script finds its result on
    // the stack; the other operators of the table push nothing in that case.
    if (!PopString(in, &name)) {
        in.PushInt(0);
        return;
    }
    VirtualArmy* bench = BenchOf(in);
    in.PushInt(bench ? bench->Save(*GameOf(in), std::string(in.StringText(name))) : 0);
}

// name -> ok
void op_loadvirtualarmy(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) {
        in.PushInt(0);
        return;
    }
    FixedArmies* armies = FixedArmiesOf(in);
    in.PushInt(armies ? armies->virtual_army.Load(*GameOf(in), *armies, std::string(in.StringText(name))) : 0);
}

// ->
void op_savedefaultarmy(Interpreter& in) {
    App* app = HostOf(in);
    VirtualArmy* bench = BenchOf(in);
    // The default is stored for the player selected on this computer, while loaddefaultarmy takes
    // the player from the script.
    if (app && bench) bench->SaveDefault(app->LocalSelection().player);
}

// player -> id
void op_loaddefaultarmy(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    if (!armies) {
        in.PushInt(-1);
        return;
    }
    // The outcome is not tested here; the script learns it from the id of whatever army the bench
    // holds afterwards.
    armies->virtual_army.LoadDefault(*GameOf(in), *armies, player);
    in.PushInt(armies->virtual_army.ArmyId());
}

// army -> id; an unknown army pushes nothing.
template <bool kToBench>
void op_copyarmy(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Game* game = GameOf(in);
    World* world = WorldOf(in);
    FixedArmies* armies = FixedArmiesOf(in);
    Army* army = world && armies ? world->FindArmy(id, kFindSpriteArmy) : nullptr;
    if (!army) return;
    // The copy is complete before either army is replaced, so a failed copy leaves the bench and
    // the temporary army as they were.
    std::unique_ptr<Army> copy = VirtualArmy::CopyArmy(*army, *armies);
    if (!copy) return;
    // The copy's record is in the current format, as the version word says afterwards.
    game->Version = kArmyWrittenVersion;
    // The id has to be read before the move, which leaves copy empty. The assignment also frees
    // the army held there until now.
    in.PushInt(copy->id);
    (kToBench ? armies->virtual_army.army : armies->virtual_army.temp_army) = std::move(copy);
}

// -> id
void op_getvirtualarmyid(Interpreter& in) {
    VirtualArmy* bench = BenchOf(in);
    in.PushInt(bench ? bench->ArmyId() : -1);
}

// index ->
void op_removevirtualunit(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    if (Army* army = BenchArmy(in)) army->RemoveUnit(index, 1);
}

// army type index -> index
void op_armyaddunittype(Interpreter& in) {
    int32_t id, type, index;
    if (!PopInts(in, id, type, index)) return;
    World* world = WorldOf(in);
    // A missing world is treated like an unknown id: both end in the same error.
    Army* army = FoundOrRaise(in, world ? world->FindArmy(id, kFindWriteScope) : nullptr, "no army");
    if (!army) return;
    Unit unit;
    // Built with no flags, unlike a unit put at a spot, which gets kUnitCanBerserk.
    if (!unit.InitFromType(army->MakeUnitContext(kArmyWrittenVersion), type, 0)) {
        unit.Destroy();
        in.PushInt(-1);
        return;
    }
    int32_t used;
    // An index in use replaces that unit and any other value appends: with 3 units, 1 replaces the
    // second, while 3 or -1 adds a fourth.
    if (index >= 0 && index < army->unit_count) {
        Unit& old = army->units[static_cast<size_t>(index)];
        // The old unit must be released before it is overwritten, since the assignment puts the
        // new one straight over it.
        old.Destroy();
        old = unit;
        used = index;
    } else {
        used = army->AddUnit(unit);
        // A negative index means that the army did not take the unit, so it is still this
        // function's to release.
        if (used < 0) unit.Destroy();
    }
    in.PushInt(used);
}

// type spot -> index
void op_addvirtualunit(Interpreter& in) {
    int32_t type, spot;
    if (!PopInts(in, type, spot)) return;
    VirtualArmy* bench = BenchOf(in);
    in.PushInt(bench ? bench->AddUnitAtSpot(type, spot) : -1);
}

// ->
void op_mapvirtualunits(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    if (armies) armies->virtual_army.MapUnits(&armies->unit_types);
}

// spot -> index
void op_getvirtualunitspot(Interpreter& in) {
    int32_t spot;
    if (!in.PopInt(&spot)) return;
    VirtualArmy* bench = BenchOf(in);
    // An empty spot and a spot outside the table both read as -1.
    in.PushInt(bench && spot >= 0 && spot < kVirtualUnitSpots ? bench->unit_spots[static_cast<size_t>(spot)] : -1);
}

// index ->
void op_virtualunitselectspeak(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    App* app = HostOf(in);
    FixedArmies* armies = FixedArmiesOf(in);
    SoundService* sound = app ? app->services.sound : nullptr;
    if (!sound || !armies) return;
    // Stopped before the unit is looked up, so choosing an index without a unit still silences the
    // previous greeting.
    sound->StopRequester(kSelectRequester);
    Army* army = armies->virtual_army.army.get();
    const Unit* unit = army ? army->UnitAt(index) : nullptr;
    const UnitType* type = unit ? unit->GetType(&armies->unit_types) : nullptr;
    if (!type) return;
    // The count comes from the type's data; the clamp keeps the pick inside the array, and the
    // test for 0 that follows keeps the remainder from dividing by zero.
    const int32_t count = std::clamp(type->select_acknowledgement_count, 0, kAcknowledgements);
    if (count == 0) return;
    // Which of the type's greetings is heard is this computer's own affair.
    const int32_t fx = type->select_acknowledgements[static_cast<size_t>(platform::Rand15() % count)];
    // A negative entry is a greeting without a sound, so now and then nothing may be heard.
    if (fx >= 0) sound->PlayFx(fx, kSelectRequester, sound->SpeechVolume(), 0, false);
}

// The workbench's plain words, by member.
template <int32_t VirtualArmy::*kMember, bool kFlag>
void op_setword(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    // A script value of 5 is stored as 1 for stronghold, which is a flag, but as 5 for
    // barter_points.
    if (VirtualArmy* bench = BenchOf(in)) bench->*kMember = kFlag ? Flag(v) : v;
}

template <int32_t VirtualArmy::*kMember>
void op_getword(Interpreter& in) {
    VirtualArmy* bench = BenchOf(in);
    in.PushInt(bench ? bench->*kMember : 0);
}

// Setter and getter share this mapping, so they cannot disagree about a resource number. An
// unknown number gives nullptr: the setter then drops the amount and the getter answers 0.
int32_t* ResourceOf(VirtualArmy& bench, int32_t resource) {
    switch (resource) {
    case kVirtualFood: return &bench.food;
    case kVirtualFame: return &bench.fame;
    case kVirtualGold: return &bench.gold;
    case kVirtualCrystals: return &bench.crystals;
    default: return nullptr;
    }
}

// amount resource ->
void op_setvirtualresources(Interpreter& in) {
    int32_t amount, resource;
    if (!PopInts(in, amount, resource)) return;
    VirtualArmy* bench = BenchOf(in);
    if (int32_t* r = bench ? ResourceOf(*bench, resource) : nullptr) *r = amount;
}

// resource -> amount
void op_getvirtualresources(Interpreter& in) {
    int32_t resource;
    if (!in.PopInt(&resource)) return;
    VirtualArmy* bench = BenchOf(in);
    const int32_t* r = bench ? ResourceOf(*bench, resource) : nullptr;
    in.PushInt(r ? *r : 0);
}

// The one range check for all the flat tables: with N = 4, slots 0 to 3 give an address, while -1
// and 4 give nullptr. The address points into the bench itself, so writing through it changes the
// table.
template <size_t N>
int32_t* SlotOf(std::array<int32_t, N>& table, int32_t slot) {
    return slot >= 0 && static_cast<size_t>(slot) < N ? &table[static_cast<size_t>(slot)] : nullptr;
}

// spell value ->
void op_setvirtualspellknowledge(Interpreter& in) {
    int32_t spell, value;
    if (!PopInts(in, spell, value)) return;
    VirtualArmy* bench = BenchOf(in);
    if (int32_t* s = bench ? SlotOf(bench->spell_knowledge, spell) : nullptr) *s = value;
}

// spell -> bool
void op_getvirtualspellknowledge(Interpreter& in) {
    int32_t spell;
    if (!in.PopInt(&spell)) return;
    VirtualArmy* bench = BenchOf(in);
    const int32_t* s = bench ? SlotOf(bench->spell_knowledge, spell) : nullptr;
    // The setter keeps the value as given, but only whether it is nonzero comes back: storing 7
    // reads as true.
    in.PushBool(s && *s != 0);
}

// A table of slots by member: slot value -> and slot -> value (-1 outside the table).
template <size_t N, std::array<int32_t, N> VirtualArmy::*kTable>
void op_setslot(Interpreter& in) {
    int32_t slot, value;
    if (!PopInts(in, slot, value)) return;
    VirtualArmy* bench = BenchOf(in);
    if (int32_t* s = bench ? SlotOf(bench->*kTable, slot) : nullptr) *s = value;
}

template <size_t N, std::array<int32_t, N> VirtualArmy::*kTable>
void op_getslot(Interpreter& in) {
    int32_t slot;
    if (!in.PopInt(&slot)) return;
    VirtualArmy* bench = BenchOf(in);
    const int32_t* s = bench ? SlotOf(bench->*kTable, slot) : nullptr;
    in.PushInt(s ? *s : kNoSlot);
}

// The row is checked before it is used as an index, and the slot within it is left to SlotOf.
int32_t* SpellIdOf(VirtualArmy& bench, int32_t row, int32_t slot) {
    if (row < 0 || row >= kVirtualSpellIdRows) return nullptr;
    return SlotOf(bench.spell_ids[static_cast<size_t>(row)], slot);
}

// row slot value ->
void op_setvirtualspellid(Interpreter& in) {
    int32_t row, slot, value;
    if (!PopInts(in, row, slot, value)) return;
    VirtualArmy* bench = BenchOf(in);
    if (int32_t* s = bench ? SpellIdOf(*bench, row, slot) : nullptr) *s = value;
}

// row slot -> value
void op_getvirtualspellid(Interpreter& in) {
    int32_t row, slot;
    if (!PopInts(in, row, slot)) return;
    VirtualArmy* bench = BenchOf(in);
    const int32_t* s = bench ? SpellIdOf(*bench, row, slot) : nullptr;
    in.PushInt(s ? *s : kNoSlot);
}

// N must be the size of the member's own array, or the entry does not compile; a new table of
// slots therefore needs just two lines here.
constexpr OperatorEntry kCustomLeaderOperators[] = {
    {"savevirtualarmy", op_savevirtualarmy},
    {"loadvirtualarmy", op_loadvirtualarmy},
    {"savedefaultarmy", op_savedefaultarmy},
    {"loaddefaultarmy", op_loaddefaultarmy},
    {"createtemparmy", op_copyarmy<false>},
    {"createvirtualarmy", op_copyarmy<true>},
    {"getvirtualarmyid", op_getvirtualarmyid},
    {"removevirtualunit", op_removevirtualunit},
    {"armyaddunittype", op_armyaddunittype},
    {"addvirtualunit", op_addvirtualunit},
    {"mapvirtualunits", op_mapvirtualunits},
    {"getvirtualunitspot", op_getvirtualunitspot},
    {"virtualunitselectspeak", op_virtualunitselectspeak},
    {"setvirtualstronghold", op_setword<&VirtualArmy::stronghold, true>},
    {"getvirtualstronghold", op_getword<&VirtualArmy::stronghold>},
    {"setvirtualgreattemple", op_setword<&VirtualArmy::great_temple, true>},
    {"getvirtualgreattemple", op_getword<&VirtualArmy::great_temple>},
    {"setvirtualresources", op_setvirtualresources},
    {"getvirtualresources", op_getvirtualresources},
    {"setvirtualspellknowledge", op_setvirtualspellknowledge},
    {"getvirtualspellknowledge", op_getvirtualspellknowledge},
    {"setartifactspurchased", op_setslot<kVirtualPurchases, &VirtualArmy::artifacts_purchased>},
    {"getartifactspurchased", op_getslot<kVirtualPurchases, &VirtualArmy::artifacts_purchased>},
    {"setvirtualartifactid", op_setslot<kVirtualArtifactIds, &VirtualArmy::artifact_ids>},
    {"getvirtualartifactid", op_getslot<kVirtualArtifactIds, &VirtualArmy::artifact_ids>},
    {"setvirtualspellid", op_setvirtualspellid},
    {"getvirtualspellid", op_getvirtualspellid},
    {"setbarterpoints", op_setword<&VirtualArmy::barter_points, false>},
    {"getbarterpoints", op_getword<&VirtualArmy::barter_points>},
    {"setcustomleaderflag", op_setword<&VirtualArmy::custom_leader, true>},
    {"iscustomleader?", op_getword<&VirtualArmy::custom_leader>},
};

}  // namespace

// The span refers to a constant array that lives as long as the program, so the caller may keep
// it.
std::span<const OperatorEntry> CustomLeaderOperators() { return kCustomLeaderOperators; }

}  // namespace qorse
