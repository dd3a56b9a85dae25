// The best-ETA estimator: its request ring, the candidates and the reference army of a
// request, the worker's callback, and the answers: a lone army or a combination of units sent
// to attack, or the closest army handed to a script procedure.

#include "ai/best_eta.h"

#include <algorithm>
#include <array>

#include "ai/computer_players.h"
#include "ai/estimates.h"
#include "app/app.h"
#include "armies/army.h"
#include "armies/unit_rules.h"
#include "armies/unit_type.h"
#include "cities/building.h"
#include "platform/debug_output.h"
#include "world/find_move_service.h"
#include "world/visit_map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kKindMask = 0xff;
// Starting bound when a lone army sends its cheapest unit. A unit must be worth less than this to
// be picked, so the 99999 that BarterValue gives for a missing unit cannot win there.
constexpr int32_t kNoBarterBound = 9999;
// Serves both as the value of a unit that cannot be found and as the starting bound of value and
// ETA in CheapestEntry.
constexpr int32_t kCheapestBound = 99999;
// A lookup of every army kind without side effects.
constexpr int32_t kAnyArmy = kFindWriteScope | kFindLookOnly;

}  // namespace

// The capacity is enforced here and not by the vector: 300 champions and 900 others in BestEta. A
// refused unit leaves the list as it was.
bool UnitCandidateList::Add(const UnitCandidate& c) {
    if (static_cast<int32_t>(entries.size()) >= capacity) return false;
    entries.push_back(c);
    return true;
}

BestEta::BestEta(ComputerPlayers& players) : players_(players) { queue_.Allocate(kBestEtaQueueBytes); }

// ---------------------------------------------------------------- the ring and the state

int BestEta::AddRequest(const EtaRequest& r) {
    // The order of these words is the record's layout, and ReadRequest unpacks them by the same
    // indexes. A new field needs a word here, one there and a larger kBestEtaRequestWords. The
    // casts between signed and unsigned keep the bits, so tags and masks come back unchanged.
    const std::array<int32_t, kBestEtaRequestWords> words{
        r.player,
        r.target,
        r.required_strength,
        r.flags,
        static_cast<int32_t>(r.filter.tag),
        static_cast<int32_t>(r.filter.value),
        static_cast<int32_t>(r.result.tag),
        static_cast<int32_t>(r.result.value),
        static_cast<int32_t>(r.unit_mask)};
    return queue_.Write(words.data(), static_cast<int32_t>(sizeof words));
}

// Unpacks the oldest record by the indexes AddRequest used. On false, out keeps what it held, so
// the caller must not use it.
bool BestEta::ReadRequest(EtaRequest* out) {
    std::array<int32_t, kBestEtaRequestWords> words{};
    int32_t length = static_cast<int32_t>(sizeof words);
    if (!queue_.Read(words.data(), &length)) {
        // A record of another size cannot be one of ours; nothing else writes the ring.
        if (length > 0) queue_.Clear();
        return false;
    }
    out->player = words[0];
    out->target = words[1];
    out->required_strength = words[2];
    out->flags = words[3];
    out->filter = ScriptObject{static_cast<uint32_t>(words[4]), static_cast<uint32_t>(words[5])};
    out->result = ScriptObject{static_cast<uint32_t>(words[6]), static_cast<uint32_t>(words[7])};
    out->unit_mask = static_cast<uint32_t>(words[8]);
    return true;
}

// Takes the lock itself, and std::mutex is not recursive: code that already holds lock_ must read
// state_ directly, as AnalyzePath does.
int32_t BestEta::state() {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

void BestEta::Reset() {
    queue_.Clear();
    std::lock_guard<std::mutex> hold(lock_);
    // Leaving kCalculating is what disarms a callback still on its way: AnalyzePath tests the
    // state under the same lock and returns before it writes an ETA.
    state_ = kIdle;
}

// Between the worker's callback and the Tick that serves it the state is kResultReady, so the
// estimator still counts as busy although nothing is being computed.
bool BestEta::IsBusy() { return !queue_.IsEmpty() || state() != kIdle; }

// ---------------------------------------------------------------- taking a request

void BestEta::Tick() {
    int32_t s = state();
    // While the state is kCalculating the worker may be writing the ETAs, so nothing here may
    // touch candidates_. If the callback arrives just after this read, the next Tick serves it.
    if (s == kCalculating) return;
    World* world = WorldOf(players_.game());
    // The state goes back to idle after the answer is served, so a script run by the answer still
    // sees the estimator busy. Without a world the result is dropped, but the state is released
    // all the same.
    if (s == kResultReady) {
        if (world) ServeResult(*world);
        std::lock_guard<std::mutex> hold(lock_);
        state_ = kIdle;
    }
    FindMovePart* find = players_.game().find_move();
    // This holds back new floods and not answers: a result that was ready has already been served
    // above, even if the path worker is busy with other work.
    if (!find || find->HasRequests() || find->HasResults() || find->Busy()) return;
    EtaRequest request;
    // Runs until a post leaves the state at kCalculating or the ring is empty. Requests that need
    // no flood are used up in the same Tick: with two for unknown players ahead of a good one, all
    // three leave the ring now.
    while (state() == kIdle && ReadRequest(&request)) {
        // Kept in a member because the answer is served in a later Tick, which needs the flags,
        // target, strength and result procedure again.
        current_ = request;
        if (!world || !players_.game().GetPlayer(request.player)) continue;
        if (!BuildCandidates(*world)) {
            // An army that asked which army is closest hears that none qualifies, at once.
            if ((request.flags & kKindMask) == kBestEtaClosestArmy && candidates_.empty() &&
                world->map().sprites.GetSprite(request.target))
                ServeClosest(*world);
            continue;
        }
        int32_t reference = -1;
        // Without a reference army the request ends here with no answer. The state stays idle, so
        // the loop goes on to the next one.
        if (ChooseReference(*world, &reference)) Post(*world, reference);
    }
}

bool BestEta::BuildCandidates(World& world) {
    const int32_t kind = current_.flags & kKindMask;
    if (kind != kBestEtaAttack && kind != kBestEtaClosestArmy) return false;
    // The array keeps its capacity from request to request.
    candidates_.clear();
    const Sprite* target = world.map().sprites.GetSprite(current_.target);
    if (!target) return false;
    // The filter, the choice of reference and the flood all use the place where the target stands
    // now. The orders sent later look the target's location up again, as it may have moved by
    // then.
    target_location_ = target->location;
    // The walk continues from the id and not from the army pointer, so it can go on after a filter
    // procedure has removed the army.
    for (int32_t id = world.NextArmyId(-1); id >= 0; id = world.NextArmyId(id)) {
        Army* army = world.FindArmy(id, kAnyArmy);
        uint32_t units = 0;
        if (!army || !PassesFilter(world, *army, id, &units)) continue;
        // A filter procedure may have removed the army.
        army = world.FindArmy(id, kAnyArmy);
        if (!army) continue;
        // The ETA starts as unreachable and keeps that value unless the flood's table covers the
        // army's location. The strength counts the qualifying units alone, not the whole army.
        candidates_.push_back(EtaCandidate{id, army->location, kEtaUnreachable, army->SumAiRatings(units)});
    }
    return !candidates_.empty();
}

bool BestEta::PassesFilter(World& world, Army& army, int32_t id, uint32_t* units) {
    Game& game = players_.game();
    if ((current_.flags & kKindMask) == kBestEtaClosestArmy) {
        // The asking army must be able to enter the candidate's cell. If the request's target is
        // not an army, this test is skipped and the script alone decides.
        if (Army* asking = world.FindArmy(current_.target, kAnyArmy); asking && !asking->CanEnterCellAt(army.location))
            return false;
        Interpreter* in = players_.scripts();
        if (!in) return false;
        // The filter procedure finds the candidate's id on top of the stack, then the unit mask,
        // then the asking sprite. It must leave one number: nonzero accepts the army.
        in->PushInt(current_.target);
        in->PushInt(static_cast<int32_t>(current_.unit_mask));
        in->PushInt(id);
        in->Execute(current_.filter);
        // Anything but a number is the interpreter's type error, and a refusal.
        int32_t accept = 0;
        if (!in->PopInt(&accept) || accept == 0) return false;
        *units = 0xffffffffu;
        return true;
    }
    if (army.flags & kArmyContainerBits) {
        // The three container flags make up 0x38000. With none set, armies inside are refused;
        // with all set, they pass without a look at the holder; otherwise the holder's type
        // decides. With 0x20000 alone, an army in a city passes and one in a building does not.
        const int32_t inside = current_.flags & kBestEtaUseArmiesInside;
        if (inside == 0) return false;
        if (inside != kBestEtaUseArmiesInside) {
            const Sprite* holder = world.map().sprites.GetSprite(id);
            if (!holder) return false;
            if (holder->type == kSpriteTree && !(current_.flags & kBestEtaUseArmiesInDungeons)) return false;
            if (holder->type == kSpriteBuilding && !(current_.flags & kBestEtaUseArmiesInBuildings)) return false;
            if (holder->type == kSpriteCity && !(current_.flags & kBestEtaUseArmiesInCities)) return false;
        }
    }
    if (!IsAvailableForAI(game, army) || !army.CanEnterCellAt(target_location_)) return false;
    *units = QualifyingUnits(world, army);
    return *units != 0;
}

uint32_t BestEta::QualifyingUnits(World& world, Army& army) {
    const int32_t flags = current_.flags;
    // Without either flag an army with a leader sends nobody. With kBestEtaInvolveBodyguards alone
    // the leader is skipped below and the rest may go: a leader at index 0 with two companions
    // gives mask 6, and kBestEtaInvolveLeader gives 7.
    if (army.HasLeader() && !(flags & (kBestEtaInvolveLeader | kBestEtaInvolveBodyguards))) return 0;
    const UnitTypeTable* types = army.Types();
    // If the target is no building the pointer is null and the researcher flag filters nothing.
    // With a building, a unit needs champion type 0 and the building's faith.
    const Building* library = flags & kBestEtaUseResearchers ? world.FindBuilding(current_.target, kFindSprite) : nullptr;
    uint32_t units = 0;
    for (int32_t i = 0; i < army.unit_count && i < kMaxUnits; ++i) {
        const Unit& u = army.units[static_cast<size_t>(i)];
        if (u.IsLeader() && !(flags & kBestEtaInvolveLeader)) continue;
        if (library && !(u.GetChampionType(types) == 0 && u.GetFaith(types) == library->block.faith)) continue;
        units |= 1u << i;
    }
    return units;
}

bool BestEta::ChooseReference(World& world, int32_t* army_id) {
    Game& game = players_.game();
    int32_t reference_type = -1;
    // An attack takes the type of the player's leader; a closest-army request takes the asking
    // army's first unit named in the mask. If neither yields a type, no flood is posted.
    if ((current_.flags & kKindMask) == kBestEtaAttack) {
        Player* player = game.GetPlayer(current_.player);
        int32_t leader_army = -1, leader_unit = -1;
        if (player) FindLeader(game, *player, &leader_army, &leader_unit);
        const Army* holder = leader_army >= 0 ? world.FindArmy(leader_army, kAnyArmy) : nullptr;
        if (const Unit* u = holder ? holder->UnitAt(leader_unit) : nullptr) reference_type = u->type;
    } else if (const Army* asking = world.FindArmy(current_.target, kAnyArmy)) {
        for (int32_t i = 0; i < asking->unit_count && i < kMaxUnits; ++i)
            if (current_.unit_mask & (1u << i)) {
                reference_type = asking->units[static_cast<size_t>(i)].type;
                break;
            }
    }
    if (reference_type < 0) return false;

    // The flood uses the reference army's first unit's costs: the army whose first unit is
    // of the reference type, or has most of its terrain costs, stands in for it.
    int32_t best = -1;
    *army_id = -1;
    for (int32_t id = world.NextArmyId(-1); id >= 0; id = world.NextArmyId(id)) {
        const Army* a = world.FindArmy(id, kAnyArmy);
        // The path request runs from the reference army to the target, so an army already standing
        // there would make start and goal the same cell.
        if (!a || a->unit_count <= 0 || a->location == target_location_) continue;
        const int32_t type = a->units[0].type;
        int32_t score = 0;
        if (type == reference_type) {
            // An exact match scores 33, or 34 if the army belongs to the requesting player.
            // Another type gets one point for each equal terrain cost, plus the same one for
            // ownership. Ties go to the lower position in the walk, and even a score of 0 is
            // accepted.
            score = 33;
        } else if (const UnitTypeTable* types = a->Types()) {
            const UnitType* mine = types->Get(type);
            const UnitType* wanted = types->Get(reference_type);
            if (mine && wanted)
                for (size_t t = 0; t < mine->cost_on_terrain.size(); ++t)
                    if (mine->cost_on_terrain[t] == wanted->cost_on_terrain[t]) ++score;
        }
        if (a->owner == current_.player) ++score;
        if (score > best) {
            best = score;
            *army_id = id;
        }
    }
    return *army_id >= 0;
}

void BestEta::Post(World& world, int32_t reference_army) {
    auto* service = dynamic_cast<FindMoveService*>(players_.game().find_move());
    const Army* army = world.FindArmy(reference_army, kAnyArmy);
    // Returning here leaves the state idle, so Tick simply reads the next request.
    if (!service || !army) return;
    FindMoveRequest r;
    r.army = reference_army;
    r.unit_mask = 0xffffffffu;
    r.start = army->location;
    r.target = target_location_;
    r.mode = kFindMoveEstimateLand;
    r.callback = &BestEta::AnalyzePath;
    // The worker keeps this raw pointer until it calls back, so the estimator must outlive any
    // calculation it has posted.
    r.callback_data = this;
    // The state is set before the post and the lock let go of: the worker's callback takes
    // the lock, and a post may wait for room in the worker's queue.
    {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = kCalculating;
    }
    // If the idle state were not restored, no callback would come to end kCalculating, and each
    // later Tick would return at its first test.
    if (!service->PostRequest(r)) {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = kIdle;
    }
}

void BestEta::AnalyzePath(void* data, const VisitMap* visit) {
    auto* self = static_cast<BestEta*>(data);
    std::lock_guard<std::mutex> hold(self->lock_);
    // The lock is held from this test to the end, so Reset cannot slip in between the check and
    // the writing of the ETAs.
    if (self->state_ != kCalculating) return;
    if (visit) {
        for (EtaCandidate& c : self->candidates_)
            if (c.location >= 0 && c.location < visit->LocationCount()) c.eta = visit->Distance(c.location);
    } else {
        platform::DebugOutput("CBestEta::AnalyzePath - calculation failed\r\n");
    }
    // A failed calculation also counts as a result. The ETAs are then still unreachable, so an
    // attack sends nothing and a closest-army request hears -1; in both cases the next Tick can
    // move on.
    self->state_ = kResultReady;
}

// ---------------------------------------------------------------- serving the answer

void BestEta::ServeResult(World& world) {
    const int32_t kind = current_.flags & kKindMask;
    if (kind == kBestEtaAttack)
        ServeAttack(world);
    else if (kind == kBestEtaClosestArmy)
        ServeClosest(world);
}

void BestEta::ServeClosest(World& world) {
    int32_t closest = -1;
    int32_t eta = kEtaUnreachable;
    // On equal ETAs the earlier candidate stays. Armies gone since the calculation are passed
    // over, and if none is left, or the list was empty from the start, the procedure is given -1.
    for (const EtaCandidate& c : candidates_)
        if (c.eta < eta && world.FindArmy(c.army, kAnyArmy)) {
            eta = c.eta;
            closest = c.army;
        }
    Interpreter* in = players_.scripts();
    if (!in) return;
    in->PushInt(current_.target);
    in->PushInt(static_cast<int32_t>(current_.unit_mask));
    in->PushInt(closest);
    in->Execute(current_.result);
}

void BestEta::ServeAttack(World& world) {
    Game& game = players_.game();
    champions_.Clear();
    others_.Clear();
    int32_t alone = -1;
    for (size_t i = 0; i < candidates_.size(); ++i) {
        const EtaCandidate& c = candidates_[i];
        Army* army = world.FindArmy(c.army, kAnyArmy);
        // Ticks may have passed since the candidates were built, so existence and availability are
        // checked again.
        if (!army || c.eta >= kEtaUnreachable || !IsAvailableForAI(game, *army)) continue;
        // Among armies strong enough alone the lowest ETA wins, then the greater strength. With 50
        // required, strength 55 at ETA 3 beats 60 and 80 at ETA 4. Such an army adds no units to
        // the lists, which matter when no lone army is found.
        if (c.strength >= current_.required_strength) {
            const EtaCandidate* best = alone >= 0 ? &candidates_[static_cast<size_t>(alone)] : nullptr;
            if (!best || c.eta < best->eta || (c.eta == best->eta && c.strength > best->strength))
                alone = static_cast<int32_t>(i);
            continue;
        }
        // Too weak alone: its units may join a combination. The units are taken as they are
        // now, which the army's moves since the calculation may have changed.
        const uint32_t units = QualifyingUnits(world, *army);
        for (int32_t u = 0; u < army->unit_count && u < kMaxUnits; ++u) {
            if (!(units & (1u << u))) continue;
            const int32_t rating = army->SumAiRatings(1u << u);
            const Unit* unit = army->UnitAt(u);
            if (!unit) break;
            // The split matters in SelectUnits, which allows 3 units from the champions and 9 from
            // the others.
            UnitCandidateList& list = unit->HasChampionRecord() ? champions_ : others_;
            if (!list.Add(UnitCandidate{c.army, u, rating, c.eta})) break;
        }
    }
    if (alone >= 0) {
        const int32_t id = candidates_[static_cast<size_t>(alone)].army;
        Army* army = world.FindArmy(id, kAnyArmy);
        if (!army) return;
        uint32_t units = QualifyingUnits(world, *army);
        // One unit goes in place of the whole army. If no unit is worth less than the bound, the
        // mask stays 0 and no order is given.
        if (current_.flags & kBestEtaUseCheapestUnit) {
            int32_t cheapest = kNoBarterBound;
            uint32_t one = 0;
            for (int32_t u = 0; u < army->unit_count && u < kMaxUnits; ++u) {
                if (!(units & (1u << u))) continue;
                const int32_t value = BarterValue(world, id, u);
                if (value < cheapest) {
                    cheapest = value;
                    one = 1u << u;
                }
            }
            units = one;
        }
        // A move of no unit would only leave the army waiting for a path that cannot come.
        const Sprite* target = world.map().sprites.GetSprite(current_.target);
        // BarterValue goes through the interpreter, so the army is looked up again before it gets
        // an order.
        army = world.FindArmy(id, kAnyArmy);
        if (target && army && units)
            army->RequestMove(target->location, kBestEtaGoAloneFlags, units, current_.target, -1, 0);
        // Finding a lone army settles the request, even when no order went out: the weaker armies'
        // units are not tried as a substitute.
        return;
    }
    if (SelectUnits(world)) SendSelectedUnits(world);
}

int32_t BestEta::BarterValue(World& world, int32_t army_id, int32_t unit) {
    Army* army = world.FindArmy(army_id, kAnyArmy);
    if (!army || !army->UnitAt(unit)) return kCheapestBound;
    Interpreter* in = players_.scripts();
    // Without an interpreter every unit is worth 1, so the choice falls to the tie-breaks: the
    // lower ETA in CheapestEntry, the first qualifying unit in ServeAttack.
    return in ? GetUnitBarterValue(*in, *army, army_id, unit) : 1;
}

// Picks the lowest value, then the lowest ETA, then the earlier entry: values 40, 40 and 55 with
// ETAs 6, 2 and 1 give index 1. An empty list, or one with 15 chosen already, gives -1, which
// sends SelectUnits to its next choice.
int32_t BestEta::CheapestEntry(World& world, const UnitCandidateList& list) {
    if (list.entries.empty() || static_cast<int32_t>(list.chosen.size()) >= kMaxChosen) return -1;
    int32_t value = kCheapestBound, eta = kCheapestBound, pick = -1;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const UnitCandidate& e = list.entries[i];
        const int32_t v = BarterValue(world, e.army, e.unit);
        if (v < value || (v == value && e.eta < eta)) {
            value = v;
            eta = e.eta;
            pick = static_cast<int32_t>(i);
        }
    }
    return pick < 0 ? 0 : pick;
}

bool BestEta::SelectUnits(World& world) {
    const int32_t flags = current_.flags;
    const int64_t required = current_.required_strength;
    // This mode sends a single unit and does not compare it with the required strength. Champions
    // are considered when the others offer none.
    if (flags & kBestEtaUseCheapestUnit) {
        if (const int32_t pick = CheapestEntry(world, others_); pick >= 0) {
            others_.chosen.push_back(pick);
            return true;
        }
        if (const int32_t pick = CheapestEntry(world, champions_); pick >= 0) {
            champions_.chosen.push_back(pick);
            return true;
        }
        return false;
    }
    auto stronger = [](const UnitCandidate& a, const UnitCandidate& b) {
        return a.rating != b.rating ? a.rating > b.rating : a.eta < b.eta;
    };
    std::stable_sort(champions_.entries.begin(), champions_.entries.end(), stronger);
    std::stable_sort(others_.entries.begin(), others_.entries.end(), stronger);
    int64_t sum = 0;
    // Takes the head of a sorted list, so the strongest units go in first. What lies from next
    // onward is the reserve that the trading below draws on.
    auto choose_first = [&sum](UnitCandidateList& list, int32_t limit) {
        const int32_t n = std::min(limit, static_cast<int32_t>(list.entries.size()));
        for (int32_t i = 0; i < n; ++i) {
            list.chosen.push_back(i);
            sum += list.entries[static_cast<size_t>(i)].rating;
        }
        list.next = n;
    };
    choose_first(champions_, kChampionLimit);
    choose_first(others_, kOtherLimit);
    // At most 3 + 9 = 12 units are counted, each list at its strongest, so falling short here
    // means no permitted choice would reach the strength.
    if (sum < required && !(flags & kBestEtaAttackWithoutFullStrength)) return false;
    if (flags & kBestEtaAllOutAttack) return true;

    // Trade the slowest unit that the attack can spare for faster ones not yet chosen, as
    // long as the attack keeps its strength.
    for (;;) {
        // With 50 required and chosen ratings 30, 30 and 25 at ETAs 8, 5 and 3, the sum is 85. The
        // unit at ETA 8 can go, leaving 55; after that no other can be spared, and the two faster
        // ones attack.
        UnitCandidateList* from = nullptr;
        size_t slot = 0;
        const UnitCandidate* slowest = nullptr;
        for (UnitCandidateList* list : {&champions_, &others_}) {
            for (size_t k = 0; k < list->chosen.size(); ++k) {
                const UnitCandidate& e = list->entries[static_cast<size_t>(list->chosen[k])];
                if (sum - e.rating < required) continue;
                if (!slowest || e.eta > slowest->eta || (e.eta == slowest->eta && e.rating < slowest->rating)) {
                    slowest = &e;
                    from = list;
                    slot = k;
                }
            }
        }
        if (!slowest) return true;
        const UnitCandidate removed = *slowest;
        from->chosen.erase(from->chosen.begin() + static_cast<std::ptrdiff_t>(slot));
        sum -= removed.rating;
        const int32_t limit = from == &champions_ ? kChampionLimit : kOtherLimit;
        // Replacements come from the same list and must be strictly faster than the unit removed.
        // next moves past each one taken, so no entry is chosen twice and the trading must end.
        for (int32_t i = from->next;
             i < static_cast<int32_t>(from->entries.size()) && static_cast<int32_t>(from->chosen.size()) < limit; ++i) {
            const UnitCandidate& e = from->entries[static_cast<size_t>(i)];
            if (e.eta >= removed.eta) continue;
            from->chosen.push_back(i);
            sum += e.rating;
            from->next = i + 1;
        }
    }
}

int32_t BestEta::MeetingCell(World& world, Army& army) {
    const Sprite* target = world.map().sprites.GetSprite(current_.target);
    if (!target) return -1;
    Map& map = world.map();
    int32_t direction = map.DirectionTo(army.location, target->location);
    // A result that is no direction is replaced by 0, so the neighbour lookup gets a valid index.
    if (direction < 0 || direction > 7) direction = 0;
    const int32_t beside = map.Neighbour(army.location, direction);
    if (beside < 0) return -1;
    if (army.CanEnterCellAt(beside) && !map.IsOccupied(beside)) return beside;
    // The cell toward the target is blocked, so the eight cells around it are tried in direction
    // order and the first free one that this army can enter is taken.
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t cell = map.Neighbour(beside, d);
        if (cell >= 0 && army.CanEnterCellAt(cell) && !map.IsOccupied(cell)) return cell;
    }
    return -1;
}

void BestEta::SendSelectedUnits(World& world) {
    struct Pick {
        int32_t army;
        int32_t unit;
    };
    std::vector<Pick> picks;
    // Champions come first, so the first chosen champion's army, if there is one, sets the meeting
    // place.
    for (const UnitCandidateList* list : {&champions_, &others_})
        for (const int32_t i : list->chosen) {
            const UnitCandidate& e = list->entries[static_cast<size_t>(i)];
            picks.push_back(Pick{e.army, e.unit});
        }
    std::vector<bool> taken(picks.size(), false);
    int32_t meeting = -1;
    for (size_t i = 0; i < picks.size(); ++i) {
        if (taken[i]) continue;
        uint32_t units = 0;
        // Gathers an army's units into one order, since each army should get a single move. Picks
        // of army 7 unit 0, army 9 unit 2 and army 7 unit 3 become mask 9 for army 7 and mask 4
        // for army 9.
        for (size_t j = i; j < picks.size(); ++j)
            if (!taken[j] && picks[j].army == picks[i].army) {
                units |= 1u << picks[j].unit;
                taken[j] = true;
            }
        Army* army = world.FindArmy(picks[i].army, kAnyArmy);
        // The groups meet beside the first of them, toward the target.
        if (meeting < 0) {
            meeting = army ? MeetingCell(world, *army) : -1;
            // Without a meeting cell for the first group nobody is sent. Once it is fixed, a later
            // army that has gone is skipped and the others still go.
            if (meeting < 0) return;
        }
        // The path leads to the meeting cell, while the order still names the target sprite.
        if (army) army->RequestMove(meeting, kBestEtaMeetFlags, units, current_.target, -1, 0);
    }
}

}  // namespace qorse
