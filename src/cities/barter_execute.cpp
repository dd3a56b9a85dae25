// An accepted trade, executed alike on every computer: units and armies change hands first
// (split off into an army of the receiver, or the whole army given), then resources, spells,
// artifacts, cities, buildings and places, side by side. Before anything moves every item is
// checked against what its giver holds now: a peer's record that offers what its player does
// not hold, or an item that is gone, moves nothing.

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "cities/barter.h"
#include "cities/city.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// The giver and the receiver of a side: side 1 (slots 0..6) goes to the initiator.
struct Parties {
    // Both are player numbers that index Game::Players directly.
    int32_t giver;
    int32_t receiver;
};

Parties PartiesOf(const BarterRecord& r, size_t slot) {
    // The first half of the slots is what the other party gives, the second half what the
    // initiator gives. With seven slots a side, slot 3 goes from other to initiator and slot 9
    // from initiator to other.
    return slot < static_cast<size_t>(kBarterSlotsPerSide) ? Parties{r.other, r.initiator} : Parties{r.initiator, r.other};
}

// Visits the armies in id order up to last_id and stops early when step returns true. Callers take
// last_id before the walk, so an army that a step creates under a higher id is not visited. The
// next id is looked up only after the step has run, and from the id rather than from the army,
// since the step may have changed the army.
template <class Step>
void ForEachArmy(Game& game, int32_t last_id, Step step) {
    World* world = WorldOf(game);
    if (!world) return;
    for (int32_t id = world->NextArmyId(-1); id >= 0 && id <= last_id; id = world->NextArmyId(id)) {
        Army* a = game.FindArmy(id, kFindWriteScope);
        if (a && step(id, *a)) return;
    }
}

int32_t LastSpriteId(Game& game) {
    World* world = WorldOf(game);
    // Without a world the answer is -1, and a walk bounded by it visits nothing.
    return world ? world->map().sprites.HighestId() : -1;
}

// The artifact of the unique id and the army and unit that carry it.
struct Holder {
    int32_t army = -1;
    int32_t unit = -1;
    // Null means that no army carries the artifact; army and unit then stay at -1.
    Army* holder = nullptr;
};

// Searches the artifact chain of every unit and stops at the first match. The unit index in the
// result holds only as long as the army's units keep their places, so use it before anything
// splits or reorders them.
Holder FindArtifactHolder(Game& game, int32_t unique_id) {
    Holder h;
    ForEachArmy(game, LastSpriteId(game), [&](int32_t id, Army& a) {
        for (int32_t i = 0; i < a.unit_count; ++i)
            for (const Artifact* art = a.units[static_cast<size_t>(i)].artifacts; art; art = art->next)
                if (art->unique_id == unique_id) {
                    h = {id, i, &a};
                    return true;
                }
        return false;
    });
    return h;
}

const ArmyKind* ArmyKindOf(Game& game) {
    World* world = WorldOf(game);
    return world ? world->kinds().army() : nullptr;
}

// The army held by a city or a building leaves it onto the map.
void PutOut(Game& game, std::unique_ptr<Army>& held, Sprite& container) {
    const ArmyKind* armies = ArmyKindOf(game);
    if (!held || !armies) return;
    // Ownership makes a round trip: held gives the army up, LeaveContainer takes it, and whatever
    // comes back is stored in held again. The container is left empty only when nothing comes
    // back.
    std::unique_ptr<Sprite> s(held.release());
    s = armies->LeaveContainer(std::move(s), container);
    held.reset(static_cast<Army*>(s.release()));
}

// The container that holds the army under its id, or null for an army on the map.
void LeaveContainer(Game& game, int32_t id, Army& army) {
    if (!(army.flags & kArmyContainerBits)) return;
    // Finding a city under the id is not enough; the garrison must be this very army before it is
    // put out. Only if that fails is a building tried in the same way.
    if (City* c = game.FindCity(id, kFindSprite); c && c->garrison.get() == &army) PutOut(game, c->garrison, *c);
    else if (Building* b = game.FindBuilding(id, kFindSprite); b && b->garrison.get() == &army) LeaveBuilding(*WorldOf(game), *b);
}

void GiveWholeArmy(Game& game, int32_t id, Army& army, int32_t receiver) {
    // Done before the change of owner, because a city or building that stays with the giver would
    // otherwise go on holding an army of the receiver.
    LeaveContainer(game, id, army);
    // Found again: leaving its container may have put it on the map under a new id.
    ChangeArmyOwner(game, army, receiver);
    // The link runs both ways: army.prisoner names the prisoner's army and that army's escort
    // names this one. The far end is cleared first, while the id is still known. The prisoner
    // itself does not change owner here.
    if (army.prisoner >= 0)
        if (Army* p = game.FindArmy(army.prisoner, kFindWriteScope)) p->escort = -1;
    army.prisoner = -1;
    army.escort = -1;
}

void SplitToPlayer(Game& game, Army& army, uint32_t mask, int32_t receiver) {
    // Shifting a 32-bit value by 32 is undefined, so a full army of 32 gets its mask written out.
    const uint32_t all = army.unit_count >= 32 ? ~0u : (1u << army.unit_count) - 1;
    int32_t new_id = -1;
    // Split is given the units that stay, and the new army holds the traded ones. With 5 units and
    // mask 00110, all is 11111 and Split receives 11001. If it fails, no owner changes.
    if (!army.Split(all & ~mask, &new_id)) return;
    Army* split = game.FindArmy(new_id, kFindWriteScope);
    if (!split) return;
    ChangeArmyOwner(game, *split, receiver);
    // The new army starts with neither a prisoner nor an escort, so nothing ties it to the giver's
    // armies.
    split->prisoner = split->escort = -1;
    // Beside the giver's army, where a free cell is.
    if (Map* map = split->GetMap()) {
        const int32_t to = map->FindEmptyLocation(split->location, split->MovementMaskOfUnits(~0u));
        // A negative result means that no cell was found; the new army then stays on the cell of
        // the army it came from.
        if (to >= 0 && to != split->location) map->MoveSprite(split, split->location, to);
    }
}

// Handles each army once and gathers every slot that names it into one mask, because the first
// split would shift the unit indices that the other slots still refer to. Slots are emptied as
// they are taken, so the record comes out of this call changed.
void TransferUnits(Game& game, BarterRecord& r) {
    ForEachArmy(game, LastSpriteId(game), [&](int32_t id, Army& army) {
        size_t first;
        int32_t receiver;
        if (army.owner == r.initiator) {
            // An army of the initiator can only be given through the second half of the slots, an
            // army of the other party only through the first half.
            first = kBarterSlotsPerSide;
            receiver = r.other;
        } else if (army.owner == r.other) {
            first = 0;
            receiver = r.initiator;
        } else {
            return false;
        }
        uint32_t mask = 0;
        for (size_t i = first; i < first + kBarterSlotsPerSide; ++i) {
            BarterSlot& slot = r.slots[i];
            if (slot.kind != kBarterUnit && slot.kind != kBarterArmy) continue;
            // ReaquireUnit comes before the comparison with id because it may rewrite slot.value
            // to the army where the unit stands now. When it cannot find the unit it empties the
            // slot itself.
            if (!ReaquireUnit(game, slot, army.owner) || slot.value != id) continue;
            if (slot.kind == kBarterArmy) {
                slot.kind = kBarterEmpty;
                // All bits are set whatever the size of the army, so unit slots for the same army
                // no longer matter and the loop can end.
                mask = ~0u;
                break;
            }
            slot.kind = kBarterEmpty;
            // The mask has 32 bits; a higher index has no bit, and shifting by it would be
            // undefined.
            if (slot.unit_index < 32) mask |= 1u << slot.unit_index;
        }
        if (!mask) return false;
        // This must run while the army is still whole, since the bits of mask are positions in its
        // present unit list.
        if (ComputerPlayersPart* brains = game.computer_players()) brains->RemoveChampionBrains(army, mask);
        army.Stop();
        const uint32_t all = army.unit_count >= 32 ? ~0u : (1u << army.unit_count) - 1;
        // Only bits of existing units are compared. In an army of 3, all is 7, so the mask 7 made
        // of three unit slots and the ~0u of an army slot both hand over the whole army instead of
        // splitting off everything.
        if ((mask & all) == all) GiveWholeArmy(game, id, army, receiver);
        else SplitToPlayer(game, army, mask, receiver);
        return false;
    });
}

void MoveResource(Game& game, int32_t kind, int32_t quantity, const Parties& p) {
    const size_t r = static_cast<size_t>(kind == kBarterFood ? kFood : kind == kBarterGold ? kGold
                                                     : kind == kBarterCrystals ? kCrystals : kInitiates);
    Player& to = game.Players[static_cast<size_t>(p.receiver)];
    Player& from = game.Players[static_cast<size_t>(p.giver)];
    // Stocks are kept in 256ths, slots in whole units: 50 gold moves 12800. The sums are done
    // unsigned because signed overflow is undefined.
    const uint32_t amount = static_cast<uint32_t>(quantity) * 256u;
    to.stocks[r] = static_cast<int32_t>(static_cast<uint32_t>(to.stocks[r]) + amount);
    from.stocks[r] = static_cast<int32_t>(static_cast<uint32_t>(from.stocks[r]) - amount);
    to.flags |= kPlayerPredictionStale;
    from.flags |= kPlayerPredictionStale;
    // The known amounts cover food, gold and crystals at indices 0, 1 and 2; there is no entry for
    // initiates.
    if (r == kInitiates) return;
    const size_t known = r == kFood ? 0 : r == kGold ? 1 : 2;
    int32_t& receiver_knows = to.relations[static_cast<size_t>(p.giver)].intel.known_amounts[known];
    // What the receiver knows of the giver's stock falls by the traded amount but not below zero:
    // 30 known and 50 received leaves 0. What the giver knows of the receiver's stock rises by the
    // full amount.
    receiver_knows = std::max(0, receiver_knows - quantity);
    int32_t& giver_knows = from.relations[static_cast<size_t>(p.receiver)].intel.known_amounts[known];
    giver_knows = static_cast<int32_t>(static_cast<uint32_t>(giver_knows) + static_cast<uint32_t>(quantity));
}

void GrantSpell(Game& game, int32_t spell, const Parties& p) {
    int32_t type = 0;
    // Without a SpellTypeOf hook the spell counts as defined with type 0. When the hook does not
    // know the spell, Grant gets a null type instead.
    const bool defined = game.SpellTypeOf ? game.SpellTypeOf(spell, &type) : true;
    game.Players[static_cast<size_t>(p.receiver)].spells.Grant(spell, defined ? &type : nullptr);
    // The giver keeps its own spell. This second grant records, in the giver's view of the
    // receiver, that the receiver now has it too.
    game.Players[static_cast<size_t>(p.giver)].relations[static_cast<size_t>(p.receiver)].spells.Grant(
        spell, defined ? &type : nullptr);
}

// The receiving unit: the nearest champion of the receiver with room in its pack, else the
// fallback army (its last champion, or unit 0 without one).
void TransferArtifact(Game& game, const BarterRecord& r, int32_t receiver, int32_t unique_id) {
    Holder h = FindArtifactHolder(game, unique_id);
    // Units change hands before artifacts, so the carrier may already belong to the receiver; the
    // artifact has then arrived and stays where it is.
    if (!h.holder || h.holder->owner == receiver) return;
    Map* map = game.GetMap();
    const int32_t from = h.holder->location;
    constexpr int32_t kFar = 9999;
    int32_t best = kFar, plain = kFar, champion_distance = kFar;
    Army* target = nullptr;
    int32_t target_unit = -1;
    bool have_best = false, fallback_has_champion = false;
    ForEachArmy(game, LastSpriteId(game), [&](int32_t id, Army& a) {
        if (a.owner != receiver) return false;
        // The two armies that opened the session count as distance 0 and so come before armies
        // elsewhere. Without a map the others get 9999, which is not below the starting value of
        // best, and are passed over.
        const int32_t d = id == r.army1 || id == r.army2 ? 0 : map ? map->Distance(from, a.location) : kFar;
        if (d >= best) return false;
        int32_t roomy = -1, last_champion = -1;
        for (int32_t i = 0; i < a.unit_count; ++i) {
            const Unit& u = a.units[static_cast<size_t>(i)];
            if (!u.HasChampionRecord()) continue;
            last_champion = i;
            // Room means fewer than three artifacts, and the first such champion in the army is
            // chosen.
            if (roomy < 0 && CountArtifacts(u.artifacts) < 3) roomy = i;
        }
        if (roomy >= 0) {
            // A champion with room replaces any fallback found so far, however near that was. From
            // here on only a strictly nearer army with room can take over, so at equal distance
            // the first in the walk keeps the artifact.
            target = &a;
            target_unit = roomy;
            best = d;
            have_best = true;
        } else if (!have_best) {
            if (!target) {
                target = &a;
                target_unit = last_champion >= 0 ? last_champion : 0;
                plain = d;
                fallback_has_champion = last_champion >= 0;
                if (fallback_has_champion) champion_distance = d;
            } else if (last_champion >= 0 && (d < champion_distance || !fallback_has_champion)) {
                target = &a;
                target_unit = last_champion;
                champion_distance = d;
                fallback_has_champion = true;
            } else if (last_champion < 0 && d < plain) {
                target = &a;
                target_unit = 0;
                plain = d;
                fallback_has_champion = false;
            }
        }
        return false;
    });
    Unit* to = target ? target->UnitAt(target_unit) : nullptr;
    Unit* holder_unit = h.holder->UnitAt(h.unit);
    if (!to || !holder_unit) return;
    // The link points at the pointer that leads to the artifact, so the head of the chain and a
    // later link are removed in the same way. Both units are known by now, so an artifact taken
    // out always has a unit to go to.
    Artifact** link = &holder_unit->artifacts;
    while (*link && (*link)->unique_id != unique_id) link = &(*link)->next;
    Artifact* moved = *link;
    if (!moved) return;
    *link = moved->next;
    // Without this the rest of the giver's chain would come along when the artifact is appended.
    moved->next = nullptr;
    Artifact** end = &to->artifacts;
    while (*end) end = &(*end)->next;
    *end = moved;
}

void GiveCity(Game& game, City& c, int32_t receiver) {
    // The garrison is put out first, so the city passes on without the army that stood in it.
    PutOut(game, c.garrison, c);
    c.owner = receiver;
    c.ChangeOwner(receiver);
}

void GiveBuilding(Game& game, Building& b, int32_t receiver) {
    if (World* world = WorldOf(game)) LeaveBuilding(*world, b);
    b.block.owner = receiver;
    // Research that was under way is dropped and does not pass to the receiver.
    b.ClearResearch();
    b.ChangeOwnerOfChildren(receiver);
}

}  // namespace

// Returns null when every slot may be traded, or else the reason for the first that may not. It
// only reads the game and the record, and has to run before ExecuteBarter, which does not call it.
const char* CheckBarterItems(Game& game, const BarterRecord& r) {
    for (size_t i = 0; i < r.slots.size(); ++i) {
        // A copy, because ReaquireUnit may relocate or empty the slot it is given and a check must
        // leave the record as it was.
        BarterSlot slot = r.slots[i];
        const Parties p = PartiesOf(r, i);
        switch (slot.kind) {
            case kBarterEmpty: break;
            case kBarterFood:
            case kBarterGold:
            case kBarterCrystals:
            case kBarterInitiates:
                // A quantity of -50 would turn the trade round and take 50 from the receiver.
                if (slot.value < 0) return "a negative quantity";
                break;
            case kBarterUnit:
            case kBarterArmy: {
                if (!ReaquireUnit(game, slot, p.giver)) return "a unit its giver does not hold";
                // ReaquireUnit also accepts a slot that tracks no unit, and a unit still in its
                // old place whoever owns it, so the army and its owner are tested here again.
                Army* a = game.FindArmy(slot.value, kFindWriteScope);
                if (!a || a->owner != p.giver) return "a unit its giver does not hold";
                if (slot.kind == kBarterUnit && !IsValidBarterUnit(game, *a, slot.unit_index))
                    return "a unit that cannot be traded";
                break;
            }
            case kBarterSpell:
                if (!game.Players[static_cast<size_t>(p.giver)].spells.Test(slot.value)) return "a spell its giver does not know";
                break;
            case kBarterArtifact: {
                const Holder h = FindArtifactHolder(game, slot.value);
                if (!h.holder || h.holder->owner != p.giver) return "an artifact its giver does not hold";
                break;
            }
            case kBarterCity: {
                City* c = slot.value >= 0 ? game.FindCity(slot.value, kFindSprite) : nullptr;
                if (!c || c->owner != p.giver) return "a city its giver does not hold";
                break;
            }
            case kBarterBuilding: {
                Building* b = slot.value >= 0 ? game.FindBuilding(slot.value, kFindSprite) : nullptr;
                if (!b || b->block.owner != p.giver) return "a building its giver does not hold";
                break;
            }
            case kBarterTree: {
                // The cast to Tree below relies on the lookup being limited to kSpriteTree.
                Sprite* t = slot.value >= 0 ? game.FindSprite(slot.value, kSpriteTree) : nullptr;
                if (!t || static_cast<Tree*>(t)->owner != p.giver) return "a place its giver does not hold";
                break;
            }
            default:
                return "an item of no kind";
        }
    }
    return nullptr;
}

bool IsArtifactCarried(Game& game, int32_t unique_id) { return FindArtifactHolder(game, unique_id).holder != nullptr; }

void ExecuteBarter(Game& game, BarterRecord& r) {
    // Units go first, while cities and buildings still have their old owners and garrisons.
    // Artifacts carried by traded units travel with them, which TransferArtifact then notices.
    TransferUnits(game, r);
    for (size_t i = 0; i < r.slots.size(); ++i) {
        const BarterSlot& slot = r.slots[i];
        const Parties p = PartiesOf(r, i);
        switch (slot.kind) {
            case kBarterFood:
            case kBarterGold:
            case kBarterCrystals:
            case kBarterInitiates:
                MoveResource(game, slot.kind, slot.value, p);
                break;
            case kBarterSpell:
                GrantSpell(game, slot.value, p);
                break;
            case kBarterArtifact:
                TransferArtifact(game, r, p.receiver, slot.value);
                break;
            case kBarterCity:
                // The owner is tested again at this point, so a city named twice on one side is
                // handed over once.
                if (City* c = game.FindCity(slot.value, kFindSprite); c && c->owner == p.giver) GiveCity(game, *c, p.receiver);
                break;
            case kBarterBuilding:
                if (Building* b = game.FindBuilding(slot.value, kFindSprite); b && b->block.owner == p.giver)
                    GiveBuilding(game, *b, p.receiver);
                break;
            case kBarterTree:
                if (Sprite* t = game.FindSprite(slot.value, kSpriteTree)) static_cast<Tree*>(t)->owner = p.receiver;
                break;
            default:
                break;
        }
    }
}

}  // namespace qorse
