#include "armies/army_kinds.h"

#include "armies/follower.h"
#include "game/game.h"

namespace qorse {

namespace {

class ArmySpriteKind final : public ArmyKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<Army>(); }
    Army& AsArmy(Sprite& s) const override { return static_cast<Army&>(s); }
    Sprite& AsSprite(Army& a) const override { return a; }
    void SetOwner(Army& a, int32_t owner) const override { a.owner = owner; }
    bool IsOutOfPlay(Army& a) const override { return a.IsOutOfPlay(); }
    void BeginTurn(Sprite& s) const override;
    int32_t UnitCount(Army& a) const override { return a.unit_count; }
    bool IsPrisoner(Army& a, Game& game) const override;
    bool IsLeaderUnit(Army& a, int32_t unit) const override {
        return unit >= 0 && unit < a.unit_count && a.units[static_cast<size_t>(unit)].IsLeader();
    }
    // The unit-maintenance procedure comes with the armies subsystem; until then a unit
    // costs nothing.
    void GetMaintenance(Army&, int32_t, int32_t, int32_t* five) const override {
        for (int r = 0; r < 5; ++r) five[r] = 0;
    }
    void RemoveUnits(Army& a, uint32_t mask) const override { a.RemoveUnits(mask); }
    int32_t CurrentUnit(Army& a) const override { return a.CurrentUnit(); }
    bool GetUnit(Army& a, int32_t unit, UnitFacts* facts) const override {
        const Unit* u = UnitOf(a, unit);
        if (!u) return false;
        facts->type = u->type;
        facts->champion_type = u->GetChampionType();
        facts->leader = u->IsLeader();
        facts->heir = u->IsHeir();
        return true;
    }
    int SetUnitLeader(Army& a, int32_t unit, bool flag) const override {
        Unit* u = UnitOf(a, unit);
        return u ? u->SetLeader(flag) : 0;
    }
    int SetUnitHeir(Army& a, int32_t unit, bool flag) const override {
        Unit* u = UnitOf(a, unit);
        return u ? u->SetHeir(flag) : 0;
    }
    void CopyUnitsTo(const Army& from, Army& to, uint32_t mask) const override { from.CopyUnitsTo(to, mask); }
    int CanEnterCellAt(const Army& a, int32_t location) const override { return a.CanEnterCellAt(location); }
    void Stop(Army& a) const override { a.Stop(); }

    int32_t Facing(Army& a) const override { return a.facing; }
    uint32_t MovementClass(Army& a) const override { return static_cast<uint32_t>(a.movement_mask); }
    void SetMovementClass(Army& a, uint32_t classes) const override {
        a.movement_mask = static_cast<int32_t>(classes);
    }
    std::unique_ptr<Sprite> CopyWithUnits(Army& a, uint32_t mask) const override {
        auto copy = std::make_unique<Army>();
        a.CopyUnitsTo(*copy, mask);
        return copy;
    }

private:
    static Unit* UnitOf(Army& a, int32_t unit) {
        return unit >= 0 && unit < a.unit_count ? &a.units[static_cast<size_t>(unit)] : nullptr;
    }
};

// A prisoner whose escort is gone is free again: the escort id is forgotten.
bool ArmySpriteKind::IsPrisoner(Army& a, Game& game) const {
    if (a.escort_id < 0) return false;
    if (game.FindArmy(a.escort_id, kFindWriteScope | kFindLookOnly)) return true;
    a.escort_id = -1;
    return false;
}

void ArmySpriteKind::BeginTurn(Sprite&) const {
    // Healing, movement points and upkeep belong to the armies subsystem.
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

void RegisterArmyKinds(SpriteKinds& kinds) {
    static const ArmySpriteKind army;
    static const FollowerSpriteKind follower;
    kinds.SetArmy(&army);
    kinds.SetFollower(&follower);
}

int32_t FixedArmies::UnitTypeCount() {
    return unit_types.empty() ? -1 : static_cast<int32_t>(unit_types.size());
}

bool FixedArmies::GetUnitType(int32_t type, UnitTypeFacts* facts) {
    if (type < 0 || type >= static_cast<int32_t>(unit_types.size())) return false;
    *facts = unit_types[static_cast<size_t>(type)].facts;
    return true;
}

bool FixedArmies::UnitTypeValue(int32_t type, int32_t data_id, int32_t* value) {
    if (type < 0 || type >= static_cast<int32_t>(unit_types.size())) return false;
    const UnitTypeRecord& t = unit_types[static_cast<size_t>(type)];
    const int32_t terrain = data_id - kUnitTypeCostOnTerrain0;
    if (terrain >= 0 && terrain < kUnitTypeTerrainCosts) {
        if (!t.has_terrain_costs) return false;
        *value = t.terrain_costs[static_cast<size_t>(terrain)];
        return true;
    }
    if (data_id == kUnitTypeMissileRange) {
        *value = t.missile_range;
        return true;
    }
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
