// Units leave an army by removal (destroyed, nothing more), by dismissal (an initiate goes
// back to the owner's people and the unit's artifacts pass to a champion who can carry
// them), or a wizard becomes a unique unit. The hooks these run may remove the army: every
// caller looks it up again by id afterwards, and the army itself is freed only at the next
// fixed point.

#include <cstdint>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "state/game_state.h"
#include "world/map.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kNewLocationSlot = 4;
constexpr int32_t kMaxPackArtifacts = 3;
constexpr int32_t kCodeWizard = 3;       // WIZ
constexpr int32_t kCodeUniqueWizard = 36;  // WZ2
constexpr int32_t kFaithDeath = 1;
constexpr int32_t kOneInitiate = 256;  // 24.8

// Artifacts come with their own rules; until then every artifact a unit carries is in its
// pack.
int32_t CountPackArtifacts(const Unit& u) { return CountArtifacts(u.artifacts); }

bool CanTakeArtifact(const Unit& u) { return u.HasChampionRecord() && CountPackArtifacts(u) < kMaxPackArtifacts; }

// The artifact moves from the unit to the end of the recipient's list.
void TransferArtifact(Unit& from, Artifact* node, Unit& to) {
    for (Artifact** p = &from.artifacts; *p; p = &(*p)->next)
        if (*p == node) {
            *p = node->next;
            break;
        }
    node->next = nullptr;
    Artifact** tail = &to.artifacts;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
}

void RunNewLocation(App* app) {
    if (!app || !app->interpreter) return;
    const ScriptObject proc = app->UserProcTable[kNewLocationSlot];
    if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
}

bool IsShownHere(const Army& army) {
    const App* app = army.GetApp();
    if (!app) return false;
    const Selection& sel = app->LocalSelection();
    return army.owner == sel.player && (army.flags & kArmySelected) && sel.FirstSlotId() == army.id;
}

}  // namespace

int Army::RemoveUnits(uint32_t mask) {
    const FixedArmies* home = Home();
    // A record that shares its units with an army on the map must not free them.
    const int destroy = home && home->SharesUnits(*this) ? 0 : 1;
    const int32_t count = unit_count;
    int32_t at = 0;
    for (int32_t i = 0; i < count && at < unit_count; ++i) {
        if (i >= 32 || !(mask & (1u << i))) {
            ++at;
            continue;
        }
        const int32_t before = unit_count;
        RemoveUnit(at, destroy);
        // Emptied: the army has left the map, and the walk ends with it.
        if (unit_count == 0 && before > 0) break;
    }
    return 1;
}

bool Army::FindArtifactRecipient(int32_t skip, int32_t* army_id, int32_t* unit) const {
    for (int32_t i = 0; i < unit_count; ++i) {
        if (i == skip || !CanTakeArtifact(units[static_cast<size_t>(i)])) continue;
        *army_id = ScriptId();
        *unit = i;
        return true;
    }
    return false;
}

bool Army::FindArtifactRecipientElsewhere(int32_t* army_id, int32_t* unit) const {
    const Map* map = GetMap();
    if (!map) {
        World* world = GetWorld();
        map = world ? &world->map() : nullptr;
    }
    if (!map) return false;
    const SpriteList& list = map->sprites;
    for (int32_t i = list.NextIdOfType(-1, kSpriteArmy); i >= 0; i = list.NextIdOfType(i, kSpriteArmy)) {
        const auto* a = static_cast<const Army*>(list.GetSprite(i));
        if (!a || a == this || i == id || a->owner != owner) continue;
        for (int32_t k = 0; k < a->unit_count; ++k)
            if (CanTakeArtifact(a->units[static_cast<size_t>(k)])) {
                *army_id = i;
                *unit = k;
                return true;
            }
    }
    return false;
}

int Army::DismissUnit(int32_t index) {
    Unit* u = UnitAt(index);
    if (!u) return 0;
    GameState* state = GetState();
    // Taken before the units go: the army may leave its list with its last one.
    World* world = GetWorld();
    if (!(u->flags & kUnitMercenary)) {
        if (Player* p = state ? state->GetPlayer(owner) : nullptr) {
            int32_t& stock = p->stocks[kInitiates];
            stock = WrapAdd(stock, kOneInitiate);
            p->flags |= kPlayerPredictionStale;
        }
    }
    // Each artifact in list order to the first champion with room, here or in another army
    // of the owner; one without a recipient goes with the unit.
    for (Artifact* a = u->artifacts; a;) {
        Artifact* next = a->next;
        int32_t to_army = -1, to_unit = -1;
        Army* recipient = nullptr;
        if (FindArtifactRecipient(index, &to_army, &to_unit)) {
            recipient = this;
        } else if (FindArtifactRecipientElsewhere(&to_army, &to_unit) && world) {
            recipient = world->FindArmy(to_army, kFindWriteScope | kFindLookOnly);
        }
        if (Unit* to = recipient ? recipient->UnitAt(to_unit) : nullptr) TransferArtifact(*u, a, *to);
        a = next;
    }
    const int32_t held = prisoner;
    const bool shown = IsOnStrategicMap() && IsShownHere(*this);
    RemoveUnit(index, 1);
    if (unit_count == 0) {
        // The prisoner goes back to its owner before capture.
        Army* p = held >= 0 && world ? world->FindArmy(held, kFindWriteScope | kFindLookOnly) : nullptr;
        if (p && p != this) {
            if (p->owner_before_capture >= 0) p->owner = p->owner_before_capture;
            p->escort = -1;
            p->owner_before_capture = -1;
            p->flags &= ~kArmyPrisoner;
            p->movement_classes = p->MovementMaskOfUnits(0xffffffffu);
        }
        return 1;
    }
    if (shown) RunNewLocation(GetApp());
    return 1;
}

int Army::TransformToUniqueUnit(int32_t unit_type) {
    const UnitTypeTable* types = Types();
    const UnitType* target = types ? types->Get(unit_type) : nullptr;
    if (!target || target->code != kCodeUniqueWizard || target->faith != kFaithDeath) return 0;
    int32_t chosen = -1;
    for (int32_t i = 0; i < unit_count; ++i) {
        const Unit& u = units[static_cast<size_t>(i)];
        const UnitType* t = u.GetType(types);
        if (!t || t->code != kCodeWizard || t->faith != kFaithDeath) continue;
        if (chosen < 0 || (u.experience >> 8) > (units[static_cast<size_t>(chosen)].experience >> 8)) chosen = i;
    }
    if (chosen < 0) return 0;
    Unit& u = units[static_cast<size_t>(chosen)];
    // The permanent type change: the unit and its registry entry take the type. Polymorph's
    // record changes between champion classes come with polymorph.
    u.type = unit_type;
    u.flags |= kUnitRatingStale;
    u.cached_level = -1;
    if (FixedArmies* home = Home())
        if (UnitRegistry::Entry* e = home->unit_registry.Find(u.unique_id)) (*e)[UnitRegistry::kType] = unit_type;
    if (UnitExtension* c = u.ChampionRecord()) c->portrait = 0;
    if (GetMap()) UpdateGraphics();
    RunNewLocation(GetApp());
    return 1;
}

}  // namespace qorse
