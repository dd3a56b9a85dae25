#include "cities/city.h"

#include "game/game.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

bool ReadOwner(RecordReader& in, int32_t* owner) {
    int32_t o;
    if (!in.ReadI32(&o) || o < -1 || o > 15) return false;
    *owner = o;
    return true;
}

class CitySpriteKind final : public CityKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<City>(); }
    City& AsCity(Sprite& s) const override { return static_cast<City&>(s); }
    Army* HeldArmy(Sprite& s, int32_t, int32_t) const override {
        return static_cast<City&>(s).garrison.get();
    }
    bool ReplaceHeldArmy(Sprite& s, Sprite* army) const override {
        static_cast<City&>(s).garrison.reset(static_cast<Army*>(army));
        return true;
    }
    int32_t Faith(Sprite& s) const override { return static_cast<City&>(s).faith; }
    bool BuildingSlot(Sprite& s, int32_t slot, int32_t* level, int32_t* initiates) const override {
        if (slot < 0 || slot >= kBuildingSlots) return false;
        const CityBuildingSlot& b = static_cast<City&>(s).buildings[static_cast<size_t>(slot)];
        *level = b.level;
        *initiates = b.initiates;
        return true;
    }
    // The city is the game's current city while its begin-turn runs; the sprite list
    // clears that afterwards.
    void BeginTurn(Sprite& s) const override {
        Map* map = s.GetMap();
        if (map && map->world()) map->world()->game().CurrentCity = &static_cast<City&>(s);
    }
};

}  // namespace

int City::Save(RecordWriter& out) {
    SaveBase(out);
    out.WriteI32(owner);
    out.WriteI32(faith);
    return 1;
}

int City::Load(RecordReader& in) {
    return LoadBase(in) && ReadOwner(in, &owner) && in.ReadI32(&faith) ? 1 : 0;
}

void RegisterCityKinds(SpriteKinds& kinds) {
    static const CitySpriteKind city;
    kinds.SetBuilding(&BuildingSpriteKind());
    kinds.SetCity(&city);
}

}  // namespace qorse
