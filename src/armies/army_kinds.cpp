#include "armies/army_kinds.h"

#include <memory>

#include "armies/army_messages.h"
#include "armies/follower.h"
#include "armies/unit_rules.h"
#include "app/app.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

class ArmySpriteKind final : public ArmyKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<Army>(); }
    bool Place(Sprite& sprite, Map& map) const override;
    Army& AsArmy(Sprite& s) const override { return static_cast<Army&>(s); }
    Sprite& AsSprite(Army& a) const override { return a; }
    void Adopt(Army& a, Game& game) const override { a.Adopt(&game); }
    void SetOwner(Army& a, int32_t owner) const override { a.owner = owner; }
    bool IsOutOfPlay(Army& a) const override { return a.IsOutOfPlay(); }
    bool IsVisibleToPlayer(Army& a, int32_t player) const override {
        const bool hidden = player >= 0 && player < 32 && (a.hidden_from & (1u << player)) != 0;
        return !hidden || a.owner == player;
    }
    bool IsGate(Army& a) const override { return a.IsGate(); }
    void BeginTurn(Sprite& s) const override { static_cast<Army&>(s).BeginTurn(); }
    int32_t UnitCount(Army& a) const override { return a.unit_count; }
    bool IsPrisoner(Army& a, World& world) const override;
    bool IsLeaderUnit(Army& a, int32_t unit) const override {
        const Unit* u = a.UnitAt(unit);
        return u && u->IsLeader();
    }
    // The scripts' maintenance procedure; nothing without a game to run it.
    void GetMaintenance(Army& a, int32_t army_id, int32_t unit, int32_t* five) const override {
        FiveResources upkeep{};
        if (Interpreter* in = InterpreterOf(a)) GetUnitMaintenance(*in, a, army_id, unit, &upkeep);
        for (int r = 0; r < 5; ++r) five[r] = upkeep[static_cast<size_t>(r)];
    }
    void RemoveUnits(Army& a, uint32_t mask) const override { a.RemoveUnits(mask); }
    int32_t CurrentUnit(Army& a) const override { return a.CurrentUnit(); }
    bool GetUnit(Army& a, int32_t unit, UnitFacts* facts) const override {
        const Unit* u = a.UnitAt(unit);
        if (!u) return false;
        facts->type = u->type;
        facts->champion_type = u->GetChampionType(a.Types());
        facts->leader = u->IsLeader();
        facts->heir = u->IsHeir();
        return true;
    }
    int SetUnitLeader(Army& a, int32_t unit, bool flag) const override {
        Unit* u = a.UnitAt(unit);
        return u ? u->SetChampionMark(kChampionLeader, flag) : 0;
    }
    int SetUnitHeir(Army& a, int32_t unit, bool flag) const override {
        Unit* u = a.UnitAt(unit);
        return u ? u->SetChampionMark(kChampionHeir, flag) : 0;
    }
    void CopyUnitsTo(const Army& from, Army& to, uint32_t mask) const override { from.CopyUnitsTo(to, mask); }
    int CanEnterCellAt(const Army& a, int32_t location) const override { return a.CanEnterCellAt(location); }
    void Stop(Army& a) const override { a.Stop(); }
    void DrawBanner(Army& a, int32_t x, int32_t y) const override { a.DrawBanner(x, y); }
    // A place's own entries (arrival, the scripts' enter operators) are forced when the
    // container has no owner to ask; the army's rules decide the rest.
    int EnterContainer(Army& a, Sprite& container) const override { return a.EnterContainer(container, false); }
    // The container gives up its army: it leaves onto the map behind its cell.
    std::unique_ptr<Sprite> LeaveContainer(std::unique_ptr<Sprite> army, Sprite& container) const override;

    int32_t Facing(Army& a) const override { return a.facing; }
    uint32_t MovementClass(Army& a) const override { return a.movement_classes; }
    int32_t AiRating(Army& a) const override { return a.SumAiRatings(0xffffffffu); }
    void SetMovementClass(Army& a, uint32_t classes) const override { a.movement_classes = classes; }
    std::unique_ptr<Sprite> CopyWithUnits(Army& a, uint32_t mask) const override {
        auto copy = std::make_unique<Army>();
        a.CopyUnitsTo(*copy, mask);
        return copy;
    }
};

// A prisoner whose escort is gone is free again: the escort id is forgotten.
std::unique_ptr<Sprite> ArmySpriteKind::LeaveContainer(std::unique_ptr<Sprite> army, Sprite& container) const {
    Army* a = army ? &static_cast<Army&>(*army) : nullptr;
    World* world = a ? a->GetWorld() : nullptr;
    const SpriteKind* kind = world ? world->kinds().Of(container.type) : nullptr;
    if (!a || !kind) return army;
    // Handed back for the army's own leave, which finds it in the container again.
    if (container.type == kSpriteTree)
        static_cast<Tree&>(container).occupant = std::move(army);
    else if (!kind->ReplaceHeldArmy(container, army.release()))
        return nullptr;
    if (a->LeaveContainer()) return nullptr;
    if (container.type == kSpriteTree) return std::move(static_cast<Tree&>(container).occupant);
    return kind->TakeHeldArmy(container);
}

bool ArmySpriteKind::IsPrisoner(Army& a, World& world) const {
    if (a.escort < 0) return false;
    if (world.FindArmy(a.escort, kFindWriteScope | kFindLookOnly)) return true;
    a.escort = -1;
    return false;
}

// A fixed record that shares an army's units for a battle's outcome: the army on the map
// keeps its path, which the record must never give back to the pool.
void ShareInto(Army& record, const Army& army) {
    record.Assign(army);
    record.path_position = -1;
    record.ForgetPath();
}

// Where an army read back goes. A dead figure's record goes into a fixed record and the
// army itself is discarded; a garrison goes back into its container (the object the battle
// was fought over); every other army stands on the map, and a retreated or captured figure
// is also copied into the fixed record of its side.
bool ArmySpriteKind::Place(Sprite& sprite, Map& map) const {
    auto& army = static_cast<Army&>(sprite);
    World* world = map.world();
    Game* game = world ? &world->game() : nullptr;
    FixedArmies* fixed = army.Home();
    if (!game || !fixed) return SpriteKind::Place(sprite, map);
    Army* attacker = fixed->FixedArmyOfId(kAttackerArmyId);
    Army* defender = fixed->FixedArmyOfId(kDefenderArmyId);
    const bool attackers = army.owner == attacker->owner;
    const bool defenders = army.owner == defender->owner;

    if (army.flags & kArmyDeath) {
        Army* into = nullptr;
        int32_t id = army.id;
        if (army.flags & (kArmyBuildingArmy | kArmySpriteArmy)) {
            into = fixed->FixedArmyOfId(kKilledDefenderId);
        } else if (attackers) {
            into = fixed->FixedArmyOfId(kKilledAttackerId);
            id = kKilledAttackerId;
        } else if (defenders) {
            into = fixed->FixedArmyOfId(kKilledDefenderId);
            id = kKilledDefenderId;
        }
        // Without a record to take them over the army frees its own units.
        if (into) {
            into->Clear();
            into->Assign(army);
            into->id = id;
            army.DetachUnits(0);
        }
        delete &army;
        return true;
    }

    struct Holder {
        uint32_t bit;
        int32_t sprite_type;
        const char* missing;
    };
    static constexpr Holder kHolders[] = {
        {kArmyFromCity, kSpriteCity, "********** ARMY_FROM_CITY with no City *******!!\r\n"},
        {kArmySpriteArmy, kSpriteTree, "********** SPRITE_ARMY with no Tree *******!!\r\n"},
        {kArmyBuildingArmy, kSpriteBuilding, "********** BUILDING_ARMY with no Building *******!!\r\n"},
    };
    if (!(army.flags & kArmyPrisoner)) {
        for (const Holder& h : kHolders) {
            if (!(army.flags & h.bit)) continue;
            Sprite* container = world->FindSprite(game->CombatObjectId, h.sprite_type);
            const SpriteKind* kind = container ? world->kinds().Of(h.sprite_type) : nullptr;
            const int32_t container_id = container ? container->id : -1;
            if (!kind || !kind->ReplaceHeldArmy(*container, &army)) {
                platform::DebugOutput(h.missing);
                delete &army;
                return true;
            }
            army.id = container_id;
            // The container owns it now, not the list it was read for.
            army.list = nullptr;
            army.Adopt(game);
            if (army.flags & kArmyRetreated)
                ShareInto(*fixed->FixedArmyOfId(kRetreatedDefenderId), army);
            else
                game->DefenderArmySpriteId = container_id;
            return true;
        }
    }

    if (!SpriteKind::Place(sprite, map)) return false;
    if (army.flags & kArmyRetreated) {
        if (attackers)
            ShareInto(*fixed->FixedArmyOfId(kRetreatedAttackerId), army);
        else if (defenders)
            ShareInto(*fixed->FixedArmyOfId(kRetreatedDefenderId), army);
    } else if (army.flags & kArmyPrisoner) {
        if (army.escort >= 0 && army.owner != army.owner_before_capture)
            // Held by another army, it stands on the map like any other: a container it came
            // from would send it back there, or discard it, when the game is read again.
            army.flags &= ~(kArmyPrisoner | kArmyContainerBits);
        else if (attackers)
            ShareInto(*fixed->FixedArmyOfId(kCapturedAttackerId), army);
        else if (defenders)
            ShareInto(*fixed->FixedArmyOfId(kCapturedDefenderId), army);
    } else if (attackers) {
        game->AttackerArmySpriteId = army.id;
    } else if (defenders) {
        game->DefenderArmySpriteId = army.id;
    }
    return true;
}

class FollowerSpriteKind final : public FollowerKind {
public:
    std::unique_ptr<Sprite> Create() const override {
        return std::unique_ptr<Sprite>(Follower::Create());
    }
    void Destroy(Sprite* s) const override { Follower::Destroy(static_cast<Follower*>(s)); }
    void GetKeys(const Sprite& s, int32_t* leader, int32_t* second) const override {
        const auto& f = static_cast<const Follower&>(s);
        *leader = f.leader_key;
        *second = f.second_key;
    }
};

}  // namespace

FixedArmies* FixedArmiesOf(Interpreter& in) {
    Game* game = GameOf(in);
    return game ? dynamic_cast<FixedArmies*>(game->armies()) : nullptr;
}

void RegisterArmyKinds(SpriteKinds& kinds) {
    static const ArmySpriteKind army;
    static const FollowerSpriteKind follower;
    kinds.SetArmy(&army);
    kinds.SetFollower(&follower);
}

FixedArmies::FixedArmies() {
    paths.Init(kArmyPathPoolSize);
    static_army.SetHome(this);
    for (Army& a : armies_) a.SetHome(this);
}

bool FixedArmies::GetUnitType(int32_t type, UnitTypeFacts* facts) {
    const UnitType* t = unit_types.Get(type);
    if (!t) return false;
    facts->race = t->race;
    facts->faith = t->faith;
    facts->special = t->special_unit_type;
    facts->movement = static_cast<uint32_t>(t->flags) & (kUnitTypeLand | kUnitTypeWater | kUnitTypeAir);
    facts->ship = t->carrying_capacity > 0 && t->HasFlag(kUnitTypeWater) && !t->HasFlag(kUnitTypeLand) &&
                  !t->HasFlag(kUnitTypeAir);
    facts->missile = t->HasFlag(kUnitTypeMissile);
    return true;
}

bool FixedArmies::UnitTypeValue(int32_t type, int32_t data_id, int32_t* value) {
    const UnitType* t = unit_types.Get(type);
    return t && t->IntValue(data_id, value);
}

// The sides take the army's place, owner and facing but none of its units: the army is freed
// with the world's sprites when the location map is made, and a record that shared its units
// would be left holding them.
void FixedArmies::SetCombatSides(Army& army) {
    for (size_t side : {size_t{0}, size_t{1}}) {
        Army& record = armies_[side];
        record.DetachUnits(0);
        record.unit_count = 0;
        record.CopySpriteBaseFields(army);
        record.owner = army.owner;
        record.facing = army.facing;
    }
}


bool FixedArmies::SharesUnits(const Army& army) const {
    if (&army == &static_army) return true;
    for (int i : {0, 1, 4, 5, 6, 7})
        if (&army == &armies_[static_cast<size_t>(i)]) return true;
    return false;
}

// -4, -5 and -8 to -11 share their units with the armies they were copied from; -6 and -7
// own theirs.
void FixedArmies::ResetFixedArmies() {
    for (int i : {0, 1, 4, 5, 6, 7}) armies_[static_cast<size_t>(i)].DetachUnits(0);
    static_army.DetachUnits(0);
    armies_[2].Clear();
    armies_[3].Clear();
}

}  // namespace qorse
