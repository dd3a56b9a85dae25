/*
 * Keeps the record of an army: a row of units in fixed slots, its path, its animation players, and
 * the rules that count, reorder, copy and remove them. Slots below unit_count are in use, and a
 * champion leads the units behind it up to the next champion, so slot order carries meaning.
 * Assign makes a copy that shares pointers with its source, and DetachUnits must let go of them
 * before such a copy ends; Clear and the destructor free what the record owns. Game, world and
 * unit types are reached through the map the army stands on, or through a remembered game when it
 * stands on none. The free functions at the end walk the map's sprite list to answer questions
 * about a player's armies, delete one or change its owner.
 */
#include "armies/army.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/app.h"
#include "armies/army_kinds.h"
#include "armies/unit_rules.h"
#include "graphics/armies_live_bytes.h"
#include "game/game.h"
#include "world/map.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

// What the memory statistics count for an army: its in-memory record.
constexpr int64_t kArmyRecordBytes = sizeof(Army);

// Null for an army that belongs to no game, so callers must test the result.
const App* AppOf(const Army& army) {
    const Game* game = army.GetGame();
    return game ? game->app() : nullptr;
}

// Without an application the answer is 0, the intro screen, so the tests for the combat and
// location screens are then false.
int32_t LocalViewMode(const Army& army) {
    const App* app = AppOf(army);
    return app ? app->LocalSelection().view_mode : 0;
}

}  // namespace

Army::Army() {
    live_bytes::army += kArmyRecordBytes;
    Init();
}

Army::Army(int32_t owner_) : Army() { owner = owner_; }

// Frees the path, the players and every unit slot, those past unit_count included. A copy made by
// Assign must go through DetachUnits first, or what it shares with its source would be freed
// twice.
Army::~Army() {
    ReleasePath();
    ReleasePlayers();
    live_bytes::army -= kArmyRecordBytes;
    for (Unit& u : units) u.Destroy();
}

// Overwrites the path position and the player pointers without releasing them, so it suits only a
// new record or one already emptied. Units' slots, path pool, home and game stay as they are.
void Army::Init() {
    type = kSpriteArmy;
    owner = -1;
    unit_count = 0;
    drawn_unit = 0;
    facing = 4;
    action = kArmyActionStand;
    pending_action = kArmyActionStand;
    movement_classes = kArmyMovesOnLand;
    attack_countdown = turn_steps = cast_countdown = recovery_countdown = 0;
    order.Reset();
    pending_order[0] = 0;
    path_position = -1;
    step_progress = step_length = 0;
    destination = 0;
    destination_army = destination_event = -1;
    blocked_move_retries = 0;
    shadow = overlay = nullptr;
    shadow_offset = shadow_screen_row = 0;
    altitude_floor = altitude_ceiling = altitude = 1.5f;
    climb_per_step = 0;
    combat_slot = 255;
    escort = prisoner = owner_before_capture = -1;
    knockout_turns = turns_held = knockouts = 0;
    prisoner_turn_mark = 0;
    hidden_from = 0;
    detected_in_combat = 0;
    stealth_ticks = 0;
    group_digit = 255;
}

// For a record that owns its players. It ends in ForgetPlayers so that a second call finds null
// pointers and deletes nothing.
void Army::ReleasePlayers() {
    delete shadow;
    delete overlay;
    mount_layers.Clear();
    // Only a playing sound needs the sound manager, which a record torn down with its world
    // must not go looking for.
    aura.Clear(aura.sound_handle != -1 ? Sound() : nullptr);
    ForgetPlayers();
}

// Drops the players without freeing them, for a copy whose source still owns them.
void Army::ForgetPlayers() {
    shadow = nullptr;
    overlay = nullptr;
    mount_layers = MountLayers{};
    aura = ArmyAura{};
}

// Empties the army but keeps its owner, place, orders and the rest of the record. All slots are
// destroyed, not only the counted ones, because slots past the count can still own something.
void Army::Clear() {
    for (Unit& u : units) {
        u.Destroy();
        u = Unit{};
    }
    animation.reset();
    ReleasePlayers();
    // A record that owns its units owns its path too.
    ReleasePath();
    unit_count = 0;
}

// Lets go of what a copy shares with its source. Bit 1 frees the units' squad records, bit 2 frees
// the players: 3 frees both, 0 neither. The path is dropped without a release, since the source
// may still use it. The result is -1 in every case.
int32_t Army::DetachUnits(int32_t detach_flags) {
    for (Unit& u : units) {
        if ((detach_flags & 1) && u.Squad()) {
            SquadExtension* squad = u.Squad();
            // The modifier pointers are nulled first, so deleting the squad record cannot reach
            // the members' modifiers through them.
            squad->member_modifiers.fill(nullptr);
            squad->member_count = 0;
            delete squad;
        }
        u.Forget();
    }
    // A copy never shares the main player (Assign leaves it out), so it is freed either way.
    animation.reset();
    if (detach_flags & 2)
        ReleasePlayers();
    else
        ForgetPlayers();
    unit_count = 0;
    path_position = -1;
    path_pool_ = nullptr;
    destination_event = -1;
    return -1;
}

// Copies the part every sprite has. Id and location are taken over, but not membership in a list,
// so the copy is not the sprite that the map knows by that id.
void Army::CopySpriteBaseFields(const Army& o) {
    type = o.type;
    depth = o.depth;
    screen_x = o.screen_x;
    screen_y = o.screen_y;
    drawn_x = o.drawn_x;
    drawn_y = o.drawn_y;
    location = o.location;
    repeat_countdown = o.repeat_countdown;
    pending_action = o.pending_action;
    id = o.id;
    flags = o.flags;
    draw_flags = o.draw_flags;
    outline_colour = o.outline_colour;
    // The copy is on no location chain and in no list, and has its own main player (none).
    next = nullptr;
    list = nullptr;
    animation.reset();
}

void Army::Assign(const Army& o) {
    // Assigning a record to itself would otherwise cut it out of its list and free its main
    // player.
    if (&o == this) return;
    CopySpriteBaseFields(o);
    facing = o.facing;
    owner = o.owner;
    unit_count = o.unit_count;
    drawn_unit = o.drawn_unit;
    movement_classes = o.movement_classes;
    attack_countdown = o.attack_countdown;
    turn_steps = o.turn_steps;
    cast_countdown = o.cast_countdown;
    recovery_countdown = o.recovery_countdown;
    order = o.order;
    pending_order = o.pending_order;
    // The slots are overwritten, not destroyed first, and the same holds for path and players
    // below. Whatever the target owned must be released before Assign.
    units = o.units;
    path_position = o.path_position;
    // Position and pool go together: the copy reads the same stored path as its source, and only
    // one of the two may release it.
    path_pool_ = o.path_pool_;
    step_progress = o.step_progress;
    step_length = o.step_length;
    action = o.action;
    destination = o.destination;
    destination_army = o.destination_army;
    destination_event = o.destination_event;
    blocked_move_retries = o.blocked_move_retries;
    mount_layers = o.mount_layers;
    aura = o.aura;
    shadow = o.shadow;
    shadow_offset = o.shadow_offset;
    shadow_screen_row = o.shadow_screen_row;
    overlay = o.overlay;
    altitude_floor = o.altitude_floor;
    altitude_ceiling = o.altitude_ceiling;
    climb_per_step = o.climb_per_step;
    altitude = o.altitude;
    combat_slot = o.combat_slot;
    escort = o.escort;
    prisoner = o.prisoner;
    owner_before_capture = o.owner_before_capture;
    knockout_turns = o.knockout_turns;
    turns_held = o.turns_held;
    knockouts = o.knockouts;
    prisoner_turn_mark = o.prisoner_turn_mark;
    hidden_from = o.hidden_from;
    detected_in_combat = o.detected_in_combat;
    stealth_ticks = o.stealth_ticks;
    group_digit = o.group_digit;
    // Home and game are resolved now, through the source's map if need be, because the copy has no
    // list and could not find them that way later.
    home_ = o.Home();
    game_ = o.GetGame();
}

// ---- context ----

FixedArmies* Army::Home() const {
    // The remembered home wins. Otherwise the game's army store is used if it is a FixedArmies;
    // another kind gives null.
    if (home_) return home_;
    Game* game = GetGame();
    return game ? dynamic_cast<FixedArmies*>(game->armies()) : nullptr;
}

Game* Army::GetGame() const {
    // The world the army stands in comes before the remembered game, which serves only records
    // outside a map.
    Map* map = GetMap();
    World* world = map ? map->world() : nullptr;
    return world ? &world->game() : game_;
}

World* Army::GetWorld() const {
    Map* map = GetMap();
    if (World* world = map ? map->world() : nullptr) return world;
    return game_ ? WorldOf(*game_) : nullptr;
}

void Army::AdoptGameOf(const Army& other) { Adopt(other.GetGame()); }

GameState* Army::GetState() const { return GetGame(); }

App* Army::GetApp() const {
    Game* game = GetGame();
    return game ? game->app() : nullptr;
}

void Army::Adopt(Game* game) {
    game_ = game;
    // The home is set once and kept, so adopting another game later changes the game alone.
    // Adopting null forgets the game and leaves the home.
    if (game && !home_) home_ = dynamic_cast<FixedArmies*>(game->armies());
}

const UnitTypeTable* Army::Types() const {
    const FixedArmies* home = Home();
    return home ? &home->unit_types : nullptr;
}

// Types, world, registry and serial counter are each null when the army has no home or game, so
// the unit rules get a context even for a loose record.
UnitContext Army::MakeUnitContext(int32_t version) const {
    UnitContext c;
    FixedArmies* home = Home();
    Game* game = GetGame();
    c.types = home ? &home->unit_types : nullptr;
    c.world = GetWorld();
    c.registry = home ? &home->unit_registry : nullptr;
    c.next_unique_id = game ? &game->WorldUnitSerial : nullptr;
    c.combat_view = LocalViewMode(*this) == kCombatScreen;
    c.version = version;
    return c;
}

// ---- units ----

int32_t Army::AddUnit(const Unit& unit) { return InsertUnit(unit, unit_count); }

// Returns the slot used, or -1 when the army is full. An index below 0 or past the count means the
// end. With three units and index 1, slots 2 and 1 move to 3 and 2, the new unit takes slot 1 and
// the count becomes 4.
int32_t Army::InsertUnit(const Unit& unit, int32_t index) {
    if (unit_count >= kMaxUnits) return -1;
    if (index < 0 || index > unit_count) index = unit_count;
    // A slot past the count may still own what a script's lowered unit count hid.
    units[static_cast<size_t>(unit_count)].Destroy();
    for (int32_t i = unit_count; i > index; --i) units[static_cast<size_t>(i)] = units[static_cast<size_t>(i - 1)];
    units[static_cast<size_t>(index)] = unit;
    ++unit_count;
    // A record off the map has nothing to draw, so its graphics are left alone.
    if (GetMap()) UpdateGraphics();
    return index;
}

// With destroy 0 the record is only taken out and nothing it owns is freed, so the caller must
// hold a copy of it. The result is 0 only when a unit was destroyed and others remain; a bad
// index, a unit merely taken out and an emptied army all give 1.
int Army::RemoveUnit(int32_t index, int destroy) {
    if (index < 0 || index >= unit_count) return 1;
    Unit taken = units[static_cast<size_t>(index)];
    for (int32_t i = index; i + 1 < unit_count; ++i) units[static_cast<size_t>(i)] = units[static_cast<size_t>(i + 1)];
    --unit_count;
    // The last slot still repeats the unit moved down from it, or the one taken; blanking it keeps
    // one owner for each extension.
    units[static_cast<size_t>(unit_count)] = Unit{};
    if (!destroy) return 1;
    taken.Destroy();
    if (unit_count > 0) {
        if (GetMap()) UpdateGraphics();
        return 0;
    }
    // Emptied. Leaving a container comes with the container rules: a garrison stays where
    // it is, empty.
    Stop();
    World* world = GetWorld();
    // Only the record listed under this id is removed, not a loose copy that carries the same id.
    // Nothing of the army is touched after RemoveSprite.
    if (world && list && list->GetSprite(id) == this) world->RemoveSprite(this);
    return 1;
}

int32_t Army::CountChampions() const {
    int32_t n = 0;
    const UnitTypeTable* t = Types();
    for (int32_t i = 0; i < unit_count; ++i) n += units[static_cast<size_t>(i)].GetChampionType(t) >= 0 ? 1 : 0;
    return n;
}

int32_t Army::CountShips() const {
    int32_t n = 0;
    const UnitTypeTable* t = Types();
    for (int32_t i = 0; i < unit_count; ++i) n += units[static_cast<size_t>(i)].IsShip(t) ? 1 : 0;
    return n;
}

bool Army::HasLeader() const {
    for (int32_t i = 0; i < unit_count; ++i)
        if (units[static_cast<size_t>(i)].IsLeader()) return true;
    return false;
}

// The slowest unit sets the pace: 12, 8 and 15 give 8. The value 999 stands for none, so units
// without the value are passed over, and an army where no unit has one gives 0.
int32_t Army::GetSlowestMaxMps() const {
    constexpr int32_t kNone = 999;
    int32_t slowest = kNone;
    const UnitTypeTable* t = Types();
    for (int32_t i = 0; i < unit_count; ++i) {
        int32_t mps = kNone;
        if (EffectiveValue(units[static_cast<size_t>(i)], t, unittype::kMaxMps, &mps)) slowest = std::min(slowest, mps);
    }
    return slowest < kNone ? slowest : 0;
}

int32_t Army::CountArtifactsSeenBy(int32_t player) const {
    // Bits 8 to 31 of an artifact's flags stand for players 0 to 23, so a higher number would
    // shift out of the word. Player 2 is bit 10, 0x400.
    if (player < 0 || player > 23) return 0;
    const uint32_t known = 1u << (8 + player);
    int32_t n = 0;
    for (int32_t i = 0; i < unit_count; ++i)
        for (const Artifact* a = units[static_cast<size_t>(i)].artifacts; a; a = a->next) n += (a->flags & known) ? 1 : 0;
    return n;
}

// The order of preference is a ship of known type, the leader, the most experienced champion, the
// most experienced unit. An empty army gives 0, so the result is an index but not always a unit.
int32_t Army::ChooseDrawnUnit() const {
    const UnitTypeTable* t = Types();
    for (int32_t i = 0; i < unit_count; ++i) {
        const Unit& u = units[static_cast<size_t>(i)];
        if (t && t->Get(u.type) && u.IsShip(t)) return i;
    }
    for (int32_t i = 0; i < unit_count; ++i)
        if (units[static_cast<size_t>(i)].IsLeader()) return i;
    // The most experienced, the first of equals; a champion before any other unit.
    const auto most_experienced = [&](bool champions_only) {
        int32_t best = -1;
        for (int32_t i = 0; i < unit_count; ++i) {
            const Unit& u = units[static_cast<size_t>(i)];
            if (champions_only && u.GetChampionType(t) < 0) continue;
            // The strict comparison keeps the first of equals: experience 3, 7, 7 picks index 1.
            if (best < 0 || u.experience > units[static_cast<size_t>(best)].experience) best = i;
        }
        return best;
    };
    if (const int32_t champion = most_experienced(true); champion >= 0) return champion;
    return std::max(most_experienced(false), 0);
}

UnitExtension* Army::FirstChampionRecord() const {
    for (int32_t i = 0; i < unit_count; ++i)
        if (UnitExtension* c = units[static_cast<size_t>(i)].ChampionRecord()) return c;
    return nullptr;
}

// The health percentage of a unit is its hit points of its full maximum; the unit rules'
// own form (with hit-point modifiers) replaces this.
int32_t Army::GetAverageHealth() {
    // The empty army is answered first because the sum is divided by the count. Each unit weighs
    // the same and the fraction is cut: 100, 50 and 50 give 66.
    if (unit_count <= 0) return 0;
    const UnitTypeTable* t = Types();
    int64_t sum = 0;
    for (int32_t i = 0; i < unit_count; ++i) sum += units[static_cast<size_t>(i)].GetHealthPercent(t);
    return static_cast<int32_t>(sum / unit_count);
}

// A stale rating is computed again by the type's rating procedure (1 without one, or
// without a game whose interpreter could run it).
int32_t Army::SumAiRatings(uint32_t unit_mask) {
    // Summed unsigned, so a very large total wraps instead of overflowing a signed value. The mask
    // has 32 bits, so units from index 32 on are left out.
    uint32_t sum = 0;
    Interpreter* in = InterpreterOf(*this);
    const int32_t army_id = SpriteIdOfArmy(*this);
    for (int32_t i = 0; i < unit_count && i < 32; ++i) {
        if (!(unit_mask & (1u << i))) continue;
        Unit* u = &units[static_cast<size_t>(i)];
        if (u->flags & kUnitRatingStale) {
            // Cleared before the procedure runs, so a request for the same rating from inside it
            // takes the stored value instead of starting the procedure again.
            u->flags &= ~kUnitRatingStale;
            if (in)
                ComputeUnitAiRating(*in, *this, army_id, i);
            else
                u->ai_rating = 1;
        }
        // The rating procedure may have changed the army's units.
        if (const Unit* now = UnitAt(i)) sum += static_cast<uint32_t>(now->ai_rating);
    }
    return static_cast<int32_t>(sum);
}

int32_t Army::SumBarterValues() {
    uint32_t sum = 0;
    Interpreter* in = InterpreterOf(*this);
    const int32_t army_id = SpriteIdOfArmy(*this);
    // The count is read again on each pass, since the script that values a unit can change the
    // army. Without an interpreter each unit counts 1.
    for (int32_t i = 0; i < unit_count; ++i)
        sum += static_cast<uint32_t>(in ? GetUnitBarterValue(*in, *this, army_id, i) : 1);
    return static_cast<int32_t>(sum);
}

// One unit whose type forbids it is enough to refuse. Units of unknown type do not object, and an
// empty army can combine.
bool Army::CanCombine() const {
    const UnitTypeTable* t = Types();
    for (int32_t i = 0; i < unit_count; ++i) {
        const UnitType* ut = units[static_cast<size_t>(i)].GetType(t);
        if (ut && ut->HasFlag(kUnitTypeCantCombine)) return false;
    }
    return true;
}

int32_t Army::GetSightRadius() {
    const UnitTypeTable* t = Types();
    // The radius never falls below 1, even for an empty army; above that the farthest-seeing unit
    // decides.
    int32_t best = 1;
    for (int32_t i = 0; i < unit_count; ++i) best = std::max(best, units[static_cast<size_t>(i)].GetSightRadius(t));
    return best;
}

int32_t Army::GetAttackRecoveryTicks() const {
    // The unit in slot 0 decides, not the current unit that the missile and frame questions below
    // use.
    return unit_count > 0 ? units[0].GetAttackRecoveryTicks(Types()) : 0;
}

int32_t Army::GetHitRecoveryTicks() const { return unit_count > 0 ? units[0].GetHitRecoveryTicks(Types()) : 0; }

bool Army::IsLeadUnitMissile() const {
    const Unit* u = UnitAt(CurrentUnit());
    return u && u->IsMissileUnit(Types());
}

int32_t Army::GetLeadMissileRange() const {
    const Unit* u = UnitAt(CurrentUnit());
    return u ? u->GetMissileRange(Types()) : 0;
}

int32_t Army::GetFramesPerGrid() const {
    const Unit* u = UnitAt(CurrentUnit());
    // The 10 stands in when there is no current unit, so callers do not get a zero step length
    // from an empty army.
    return u ? u->GetFramesPerGrid(Types()) : 10;
}

bool Army::IsGate() const { return unit_count > 0 && units[0].IsGateUnit(Types()); }

bool Army::IsLeadUnitFrozen() const {
    const Unit* u = UnitAt(CurrentUnit());
    return u && (u->flags & kUnitFrozen);
}

// An army flies when its air units can carry all that do not fly, and the water class works the
// same way for units that neither fly nor swim. One flyer of capacity 2 with two foot units gives
// 2 >= 2 and sets 0x100000; water capacity 0 against 2 leaves 0x80000 unset.
uint32_t Army::MovementMaskOfUnits(uint32_t unit_mask) const {
    const UnitTypeTable* t = Types();
    int64_t air_capacity = 0, water_capacity = 0, not_air = 0, neither = 0;
    bool water_without_land = false;
    for (int32_t i = 0; i < unit_count && i < 32; ++i) {
        if (!(unit_mask & (1u << i))) continue;
        const Unit& u = units[static_cast<size_t>(i)];
        const bool air = u.IsAirUnit(t), water = u.IsWaterUnit(t), land = u.IsLandUnit(t);
        if (air) air_capacity += u.GetCarryingCapacity(t); else ++not_air;
        if (water) water_capacity += u.GetCarryingCapacity(t);
        if (!water && !air) ++neither;
        // A single unit that moves on water but not on land keeps the whole selection off the
        // land.
        if (water && !land) water_without_land = true;
    }
    // With no unit selected every comparison holds and all three classes are set, so a caller that
    // may select none must handle that case itself, as CopyUnitsTo does.
    uint32_t classes = 0;
    if (air_capacity >= not_air) classes |= 0x100000;
    if (water_capacity >= neither) classes |= 0x80000;
    if (!water_without_land) classes |= kArmyMovesOnLand;
    return classes;
}

// The action machine comes with army actions; until then the action is only recorded.
void Army::TakeHit() { action = unit_count > 0 && units[0].hit_points > 0 ? kArmyActionGetHit : kArmyActionDie; }

// ---- flags and owner ----

int Army::IsInCombat() const {
    // An owner outside 0 to 15 counts as in combat before any game is looked at. Such armies are
    // therefore held to one army per cell in CanEnterCellAt.
    if (owner < 0 || owner > 15) return 1;
    Game* game = GetGame();
    if (!game) return 0;
    // The location screen counts as combat whatever the owner's flags say; elsewhere the owner
    // must be marked as attacking or defending.
    if (LocalViewMode(*this) == kLocationScreen) return 1;
    const Player* p = game->GetPlayer(owner);
    return p && (p->flags & (kPlayerAttackingSide | kPlayerDefendingSide)) ? 1 : 0;
}

bool Army::IsOnStrategicMap() const { return LocalViewMode(*this) != kLocationScreen && !IsInCombat(); }

bool Army::IsOwnedLocally() const {
    const App* app = AppOf(*this);
    return app && app->LocalSelection().player == owner;
}

// A missing game or player gives false, so a false answer does not prove a computer player.
bool Army::IsOwnerHuman() const {
    Game* game = GetGame();
    const Player* p = game ? game->GetPlayer(owner) : nullptr;
    return p && !(p->flags & kPlayerComputer);
}

// Asks which computer runs the player, not whether a human plays it; the two questions are
// independent.
bool Army::IsOwnerControlledHere() const {
    Game* game = GetGame();
    const Player* p = game ? game->GetPlayer(owner) : nullptr;
    return p && p->controlling_computer == game->ThisComputer();
}

// ---- movement ----

int Army::CanEnterCellAt(int32_t location_) const {
    // Armies may share a cell outside combat. In combat another army blocks the cell, while the
    // army's own cell stays open to it.
    if (!IsInCombat()) return 1;
    const Map* map = GetMap();
    const Army* there = map ? map->ArmyAt(location_) : nullptr;
    return there && there != this ? 0 : 1;
}

// Fills other with the units whose mask bits are set, in their order. Other must own its units and
// path, because both are freed here. It keeps this army's id but stands in no list, and the path
// is not copied.
void Army::CopyUnitsTo(Army& other, uint32_t mask) const {
    other.type = type;
    other.location = location;
    other.id = id;
    other.flags = flags;
    other.repeat_countdown = repeat_countdown;
    other.pending_action = pending_action;
    other.owner = owner;
    other.facing = facing;
    // A part of the army moves as its own units allow (none when the mask selects none).
    uint32_t every = 0;
    for (int32_t i = 0; i < unit_count && i < 32; ++i) every |= 1u << i;
    // With three units every is 7: a mask of 0xFF covers it and keeps the stored classes, 5 has
    // them worked out from units 0 and 2, and 8 selects nobody and gives 0.
    other.movement_classes = (mask & every) == every ? movement_classes : (mask & every) ? MovementMaskOfUnits(mask) : 0;
    other.ReleasePath();
    other.step_progress = 0;
    other.destination = destination;
    other.destination_army = destination_army;
    other.destination_event = destination_event;
    other.prisoner = prisoner;
    other.escort = escort;
    for (Unit& u : other.units) u.Destroy();
    other.unit_count = 0;
    for (int32_t i = 0; i < unit_count && i < 32; ++i)
        if (mask & (1u << i))
            other.units[static_cast<size_t>(other.unit_count++)] = units[static_cast<size_t>(i)].PlainCopy();
    other.drawn_unit = drawn_unit < other.unit_count ? drawn_unit : 0;
    other.home_ = Home();
    other.next = nullptr;
    other.list = nullptr;
}

namespace {

constexpr int kArmyChangedProcSlot = 6;

// What follows every change of the unit order: the drawn unit and graphics chosen again, and
// the panel's procedure told when the player sees this army selected.
void AfterUnitOrderChange(Army& army) {
    army.UpdateGraphics();
    Game* game = army.GetGame();
    App* app = game ? game->app() : nullptr;
    // The panel shows only a selected army of the local player, so other changes do not run its
    // procedure.
    if (!app || !app->interpreter || army.owner != app->LocalSelection().player || !(army.flags & kArmySelected))
        return;
    const ScriptObject proc = app->UserProcTable[kArmyChangedProcSlot];
    if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
}

}  // namespace

bool Army::IsChampionAt(int32_t index) const {
    const Unit* u = UnitAt(index);
    return u && u->GetChampionType(Types()) >= 0;
}

// The index behind the champion's last follower. For champion, unit, unit, champion, unit the
// groups of 0 and 3 end at 3 and 5.
int32_t Army::ChampionGroupEnd(int32_t champion) const {
    int32_t end = champion + 1;
    while (end < unit_count && !IsChampionAt(end)) ++end;
    return end;
}

// Swaps two slots without regard to groups, so moving a champion this way also changes which units
// stand behind it.
int Army::SwapUnits(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= unit_count || b >= unit_count || a == b) return 0;
    std::swap(units[static_cast<size_t>(a)], units[static_cast<size_t>(b)]);
    AfterUnitOrderChange(*this);
    return 1;
}

int Army::SwapChampions(int32_t a, int32_t b) {
    if (a == b || !IsChampionAt(a) || !IsChampionAt(b)) return 0;
    // The rebuilding below needs the earlier group first; the result is the same for either order
    // of arguments.
    if (a > b) std::swap(a, b);
    // [group a][between][group b] becomes [group b][between][group a]: the records move
    // whole, so every list and extension stays with its unit.
    const int32_t a_end = ChampionGroupEnd(a), b_end = ChampionGroupEnd(b);
    auto first = units.begin() + a, last = units.begin() + b_end;
    // The groups can differ in length, so the new order is built aside and copied back over the
    // same span. A a1 x B b1 b2, with x a champion between, becomes B b1 b2 x A a1.
    std::vector<Unit> order;
    order.insert(order.end(), units.begin() + b, last);
    order.insert(order.end(), units.begin() + a_end, units.begin() + b);
    order.insert(order.end(), first, units.begin() + a_end);
    std::copy(order.begin(), order.end(), first);
    AfterUnitOrderChange(*this);
    return 1;
}

// Moves a unit that is no champion to the end of the champion's group. It gives 0 for a wrong
// index or kind, and 1 without any change when the unit is already in that group.
int Army::MoveUnitToChampion(int32_t unit, int32_t champion) {
    if (!UnitAt(unit) || IsChampionAt(unit) || !IsChampionAt(champion)) return 0;
    // Walks back to the champion the unit stands behind; -1 means that it stands before the first
    // one.
    int32_t leader = unit - 1;
    while (leader >= 0 && !IsChampionAt(leader)) --leader;
    const int32_t end = ChampionGroupEnd(champion);
    if (leader == champion || unit == end - 1) return 1;
    const Unit moved = units[static_cast<size_t>(unit)];
    // With C a D b, moving slot 1 to the champion in slot 2 has end 4: D and b move forward and a
    // goes to slot 3, giving C D b a.
    if (unit < end) {
        // The units between move one place forward; the unit becomes the group's last.
        std::copy(units.begin() + unit + 1, units.begin() + end, units.begin() + unit);
        units[static_cast<size_t>(end - 1)] = moved;
    } else {
        // The unit comes from behind the group, so the units between move back one place, copied
        // from the end because the ranges overlap. With C a D b, moving slot 3 to champion 0 has
        // end 2 and gives C a b D.
        std::copy_backward(units.begin() + end, units.begin() + unit, units.begin() + unit + 1);
        units[static_cast<size_t>(end)] = moved;
    }
    AfterUnitOrderChange(*this);
    return 1;
}

bool Army::SetPath(std::span<const uint8_t> steps) {
    // The old path goes before the new one is tried, so a failed call leaves the army with no
    // path.
    ReleasePath();
    FixedArmies* home = Home();
    if (!home || steps.empty()) return false;
    path_position = home->paths.Allocate(steps);
    if (path_position < 0) return false;
    // Remembered so that the path is later released to the pool it came from.
    path_pool_ = &home->paths;
    return true;
}

// May be called again at no cost: both fields are reset, so a path goes back to its pool once.
void Army::ReleasePath() {
    if (path_pool_ && path_position >= 0) path_pool_->Release(&path_position);
    path_position = -1;
    path_pool_ = nullptr;
}

std::vector<uint8_t> Army::PathSteps() const {
    return path_pool_ && path_position >= 0 ? path_pool_->Steps(path_position) : std::vector<uint8_t>{};
}

// ---- the game's army rules ----

namespace {

template <class Test>
bool AnyMapArmyOf(Game& game, int32_t player, Test test) {
    World* world = WorldOf(game);
    if (!world) return false;
    SpriteList& list = world->map().sprites;
    // Starting from -1 gives the first army's id, and a negative id ends the walk. The test runs
    // only on armies of the player and stops the walk at its first true.
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        const Army* a = world->AsArmy(list.GetSprite(id));
        if (a && a->owner == player && test(*a)) return true;
    }
    return false;
}

}  // namespace

bool PlayerHasNoArmies(Game& game, int32_t player) {
    // Gates and armies out of play do not keep a player alive here. A game without a world has no
    // armies, so the answer is then true.
    return !AnyMapArmyOf(game, player, [](const Army& a) { return !a.IsOutOfPlay() && !a.IsGate(); });
}

bool PlayerHasArmyThroughDoorway(Game& game, int32_t player) {
    return AnyMapArmyOf(game, player, [](const Army& a) { return (a.flags & kArmyThroughDoorway) != 0; });
}

// The average cell of the player's armies in play, or -1 when there is none; slot -1 takes every
// combat slot. On a map 100 wide, cells 205 and 411 average to column 8 and row 3, cell 308. That
// cell need not hold an army.
int32_t GetPlayerArmiesCenter(Game& game, int32_t player, int32_t slot) {
    World* world = WorldOf(game);
    if (!world) return -1;
    Map* map = &world->map();
    // The width divides every location below.
    if (map->Width() <= 0) return -1;
    int64_t columns = 0, rows = 0, count = 0;
    SpriteList& list = map->sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        const Army* a = world->AsArmy(list.GetSprite(id));
        if (!a || a->owner != player || a->IsOutOfPlay() || !map->ValidLocation(a->location)) continue;
        if (slot != -1 && a->combat_slot != slot) continue;
        columns += a->location % map->Width();
        rows += a->location / map->Width();
        ++count;
    }
    if (count == 0) return -1;
    return static_cast<int32_t>(rows / count) * map->Width() + static_cast<int32_t>(columns / count);
}

int DeleteArmy(Game& game, int32_t id) {
    World* world = WorldOf(game);
    return world ? DeleteArmy(*world, id) : 0;
}

int DeleteArmy(World& world, int32_t id) {
    Army* army = world.AsArmy(world.FindSprite(id, kSpriteArmy));
    if (!army) return 0;
    // Stopped while it is still in its list, and its followers are dropped while the id still
    // names it. The army is not used after RemoveSprite.
    army->Stop();
    if (army->list) army->list->RemoveFollowersOf(id);
    world.RemoveSprite(army);
    return 1;
}

// The sides' combat records on the combat screen are brought up to date by the combat
// session once it exists; the rest of the change is here.
int ChangeArmyOwner(Game& game, Army& army, int32_t new_owner) {
    // An unchanged owner is a success that leaves leader marks and selection as they are.
    if (army.owner == new_owner) return 1;
    for (int32_t i = 0; i < army.unit_count; ++i) {
        Unit& u = army.units[static_cast<size_t>(i)];
        // The former-leader mark comes with the champion rules.
        if (u.IsLeader()) u.SetChampionMark(kChampionLeader, false);
    }
    App* app = game.app();
    // Compares with the old owner, so it must come before the new one is written. The local
    // player's selection lets go of an army that changes hands, except on the combat screen.
    if (app && app->LocalSelection().view_mode != kCombatScreen && army.owner == app->LocalSelection().player &&
        (army.flags & kArmySelected)) {
        app->LocalSelection().DropSprite(army.ScriptId());
        army.flags &= ~kArmySelected;
    }
    army.owner = new_owner;
    return 1;
}

}  // namespace qorse
