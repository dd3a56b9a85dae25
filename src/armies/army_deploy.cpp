// Tactical deployment: an army read onto a tactical map breaks up into one figure army per
// unit, and a squad into one figure per member, laid out by the siege origins on a city's
// siege map, in the naval layout when it brings a ship, else by its unit groups around the
// origin of its facing. Figures are placed in the first free cell the searches find, on the
// same continent or ocean as the rest of the battle.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/artifact_rules.h"
#include "app/app.h"
#include "game/game.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kAboardShip = kArmyAboardShip;

// The deployment origins of the grouped and naval layouts, by facing.
constexpr int32_t kOrigin[8][2] = {{24, 36}, {15, 33}, {12, 24}, {15, 15}, {24, 12}, {33, 15}, {36, 24}, {33, 33}};

// The facing rotation of slot offsets: S and C by facing.
constexpr int32_t kS[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kC[8] = {1, 1, 0, -1, -1, -1, 0, 1};

void Rotate(int32_t facing, int32_t dx, int32_t dy, int32_t* rx, int32_t* ry) {
    const int32_t f = facing & 7;
    *rx = kS[(f + 2) & 7] * dx + kS[f] * dy;
    *ry = kC[(f + 2) & 7] * dx + kC[f] * dy;
}

// The group slot table of the location frame: a slot of a kind, a group and a place.
constexpr int32_t kGroupSlots[20] = {0, 1, -1, 0, 6, -6, 0, -1, -1, 0, 2, 2, 0, 0, 2, -2, 0, 2, 1, 1};

// The per-kind slot counters, reset before each army's figures are deployed. What the
// location frame keeps for the tactical computer players comes with the location frames.
struct SlotCounters {
    std::array<int32_t, 16> counter{};

    // `LocationFrame::NextGroupSlotOffset`.
    void NextGroupSlotOffset(int32_t kind, int32_t group, int32_t place, int32_t facing, int32_t* x, int32_t* y) {
        int32_t& n = counter[static_cast<size_t>(kind & 15)];
        const int32_t slot = std::min(n, 2);  // counters past the table's three slots repeat the last
        ++n;
        group = std::clamp(group, 0, 2);
        place = std::clamp(place, 0, 3);
        const int32_t dx = kGroupSlots[slot] + kGroupSlots[3 + group] + kGroupSlots[12 + place];
        const int32_t dy = kGroupSlots[6 + slot] + kGroupSlots[9 + group] + kGroupSlots[16 + place];
        int32_t rx, ry;
        Rotate(facing, dx, dy, &rx, &ry);
        *x += rx;
        *y -= ry;
    }
};

// `AddDeploymentOffset`.
void AddDeploymentOffset(int32_t column_slot, int32_t row_slot, int32_t facing, int32_t* x, int32_t* y) {
    int32_t rx, ry;
    Rotate(facing, 2 * column_slot, 2 - row_slot, &rx, &ry);
    *x += rx;
    *y -= ry;
}


int32_t MembersOf(const Unit& u) {
    const SquadExtension* squad = u.Squad();
    return squad ? std::max(squad->member_count, 1) : 1;
}

// A figure of the source army for unit i (member k of a squad): every field of the source,
// one unit, no sprite id, animation or players; the unit owns what it carries.
std::unique_ptr<Army> MakeFigure(Army& source, int32_t i, int32_t k) {
    auto figure = std::make_unique<Army>();
    figure->Assign(source);
    figure->id = -1;
    figure->shadow = nullptr;
    figure->overlay = nullptr;
    figure->mount_layers = MountLayers{};
    figure->ForgetPath();
    for (Unit& u : figure->units) u.Forget();
    Unit& src = source.units[static_cast<size_t>(i)];
    Unit unit = src;
    if (SquadExtension* squad = src.Squad()) {
        unit.extension = nullptr;
        unit.hit_points = squad->member_hit_points[static_cast<size_t>(k)];
        unit.modifiers = squad->member_modifiers[static_cast<size_t>(k)];
        squad->member_modifiers[static_cast<size_t>(k)] = nullptr;
        if (k > 0) unit.artifacts = nullptr;
        if (k == 0) src.artifacts = nullptr;
        if (k == 0 && src.modifiers && !unit.modifiers) {
            unit.modifiers = src.modifiers;
            src.modifiers = nullptr;
        }
    } else {
        src.Forget();
    }
    figure->units[0] = unit;
    figure->unit_count = 1;
    figure->drawn_unit = 0;
    figure->combat_slot = static_cast<uint8_t>(i);
    figure->action = kArmyActionStand;
    return figure;
}

bool IsAttackingOwner(Game* game, int32_t owner) {
    ArmiesPart* armies = game ? game->armies() : nullptr;
    Army* attacker = armies ? armies->FixedArmy(0) : nullptr;
    return attacker && attacker->owner == owner;
}

// The computer player's units in their arranged order, and the side's fixed record given
// plain copies of them (the record only reads them).
void PrepareSide(Army& army) {
    Game* game = army.GetGame();
    if (!game || !game->IsAiPlayer(army.owner)) return;
    army.ArrangeUnits();
    ArmiesPart* armies = game->armies();
    for (int side = 0; side < 2 && armies; ++side) {
        Army* fixed = armies->FixedArmy(side);
        if (!fixed || fixed->owner != army.owner) continue;
        for (int32_t u = 0; u < kMaxUnits; ++u)
            fixed->units[static_cast<size_t>(u)] = u < army.unit_count ? army.units[static_cast<size_t>(u)].PlainCopy() : Unit{};
        fixed->unit_count = army.unit_count;
        break;
    }
}

void CentreViewOn(Army& army, int32_t x, int32_t y) {
    Game* game = army.GetGame();
    App* app = game ? game->app() : nullptr;
    if (!game || !app || !army.IsOwnedLocally() || !game->world()) return;
    const double a = ((army.facing + 2) & 7) * 3.14159265358979323846 / 4.0;
    game->world()->RecenterView(x, y, 320 + static_cast<int32_t>(245 * std::cos(a)),
                                192 - static_cast<int32_t>(117 * std::sin(a)));
}

enum class Layout { kGrouped, kNaval, kSiege };

void Deploy(Army& army, Layout layout) {
    Map* map = army.GetMap();
    if (!map || map->LocationCount() == 0) return;
    Game* game = army.GetGame();
    if (layout != Layout::kNaval) PrepareSide(army);

    int32_t ox = 0, oy = 0;
    if (layout == Layout::kSiege) {
        ArmiesPart* armies = game ? game->armies() : nullptr;
        Army* attacker = armies ? armies->FixedArmy(0) : nullptr;
        const bool own = IsAttackingOwner(game, army.owner);
        int32_t facing = army.facing;
        Army::SiegeDeploymentOrigin(own, own ? army.facing : (attacker ? attacker->facing : 0), &facing, &ox, &oy);
        army.facing = facing;
    } else {
        Army::DeploymentOrigin(army.facing, &ox, &oy);
    }
    SlotCounters counters;
    const std::array<UnitGroupPlace, kMaxUnits> groups = BuildUnitGroups(army);
    int32_t largest_continent = 0, largest_ocean = 0;
    if (Geography* geo = map->geography()) geo->LargestContinentAndOcean(*map, &largest_continent, &largest_ocean);
    const UnitTypeTable* t = army.Types();

    const int32_t count = army.unit_count;
    for (int32_t i = 0; i < count; ++i) {
        const Unit& unit = army.units[static_cast<size_t>(i)];
        const int32_t members = MembersOf(unit);
        const bool air = unit.IsAirUnit(t);
        const bool land = unit.IsLandUnit(t);
        const int32_t kind = std::clamp(unit.GetTypeChampionType(t) >= 0 ? 0 : unit.IsShip(t) ? 2 : 1, 0, 15);
        for (int32_t k = 0; k < members; ++k) {
            std::unique_ptr<Army> figure = MakeFigure(army, i, k);
            figure->list = &map->sprites;
            int32_t x = ox, y = oy;
            if (layout == Layout::kNaval) {
                AddDeploymentOffset(i - count / 2, k, army.facing, &x, &y);
            } else {
                const UnitGroupPlace gp = groups[static_cast<size_t>(i)];
                counters.NextGroupSlotOffset(kind, gp.group, gp.place, army.facing, &x, &y);
            }
            x = std::clamp(x, 0, map->Width() - 1);
            y = std::clamp(y, 0, map->Height() - 1);
            const int32_t at = map->LocationIndex(x, y);
            int32_t cell;
            if (layout == Layout::kSiege || air)
                cell = figure->FindFreeCellNear(at);
            else
                cell = figure->FindFreeCellInWaters(at, land, (land ? largest_continent : largest_ocean) - 2);
            if (layout == Layout::kNaval && land) figure->flags |= kAboardShip;
            figure->location = cell;
            Army* placed = figure.get();
            if (map->AddSprite(placed, cell) < 0) {
                placed->Clear();
                continue;  // the list is full: the figure is not deployed
            }
            static_cast<void>(figure.release());  // the sprite list holds it now
            if (layout != Layout::kSiege && i == 0 && k == 0) CentreViewOn(*placed, ox, oy);
        }
        // A squad's record went to its members' figures.
        Unit& src = army.units[static_cast<size_t>(i)];
        if (src.Squad()) {
            DeleteUnitModifierList(src.modifiers);
            src.modifiers = nullptr;
        }
    }
}

}  // namespace

std::array<UnitGroupPlace, kMaxUnits> BuildUnitGroups(const Army& army) {
    std::array<UnitGroupPlace, kMaxUnits> out{};
    const UnitTypeTable* t = army.Types();
    int32_t n = 0;
    for (int32_t i = 0; i < army.unit_count; ++i) {
        const Unit& u = army.units[static_cast<size_t>(i)];
        int32_t slot = -1;
        if (u.GetTypeChampionType(t) >= 0) {
            if (n == 0) {
                slot = 0;
                n = 1;
            } else if (n <= 5) {
                slot = 5;
                n = 6;
            } else {
                slot = 10;
                n = 11;
            }
        } else if (u.IsShip(t)) {
            if (n < 10) {
                slot = n <= 4 ? 4 : 9;
                n = slot + 1;
            } else {
                slot = 14;
                n = 15;
            }
        } else {
            if (n == 4 || n == 9 || n == 14) ++n;
            if (n == 0 || n == 5 || n == 10) ++n;
            if (n < 15) slot = n++;
        }
        if (slot >= 0) out[static_cast<size_t>(i)] = {std::min(slot / 5, 2), std::min(slot % 5, 3)};
    }
    return out;
}

void Army::DeploymentOrigin(int32_t facing, int32_t* x, int32_t* y) {
    const auto& o = kOrigin[facing & 7];
    *x = o[0];
    *y = o[1];
}

void Army::SiegeDeploymentOrigin(bool attacking_owner, int32_t facing, int32_t* new_facing, int32_t* x, int32_t* y) {
    struct Row {
        int32_t facing, x, y;
    };
    // By facing 0..7: the attacker's rows, then the defender's.
    static constexpr Row kAttacker[8] = {{0, 25, 40}, {2, 8, 22}, {2, 8, 22}, {4, 22, 8},
                                         {4, 22, 8},  {6, 40, 25}, {6, 40, 25}, {0, 25, 40}};
    static constexpr Row kDefender[8] = {{4, 22, 18}, {6, 32, 22}, {6, 32, 22}, {0, 25, 30},
                                         {0, 25, 30}, {2, 17, 22}, {2, 17, 22}, {4, 22, 18}};
    const Row& r = (attacking_owner ? kAttacker : kDefender)[facing & 7];
    *new_facing = r.facing;
    *x = r.x;
    *y = r.y;
}

int32_t Army::FindFreeCellNear(int32_t at) const {
    const Map* map = GetMap();
    if (!map || !map->ValidLocation(at)) return at;
    if (!map->IsOccupied(at) && (map->MovementClasses(at) & movement_classes)) return at;
    const int32_t found = map->FindEmptyLocation(at, movement_classes);
    return found >= 0 ? found : at;
}

int32_t Army::FindFreeCellInWaters(int32_t at, bool land, int32_t minimum_size) const {
    const Map* map = GetMap();
    return map ? map->FindFreeCellInWaters(at, movement_classes, land, minimum_size) : at;
}

int32_t Army::FindOpenCellAround(int32_t at) const {
    const Map* map = GetMap();
    return map ? map->FindDeployLocation(at, movement_classes) : -1;
}

void Army::PrepareForBattleMap() {
    // Pause, selection, the rally-breath-web mark, the doorway and both stealth marks.
    constexpr uint32_t kKeptFlags = 0x99ffffd7u;
    hidden_from = 0;
    flags &= kKeptFlags;
    detected_in_combat = 0;
    stealth_ticks = 0;
    group_digit = 255;
    Stop();
    order.Reset();
    pending_order[0] = 0;
    const UnitTypeTable* t = Types();
    for (int32_t i = 0; i < unit_count; ++i) {
        RunUnitArtifactProcs(*this, i, ArtifactRun::kStartCombat);
        if (i >= unit_count) break;  // a procedure took units away
        Unit& u = units[static_cast<size_t>(i)];
        const UnitType* type = u.GetType(t);
        const int32_t type_flags = type ? type->flags : 0;
        if (!(type_flags & kUnitTypeCanRally)) u.flags &= ~kUnitMayRally;
        if (!(type_flags & kUnitTypeCanCastBreath)) u.flags &= ~kUnitMayCastBreath;
        if (!(type_flags & kUnitTypeCanSpitWeb)) u.flags &= ~kUnitMaySpitWeb;
    }
    Game* game = GetGame();
    const App* app = game ? game->app() : nullptr;
    if (!game || game->IsAiPlayer(owner) || !app || owner != app->LocalSelection().player) return;
    // The figure's group in its side's record, numbered from 1 for the group keys.
    ArmiesPart* armies = game->armies();
    Army* attacker = armies ? armies->FixedArmy(0) : nullptr;
    Army* side = attacker && attacker->owner == owner ? attacker : armies ? armies->FixedArmy(1) : nullptr;
    if (!side || combat_slot >= side->unit_count || combat_slot >= kMaxUnits) return;
    group_digit = static_cast<uint8_t>(BuildUnitGroups(*side)[combat_slot].group + 1);
}

void FixedArmies::PrepareArmiesForBattleMap(Game& game) {
    World* world = WorldOf(game);
    if (!world) return;
    SpriteList& list = world->map().sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy))
        if (Army* a = world->AsArmy(list.GetSprite(id))) a->PrepareForBattleMap();
}

void Army::DeployInGroups() { Deploy(*this, Layout::kGrouped); }
void Army::DeployNaval() { Deploy(*this, Layout::kNaval); }
void Army::DeploySiege() { Deploy(*this, Layout::kSiege); }

int Army::LoadOntoTacticalMap(RecordReader& in) {
    if (!Load(in)) return 1;
    ReleasePath();
    Game* game = GetGame();
    CombatPart* combat = game ? game->combat() : nullptr;
    if (combat && combat->CombatKind() == kCombatCitySiege)
        DeploySiege();
    else if (CountShips() == 0)
        DeployInGroups();
    else
        DeployNaval();
    // The figures own the units now; the vessel keeps nothing.
    DetachUnits(1 | 2);
    return 1;
}

}  // namespace qorse
