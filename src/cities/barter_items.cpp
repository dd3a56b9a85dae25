// What a barter slot holds and what it is worth: the 32-bit item code scripts name items
// by, the slots of each side, which units may change hands, the value hooks (by resource,
// the market value and the two perceived values) and the balancing of an offer.

#include <algorithm>
#include <initializer_list>

#include "app/app.h"
#include "app/game_scripts.h"
#include "armies/unit_rules.h"
#include "cities/barter.h"
#include "cities/city.h"
#include "cities/research.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// The hook run on the integers pushed and its one number taken; `fallback` when it leaves
// no number (code 14 raised). Without a hook the arguments are taken back and `none` is the
// answer.
int32_t RunValueHook(Game& game, ScriptObject proc, std::initializer_list<int32_t> args, int32_t none,
                     int32_t fallback) {
    Interpreter* in = ScriptsOf(game);
    // Tested before anything is pushed, so a missing hook leaves nothing behind on the operand
    // stack.
    if (!in || proc.is_null()) return none;
    // Pushed in list order, so the last argument lies on top when the hook starts.
    for (int32_t a : args) in->PushInt(a);
    in->Execute(proc);
    int32_t value = 0;
    if (!CoerceNumber(in->Pop(), &value, nullptr, nullptr)) {
        in->RaiseCode(kErrInvalidType);
        return fallback;
    }
    return value;
}

Army* ArmyById(Game& game, int32_t id) { return game.FindArmy(id, kFindReadScope); }

// The walk over every army (garrisons and occupants included), in sprite-list order.
template <class Step>
void ForEachArmy(Game& game, Step step) {
    World* world = WorldOf(game);
    if (!world) return;
    // Unlike the walk used to execute a trade, this one has no upper id; it fits steps that only
    // look and add no armies.
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) {
        Army* a = game.FindArmy(id, kFindWriteScope);
        if (a && step(id, *a)) return;
    }
}

bool SameUnique(int32_t unit_unique, int16_t slot_unique) {
    // A slot keeps the low 16 bits of the unique id, so both sides are cut to that width: unit
    // 70000 is stored as 4464 and still matches.
    return static_cast<uint16_t>(unit_unique) == static_cast<uint16_t>(slot_unique);
}

ScriptObject ResourceHook(const BarterSession& s, int32_t kind) {
    switch (kind) {
        case kBarterFood: return s.food_value;
        case kBarterGold: return s.gold_value;
        case kBarterCrystals: return s.crystal_value;
        default: return s.initiate_value;
    }
}

int32_t SlotCode(Game& game, BarterSlot& slot) {
    // GetSlot may find that the unit is gone and empty the slot, in which case the code is 0.
    const BarterItem item = GetSlot(game, slot);
    return EncodeBarterItem(item.kind, item.quantity, item.id, item.unit_index);
}


}  // namespace

// Packs the kind into the top byte, the unit index into bits 16 to 23 and the quantity or id into
// the low 16 bits. Unit 3 of army 500 gives 3 * 65536 + 500 = 197108 below the kind byte. Nothing
// is masked, so a quantity or id outside 0..65535, or an index above 255, would spill into the
// fields above it.
int32_t EncodeBarterItem(int32_t kind, int32_t quantity, int32_t id, int32_t unit_index) {
    if (kind == kBarterEmpty) return 0;
    const uint32_t low = static_cast<uint32_t>(IsResourceKind(kind) ? quantity : id);
    return static_cast<int32_t>((static_cast<uint32_t>(kind) << 24) | (static_cast<uint32_t>(unit_index) << 16) | low);
}

bool DecodeBarterItem(int32_t code, BarterItem* out) {
    *out = BarterItem{};
    // Set before the range test, so the kind is filled in even when the code is refused.
    out->kind = code >> 24;
    // The limit is 0x0BFFFFFF: kind bytes 0 to 11 pass, and 12 or more is refused whatever the
    // lower bits hold.
    if (code < 0 || code > 201326591) return false;
    // An empty item decodes successfully with its other fields at their defaults, so callers that
    // need a real item test the kind as well.
    if (out->kind == kBarterEmpty) return true;
    if (IsResourceKind(out->kind)) {
        out->quantity = code & 0xffff;
    } else {
        out->id = code & 0xffff;
        out->quantity = 1;
        out->unit_index = (code >> 16) & 0xff;
    }
    return true;
}

// Makes the slot point at its unit again after the unit has moved to another place or army. True
// means the slot may be used; false means the unit could not be singled out and the slot has been
// emptied. With a giver of 0 or more only that player's armies are searched, with -1 everyone's.
bool ReaquireUnit(Game& game, BarterSlot& slot, int32_t giver) {
    // A negative id means that no unit is tracked. The slot is accepted unseen, so the caller must
    // still check that the army and unit exist.
    if (slot.unique_id < 0) return true;
    // The usual case: the unit is where the slot says, and the walk over all armies is spared. The
    // owner is not compared here.
    if (Army* a = ArmyById(game, slot.value)) {
        const Unit* u = a->UnitAt(slot.unit_index);
        if (u && SameUnique(u->unique_id, slot.unique_id)) return true;
    }
    int32_t found_army = -1, found_unit = -1, matches = 0;
    ForEachArmy(game, [&](int32_t id, Army& a) {
        if (giver >= 0 && a.owner != giver) return false;
        for (int32_t i = 0; i < a.unit_count; ++i)
            if (SameUnique(a.units[static_cast<size_t>(i)].unique_id, slot.unique_id)) {
                // The walk goes on after the first match, because only a full count shows whether
                // the id is ambiguous. The first place found is the one kept.
                if (matches++ == 0) {
                    found_army = id;
                    found_unit = i;
                }
            }
        return false;
    });
    // Sixteen bits of a unique id can name two units: an ambiguous match trades neither.
    if (matches != 1 || found_army > 0x7fff) {
        platform::DebugOutput("BarterSlot::ReaquireUnit() - failed to relocate unit\r\n");
        // Emptying the slot is how callers that ignore the return value learn of the failure:
        // GetSlot and SlotValue read the kind again afterwards.
        slot.kind = kBarterEmpty;
        return false;
    }
    // The narrowing keeps the id intact, since ids above 0x7fff were refused just before.
    slot.value = static_cast<int16_t>(found_army);
    slot.unit_index = static_cast<uint8_t>(found_unit);
    return true;
}

bool SetSlot(Game& game, BarterSlot& slot, const BarterItem& item) {
    if (item.kind < 0 || item.kind > kBarterTree) return false;
    slot.kind = static_cast<uint8_t>(item.kind);
    // Forgets the unit of the slot's former item. The -1 also stays when the army or unit named
    // below does not exist, and ReaquireUnit then has nothing to track.
    slot.unique_id = -1;
    if (IsResourceKind(item.kind)) {
        slot.value = static_cast<int16_t>(item.quantity);
    } else if (item.kind == kBarterUnit) {
        slot.value = static_cast<int16_t>(item.id);
        slot.unit_index = static_cast<uint8_t>(item.unit_index);
        Army* a = ArmyById(game, item.id);
        if (const Unit* u = a ? a->UnitAt(item.unit_index) : nullptr) slot.unique_id = static_cast<int16_t>(u->unique_id);
    } else if (item.kind == kBarterArmy) {
        slot.value = static_cast<int16_t>(item.id);
        slot.unit_index = 0;
        Army* a = ArmyById(game, item.id);
        // An army is tracked through its unit 0. If that unit is later found in another army, the
        // slot follows it there and offers that army.
        if (const Unit* u = a ? a->UnitAt(0) : nullptr) slot.unique_id = static_cast<int16_t>(u->unique_id);
    } else if (item.kind != kBarterEmpty) {
        slot.value = static_cast<int16_t>(item.id);
    }
    return true;
}

// Reading can change the slot: a moved unit is relocated and a lost one turns the slot empty,
// which is why it is not const.
BarterItem GetSlot(Game& game, BarterSlot& slot) {
    BarterItem item;
    item.kind = slot.kind;
    item.quantity = 1;
    if (IsResourceKind(slot.kind)) {
        item.quantity = slot.value;
    } else if (slot.kind == kBarterUnit || slot.kind == kBarterArmy) {
        ReaquireUnit(game, slot, -1);
        // Read again, since the call above may have emptied the slot; the caller then gets an
        // empty item although the id is still filled in.
        item.kind = slot.kind;
        item.id = slot.value;
        if (slot.kind == kBarterUnit) item.unit_index = slot.unit_index;
    } else if (slot.kind != kBarterEmpty) {
        item.id = slot.value;
    }
    return item;
}

int32_t SlotQuantity(const BarterSlot& slot) {
    if (slot.kind == kBarterEmpty) return 0;
    return IsResourceKind(slot.kind) ? slot.value : 1;
}

// Puts the item into the player's GIVE side. The first slot that is empty or already holds the
// same resource decides, so gold added to a side starting with a gold slot of 50 raises that slot.
// False means a player outside the barter, an unusable code or no free slot.
bool AddItem(Game& game, BarterRecord& r, int32_t player, int32_t code) {
    BarterItem item;
    if (!r.IsParty(player) || !DecodeBarterItem(code, &item) || item.kind == kBarterEmpty) return false;
    for (int32_t i = 0; i < kBarterSlotsPerSide; ++i) {
        BarterSlot& s = *r.Slot(player, kBarterGive, i);
        if (s.kind == kBarterEmpty) return SetSlot(game, s, item);
        if (IsResourceKind(item.kind) && s.kind == item.kind) {
            s.value = static_cast<int16_t>(s.value + item.quantity);
            return true;
        }
    }
    return false;
}

bool RemoveItem(Game& game, BarterRecord& r, int32_t player, int32_t code) {
    BarterItem item;
    if (!r.IsParty(player) || !DecodeBarterItem(code, &item) || item.kind == kBarterEmpty) return false;
    for (int32_t i = 0; i < kBarterSlotsPerSide; ++i) {
        BarterSlot& s = *r.Slot(player, kBarterGive, i);
        if (s.kind != item.kind) continue;
        if (IsResourceKind(item.kind)) {
            // The first slot of the resource settles the matter. With 50 offered, taking 60 fails
            // and changes nothing, taking 50 empties the slot and taking 20 leaves 30.
            if (s.value < item.quantity) return false;
            if (s.value == item.quantity) s.kind = kBarterEmpty;
            else s.value = static_cast<int16_t>(s.value - item.quantity);
            return true;
        }
        // The slot holds the id as a signed 16-bit number, the item as 0..65535, so the sign
        // extension is masked off before comparing: 40000 is stored as -25536 and reads as 40000
        // again.
        if ((s.value & 0xffff) != item.id || (item.kind == kBarterUnit && s.unit_index != item.unit_index)) continue;
        // The slots behind are not moved up, so a side may have gaps, and the other loops look at
        // all its slots instead of stopping at an empty one.
        s.kind = kBarterEmpty;
        return true;
    }
    return false;
}

int32_t QuantityOf(Game& game, BarterRecord& r, int32_t player, int32_t code) {
    BarterItem item;
    if (!r.IsParty(player) || !DecodeBarterItem(code, &item) || item.kind == kBarterEmpty) return 0;
    for (int32_t i = 0; i < kBarterSlotsPerSide; ++i) {
        const BarterSlot& s = *r.Slot(player, kBarterGive, i);
        if (IsResourceKind(item.kind)) {
            if (s.kind == item.kind) return s.value;
            continue;
        }
        const bool same_id = (s.value & 0xffff) == item.id;
        if (s.kind == item.kind && same_id && (item.kind != kBarterUnit || s.unit_index == item.unit_index)) return 1;
        // A unit also counts as offered when its whole army is on the table.
        if (item.kind == kBarterUnit && s.kind == kBarterArmy && same_id) return 1;
    }
    return 0;
}

int32_t SlotValue(Game& game, BarterSession& s, BarterSlot& slot) {
    switch (slot.kind) {
        case kBarterFood:
        case kBarterGold:
        case kBarterCrystals:
        case kBarterInitiates:
            // Without a hook a resource is worth its quantity, so 50 gold counts 50; a hook that
            // leaves no number makes it 0.
            return RunValueHook(game, ResourceHook(s, slot.kind), {slot.value}, slot.value, 0);
        case kBarterUnit: {
            ReaquireUnit(game, slot, -1);
            // The kind is tested a second time because ReaquireUnit empties the slot of a unit it
            // cannot find, and such a slot is worth 0.
            Army* a = slot.kind == kBarterUnit ? ArmyById(game, slot.value) : nullptr;
            Interpreter* in = ScriptsOf(game);
            return a && in && a->UnitAt(slot.unit_index) ? GetUnitBarterValue(*in, *a, slot.value, slot.unit_index) : 0;
        }
        case kBarterSpell: {
            ScriptObject proc{};
            // The spell's own procedure sets the value. It takes no arguments, and a spell without
            // one is worth 0.
            if (!game.SpellFieldOf || !game.SpellFieldOf(slot.value, kSpellDefBarterProc, &proc)) return 0;
            return RunValueHook(game, proc, {}, 0, 0);
        }
        case kBarterCity: {
            City* c = slot.value >= 0 ? game.FindCity(slot.value, kFindSprite) : nullptr;
            return c ? c->GetBarterValue() : 0;
        }
        case kBarterBuilding: {
            Building* b = slot.value >= 0 ? game.FindBuilding(slot.value, kFindSprite) : nullptr;
            return b ? b->GetBarterValue() : 0;
        }
        case kBarterArmy: {
            ReaquireUnit(game, slot, -1);
            Army* a = slot.kind == kBarterArmy ? ArmyById(game, slot.value) : nullptr;
            return a ? a->SumBarterValues() : 0;
        }
        case kBarterTree: {
            Sprite* t = slot.value >= 0 ? game.FindSprite(slot.value, kSpriteTree) : nullptr;
            int32_t value = 0;
            return t && static_cast<Tree*>(t)->GetBarterValue(&value) ? value : 0;
        }
        default:
            // Artifacts are worth what their type's barter procedure says once the artifact
            // types carry one; until then nothing.
            return 0;
    }
}

int32_t SlotMarketValue(Game& game, BarterSession& s, BarterRecord& r, BarterSlot& slot, int32_t player) {
    if (slot.kind == kBarterEmpty) return 0;
    // The value is taken before the code because SlotValue may relocate the unit; the code then
    // names its present place. The hook receives the player, the other party, the value and the
    // code, and without a hook the value stands.
    const int32_t value = SlotValue(game, s, slot);
    const int32_t code = SlotCode(game, slot);
    return RunValueHook(game, s.market_value, {player, r.OtherParty(player), value, code}, value, 1);
}

int32_t MarketValue(Game& game, BarterSession& s, BarterRecord& r, int32_t player, int32_t side) {
    // Summed unsigned, because hooks may return any number and signed overflow is undefined.
    uint32_t sum = 0;
    for (int32_t i = 0; i < kBarterSlotsPerSide; ++i)
        if (BarterSlot* slot = r.Slot(player, side, i)) sum += static_cast<uint32_t>(SlotMarketValue(game, s, r, *slot, player));
    return static_cast<int32_t>(sum);
}

int32_t PerceivedValue(Game& game, BarterSession& s, BarterRecord& r, int32_t player, int32_t side) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < kBarterSlotsPerSide; ++i) {
        BarterSlot* slot = r.Slot(player, side, i);
        if (!slot) continue;
        // An empty slot still runs the hook, with value 0, so the hook may add something for it.
        // SlotMarketValue, in contrast, answers 0 for an empty slot without running its hook.
        const int32_t value = slot->kind == kBarterEmpty ? 0 : SlotValue(game, s, *slot);
        const ScriptObject hook = side == kBarterGet ? s.bpc : s.bpo;
        sum += static_cast<uint32_t>(RunValueHook(game, hook, {player, r.OtherParty(player), value}, value, 1));
    }
    return static_cast<int32_t>(sum);
}

// Raises what the player gets and lowers what it gives until the market value got, divided by the
// value given, reaches ratio, where 256 stands for 1. Each slot number is worked on the GET side
// first, then on the GIVE side. When it fails, the amounts already changed stay changed.
bool AdjustToRatio(Game& game, BarterSession& s, BarterRecord& r, int32_t player, int32_t ratio) {
    if (!r.IsParty(player)) return false;
    const Player* counterpart = game.GetPlayer(r.OtherParty(player));
    if (!counterpart) return false;
    int64_t got = static_cast<int64_t>(MarketValue(game, s, r, player, kBarterGet)) << 8;
    int64_t given = static_cast<int64_t>(MarketValue(game, s, r, player, kBarterGive)) << 8;
    if (given <= 0) return false;
    // Both totals carry the same factor of 256, which cancels out. Got 90 and given 120 make 192,
    // or three quarters, which is short of a ratio of 256. Given values of 0 or less count as
    // reached and also keep the division from failing.
    const auto reached = [&] { return given <= 0 || ((got << 8) / given) >= ratio; };
    if (reached()) return true;
    for (int32_t i = 0; i < kBarterSlotsPerSide; ++i) {
        for (int32_t side : {kBarterGet, kBarterGive}) {
            BarterSlot& slot = *r.Slot(player, side, i);
            // Relies on food, gold and crystals being neighbours in the list of kinds. A slot at 0
            // is not started up from nothing.
            if (slot.kind < kBarterFood || slot.kind > kBarterCrystals || slot.value == 0) continue;
            const int32_t resource = slot.kind == kBarterFood ? kFood : slot.kind == kBarterGold ? kGold : kCrystals;
            const int32_t stock = counterpart->stocks[static_cast<size_t>(resource)] >> 8;
            if (side == kBarterGet) {
                while (slot.value < stock && slot.value < 0x7fff) {
                    // Grows by a third, at least 1 so that the loop always advances, and no
                    // further than the counterpart's stock. From 10 with a stock of 15 it goes to
                    // 13, then the step of 4 is cut to 2 and it ends at 15.
                    int32_t step = std::max(slot.value / 3, 1);
                    if (slot.value + step > stock) step = stock - slot.value;
                    const int32_t before = SlotMarketValue(game, s, r, slot, player);
                    slot.value = static_cast<int16_t>(std::min(slot.value + step, 0x7fff));
                    // Only this slot is valued again and the difference added, which spares a new
                    // pass over the side. The value before is asked for at every step because a
                    // hook need not be proportional to the amount.
                    got += static_cast<int64_t>(SlotMarketValue(game, s, r, slot, player) - before) << 8;
                    if (reached()) return true;
                }
            } else {
                // Shrinks by a third at a time and stops at 2, so the slot is not emptied: 10, 7,
                // 5, 4, 3, 2.
                while (slot.value > 2) {
                    const int32_t step = std::max(slot.value / 3, 1);
                    const int32_t before = SlotMarketValue(game, s, r, slot, player);
                    slot.value = static_cast<int16_t>(slot.value - step);
                    given += static_cast<int64_t>(SlotMarketValue(game, s, r, slot, player) - before) << 8;
                    if (reached()) return true;
                }
            }
        }
    }
    return false;
}

int IsValidBarterUnit(Game& game, Army& army, int32_t unit_index) {
    const Unit* u = army.UnitAt(unit_index);
    // Leaders and mercenaries are not traded, whatever else the army holds.
    if (!u || u->IsLeader() || (u->flags & kUnitMercenary)) return 0;
    const UnitTypeTable* types = army.Types();
    if (army.prisoner >= 0) {
        // An army with a prisoner holds one unit back: its first champion, or unit 0 if it has
        // none. In an army of a plain unit and two champions, unit 1 stays and the others pass
        // this test. A lone unit cannot leave at all.
        if (army.unit_count <= 1) return 0;
        int32_t first_champion = -1;
        for (int32_t i = 0; i < army.unit_count && first_champion < 0; ++i)
            if (army.units[static_cast<size_t>(i)].HasChampionRecord()) first_champion = i;
        if (unit_index == (first_champion >= 0 ? first_champion : 0)) return 0;
    }
    if (army.CountShips() > 0) {
        // With ships in the army, a ship may go only when no land unit is aboard, and a land unit
        // may not go. Units that are neither are not held back here.
        if (u->IsShip(types)) {
            // Passengers are the land units the ships carry.
            for (int32_t i = 0; i < army.unit_count; ++i) {
                const Unit& other = army.units[static_cast<size_t>(i)];
                if (!other.IsShip(types) && other.IsLandUnit(types)) return 0;
            }
            return 1;
        }
        if (u->IsLandUnit(types)) return 0;
    }
    (void)game;
    return 1;
}

}  // namespace qorse
