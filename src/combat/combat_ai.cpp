/*
 * Runs the scripted battle play of each computer player and picks targets for missile armies.
 * Starting a play lists the armies on the map, empties the groups and leaves a preparation
 * pending; the first tick runs only that, and later ticks run the play items due on that tick and
 * then the play procedure. Scripts work on the state kept here: play slots that stand for armies,
 * and groups that can be sent into a formation. Armies are held by id and looked up on the map at
 * each use, so an id that no longer names an army is skipped or answers false.
 */
#include "combat/combat_ai.h"

#include <algorithm>

#include "app/app.h"
#include "app/game_scripts.h"
#include "armies/army.h"
#include "armies/unit_type.h"
#include "combat/combat_of.h"
#include "combat/combat_session.h"
#include "combat/combat_state.h"
#include "combat/location_frame.h"
#include "combat/order_replication.h"
#include "game/game.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kEndAllComputerBattleTick = 2500;

// The cast rests on the sprite's type tag, so a negative id, a missing sprite and a sprite of
// another kind all give null. Callers test for null, because a listed id can outlive its army.
Army* MapArmy(World& world, int32_t id) {
    Sprite* s = id >= 0 ? world.map().sprites.GetSprite(id) : nullptr;
    return s && s->type == kSpriteArmy ? static_cast<Army*>(s) : nullptr;
}

// Pass -1 to begin a scan and the last id to continue it; the loops here stop at the first
// negative result.
int32_t NextArmyId(World& world, int32_t after) { return world.map().sprites.NextIdOfType(after, kSpriteArmy); }

void RunChecked(Game& game, ScriptObject proc) {
    if (!proc.is_proc()) return;
    if (Interpreter* in = ScriptsOf(game)) in->ExecuteChecked(proc, 0);
}

const Unit* LeadUnit(const Army& army) { return army.UnitAt(army.CurrentUnit()); }

}  // namespace

// ---------------------------------------------------------------- formations

int32_t CombatFormationTable::Add(std::span<const CombatFormationSlot> slots) {
    // The return value is the index by which a formation is later chosen. An empty formation, one
    // with too many slots or a full table gives -1 and leaves the table as it was.
    if (slots.empty() || slots.size() > static_cast<size_t>(kFormationSlots) ||
        formations_.size() >= static_cast<size_t>(kFormations))
        return -1;
    formations_.emplace_back(slots.begin(), slots.end());
    return static_cast<int32_t>(formations_.size()) - 1;
}

// ---------------------------------------------------------------- the play

void CombatAI::Start(World& world) {
    // ResetPlay does not touch the play procedure or the pending preparation, so both are set
    // here. With prepare_pending set, the next Tick runs prepare_proc before any item.
    ResetPlay(world);
    play_proc = kNullObject;
    current_play = -1;
    prepare_pending = 1;
}

void CombatAI::ResetPlay(World& world) {
    item_count = 0;
    CollectArmies(world);
    // No real tick equals -1, so the next Tick is not taken for a repeat of one already played.
    last_tick = -1;
    ClearGroups();
}

// army_ids and play_slots are parallel: entry i of one belongs to entry i of the other, so they
// must grow and shrink together. The list stops at kPlayArmies, and armies after that can hold no
// slot. Rebuilding it drops all slot assignments.
void CombatAI::CollectArmies(World& world) {
    army_ids.clear();
    play_slots.clear();
    for (int32_t id = NextArmyId(world, -1); id >= 0 && army_ids.size() < static_cast<size_t>(kPlayArmies);
         id = NextArmyId(world, id)) {
        army_ids.push_back(id);
        play_slots.push_back(-1);
    }
}

// The result tells whether the army is listed, not whether it has a slot: a listed army without
// one gives true with slot -1.
bool CombatAI::PlaySlotOfArmy(int32_t army, int32_t* slot) const {
    *slot = -1;
    for (size_t i = 0; i < army_ids.size(); ++i)
        if (army_ids[i] == army) {
            *slot = play_slots[i];
            return true;
        }
    return false;
}

bool CombatAI::ArmyOfPlaySlot(int32_t slot, int32_t* army) const {
    *army = -1;
    for (size_t i = 0; i < army_ids.size(); ++i)
        if (play_slots[i] == slot) {
            *army = army_ids[i];
            return true;
        }
    return false;
}

bool CombatAI::AssignPlaySlot(int32_t slot, int32_t army) {
    const auto at = std::find(army_ids.begin(), army_ids.end(), army);
    // The army is checked before anything is cleared, so a failed call leaves the slots unchanged.
    if (at == army_ids.end()) return false;
    // A slot belongs to one army at a time. If army 7 holds slot 2 and slot 2 goes to army 9, army
    // 7 falls back to -1, and whatever slot army 9 had before is given up.
    for (int32_t& s : play_slots)
        if (s == slot) s = -1;
    play_slots[static_cast<size_t>(at - army_ids.begin())] = slot;
    return true;
}

bool CombatAI::IsListedWithoutSlot(int32_t army) const {
    int32_t slot;
    return PlaySlotOfArmy(army, &slot) && slot == -1;
}

// ---------------------------------------------------------------- groups

void CombatAI::ClearGroups() {
    for (ArmyGroup& g : groups) g.Clear();
}

// The army is appended with no formation slot and its other memberships are not looked at, so
// moving it between groups takes RemoveFromGroups first.
bool CombatAI::AddToGroup(int32_t army, int32_t group) {
    if (group < 0 || group >= kArmyGroups) return false;
    groups[static_cast<size_t>(group)].nodes.push_back({army, kNoFormationSlot});
    return true;
}

bool CombatAI::RemoveFromGroups(int32_t army) {
    for (ArmyGroup& g : groups) {
        auto at = std::find_if(g.nodes.begin(), g.nodes.end(), [army](const GroupNode& n) { return n.army == army; });
        if (at != g.nodes.end()) {
            // Later members move up one position, but each keeps the formation slot recorded in
            // its node.
            g.nodes.erase(at);
            return true;
        }
    }
    return false;
}

// On failure only group and position are set, to -1; formation and facing keep the caller's
// values, which FindArmyGroupOfOwner uses to preset 255.
bool CombatAI::FindArmyGroup(int32_t army, int32_t* group, int32_t* position, int32_t* formation,
                             int32_t* facing) const {
    *group = *position = -1;
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& nodes = groups[g].nodes;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].army == army) {
                *group = static_cast<int32_t>(g);
                *position = static_cast<int32_t>(i);
                *formation = groups[g].formation;
                *facing = groups[g].facing;
                return true;
            }
    }
    return false;
}

int32_t CombatAI::GroupSize(int32_t group) const {
    const ArmyGroup* g = Group(group);
    return g ? static_cast<int32_t>(g->nodes.size()) : 0;
}

int32_t CombatAI::ArmyAtGroupPosition(int32_t group, int32_t position) const {
    const ArmyGroup* g = Group(group);
    if (!g || position < 0 || position >= static_cast<int32_t>(g->nodes.size())) return -1;
    return g->nodes[static_cast<size_t>(position)].army;
}

bool CombatAI::IsGroupBeingAttacked(World& world, int32_t group) const {
    const ArmyGroup* g = Group(group);
    if (!g) return false;
    return std::any_of(g->nodes.begin(), g->nodes.end(),
                       [&world](const GroupNode& n) { return IsArmyBeingAttacked(world, n.army); });
}

bool CombatAI::IsGroupAttackingOrAttacked(World& world, int32_t group) const {
    const ArmyGroup* g = Group(group);
    if (!g) return false;
    return std::any_of(g->nodes.begin(), g->nodes.end(),
                       [&world](const GroupNode& n) { return IsArmyAttackingOrAttacked(world, n.army); });
}

// Judged by orders, not by positions: the group counts as formed once no member still has the
// move-to-formation order. An unknown group, an empty one and members gone from the map do not
// hold it up.
bool CombatAI::IsGroupInFormation(World& world, int32_t group) const {
    const ArmyGroup* g = Group(group);
    if (!g) return true;
    for (const GroupNode& n : g->nodes) {
        const Army* a = MapArmy(world, n.army);
        if (a && a->order.code == kOrderMoveToFormation) return false;
    }
    return true;
}

void CombatAI::GetGroupIntoFormation(World& world, const CombatFormationTable& formations, int32_t group, int32_t anchor,
                                     int32_t toward, int32_t formation, int32_t flags) {
    Map* map = &world.map();
    if (group < 0 || group >= kArmyGroups || !formations.IsValid(formation) || !map) return;
    ArmyGroup& g = groups[static_cast<size_t>(group)];
    if (g.nodes.empty()) return;
    g.formation = static_cast<uint8_t>(formation);
    g.anchor = anchor;
    g.toward = toward;
    const int32_t direction = map->DirectionTo(anchor, toward);
    // Real directions are below 8, so 8 records that there is no facing.
    g.facing = static_cast<uint8_t>(direction < 0 ? 8 : direction);
    const std::span<const CombatFormationSlot> slots = formations.Slots(formation);
    const int32_t w = map->Width(), h = map->Height();
    // A cell index counts along rows: on a map 20 wide, anchor 205 is column 5, row 10. A negative
    // anchor is taken as the corner cell 0, 0.
    const int32_t column = w > 0 && anchor >= 0 ? anchor % w : 0;
    const int32_t row = w > 0 && anchor >= 0 ? anchor / w : 0;
    // The orders go out after the slots are recorded, so that a sender that runs scripts
    // finds the group whole.
    std::vector<std::pair<int32_t, int32_t>> orders;
    // Members take slots in group order. Those beyond the last slot get no order and keep the slot
    // they had.
    for (size_t i = 0; i < slots.size() && i < g.nodes.size(); ++i) {
        g.nodes[i].formation_slot = static_cast<uint8_t>(i);
        // Anchor and toward on one cell have no facing; the slots then keep the script's
        // offsets as written (facing north).
        const FrameOffset d =
            g.facing < 8 ? LocationFrame::Rotate(slots[i].dx, slots[i].dy, g.facing) : FrameOffset{slots[i].dx, slots[i].dy};
        const int32_t x = std::clamp(column + d.dx, 0, std::max(w - 1, 0));
        // Rows grow downward while dy grows upward, hence the minus: from column 5, row 10, an
        // unrotated offset of 1, 2 leads to column 6, row 8. The inner max keeps the clamp's
        // bounds in order when the map has no size.
        const int32_t y = std::clamp(row - d.dy, 0, std::max(h - 1, 0));
        orders.emplace_back(g.nodes[i].army, map->LocationIndex(x, y));
    }
    // With this flag the formation, facing and slots are still recorded, but nobody is ordered to
    // move.
    if (flags & kOrderFlagWizardDontMove) return;
    for (const auto& [army, cell] : orders) {
        OrderRequest req;
        req.army = army;
        req.code = kOrderMoveToFormation;
        req.target_army = -1;
        req.target_cell = cell;
        req.sub = static_cast<uint8_t>(flags & 0xff);
        SendOrders(world.game(), req);
    }
}

void FindArmyGroupOfOwner(World& world, const Army& army, int32_t* group, int32_t* position, int32_t* formation,
                          int32_t* facing) {
    *group = *position = -1;
    *formation = *facing = 255;
    TacticalAI* ai = TacticalAIOf(world);
    CombatAI* c = ai ? ai->Of(army.owner) : nullptr;
    if (c) c->FindArmyGroup(army.id, group, position, formation, facing);
}

// ---------------------------------------------------------------- the tick

void TacticalAI::Start(World& world, int32_t player) {
    if (CombatAI* c = Of(player)) c->Start(world);
}

void TacticalAI::Tick(Game& game, int32_t player) {
    CombatAI* c = Of(player);
    if (!c) return;
    const int32_t plays_for = game.Players[static_cast<size_t>(player)].combat_ai.player;
    if (c->prepare_pending) {
        current_player = plays_for;
        RunChecked(game, c->prepare_proc);
        c = Of(player);
        // The preparation uses up this call. Clearing last_tick lets the next call play the items
        // even if the tick counter has not advanced.
        c->last_tick = -1;
        c->prepare_pending = 0;
        return;
    }
    const int32_t tick = game.TickCounter;
    // Tick may be called several times within one game tick; the play runs once for it.
    if (tick == c->last_tick) return;
    // The count is read again on each pass: items that a due item adds are seen.
    for (int32_t i = 0; i < c->item_count; ++i) {
        // Taken as a copy, so a procedure that rewrites the list does not change the item being
        // run. An item runs only on its exact tick; one added for a tick already past stays idle.
        const PlayItem item = c->items[static_cast<size_t>(i)];
        if (item.tick != tick || !item.procedure.is_proc()) continue;
        current_player = plays_for;
        RunChecked(game, item.procedure);
    }
    if (c->play_proc.is_proc()) {
        current_player = plays_for;
        RunChecked(game, c->play_proc);
    }
    App* app = game.app();
    NetworkService* net = app ? app->services.net : nullptr;
    // A battle with only computer players is ended from outside the play once the lockstep tick
    // passes the limit, first at 2501. Only the host does this, so the leave order is sent once
    // and not by each computer.
    if (game.IsHost() && game.AllCombatantsAI() && net && net->LockstepCurrentTick() > kEndAllComputerBattleTick) {
        if (game.Doorway.id >= 0)
            game.RunDoorwayProc();
        else
            SendLeaveCombat(game);
        return;
    }
    c->last_tick = tick;
}

TacticalAI* TacticalAIOf(Game& game) {
    CombatState* combat = CombatOf(game);
    return combat ? &combat->tactical_ai : nullptr;
}

TacticalAI* TacticalAIOf(World& world) {
    CombatState* combat = CombatOf(world);
    return combat ? &combat->tactical_ai : nullptr;
}

// ---------------------------------------------------------------- being attacked

bool IsAttackedByAnother(World& world, const Army& army) {
    for (int32_t id = NextArmyId(world, -1); id >= 0; id = NextArmyId(world, id)) {
        const Army* b = MapArmy(world, id);
        if (b && b->owner != army.owner && !b->IsOutOfPlay() && b->order.second_target == army.id &&
            (b->order.marks & (kMarkStruck | kMarkDamaged)))
            return true;
    }
    return false;
}

bool IsArmyBeingAttacked(World& world, int32_t army) {
    const Army* a = MapArmy(world, army);
    if (!a) return false;
    // The army's own mark is tested first, which spares the scan of the map when it is set.
    return (a->order.marks & kMarkAttacked) || IsAttackedByAnother(world, *a);
}

bool IsArmyAttackingOrAttacked(World& world, int32_t army) {
    const Army* a = MapArmy(world, army);
    if (!a) return false;
    return (a->order.marks & (kMarkStruck | kMarkDamaged | kMarkAttacked)) || IsAttackedByAnother(world, *a);
}

// ---------------------------------------------------------------- missile targets

int32_t MissileTargetPriority(const Army& army) {
    const Unit* u = LeadUnit(army);
    if (!u) return -1;
    const UnitTypeTable* types = army.Types();
    const int32_t champion = u->GetChampionType(types);
    if (champion == 0) return 0;
    if (champion == 2) return 1;
    if (u->IsAirUnit(types) || u->IsMissileUnit(types)) return 3;
    // Tested after the air and missile check: a champion of type 1 that flies or shoots gives 3
    // and can be chosen, while any other gives 14 and cannot.
    if (champion == 1) return 14;
    const UnitType* t = u->GetType(types);
    if (!t) return -1;
    switch (t->code) {
    case 0: return 16;
    case 2: return 12;
    case 6: return 18;
    case 7: return 11;
    case 8: return 9;
    case 9: return 19;
    case 22: return 8;
    case 23: return 21;
    case 24: case 25: case 26: return 5;
    case 27: return 20;
    case 28: case 29: return 10;
    case 30: return 13;
    case 31: return 15;
    case 32: return 17;
    case 33: return 7;
    case 34: return 6;
    case 35: return 4;
    default: return 99;
    }
}

int32_t FindMissileTarget(World& world, const Army& army) {
    Map* map = &world.map();
    if (!map) return -1;
    const int32_t range = army.GetLeadMissileRange();
    int32_t best = -1, best_priority = 0, best_distance = 0;
    for (int32_t id = NextArmyId(world, -1); id >= 0; id = NextArmyId(world, id)) {
        const Army* c = MapArmy(world, id);
        if (!c || c->owner == army.owner || c->IsOutOfPlay()) continue;
        const int32_t priority = MissileTargetPriority(*c);
        if (priority < 0 || priority > 4 || !CanSeeArmy(army, *c)) continue;
        const int32_t distance = map->Distance(army.location, c->location);
        if (distance > range) continue;
        // Priority outweighs distance, which only settles ties: priority 1 at distance 9 beats
        // priority 3 at distance 2. On a full tie the army found first stays.
        if (best < 0 || priority < best_priority || (priority == best_priority && distance < best_distance)) {
            best = id;
            best_priority = priority;
            best_distance = distance;
        }
    }
    return best;
}

void TargetWithMissiles(World& world, Army& army) {
    // Gates, and armies whose lead unit does not shoot, keep the orders they have.
    if (army.IsGate() || !army.IsLeadUnitMissile()) return;
    const int32_t target = FindMissileTarget(world, army);
    if (target > 0) SetPendingOrder(army, {static_cast<uint8_t>(kOrderNormalAttack), 0, static_cast<int16_t>(target)});
}

}  // namespace qorse
