// Units move between armies in whole records: two armies of one owner merge, part of an
// army splits off, and an army keeps its units in three groups of a champion, three other
// units and a ship. A moved unit's record takes its lists along (the slot it leaves forgets
// them); a follower walking for a unit is re-keyed to the unit's new army and index.
//
// The owner's turn AI hears of a merge it asked for and of an order that a merge cancels;
// infections spread through the merged army, and the path display follows the armies.

#include <algorithm>
#include <array>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/artifact_rules.h"
#include "armies/army_kinds.h"
#include "armies/follower.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kMaxShips = 3;
constexpr int32_t kMaxChampions = 3;
constexpr int32_t kMaxOtherUnits = 9;
constexpr int32_t kPassengersPerShip = 3;
constexpr int32_t kMaxPrisonerUnits = 3;
constexpr int kArrangeSlots = 32;
constexpr int kFirstOverflowSlot = 14;
constexpr int kArmyChangedSlot = 6;
constexpr uint32_t kMoveClassWater = 0x80000;

// Unit codes.
constexpr int32_t kCodeShip = 15;
constexpr int32_t kLastUnitCode = 36;
constexpr int32_t kChampionCodes[] = {3, 4, 5, 10, 11, 12, 13, 20, 21, 24, 25, 26, 31, 34, 35, 36};

// Building types whose champion class is wanted.
constexpr int32_t kWizardsTower = 9;
constexpr int32_t kBarracks = 10;
constexpr int32_t kThievesGuild = 12;

struct Composition {
    int32_t ships = 0;
    int32_t champions = 0;
    int32_t others = 0;
};

void Count(const Army& army, Composition* c) {
    const UnitTypeTable* t = army.Types();
    for (int32_t i = 0; i < army.unit_count; ++i) {
        const Unit& u = army.units[static_cast<size_t>(i)];
        if (u.GetChampionType(t) >= 0)
            ++c->champions;
        else if (u.IsShip(t))
            ++c->ships;
        else
            ++c->others;
    }
}

// The escort an army is a prisoner of, when that escort still exists.
bool IsHeldPrisoner(const Army& army) {
    if (army.escort < 0) return false;
    if (!army.GetGame()) return true;
    World* world = army.GetWorld();
    return world && world->FindArmy(army.escort, kFindWriteScope | kFindLookOnly) != nullptr;
}

// The prisoner army the army escorts; null when it has none (or it is gone).
Army* PrisonerOf(const Army& army) {
    World* world = army.GetWorld();
    if (army.prisoner < 0 || !world) return nullptr;
    Army* p = world->FindArmy(army.prisoner, kFindWriteScope | kFindLookOnly);
    return p && p != &army ? p : nullptr;
}

bool IsLocallySelected(const Army& army) {
    const Game* game = army.GetGame();
    const App* app = game ? game->app() : nullptr;
    return app && army.owner == app->LocalSelection().player && (army.flags & kArmySelected);
}

void RunArmyChanged(const Army& army) {
    Game* game = army.GetGame();
    App* app = game ? game->app() : nullptr;
    if (!app || !app->interpreter) return;
    const ScriptObject proc = app->UserProcTable[kArmyChangedSlot];
    if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
}

// The interface shows the path of the army that is current after the change.
void UpdatePathDisplay(Game* game) {
    App* app = game ? game->app() : nullptr;
    if (app && app->services.ui) app->services.ui->UpdatePathDisplay();
}

// The followers of an army's units, taken before the units move so that a new key never
// meets an old one.
std::array<Follower*, kMaxUnits> FollowersOf(const Army& army) {
    std::array<Follower*, kMaxUnits> f{};
    const SpriteList* list = army.list;
    if (!list) return f;
    for (int32_t i = 0; i < army.unit_count; ++i)
        if (Sprite* s = list->FindFollower(army.id, i); s && s->type == kSpriteFollower)
            f[static_cast<size_t>(i)] = static_cast<Follower*>(s);
    return f;
}

void Rekey(Follower* f, int32_t army_id, int32_t index) {
    if (!f) return;
    f->leader_key = army_id;
    f->second_key = index;
}

// An artifact that stays with its unit when the army's artifacts are handed on.
bool IsInvisibleArtifact(const Army& army, const Artifact& a) {
    const FixedArmies* home = army.Home();
    const ArtifactType* t = home ? home->artifact_types.Get(a.type) : nullptr;
    return t && t->IsInvisible();
}

// The army leaves the map, to be freed at the next fixed point; an army in no list (a
// garrison) stays with its container, empty.
void RemoveEmptied(Army& army) {
    army.Stop();
    World* world = army.GetWorld();
    if (world && army.list && army.list->GetSprite(army.id) == &army) world->RemoveSprite(&army);
}

// Appends the units to the other army in order; their followers follow them. The units that
// found no room stay.
void MoveUnitsInto(Army& from, Army& to) {
    const std::array<Follower*, kMaxUnits> followers = FollowersOf(from);
    int32_t kept = 0;
    const int32_t count = from.unit_count;
    for (int32_t i = 0; i < count; ++i) {
        Unit& u = from.units[static_cast<size_t>(i)];
        const int32_t j = to.AddUnit(u);
        if (j < 0) {
            from.units[static_cast<size_t>(kept++)] = u;
            continue;
        }
        Rekey(followers[static_cast<size_t>(i)], to.id, j);
    }
    // The slots left behind forget what moved; those past the count still own what a
    // lowered count hid, and keep it for the army to free.
    for (int32_t i = kept; i < count; ++i) {
        from.units[static_cast<size_t>(i)].Forget();
        from.units[static_cast<size_t>(i)] = Unit{};
    }
    from.unit_count = kept;
}

// Moves prisoner units from one prisoner army into another, at most three in all there.
void MovePrisonerUnits(Army& into, Army& from) {
    while (from.unit_count > 0 && into.unit_count < kMaxPrisonerUnits) {
        if (into.AddUnit(from.units[0]) < 0) break;
        from.RemoveUnit(0, 0);
    }
}

void RelinkPrisoner(Army& prisoner, Army& escort) {
    prisoner.escort = escort.id;
    escort.prisoner = prisoner.id;
    escort.movement_classes = escort.MovementMaskOfUnits(0xffffffffu);
}

}  // namespace

int32_t Army::GetMergeBlocker(const Army* other) const {
    if (!other || other == this || other->owner != owner) return 0;
    const bool held = IsHeldPrisoner(*this), other_held = IsHeldPrisoner(*other);
    if (held != other_held) return 1;
    if (held) return 2;
    Composition c;
    Count(*this, &c);
    Count(*other, &c);
    if (c.ships > kMaxShips) return 3;
    if (c.champions > kMaxChampions) return 4;
    if (c.others > kMaxOtherUnits) return 5;
    if (c.ships > 0 && c.ships < c.champions) return 6;
    const Army* p = PrisonerOf(*this);
    const Army* q = PrisonerOf(*other);
    const int32_t prisoner_units = (p ? p->unit_count : 0) + (q ? q->unit_count : 0);
    if (prisoner_units > kMaxPrisonerUnits) return 10;
    if (p && q && p->owner_before_capture != q->owner_before_capture) return 7;
    if (c.ships > 0 && kPassengersPerShip * c.ships < c.others + prisoner_units) return 8;
    if (!CanCombine() || !other->CanCombine()) return 9;
    return -1;
}

int Army::MergeInto(Army& other) {
    if (!CanMergeWith(&other)) return 0;
    action = kArmyActionStand;
    MoveUnitsInto(*this, other);
    hidden_from = 0;
    flags &= ~(kArmyMovedAsFarAsPossible | kArmyStealthBits);
    other.flags &= ~kArmyMovedAsFarAsPossible;
    other.GatherArtifactsOnChampion();
    other.ArrangeUnits();
    other.flags &= ~kArmyStealthBits;
    other.hidden_from = 0;
    ComputerPlayersPart* ai = GetGame() ? GetGame()->computer_players() : nullptr;
    // The army's order ends here, told as a merge or a cancel below, not again as it leaves.
    const int32_t event = destination_event;
    destination_event = -1;
    const bool merge_event = (flags & kArmyMergeEvent) && event >= 0;
    if (ai && event != other.destination_event && (event >= 0 || other.destination_event >= 0))
        ai->NotifyOrderCancelled(*this, event);

    // Prisoners: the merged army ends up escorting them all.
    Army* mine = PrisonerOf(*this);
    Army* theirs = PrisonerOf(other);
    if (mine && theirs) {
        MovePrisonerUnits(*mine, *theirs);
        mine->movement_classes = mine->MovementMaskOfUnits(0xffffffffu);
        if (theirs->unit_count == 0 || theirs->list) RemoveEmptied(*theirs);
        prisoner = -1;
        RelinkPrisoner(*mine, other);
    } else if (mine) {
        prisoner = -1;
        RelinkPrisoner(*mine, other);
    } else if (theirs) {
        RelinkPrisoner(*theirs, other);
    }

    const bool was_selected = IsLocallySelected(*this);
    const int32_t old_id = id;
    if (unit_count == 0) RemoveEmptied(*this);
    other.SpreadInfection();
    if (other.GetMap()) other.UpdateGraphics();

    Game* game = other.GetGame();
    if (ai && merge_event) ai->NotifyArmyMerged(other, event);
    if ((other.flags & kArmyAttackWhenMerged) && game) {
        Map* map = other.GetMap();
        bool joined_elsewhere = false;
        if (map) {
            SpriteList& list = map->sprites;
            for (int32_t i = list.NextIdOfType(-1, kSpriteArmy); i >= 0 && !joined_elsewhere;
                 i = list.NextIdOfType(i, kSpriteArmy)) {
                const auto* a = static_cast<const Army*>(list.GetSprite(i));
                joined_elsewhere = a && a != &other && a->owner == other.owner &&
                                   (a->flags & kArmyCommonLocation) && a->destination == other.location;
            }
        }
        if (!joined_elsewhere) {
            World* world = other.GetWorld();
            Sprite* target = world ? world->FindSprite(other.destination_army, kSpriteArmy) : nullptr;
            if (!target) {
                other.Stop();
            } else if (other.IsOwnerControlledHere()) {
                PathRequestHead head;
                head.army = other.id;
                head.target_army = other.destination_army;
                head.unit_mask = 0xffffffffu;
                head.start = other.location;
                head.target = target->location;
                head.army_flags = kArmyEnterCombatAtDestination | kArmyLongMove;
                head.event_id = other.destination_event;
                game->SendFindMove(head, 0);
            } else {
                other.flags |= kArmyThinking;
            }
        }
    }

    if (was_selected) {
        if (App* app = game ? game->app() : nullptr) {
            app->LocalSelection().ReplaceSprite(old_id, other.id);
        }
        other.flags |= kArmySelected;
    }
    if (was_selected || IsLocallySelected(other)) RunArmyChanged(other);
    UpdatePathDisplay(game);
    return 1;
}

int Army::JoinInto(Army& other) {
    if (!CanMergeWith(&other)) return 0;
    if (list) list->RemoveFollowersOf(id);
    MoveUnitsInto(*this, other);
    other.GatherArtifactsOnChampion();
    other.ArrangeUnits();
    other.flags &= ~kArmyStealthBits;
    other.hidden_from = 0;
    const bool local = IsLocallySelected(*this) || other.IsOwnedLocally();
    // A merge asked for is told as such, not as an order cancelled when the army leaves.
    const int32_t event = (flags & kArmyMergeEvent) ? destination_event : -1;
    if (event >= 0) destination_event = -1;
    ComputerPlayersPart* ai = GetGame() && event >= 0 ? GetGame()->computer_players() : nullptr;
    if (unit_count == 0) RemoveEmptied(*this);
    other.SpreadInfection();
    if (ai) ai->NotifyArmyMerged(other, event);
    if (local) RunArmyChanged(other);
    UpdatePathDisplay(other.GetGame());
    return 1;
}

int Army::Split(uint32_t keep_mask, int32_t* new_id) {
    *new_id = -1;
    int32_t kept = 0;
    for (int32_t i = 0; i < unit_count; ++i) kept += i < 32 && (keep_mask & (1u << i)) ? 1 : 0;
    if (kept == 0 || kept == unit_count) return 0;
    // A garrison is on no list: its split goes onto the world's map at its container's cell.
    Map* map = GetMap();
    if (World* world = map ? nullptr : GetWorld()) map = &world->map();
    if (!map) return 0;
    auto* split = new Army(owner);
    split->Adopt(GetGame());
    if (map->AddSprite(split, location) < 0) {
        // No free id: nothing moves.
        platform::DebugOutput("AddSprite failed (army)\r\n");
        delete split;
        return 0;
    }
    for (Army* a : {this, split}) {
        a->flags &= ~(kArmyMovedAsFarAsPossible | kArmyStealthBits);
        a->hidden_from = 0;
    }
    split->facing = facing;
    split->escort = escort;
    split->prisoner = prisoner;
    split->owner_before_capture = owner_before_capture;
    split->knockout_turns = knockout_turns;
    split->turns_held = turns_held;
    split->knockouts = knockouts;
    split->prisoner_turn_mark = prisoner_turn_mark;
    split->destination = location;

    const std::array<Follower*, kMaxUnits> followers = FollowersOf(*this);
    const int32_t count = unit_count;
    int32_t stay = 0;
    for (int32_t i = 0; i < count; ++i) {
        Unit& u = units[static_cast<size_t>(i)];
        Follower* f = followers[static_cast<size_t>(i)];
        if (keep_mask & (1u << i)) {
            Rekey(f, id, stay);
            if (stay != i) units[static_cast<size_t>(stay)] = u;
            ++stay;
        } else {
            Rekey(f, split->id, split->AddUnit(u));
        }
    }
    for (int32_t i = stay; i < count; ++i) {
        units[static_cast<size_t>(i)].Forget();
        units[static_cast<size_t>(i)] = Unit{};
    }
    unit_count = stay;
    if (drawn_unit >= unit_count) drawn_unit = 0;
    *new_id = split->id;
    if (IsLocallySelected(*this) || IsLocallySelected(*split)) RunArmyChanged(*this);
    UpdateGraphics();
    split->UpdateGraphics();
    UpdatePathDisplay(GetGame());
    return 1;
}

void Army::ArrangeUnits(std::span<IndexMapEntry> index_map, int32_t key) {
    std::array<int32_t, kArrangeSlots> slots;
    slots.fill(-1);
    const UnitTypeTable* t = Types();
    int32_t champions = 0, others = 0;
    auto first_free_from = [&](int from) {
        for (int s = from; s < kArrangeSlots; ++s)
            if (slots[static_cast<size_t>(s)] < 0) return s;
        return -1;
    };
    for (int32_t i = 0; i < unit_count; ++i) {
        const Unit& u = units[static_cast<size_t>(i)];
        int s = -1;
        if (u.GetChampionType(t) >= 0) {
            if (champions < kMaxChampions) s = champions * 5;
            ++champions;
        } else if (u.IsShip(t)) {
            for (int ship_slot : {4, 9, 14})
                if (slots[static_cast<size_t>(ship_slot)] < 0) {
                    s = ship_slot;
                    break;
                }
        } else {
            if (others < kMaxOtherUnits) s = others / 3 * 5 + 1 + others % 3;
            ++others;
        }
        if (s < 0 || slots[static_cast<size_t>(s)] >= 0) s = first_free_from(kFirstOverflowSlot);
        if (s >= 0) slots[static_cast<size_t>(s)] = i;
    }
    std::array<Unit, kMaxUnits> arranged{};
    std::array<int32_t, kMaxUnits> new_index{};
    int32_t n = 0;
    for (int32_t old : slots)
        if (old >= 0) {
            arranged[static_cast<size_t>(n)] = units[static_cast<size_t>(old)];
            new_index[static_cast<size_t>(old)] = n++;
        }
    for (int32_t i = 0; i < n; ++i) units[static_cast<size_t>(i)] = arranged[static_cast<size_t>(i)];
    for (IndexMapEntry& e : index_map)
        if (e.key == key && e.unit >= 0 && e.unit < n) e.unit = new_index[static_cast<size_t>(e.unit)];
}

bool Army::CanAcceptUnitType(int32_t unit_type, bool* is_ship) const {
    const UnitTypeTable* types = Types();
    const UnitType* t = types ? types->Get(unit_type) : nullptr;
    if (is_ship) *is_ship = t && t->code == kCodeShip;
    if (!t || t->code > kLastUnitCode) return false;
    Composition c;
    Count(*this, &c);
    if (std::find(std::begin(kChampionCodes), std::end(kChampionCodes), t->code) != std::end(kChampionCodes))
        return c.champions < kMaxChampions;
    if (t->code == kCodeShip) {
        const Map* map = GetMap();
        const bool on_water = map && (map->MovementClasses(location) & kMoveClassWater);
        if (!on_water || c.ships > 2) return false;
    }
    return c.others < kMaxOtherUnits;
}

void Army::GatherArtifactsOnChampion() {
    const UnitTypeTable* t = Types();
    Game* game = GetGame();
    int32_t champion = -1;
    for (int32_t i = 0; i < unit_count && champion < 0; ++i)
        if (units[static_cast<size_t>(i)].GetChampionType(t) >= 0) champion = i;
    if (champion < 0 || !game) return;
    for (int32_t i = 0; i < unit_count; ++i) {
        if (i == champion || units[static_cast<size_t>(i)].GetChampionType(t) >= 0) continue;
        // From the head of the list, up to the first artifact that stays with its unit.
        for (Artifact* a = units[static_cast<size_t>(i)].artifacts; a && !IsInvisibleArtifact(*this, *a);
             a = units[static_cast<size_t>(i)].artifacts)
            if (!qorse::MoveArtifact(*game, *this, i, *this, champion, a->unique_id)) break;
    }
}

void Army::GiveArtifactsTo(Army& other, bool spoils) {
    // A battle's fixed record of the fallen is in no list: the receiver knows the game.
    Game* game = GetGame() ? GetGame() : other.GetGame();
    FixedArmies* home = Home();
    if (other.unit_count <= 0 || !game) return;
    const UnitTypeTable* t = other.Types();
    int32_t receiver = 0;
    for (int32_t i = 0; i < other.unit_count; ++i)
        if (other.units[static_cast<size_t>(i)].GetChampionType(t) >= 0) {
            receiver = i;
            break;
        }
    const bool fixed_record = ScriptId() < 0;
    for (int32_t i = 0; i < unit_count; ++i) {
        std::vector<int32_t> ids;
        for (const Artifact* a = units[static_cast<size_t>(i)].artifacts; a; a = a->next)
            if (!IsInvisibleArtifact(*this, *a)) ids.push_back(a->unique_id);
        for (int32_t id : ids) {
            Artifact* a = i < unit_count ? qorse::FindArtifact(units[static_cast<size_t>(i)], id) : nullptr;
            if (!a) continue;
            // A fixed record's artifacts are not wielded by anyone any more.
            if (fixed_record) a->flags &= ~kWieldBits;
            if (!qorse::MoveArtifact(*game, *this, i, other, receiver, id)) continue;
            int32_t unit;
            if (const Artifact* moved = spoils && home ? other.FindArtifact(id, &unit) : nullptr) AddSpoil(*home, *moved);
        }
    }
}

int32_t Army::FindChampionForBuilding(int32_t building_type, bool put_first) {
    const int32_t wanted = building_type == kWizardsTower ? kExtensionWizard
                           : building_type == kBarracks   ? kExtensionWarrior
                           : building_type == kThievesGuild ? kExtensionThief
                                                            : -1;
    const UnitTypeTable* t = Types();
    int32_t best = -1, best_any = -1, first = -1;
    for (int32_t i = 0; i < unit_count; ++i) {
        const Unit& u = units[static_cast<size_t>(i)];
        const int32_t kind = u.GetChampionType(t);
        if (kind < 0) continue;
        if (first < 0) first = i;
        const int32_t xp = u.experience >> 8;
        if (best_any < 0 || xp > (units[static_cast<size_t>(best_any)].experience >> 8)) best_any = i;
        if (kind == wanted && (best < 0 || xp > (units[static_cast<size_t>(best)].experience >> 8))) best = i;
    }
    if (wanted < 0) return -1;
    if (put_first) {
        const int32_t chosen = best >= 0 ? best : best_any;
        if (chosen >= 0 && chosen != first && SwapChampions(first, chosen)) {
            if (best >= 0) best = first;
        }
    }
    return best;
}

}  // namespace qorse
