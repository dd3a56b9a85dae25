#pragma once
// What the world knows of each kind of map object, by type code. The classes themselves live
// in the libraries above this one (armies, cities, combat, ...); each library registers its
// kinds, and the program hands the filled table to the `World`. This is where the sprite
// file's factory and every "if the type code is ..., treat it as that class" of the world
// goes, so that the world can create, look into and free objects it cannot name.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "game/game_parts.h"
#include "world/sprite.h"

namespace qorse {

class Army;
class Building;
class City;
class Game;
class Map;

class SpriteKind {
public:
    virtual ~SpriteKind() = default;

    // A default-constructed object for the sprite-file readers (its type code set); null
    // when it cannot be had.
    virtual std::unique_ptr<Sprite> Create() const = 0;
    // Frees a sprite the world is done with (followers go back to their pool).
    virtual void Destroy(Sprite* sprite) const { delete sprite; }
    // Puts an object that a sprite file read onto the map: by default onto the chain of its
    // location (or only into the list when it has none). A kind whose objects stand inside
    // another object instead links them there. False when it could not be placed.
    virtual bool Place(Sprite& sprite, Map& map) const;
    // The army this object stands for in army lookups (an army itself, a garrison, an
    // occupant); null for none. `flags` are the lookup's kind flags; `terrain_slot` is the
    // game's terrain sprite slot. Without the look-only flag the holder may note the lookup.
    virtual Army* HeldArmy(Sprite& sprite, int32_t flags, int32_t terrain_slot) const {
        return nullptr;
    }
    // Makes `army` (an object of the army kind, not in the list) the object's garrison or
    // occupant, taking it over and freeing the one it held; false, the army left to the
    // caller, for an object that holds no army.
    virtual bool ReplaceHeldArmy(Sprite& holder, Sprite* army) const { return false; }
    // Gives the garrison or occupant back to the caller, the object holding none afterwards;
    // null when it held none.
    virtual std::unique_ptr<Sprite> TakeHeldArmy(Sprite& holder) const { return nullptr; }
    // The begin-turn step of the object's owner's turn.
    virtual void BeginTurn(Sprite& sprite) const {}
    // Whether the object stops a path through its location (terrain sprites by their type).
    virtual bool BlocksPath(const Sprite& sprite) const { return true; }
    // Re-applies the object's footprint to the location flags after they were recomputed:
    // to `flags`, one word per location of the map, in place of the map's own words.
    virtual void ApplyFootprint(const Sprite& sprite, const Map& map, std::span<uint32_t> flags) const {}
    // Nonzero when the object is the faith's temple (terrain sprites, `Tree::GetTempleFor`).
    virtual int32_t TempleFor(const Sprite& sprite, int32_t faith) const { return 0; }
};

// What the world asks of armies beyond their sprite base.
class ArmyKind : public SpriteKind {
public:
    virtual Army& AsArmy(Sprite& sprite) const = 0;  // sprite of type ARMY
    virtual Sprite& AsSprite(Army& army) const = 0;
    // An army held by a city, building or terrain sprite is in no list, so it is told the
    // game it was found in (whose tables its units read).
    virtual void Adopt(Army& /*army*/, Game& /*game*/) const {}
    virtual void SetOwner(Army& army, int32_t owner) const = 0;
    virtual bool IsOutOfPlay(Army& army) const = 0;
    // Whether the player may see the army (not hidden from it, or its own); until armies
    // hide, every army is seen.
    virtual bool IsVisibleToPlayer(Army& /*army*/, int32_t /*player*/) const { return true; }
    // A city gate: an army that stands for the gate of a siege.
    virtual bool IsGate(Army& /*army*/) const { return false; }
    Army* HeldArmy(Sprite& sprite, int32_t, int32_t) const override { return &AsArmy(sprite); }
    // What the player rules read of the units.
    virtual int32_t UnitCount(Army& army) const = 0;
    // True while the army's escort still exists.
    virtual bool IsPrisoner(Army& army, World& world) const = 0;
    virtual bool IsLeaderUnit(Army& army, int32_t unit) const = 0;
    // Five 24.8 amounts per turn, negative for a cost; zeros for a unit that costs nothing.
    // `army_id` is the id the army was found by, which the upkeep procedure is given.
    virtual void GetMaintenance(Army& army, int32_t army_id, int32_t unit, int32_t* five) const = 0;
    // Removes and destroys the units whose bit is set; the remaining units keep their order.
    virtual void RemoveUnits(Army& army, uint32_t mask) const = 0;
    // The unit that represents the army on the map, -1 when it has none.
    virtual int32_t CurrentUnit(Army& army) const = 0;
    // The unit's type and champion record; false for an index that names no unit.
    virtual bool GetUnit(Army& army, int32_t unit, UnitFacts* facts) const = 0;
    // The leader and heir marks of the champion record; 0 for a unit without one.
    virtual int SetUnitLeader(Army& army, int32_t unit, bool flag) const = 0;
    virtual int SetUnitHeir(Army& army, int32_t unit, bool flag) const = 0;
    // What the path finder reads and sets: the movement mask (land 0x40000, water 0x80000,
    // air 0x100000).
    virtual uint32_t MovementClass(Army& army) const = 0;
    // The sum of the units' AI ratings, a stale one worked out again first (which runs the
    // unit type's rating procedure); 0 where units carry no ratings.
    virtual int32_t AiRating(Army& /*army*/) const { return 0; }
    virtual void SetMovementClass(Army& army, uint32_t classes) const = 0;
    // The direction 0..7 the army faces (north 0, clockwise).
    virtual int32_t Facing(Army& /*army*/) const { return 0; }
    // A private copy of the army (`Army::CopyUnitsTo`) that keeps only the units whose bit is
    // set in the mask; it is in no list and on no location. Null when it cannot be had.
    virtual std::unique_ptr<Sprite> CopyWithUnits(Army& army, uint32_t unit_mask) const = 0;
    // What the find-move service asks of an army besides: its private copies of the
    // requested units (into an army it keeps, so that a request allocates nothing), whether
    // it may enter a cell, and stopping it.
    virtual void CopyUnitsTo(const Army& from, Army& to, uint32_t unit_mask) const = 0;
    virtual int CanEnterCellAt(const Army& army, int32_t location) const = 0;
    virtual void Stop(Army& army) const = 0;

    // What places (terrain sprites, buildings, cities) ask of the armies they hold. Until the
    // armies say otherwise nothing moves: an army neither enters nor leaves, and a banner is
    // not drawn.
    // The army enters the container (or merges with the army held there); 1 when it did.
    virtual int EnterContainer(Army& /*army*/, Sprite& /*container*/) const { return 0; }
    // The held army leaves its container onto the map in front of it. What the container
    // still holds afterwards is returned: null when the army left, else the army itself.
    virtual std::unique_ptr<Sprite> LeaveContainer(std::unique_ptr<Sprite> army, Sprite& /*container*/) const {
        return army;
    }
    // The owner's banner over the army, drawn at the screen point of its holder.
    virtual void DrawBanner(Army& /*army*/, int32_t /*x*/, int32_t /*y*/) const {}
};

class BuildingKind : public SpriteKind {
public:
    virtual Building& AsBuilding(Sprite& sprite) const = 0;
    // The building's type and the city it belongs to (its parent); -1 while unknown.
    virtual int32_t BuildingType(const Sprite& /*sprite*/) const { return -1; }
    virtual int32_t ParentCity(const Sprite& /*sprite*/) const { return -1; }
    // The city id of capitol 1 or 2 (n 1 or 2); -1 for none.
    virtual int32_t Capitol(const Sprite& /*sprite*/, int /*n*/) const { return -1; }
};

class CityKind : public SpriteKind {
public:
    virtual City& AsCity(Sprite& sprite) const = 0;
    virtual int32_t Faith(Sprite& sprite) const = 0;
    virtual int32_t Race(Sprite& /*sprite*/) const { return -1; }
    // An army of another player takes the city (`City::ChangeOwner`).
    virtual void ChangeOwner(Sprite& /*sprite*/, int32_t /*owner*/) const {}
    // The level and the initiate count of a building slot (KEEP is slot 0); false for a slot
    // outside 0..8.
    virtual bool BuildingSlot(Sprite& sprite, int32_t slot, int32_t* level, int32_t* initiates) const = 0;
};

class FollowerKind : public SpriteKind {
public:
    virtual void GetKeys(const Sprite& sprite, int32_t* leader_key, int32_t* second_key) const = 0;
};

class SpriteKinds {
public:
    // Kinds are static objects of their libraries; the table only points at them.
    void Set(int32_t type, const SpriteKind* kind) {
        if (type >= 0 && type < kSpriteTypeCount) kinds_[static_cast<size_t>(type)] = kind;
    }
    void SetArmy(const ArmyKind* kind) {
        army_ = kind;
        Set(kSpriteArmy, kind);
    }
    void SetBuilding(const BuildingKind* kind) {
        building_ = kind;
        Set(kSpriteBuilding, kind);
    }
    void SetCity(const CityKind* kind) {
        city_ = kind;
        Set(kSpriteCity, kind);
    }
    void SetFollower(const FollowerKind* kind) {
        follower_ = kind;
        Set(kSpriteFollower, kind);
    }

    const SpriteKind* Of(int32_t type) const {
        return type >= 0 && type < kSpriteTypeCount ? kinds_[static_cast<size_t>(type)] : nullptr;
    }
    const ArmyKind* army() const { return army_; }
    const BuildingKind* building() const { return building_; }
    const CityKind* city() const { return city_; }
    const FollowerKind* follower() const { return follower_; }

    // Frees a sprite through its kind, or plainly when its kind is unknown.
    void Destroy(Sprite* sprite) const;

private:
    std::array<const SpriteKind*, kSpriteTypeCount> kinds_{};
    const ArmyKind* army_ = nullptr;
    const BuildingKind* building_ = nullptr;
    const CityKind* city_ = nullptr;
    const FollowerKind* follower_ = nullptr;
};

}  // namespace qorse
